#pragma once
// TLinkFilterTreeReader: a filter text or custom constraint parsed into an
// expression tree over one data set's fields, evaluated against the data set's
// active record (the row under test while filtering, the record being written
// while checking a constraint).
//
// The language: comparisons (=, <>, <, >, <=, >=, LIKE, IN (...), IS [NOT]
// NULL) of field names, [bracketed names], 'text' and "text" constants,
// numbers, NULL, True and False, joined by AND, OR and NOT. LIKE tests that
// the text begins with the pattern; 'ab*' compared with = or <> tests the
// beginning too unless foNoPartialCompare is set. A text compared with a date
// field is read as yyyy-MM-dd first, then in the regional date format.
#include <memory>
#include <string>

#include "datasets/engine/variant.h"

namespace hourglide {

class TDataSet;

namespace filter {
struct Node;
}

class TLinkFilterTreeReader {
 public:
  // Parses the text and adjusts it for the data set's fields. Raises
  // EDatabaseError with the parse or conversion message.
  TLinkFilterTreeReader(TDataSet* dataSet, const std::string& text);
  ~TLinkFilterTreeReader();
  TLinkFilterTreeReader(const TLinkFilterTreeReader&) = delete;
  TLinkFilterTreeReader& operator=(const TLinkFilterTreeReader&) = delete;

  const std::string& Text() const { return FText; }
  // The value of the expression for the data set's active record.
  Variant Evaluate() const;
  // The expression is true for the active record.
  bool Accepts() const;

 private:
  TDataSet* FDataSet;
  std::string FText;
  std::unique_ptr<filter::Node> FRoot;
};

// The custom-constraint rewrite: the first word of the constraint that is not a
// keyword and holds a letter is taken as the reference to the field; when it
// is not the field's name, every occurrence of it outside quoted text is
// replaced by the name. "Value > 0" for field Qty becomes "Qty > 0".
std::string RewriteConstraint(const std::string& constraint, const std::string& fieldName);

}  // namespace hourglide
