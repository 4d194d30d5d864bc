#pragma once
// Printing prepared pages on a QPrinter (the dialogs live in the preview
// library), and moving a template to another printer.
class QPrinter;

namespace hourglide {

class PreparedReport;
class ReportTemplate;

// Prints the printer's page range (all pages when none is set), its copy count
// and collation; copies are made here when the printer cannot make them.
// Each sheet takes the size of its prepared page. EReportError when the
// printer cannot be started.
void printReport(const PreparedReport& report, QPrinter& printer);

// Switches the template's pages to the printer `printerName`: the pages keep
// their paper size unless they say UsePrinterPaper, in which case they take
// the new printer's default paper size and orientation.
void switchTemplatePrinter(ReportTemplate& tmpl, const char* printerName);

}  // namespace hourglide
