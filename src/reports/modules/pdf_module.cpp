// The module pdf.so: printed sheets drawn with cairo as a PDF. Linked against
// cairo; the program loads it the first time a PDF printer's status is asked
// (reports/printer_module.h) and keeps the rest of the PDF printer itself.
#include <cairo-pdf.h>
#include <cairo.h>

#include "reports/pdf_port.h"
#include "reports/printer_module.h"

namespace kavorin {
namespace {

// The font: a monospaced one with the glyphs of code page 437 (box drawing,
// shades, the Greek letters and mathematical signs).
constexpr const char* kFontFamily = "DejaVu Sans Mono";

struct Output {
    PdfWriter write;
    void* closure;
};

cairo_status_t writeOut(void* closure, const unsigned char* data, unsigned int length) {
    const auto* out = static_cast<const Output*>(closure);
    return out->write(out->closure, data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// One line of a sheet: each character at its own column, so the columns
// stay exact whatever the font's own advance.
void drawLine(cairo_t* cr, std::string_view utf8Line, double baseline) {
    const std::size_t first = utf8Line.find_first_not_of(' ');
    if (first == std::string_view::npos) return;
    const std::string_view utf8 = utf8Line.substr(first);

    cairo_glyph_t* glyphs = nullptr;
    int glyphCount = 0;
    cairo_text_cluster_t* clusters = nullptr;
    int clusterCount = 0;
    cairo_text_cluster_flags_t flags{};
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
    if (cairo_scaled_font_text_to_glyphs(font, 0, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         &glyphs, &glyphCount, &clusters, &clusterCount,
                                         &flags) != CAIRO_STATUS_SUCCESS)
        return;
    // Clusters follow the characters: cluster k is the character of column first + k + 1.
    int glyph = 0;
    for (int k = 0; k < clusterCount; ++k) {
        const double x =
            pdf_page::kLeft +
            static_cast<double>(first + static_cast<std::size_t>(k)) * pdf_page::kColumnWidth;
        const double start = glyph < glyphCount ? glyphs[glyph].x : 0;
        for (int g = 0; g < clusters[k].num_glyphs; ++g, ++glyph) {
            glyphs[glyph].x = x + (glyphs[glyph].x - start);
            glyphs[glyph].y = baseline;
        }
    }
    cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs, glyphCount,
                           clusters, clusterCount, flags);
    cairo_glyph_free(glyphs);
    cairo_text_cluster_free(clusters);
}

void drawSheets(cairo_t* cr, const char* const* lines, const std::size_t* lineCounts,
                std::size_t sheetCount) {
    cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // The size at which a character is as wide as its column.
    cairo_set_font_size(cr, pdf_page::kLineHeight);
    cairo_text_extents_t zero;
    cairo_text_extents(cr, "0", &zero);
    if (zero.x_advance > 0)
        cairo_set_font_size(cr, pdf_page::kLineHeight * pdf_page::kColumnWidth / zero.x_advance);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    // The baseline puts the font's ascent and descent in the line's share of
    // the ascent and descent.
    const double rise = font.ascent + font.descent > 0
                            ? pdf_page::kLineHeight * font.ascent / (font.ascent + font.descent)
                            : pdf_page::kLineHeight * 0.8;
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (std::size_t sheet = 0; sheet < sheetCount; ++sheet) {
        for (std::size_t line = 0; line < lineCounts[sheet]; ++line) {
            const double top = pdf_page::kTop + static_cast<double>(line) * pdf_page::kLineHeight;
            drawLine(cr, *lines++, top + rise);
        }
        cairo_show_page(cr);
    }
}

int drawPdf(const char* const* lines, const std::size_t* lineCounts, std::size_t sheetCount,
            PdfWriter write, void* closure) noexcept {
    try {
        Output out{write, closure};
        cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
            writeOut, &out, pdf_page::kWidth, pdf_page::kHeight);
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "kavorin");
        cairo_t* cr = cairo_create(surface);
        drawSheets(cr, lines, lineCounts, sheetCount);
        const cairo_status_t drawn = cairo_status(cr);
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        const cairo_status_t written = cairo_surface_status(surface);
        cairo_surface_destroy(surface);
        return drawn == CAIRO_STATUS_SUCCESS && written == CAIRO_STATUS_SUCCESS;
    } catch (...) {
        return 0;
    }
}

constexpr PdfModule kModule = {{kPrinterModuleVersion, sizeof(PdfModule)}, drawPdf};

}  // namespace
}  // namespace kavorin

extern "C" __attribute__((visibility("default"))) const void* kavorin_pdf_module() {
    return &kavorin::kModule;
}
