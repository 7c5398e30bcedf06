/*
 * Collects the bytes of one print visit in a virtual printer and turns its sheets into a PDF when
 * the visit closes. open creates that printer, write feeds it, and close takes the sheets out and
 * hands them to writePdf, so the drawing waits for close. writePdf flattens the sheets into C
 * arrays, and the loaded module draws them, sending each piece back through writeToFile into one
 * SafeReplace. The commit comes only after a complete drawing.
 */
#include "reports/pdf_port.h"

#include <optional>

#include "console/cp437.h"
#include "core/safe_replace.h"
#include "reports/printer_module.h"

namespace kavorin {
namespace {

using namespace printer_status;

class PdfPort : public PrinterPort {
  public:
    explicit PdfPort(std::filesystem::path file) : file_(std::move(file)) {}

    // Not ready where the module that draws PDFs (or cairo) is missing.
    std::uint16_t status() override {
        reason_.clear();
        if (!pdfModule(&reason_)) return statusWord(kOffline);
        if (SafeReplace::possible(file_)) return statusWord(kReady);
        reason_ = file_.string() + " cannot be written";
        return statusWord(kOffline);
    }
    std::string notReadyReason() override { return reason_; }

    // The visit's pages are kept until the close draws them.
    bool open() override {
        if (printer_) return true;
        // Checked again because the module or the file may have changed since the last status;
        // reason_ keeps what that status left.
        if (!pdfModule() || !SafeReplace::possible(file_)) return false;
        printer_.emplace();
        return true;
    }

    bool write(std::string_view bytes) override {
        if (!printer_) return false;
        printer_->feed(bytes);
        return true;
    }

    bool close() override {
        if (!printer_) return true;
        printer_->finish();
        const std::vector<PrintedSheet> sheets = printer_->sheets();
        // The printer goes before the drawing, so a failed write still ends the visit and the next
        // open starts with no old pages.
        printer_.reset();
        return sheets.empty() || writePdf(sheets, file_);
    }

  private:
    std::filesystem::path file_;
    std::optional<VirtualPrinter> printer_;
    std::string reason_;
};

// Called from inside the module's drawing: it must not throw, and does not.
int writeToFile(void* closure, const unsigned char* data, std::size_t length) noexcept {
    return static_cast<SafeReplace*>(closure)->write(
        std::string_view(reinterpret_cast<const char*>(data), length));
}

}  // namespace

bool pdfAvailable() {
    return pdfModule() != nullptr;
}

std::unique_ptr<PrinterPort> makePdfPort(std::filesystem::path file) {
    return std::make_unique<PdfPort>(std::move(file));
}

bool writePdf(const std::vector<PrintedSheet>& sheets, const std::filesystem::path& file) {
    const PdfModule* pdf = pdfModule();
    if (!pdf) return false;
    // The module draws text: each cell's code page 437 glyph in UTF-8.
    std::vector<std::string> text;
    // Two sheets of 3 and 2 lines give counts {3, 2} and five strings in text, so the second sheet
    // starts at index 3.
    std::vector<std::size_t> lineCounts;
    for (const PrintedSheet& sheet : sheets) {
        lineCounts.push_back(sheet.lines.size());
        for (const std::string& cells : sheet.lines) {
            std::string& utf8 = text.emplace_back();
            for (const char c : cells)
                utf8 += utf8Encode(cp437ToUnicode(static_cast<unsigned char>(c)));
        }
    }
    // Pointers are taken only when text is complete: growing it can move the strings and leave
    // earlier pointers dangling.
    std::vector<const char*> lines;
    lines.reserve(text.size());
    for (const std::string& line : text) lines.push_back(line.c_str());
    SafeReplace out;
    if (!out.begin(file)) return false;
    if (!pdf->drawPdf(lines.data(), lineCounts.data(), lineCounts.size(), writeToFile, &out)) {
        out.abandon();
        return false;
    }
    return out.commit();
}

}  // namespace kavorin
