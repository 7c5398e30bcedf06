#pragma once
// The console: the twelve operations through which every screen clears,
// colours, places the cursor, writes, reads keys and lines, sounds a tone,
// beeps, pauses and reads the date. It owns the screen model and the key queue;
// the terminal back end only shows the model and delivers keys and time.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/failure.h"
#include "console/key.h"
#include "console/line_editor.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace kavorin {

// The sixteen colours of the text screen, in the PC's order; a background
// takes one of the first eight.
enum class Color : std::uint8_t {
    Black,
    Blue,
    Green,
    Cyan,
    Red,
    Magenta,
    Brown,
    White,
    Gray,
    LightBlue,
    LightGreen,
    LightCyan,
    LightRed,
    LightMagenta,
    Yellow,
    BrightWhite,
};

// What the writes draw with: the characters' colour, the colour behind
// them, and whether they blink.
struct Style {
    Color fg = Color::Black;
    Color bg = Color::Black;
    bool blink = false;
    friend bool operator==(const Style&, const Style&) = default;
};

// Clock ticks of the PC timer, 18.2 a second.
inline constexpr double kTicksPerSecond = 18.2;
std::int64_t ticksToMs(double ticks);

// Text that comes from the user or from a file: a client's name or address,
// a typed file name. Every byte of it is drawn as its code page 437 glyph
// (byte 12 as ♀, byte 7 as •), so no text of a worksheet can clear the
// screen, move the cursor or ring the bell; only the program's own texts
// act on the control bytes.
struct UserText {
    std::string_view bytes;
};

// Where the cursor goes after a write: it stays after the text, or goes to
// column 1 of the next row (the window scrolls when it is at the bottom).
enum class LineEnd { Stay, NewLine };

// How the cursor shows from a placeCursor on. Its shape is kept as the PC
// keeps it, in scan lines: the thin line is scan line 7 alone, the full
// block lines 0 to 31. A hidden cursor keeps its shape too, and the line
// editor shows the cursor in that shape while it reads.
enum class Cursor {
    Shown,            // visible, in the shape it has
    Hidden,           // hidden, in the shape it has
    Underline,        // visible, the thin line
    Block,            // visible, the full block
    HiddenUnderline,  // hidden, the thin line a line read then shows
};

class Console {
  public:
    explicit Console(Terminal& terminal);

    // Out-of-range arguments to placeCursor and setColors go here.
    void setFailureHandler(FailureHandler handler) { onFailure_ = std::move(handler); }
    const FailureHandler& failureHandler() const { return onFailure_; }

    void clearScreen();
    // The style of the writes from here on. A background past the first
    // eight colours is an illegal call and changes nothing.
    void setColors(Style style);
    // Row 1 to 25, column 1 to 80; a place outside them is an illegal call
    // and changes nothing. Without a cursor its visibility and shape stay.
    void placeCursor(int row, int col);
    void placeCursor(int row, int col, Cursor cursor);
    // The program's own text: bytes 7, 9-13 and 28-31 act as controls.
    void writeText(std::string_view text, LineEnd end);
    // User data: every byte a glyph.
    void writeText(UserText text, LineEnd end);
    std::string waitKey();
    std::string pollKey();
    // Sleeps until a key is waiting (or is already), and takes nothing: the
    // next waitKey, pollKey or readLine gets it.
    void waitForKeyPress();
    // The prompt, then a line typed through the line editor; after the
    // Enter the cursor stays after the line or goes to the next row.
    std::string readLine(std::string_view prompt, LineEnd end);
    void soundTone(int frequency, int ticks);
    void pauseOrKey(int seconds);
    std::string todayText();

    // The standard short beep (byte 7, refused keys in the line editor).
    void beep();

    // What the screens and tests may look at.
    const Screen& screen() const { return screen_; }
    int cursorRow() const { return row_; }
    int cursorCol() const { return col_; }
    bool cursorVisible() const { return visible_; }
    int cursorStart() const { return start_; }  // the cursor's shape in scan lines
    int cursorStop() const { return stop_; }
    Style style() const { return style_; }
    std::size_t keysWaiting() const { return queue_.size(); }
    // How often the window (rows 1 to 24) has scrolled so far.
    long scrollCount() const { return scrolls_; }
    Terminal& terminal() { return terminal_; }

  private:
    // Moves the cursor, or reports the illegal call and returns false.
    bool moveCursor(int row, int col);
    // A cell of the byte in the current style.
    Cell cellOf(std::uint8_t byte) const;
    void lineEnd();
    void drawGlyph(std::uint8_t byte);
    void present();
    CursorView cursorView() const;
    // Waits for the terminal until deadlineMs (negative: for ever); a key that
    // arrives goes to the back of the queue. True when a key arrived.
    bool awaitKey(std::int64_t deadlineMs);
    void drainTerminal();
    Key takeKey();
    void waitForTone();
    struct Echo;
    void echoLine(Echo& echo, const std::string& text);
    void placeEditorCursor(const Echo& echo, std::size_t index, bool insert);
    void placeEditorEnd(const Echo& echo);

    Terminal& terminal_;
    FailureHandler onFailure_;
    Screen screen_;
    int row_ = 1, col_ = 1;  // col_ 81 is the pending column
    Style style_{Color::White, Color::Black};
    bool visible_ = true;
    int start_ = 6, stop_ = 7;                // the display's normal underline
    std::optional<CursorView> editorCursor_;  // the line editor's cursor while it reads
    std::deque<Key> queue_;
    std::int64_t toneEndsMs_ = 0;
    bool dirty_ = true;
    long scrolls_ = 0;  // how often the window has scrolled, to follow the line editor's echo
};

}  // namespace kavorin
