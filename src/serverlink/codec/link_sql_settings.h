#pragma once
// The connection-wide SQL settings that the data sets use to spell names and
// values in their statements: dialect, option flags, update syntax, date and
// time masks, transaction statements. Plain C++ (no Qt), so the SQL text
// rules of the data set layer can take them without the connection.
#include <cstdint>
#include <string>

namespace hourglide {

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

// Bit k of the option set is member k.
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

// A set of TLinkServerSQLOptionTypes, held as 16 bits.
using TLinkServerSQLOptions = uint16_t;

constexpr TLinkServerSQLOptions SQLOption(TLinkServerSQLOptionTypes option) {
  return static_cast<TLinkServerSQLOptions>(1u << option);
}
constexpr bool HasSQLOption(TLinkServerSQLOptions set, TLinkServerSQLOptionTypes option) {
  return (set & SQLOption(option)) != 0;
}

enum TUpdateSQLSyntax : uint8_t { usODBC, usBDE, usAccess, usODBCOld, usOracle };

struct TLinkSQLSettings {
  TSQLDialect SQLDialect = sqlNone;
  TLinkServerSQLOptions SQLOptions = 0;
  TUpdateSQLSyntax UpdateSQLSyntax = usBDE;
  std::string DateMaskForSQL;
  std::string DateTimeMaskForSQL;
  std::string TimeMaskForSQL;
  std::string SQLTransactionStart = "BEGIN TRANSACTION";
  std::string SQLTransactionEnd = "COMMIT";

  // Stores the dialect and presets the settings that go with it; settings
  // assigned afterwards win.
  void SetSQLDialect(TSQLDialect dialect) {
    SQLDialect = dialect;
    switch (dialect) {
      case sqlNone:
        SQLOptions = 0;
        break;
      case sqlLocalSQL:
      case sqlDBISAM:
        SQLOptions = SQLOption(ssUseQuotesInFieldNames) | SQLOption(ssUSDatesForLocalSQL);
        break;
      case sqlAccess:
        SQLOptions = SQLOption(ssTerminateWithSemiColon);
        break;
      case sqlMSSQLServer:
        SQLOptions = SQLOption(ssBooleanAsInteger);
        break;
      case sqlOracle:
        DateMaskForSQL = "DD-MMM-YYYY";
        DateTimeMaskForSQL = "DD-MMM-YYYY HH:NN:SS";
        break;
      case sqlAdvantage:
        SQLOptions = SQLOption(ssUseQuotesInFieldNames) | SQLOption(ssNoTableNameInUpdateStatements);
        DateMaskForSQL = "YYYY-MM-DD";
        DateTimeMaskForSQL = "YYYY-MM-DD HH:NN:SS";
        break;
      case sqlSQLAnywhere:
      case sqlInterbase:
      case sqlCustom:
        break;
    }
  }

  // The statements that open and close a batch; an empty setting means the default.
  std::string TransactionStartText() const {
    return SQLTransactionStart.empty() ? "BEGIN TRANSACTION" : SQLTransactionStart;
  }
  std::string TransactionEndText() const {
    return SQLTransactionEnd.empty() ? "COMMIT" : SQLTransactionEnd;
  }
};

}  // namespace hourglide
