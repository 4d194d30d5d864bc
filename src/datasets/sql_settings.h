#pragma once
// The SQL settings a connection carries for all its data sets: the dialect, the
// option flags, the date and time literal style, the masks and the transaction
// statements, plus the two hooks through which the application may format a
// value itself. Generated statements and parameter substitution read them.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

namespace hourglide {

class TDataSet;
class TLinkParamList;
class TLinkParamItem;

enum TSQLDialect : uint8_t {
  sqlNone,
  sqlLocalSQL,
  sqlAccess,
  sqlMSSQLServer,
  sqlOracle,
  sqlSQLAnywhere,
  sqlInterbase,
  sqlDBISAM,
  sqlAdvantage,
  sqlCustom,
};

// Bit k of the 16-bit option set is the member with ordinal k.
enum TLinkServerSQLOptionTypes : uint8_t {
  ssUseQuotesInFieldNames = 0,
  ssTableNameInInsertStatments = 1,
  ssBooleanAsInteger = 2,
  ssUSDatesForLocalSQL = 3,
  ssTerminateWithSemiColon = 4,
  ssNoQuotesInDates = 5,
  ssDoubleQuoteStrings = 6,
  ssUseISInNullCompares = 7,
  ssNoTableNameInUpdateStatements = 8,
  ssBracketsInFieldNames = 9,
};

enum TUpdateSQLSyntax : uint8_t { usODBC, usBDE, usAccess, usODBCOld, usOracle };

// A set of TLinkServerSQLOptionTypes held as the 16-bit integer that also
// travels in the server's settings reply.
class TLinkServerSQLOptions {
 public:
  constexpr TLinkServerSQLOptions() = default;
  constexpr TLinkServerSQLOptions(std::initializer_list<TLinkServerSQLOptionTypes> members) {
    for (auto m : members) bits_ |= static_cast<uint16_t>(1u << m);
  }
  static constexpr TLinkServerSQLOptions FromBits(uint16_t bits) {
    TLinkServerSQLOptions s;
    s.bits_ = bits & 0x03FF;
    return s;
  }
  constexpr uint16_t Bits() const { return bits_; }
  constexpr bool Contains(TLinkServerSQLOptionTypes m) const { return (bits_ >> m) & 1u; }
  constexpr void Include(TLinkServerSQLOptionTypes m) { bits_ |= static_cast<uint16_t>(1u << m); }
  constexpr void Exclude(TLinkServerSQLOptionTypes m) { bits_ &= static_cast<uint16_t>(~(1u << m)); }
  constexpr bool Empty() const { return bits_ == 0; }
  friend constexpr bool operator==(TLinkServerSQLOptions a, TLinkServerSQLOptions b) {
    return a.bits_ == b.bits_;
  }

 private:
  uint16_t bits_ = 0;
};

// Sender is the client data set building the statement, DS the data set the
// value is read from (the data set itself, or its change log for old values).
using TCustomSQLSyntaxEvent = std::function<void(TDataSet* Sender, TDataSet* DS,
                                                 const std::string& FieldName,
                                                 std::string& TheResult, bool& Handled)>;
using TCustomParamSyntaxEvent = std::function<void(TLinkParamList* Sender, TLinkParamItem* Item,
                                                   std::string& TheResult, bool& Handled)>;

class TLinkSQLSettings {
 public:
  TSQLDialect SQLDialect() const { return FSQLDialect; }
  // Stores the dialect, then presets the options and masks that go with it.
  void SetSQLDialect(TSQLDialect dialect);

  TLinkServerSQLOptions SQLOptions;
  TUpdateSQLSyntax UpdateSQLSyntax = usBDE;
  std::string DateMaskForSQL;
  std::string DateTimeMaskForSQL;
  std::string TimeMaskForSQL;
  std::string SQLTransactionStart;  // empty means "BEGIN TRANSACTION"
  std::string SQLTransactionEnd;    // empty means "COMMIT"
  TCustomSQLSyntaxEvent OnCustomSQLSyntax;
  TCustomParamSyntaxEvent OnCustomParamSyntax;

  bool Has(TLinkServerSQLOptionTypes option) const { return SQLOptions.Contains(option); }

  // The settings of this product's own connection: sqlDBISAM, quoted column
  // names, US dates, 'yyyy-MM-dd' masks, BEGIN TRANSACTION / COMMIT.
  static TLinkSQLSettings Hourglide();

 private:
  TSQLDialect FSQLDialect = sqlNone;
};

// The statements that open and close a batch of generated statements. Without
// settings (no connection) the defaults apply.
std::string TransactionStartText(const TLinkSQLSettings* settings);
std::string TransactionEndText(const TLinkSQLSettings* settings);

// Replaces the masks, options and update syntax from the items of a server
// settings reply ("DateMaskForSQL", "DateTimeMaskForSQL", "TimeMaskForSQL",
// "SQLOptions", "UpdateSQLSyntax"); items that are missing leave their
// setting alone.
void ApplyServerSQLSettings(TLinkSQLSettings& settings, const TLinkParamList& items);

}  // namespace hourglide
