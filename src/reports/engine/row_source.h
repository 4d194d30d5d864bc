#pragma once
// RowSource: the rows a report prints, read from first to last. This is the
// engine's whole view of data; DataSetRowSource adapts any data set of the
// system to it, MemoryRowSource holds rows for tests and benchmarks.
//
// Contract: first() stands on the first row (eof() when there is none);
// next() moves on, and after the last row eof() holds while the fields still
// read the last row; prior() steps back one row (the engine uses it once per
// group break, to print a group footer with the values of its own last row).
#include <string>
#include <vector>

#include "reports/engine/report_value.h"

namespace hourglide {

class RowSource {
 public:
  virtual ~RowSource() = default;

  virtual void first() = 0;
  virtual void next() = 0;
  virtual void prior() = 0;
  virtual bool eof() const = 0;

  virtual std::vector<std::string> fieldNames() const = 0;
  // Index of a field by name (case-insensitive), or -1.
  virtual int fieldIndex(const std::string& name) const = 0;
  // The current row's value in its own kind (number, text, date, truth or null).
  virtual ReportValue value(int field) const = 0;

  // By name, as the data set contract reads fields; raise EReportError for an
  // unknown name.
  std::string asText(const std::string& name) const { return value(checked(name)).asText(); }
  double asNumber(const std::string& name) const { return value(checked(name)).asNumber(); }
  double asDate(const std::string& name) const { return value(checked(name)).asNumber(); }

 private:
  int checked(const std::string& name) const {
    const int i = fieldIndex(name);
    if (i < 0) throw EReportError("Field '" + name + "' not found");
    return i;
  }
};

// Rows held in memory, each a vector of values in field order.
class MemoryRowSource : public RowSource {
 public:
  MemoryRowSource(std::vector<std::string> names, std::vector<std::vector<ReportValue>> rows)
      : names_(std::move(names)), rows_(std::move(rows)) {}

  void first() override { pos_ = 0; eof_ = rows_.empty(); }
  void next() override {
    if (pos_ + 1 < rows_.size()) ++pos_;
    else eof_ = true;
  }
  void prior() override {
    eof_ = false;
    if (pos_ > 0) --pos_;
  }
  bool eof() const override { return eof_; }
  std::vector<std::string> fieldNames() const override { return names_; }
  int fieldIndex(const std::string& name) const override;
  ReportValue value(int field) const override {
    if (rows_.empty() || field < 0 || size_t(field) >= names_.size()) return {};
    return rows_[pos_][field];
  }
  std::vector<std::vector<ReportValue>>& rows() { return rows_; }

 private:
  std::vector<std::string> names_;
  std::vector<std::vector<ReportValue>> rows_;
  size_t pos_ = 0;
  bool eof_ = true;
};

}  // namespace hourglide
