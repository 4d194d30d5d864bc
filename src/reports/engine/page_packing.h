#pragma once
// The packed form of a finished page: its items split into columns (kinds,
// styles, x, y, ... each together) with the text offsets and value references
// stored as their difference from what the page order predicts, usually zero,
// then deflated. Columns of like numbers deflate far better than whole items:
// a page of 340 items and 3 KB of text packs into a few kilobytes.
#include "reports/engine/prepared_report.h"

namespace hourglide {

PreparedPage packPage(const ExpandedPage& page);
// A name no other packed content has had in this process.
uint64_t newPackedPageId();
// EReportError("damaged page") when the data does not expand into a page of
// the size it claims. References into the report's tables are checked by
// checkPageReferences.
ExpandedPage unpackPage(const PreparedPage& packed);
// False when an item points past the page's texts or values or past the
// report's styles, pictures or charts: a renderer would read out of bounds.
bool checkPageReferences(const ExpandedPage& page, const PreparedReport& report);

}  // namespace hourglide
