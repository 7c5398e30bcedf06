#pragma once
// The kinds of lines of which every report page is made, the printer set-up
// that begins a page, the page heading and the page end.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/format.h"
#include "reports/printer_channel.h"

namespace kavorin {

struct Context;

// How many lines a page heading takes: its blank lines after the title are
// three, or four on the page that wants the extra one.
enum class Heading { TenLines, ElevenLines };

class PageWriter {
  public:
    PageWriter(Context& ctx, PrinterChannel& channel) : ctx_(ctx), ch_(channel) {}

    // The set-up bytes of the configured printer type.
    void printerSetup();
    // Heading lines 1 to 10 (or 11): title line, name and date, address,
    // rule. titleEnd follows the title.
    void heading(std::string_view title, std::string_view titleEnd, Heading lines);

    void blank(std::string_view spaces = {});
    void literal(std::string_view text);  // from column 1, then a line end
    void item(std::string_view label, float amount);
    void subtotalRule();
    void subtotal(float amount, std::string_view label = "Subtotal......................");
    void total(std::string_view label, float amount);
    // The same line without its amount when the figure could not be had.
    void total(std::string_view label, std::optional<float> amount);
    // A label at column 10, then values through a format at column 60.
    void figures(std::string_view label, std::string_view picture,
                 std::initializer_list<FormatItem> values);
    void rule();
    // Text at a column stop; where it stays on the line, the next stop
    // decides where the following text goes.
    void textAt(int column, std::string_view text, LineEnd end = LineEnd::NewLine);
    void footer(std::string_view text);
    void pageEnd();

    std::string format(std::string_view picture, std::initializer_list<FormatItem> items);

  private:
    void labelAt(int column, std::string_view label);

    Context& ctx_;
    PrinterChannel& ch_;
};

}  // namespace kavorin
