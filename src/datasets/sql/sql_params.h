#pragma once
// Parameter markers in SQL text: finding them (":Name") and replacing them by
// SQL literals of a parameter list before a select goes to the server.
#include <functional>
#include <string>
#include <vector>

#include "common/format_settings.h"
#include "serverlink/codec/link_sql_settings.h"

namespace hourglide {

class TLinkParamList;
class TLinkParamItem;

// The lines of a statement as one text, each line followed by CR LF.
std::string SQLLinesText(const std::vector<std::string>& lines);

// Called with a message the user should see but that does not stop the work.
using TSQLInformationHook = std::function<void(const std::string& message)>;

// The distinct marker names of a statement in order of first appearance
// (names compared ignoring case). Quoted text is skipped; an unterminated
// quote is reported once through onInformation ("There is an open quote in
// your SQL String") and ends the scan. A marker directly followed by a
// further ":" raises hourglide::Exception "Please check Syntax :param:param
// must be :param:param".
std::vector<std::string> ScanParamMarkers(const std::string& sqlText,
                                          const TSQLInformationHook& onInformation = {});

// The application's say on a parameter's literal (the connection's
// OnCustomParamSyntax): fill TheResult and set Handled to use it.
using TSQLCustomParam = std::function<void(TLinkParamList& Sender, TLinkParamItem& Item,
                                           std::string& TheResult, bool& Handled)>;

// Replaces the markers of each line by the literals of the parameters and
// joins the lines, each followed by one space. Markers inside quoted text and
// markers that only begin a longer name are left alone. A null parameter
// compared with "=" turns into " IS NULL " (the "=" is removed); elsewhere it
// becomes NULL.
std::string SubstituteParams(const TLinkSQLSettings* settings, TLinkParamList& params,
                             const std::vector<std::string>& lines,
                             const TSQLCustomParam& custom = {},
                             const TFormatSettings& fs = FormatSettings());

}  // namespace hourglide
