/*
 * Presets SQL settings per dialect, builds this product's own connection settings and supplies the
 * transaction statements. SetSQLDialect overwrites only what a dialect lists.
 */
#include "datasets/sql_settings.h"

namespace hourglide {

void TLinkSQLSettings::SetSQLDialect(TSQLDialect dialect) {
  FSQLDialect = dialect;
  switch (dialect) {
    case sqlNone:
      // Only sqlNone clears the options.
      SQLOptions = {};
      break;
    case sqlLocalSQL:
    case sqlDBISAM:
      SQLOptions = {ssUseQuotesInFieldNames, ssUSDatesForLocalSQL};
      break;
    case sqlAccess:
      SQLOptions = {ssTerminateWithSemiColon};
      break;
    case sqlMSSQLServer:
      SQLOptions = {ssBooleanAsInteger};
      break;
    // Oracle sets masks but keeps the current options.
    case sqlOracle:
      DateMaskForSQL = "DD-MMM-YYYY";
      DateTimeMaskForSQL = "DD-MMM-YYYY HH:NN:SS";
      break;
    case sqlAdvantage:
      SQLOptions = {ssUseQuotesInFieldNames, ssNoTableNameInUpdateStatements};
      DateMaskForSQL = "YYYY-MM-DD";
      DateTimeMaskForSQL = "YYYY-MM-DD HH:NN:SS";
      break;
    case sqlSQLAnywhere:
    case sqlInterbase:
    // These dialects change nothing but the stored dialect. Masks from an earlier dialect stay.
    case sqlCustom:
      break;
  }
}

TLinkSQLSettings TLinkSQLSettings::Hourglide() {
  TLinkSQLSettings s;
  // The options reassigned below equal the sqlDBISAM preset. The masks then replace any the preset
  // left.
  s.SetSQLDialect(sqlDBISAM);
  s.SQLOptions = {ssUseQuotesInFieldNames, ssUSDatesForLocalSQL};
  s.DateMaskForSQL = "yyyy-MM-dd";
  s.DateTimeMaskForSQL = "yyyy-MM-dd HH:NN:SS";
  s.SQLTransactionStart = "BEGIN TRANSACTION";
  s.SQLTransactionEnd = "COMMIT";
  return s;
}

std::string TransactionStartText(const TLinkSQLSettings* settings) {
  // An empty statement falls back to the default, just as missing settings do.
  if (settings && !settings->SQLTransactionStart.empty()) return settings->SQLTransactionStart;
  return "BEGIN TRANSACTION";
}

std::string TransactionEndText(const TLinkSQLSettings* settings) {
  if (settings && !settings->SQLTransactionEnd.empty()) return settings->SQLTransactionEnd;
  return "COMMIT";
}

}  // namespace hourglide
