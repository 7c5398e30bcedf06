#pragma once
// The printer channel of one visit of the print menu: the pages build each
// step from pieces (column stops, text, line ends) and send it as one write.
// The channel keeps the print position, so a column stop knows whether to
// pad, do nothing, or start a new line; a failed step is reported to the
// failure handler and the pages go on with their next step.
#include <string>
#include <string_view>

namespace kavorin {

struct Context;

class PrinterChannel {
  public:
    // The channel's line width: a byte that would print past it starts a new line first.
    static constexpr int kLineWidth = 80;

    explicit PrinterChannel(Context& ctx);
    ~PrinterChannel();  // a channel still open is closed without a report
    PrinterChannel(const PrinterChannel&) = delete;
    PrinterChannel& operator=(const PrinterChannel&) = delete;

    // One step each, reported when it fails. Closing a channel that is not
    // open does nothing.
    void open();
    void close();
    bool isOpen() const { return open_; }

    // The pieces of the step being built.
    // Column stop: spaces up to column, nothing when the position is at it, a
    // line end and column - 1 spaces when it is past it.
    PrinterChannel& stop(int column);
    // Text to print. Control bytes (below 32, and 127) print as blanks, so
    // that a name or address can never send a printer command.
    PrinterChannel& text(std::string_view bytes);
    PrinterChannel& lineEnd();   // carriage return, line feed
    PrinterChannel& formFeed();  // the page end; the next byte is at column 1 of a new page
    // Printer commands, sent as they are; they do not move the print position.
    PrinterChannel& command(std::string_view bytes);

    // Sends the step built so far as one write. When it fails, the step's
    // bytes are lost and the print position stays where the last step left it.
    void send();

    // The column at which the next byte prints (1 at the start of a line).
    int position() const { return position_; }

    // Whether a step sent since the channel was opened failed.
    bool stepFailed() const { return stepFailed_; }

  private:
    void put(char byte);

    Context& ctx_;
    bool open_ = false;
    std::string step_;
    int position_ = 1;      // after the steps sent
    int stepPosition_ = 1;  // after the step being built
    bool stepFailed_ = false;
};

}  // namespace kavorin
