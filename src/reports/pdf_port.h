#pragma once
// The virtual printer: the pages of one visit of the print menu become one
// PDF, drawn as a printer at 10 characters and 6 lines per inch would print
// them on US Letter paper (see reports/virtual_printer.h for how it reads
// the bytes). The PDF is made when the channel closes and replaces the file
// whole, as a worksheet is saved: a failed write leaves the earlier PDF as
// it was. A visit that sends nothing leaves the file alone.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "reports/printer_port.h"
#include "reports/virtual_printer.h"

namespace kavorin {

// Whether PDFs can be made: the module pdf.so and cairo can be loaded.
// Without them, a PDF printer is never ready.
bool pdfAvailable();

// Ready while file can be replaced: it is a writable file, or not there yet,
// in a directory that can be written, and PDFs can be made. Nothing of cairo
// is loaded until the first status.
std::unique_ptr<PrinterPort> makePdfPort(std::filesystem::path file);

// Where column 1 of line 1 is on the page, in points from its top left
// corner (the top left corner of that character's cell), and the size of a
// character's cell.
namespace pdf_page {
inline constexpr double kWidth = 612;        // 8.5 inches
inline constexpr double kHeight = 792;       // 11 inches
inline constexpr double kColumnWidth = 7.2;  // 10 characters per inch
inline constexpr double kLineHeight = 12;    // 6 lines per inch
// The 80 columns centred: a quarter inch on either side.
inline constexpr double kLeft = (kWidth - VirtualPrinter::kColumns * kColumnWidth) / 2;
inline constexpr double kTop = 18;  // a quarter inch that no printer reaches
}  // namespace pdf_page

// Draws the sheets as a PDF into file (replacing it safely). False when the
// file could not be written; then it is as it was.
bool writePdf(const std::vector<PrintedSheet>& sheets, const std::filesystem::path& file);

}  // namespace kavorin
