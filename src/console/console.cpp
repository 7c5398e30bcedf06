/*
 * Keeps the text screen in memory and turns writes, cursor moves and key reads into changes to
 * that model, which present hands to the terminal. Writes go through drawGlyph and lineEnd and
 * mark the screen dirty; the waits present it before they block, so a caller need not. Keys that
 * arrive during a wait join one queue, which the reads empty before asking the terminal. readLine
 * joins both sides: each key passes through the line editor, the line is echoed into the screen,
 * and a separate cursor overrides the normal one until the line ends.
 */
#include "console/console.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "console/cp437.h"

namespace kavorin {

// Rounds to the nearest millisecond: 1 tick is 54.945 ms and gives 55, 91 ticks give 5000.
std::int64_t ticksToMs(double ticks) {
    return std::llround(ticks * 1000.0 / kTicksPerSecond);
}

Console::Console(Terminal& terminal) : terminal_(terminal) {}

Cell Console::cellOf(std::uint8_t byte) const {
    return Cell{byte, static_cast<std::uint8_t>(style_.fg), static_cast<std::uint8_t>(style_.bg),
                style_.blink};
}

// The blanks take the current style, so setColors must come first for a clear in new colours.
void Console::clearScreen() {
    screen_.fill(cellOf(' '));
    row_ = 1;
    col_ = 1;
    dirty_ = true;
}

void Console::setColors(Style style) {
    if (style.fg > Color::BrightWhite || style.bg > Color::White) {
        if (onFailure_) onFailure_(Failure::IllegalCall);
        return;
    }
    style_ = style;
}

// The result lets placeCursor leave visibility and shape alone after a refused place. Column 81,
// the pending one, cannot be set from here.
bool Console::moveCursor(int row, int col) {
    if (row < 1 || row > kRows || col < 1 || col > kCols) {
        if (onFailure_) onFailure_(Failure::IllegalCall);
        return false;
    }
    row_ = row;
    col_ = col;
    dirty_ = true;
    return true;
}

void Console::placeCursor(int row, int col) {
    moveCursor(row, col);
}

void Console::placeCursor(int row, int col, Cursor cursor) {
    constexpr int kThinLine = 7, kBlockStart = 0, kBlockStop = 31;
    if (!moveCursor(row, col)) return;
    visible_ = cursor != Cursor::Hidden && cursor != Cursor::HiddenUnderline;
    switch (cursor) {
        case Cursor::Shown:
        case Cursor::Hidden:
            break;  // the shape stays
        case Cursor::Underline:
        case Cursor::HiddenUnderline:
            start_ = stop_ = kThinLine;
            break;
        case Cursor::Block:
            start_ = kBlockStart;
            stop_ = kBlockStop;
            break;
    }
}

// From row 24, and from row 25 too, the window scrolls and the cursor lands on row 24. Each scroll
// must be counted, because the echo of a typed line finds its cells by that count.
void Console::lineEnd() {
    if (row_ >= kWindowRows) {
        screen_.scrollWindow(cellOf(' '));
        ++scrolls_;
        row_ = kWindowRows;
    } else {
        ++row_;
    }
    col_ = 1;
    dirty_ = true;
}

// The wrap waits until another glyph needs the room. Text that fills a row leaves col_ at 81, so a
// line end after it moves down one row, not two, and filling row 24 does not scroll by itself.
void Console::drawGlyph(std::uint8_t byte) {
    if (col_ > kCols) lineEnd();
    screen_.at(row_, col_) = cellOf(byte);
    ++col_;
    dirty_ = true;
}

void Console::writeText(std::string_view text, LineEnd end) {
    for (char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        switch (byte) {
            case 7:
                beep();
                break;
            case 9:  // blanks up to the next tab stop (columns 9, 17, 25, ...), at least one
                // The test follows the draw: column 1 gets eight blanks and stops at 9, and column
                // 9 goes on to 17. From column 81 the first blank wraps and the rest run to column
                // 9.
                do {
                    drawGlyph(' ');
                } while ((col_ - 1) % 8 != 0);
                break;
            // Either byte ends the line by itself, so the pair 13, 10 moves down two rows.
            case 10:
            case 13:
                lineEnd();
                break;
            case 11:
                row_ = 1;
                col_ = 1;
                break;
            case 12:
                clearScreen();
                break;
            case 28:
                col_ = std::min(col_ + 1, kCols);
                break;
            case 29:
                // From the pending column 81 this goes to 79, as if the cursor stood on column 80.
                col_ = std::max(std::min(col_, kCols) - 1, 1);
                break;
            case 30:
                row_ = std::max(row_ - 1, 1);
                break;
            case 31:
                if (row_ < kWindowRows) ++row_;
                break;
            default:
                drawGlyph(byte);
        }
    }
    if (end == LineEnd::NewLine) lineEnd();
    dirty_ = true;
}

void Console::writeText(UserText text, LineEnd end) {
    for (char c : text.bytes) drawGlyph(static_cast<std::uint8_t>(c));
    if (end == LineEnd::NewLine) lineEnd();
    dirty_ = true;
}

CursorView Console::cursorView() const {
    if (editorCursor_) return *editorCursor_;
    CursorView view;
    view.row = row_;
    view.col = std::min(col_, kCols);
    view.visible = visible_;
    if (start_ <= 1 && stop_ >= 7)
        view.shape = CursorShape::Block;
    else if (start_ >= 5 || start_ > stop_)
        view.shape = CursorShape::Underline;
    else
        view.shape = CursorShape::Insert;
    return view;
}

void Console::present() {
    terminal_.present(screen_, cursorView());
    dirty_ = false;
}

// The remaining time is worked out anew on each turn, so a read that comes back early without a
// key does not restart the wait. A deadline already past returns false without asking the
// terminal.
bool Console::awaitKey(std::int64_t deadlineMs) {
    for (;;) {
        std::int64_t timeout = -1;
        if (deadlineMs >= 0) {
            timeout = deadlineMs - terminal_.nowMs();
            if (timeout <= 0) return false;
        }
        if (auto key = terminal_.readKey(timeout)) {
            queue_.push_back(*key);
            return true;
        }
        if (deadlineMs < 0) continue;
    }
}

void Console::drainTerminal() {
    while (auto key = terminal_.readKey(0)) queue_.push_back(*key);
}

Key Console::takeKey() {
    if (queue_.empty()) {
        present();
        // Without a deadline this returns only once a key is queued, so front below has an
        // element.
        awaitKey(-1);
    }
    Key key = queue_.front();
    queue_.pop_front();
    return key;
}

std::string Console::waitKey() {
    Key key = takeKey();
    return std::string(1, static_cast<char>(key.ch));  // an extended key is the one character 0
}

// Gives an empty string for no key, one character for a plain key and two for an extended one: a
// 0, then the scan code that waitKey drops.
std::string Console::pollKey() {
    if (queue_.empty()) {
        if (dirty_) present();
        if (auto key = terminal_.readKey(0))
            queue_.push_back(*key);
        else
            return {};
    }
    Key key = queue_.front();
    queue_.pop_front();
    if (key.isExtended()) return std::string{'\0', static_cast<char>(key.scan)};
    return std::string(1, static_cast<char>(key.ch));
}

void Console::waitForKeyPress() {
    if (!queue_.empty()) return;
    present();
    awaitKey(-1);
}

void Console::beep() {
    terminal_.bell();
}

void Console::waitForTone() {
    if (terminal_.nowMs() >= toneEndsMs_) return;
    if (dirty_) present();
    // A key ends awaitKey early, so the loop resumes until the tone is over; the keys stay queued
    // for the next read.
    while (awaitKey(toneEndsMs_)) {
    }
}

// Waits out the previous tone, then rings and returns at once. Only the end time is kept, for the
// next tone to wait on.
void Console::soundTone(int /*frequency*/, int ticks) {
    waitForTone();
    terminal_.bell();
    toneEndsMs_ = terminal_.nowMs() + ticksToMs(ticks);
}

void Console::pauseOrKey(int seconds) {
    present();
    drainTerminal();  // keys typed before the pause do not end it
    if (seconds <= 0) {
        awaitKey(-1);
        return;
    }
    // The pause is rounded to whole ticks first: 1 second becomes 18 ticks, or 989 ms.
    const std::int64_t deadline =
        terminal_.nowMs() + ticksToMs(std::round(kTicksPerSecond * seconds));
    // The key that ends the pause is not taken; it stays queued behind those typed earlier.
    awaitKey(deadline);
}

std::string Console::todayText() {
    const Date d = terminal_.today();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", d.month % 100, d.day % 100, d.year % 10000);
    return buf;
}

// The echo of the line being typed: each character of the line is drawn in
// its own cell from the input's first cell on, running on to the next row
// past column 80 and scrolling the window as a line end would.
struct Console::Echo {
    struct Place {
        long row;  // counted from the scrolls so far, so it stays right after a scroll
        int col;
    };
    std::vector<Place> places;  // where each character of the line was drawn
    long startRow = 0;
    int startCol = 0;
};

// Redraws the whole line: going from "abc" to "ab" draws a, b and a blank over the c. Only cells
// beyond those already placed can wrap or scroll.
void Console::echoLine(Echo& echo, const std::string& text) {
    const std::size_t shown = echo.places.size();
    const std::size_t n = std::max(text.size(), shown);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t ch = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
        if (i < shown) {
            // A character drawn on row 24 before any scroll is found on row 23 after one. Below
            // row 1 it has left the screen and is skipped.
            const long row = echo.places[i].row - scrolls_;
            if (row >= 1) screen_.at(static_cast<int>(row), echo.places[i].col) = cellOf(ch);
        } else {
            // New cells follow the last one drawn, the way writing text does.
            if (i > 0) {
                const auto& last = echo.places[i - 1];
                row_ = static_cast<int>(last.row - scrolls_);
                col_ = last.col + 1;
            } else {
                row_ = static_cast<int>(echo.startRow - scrolls_);
                col_ = echo.startCol;
            }
            if (row_ < 1) row_ = 1;
            drawGlyph(ch);
            // Read after the draw, which may have wrapped or scrolled, so that row_ and scrolls_
            // belong to the cell just filled; col_ is already one past it.
            echo.places.push_back({row_ + scrolls_, col_ - 1});
        }
    }
    // Cells past the end of a shorter line were blanked above; forget them so
    // that the line's end is right after its last character.
    echo.places.resize(text.size());
    dirty_ = true;
}

void Console::placeEditorCursor(const Echo& echo, std::size_t index, bool insert) {
    long row;
    int col;
    if (index < echo.places.size()) {
        row = echo.places[index].row - scrolls_;
        col = echo.places[index].col;
    } else if (!echo.places.empty()) {
        row = echo.places.back().row - scrolls_;
        col = echo.places.back().col + 1;
    } else {
        row = echo.startRow - scrolls_;
        col = echo.startCol;
    }
    if (col > kCols) {  // right after column 80 the cursor waits at the start of the next row
        col = 1;
        // On row 24 the cursor waits at column 1 of the same row, since the window scrolls only
        // when the next character is drawn.
        row = std::min<long>(row + 1, kWindowRows);
    }
    editorCursor_.reset();  // the shape comes from placeCursor, not from the last key
    CursorView view = cursorView();
    view.row = static_cast<int>(std::max<long>(row, 1));
    view.col = col;
    view.visible = true;
    if (insert)
        view.shape = view.shape == CursorShape::Insert ? CursorShape::Block : CursorShape::Insert;
    editorCursor_ = view;
    dirty_ = true;
}

std::string Console::readLine(std::string_view prompt, LineEnd end) {
    writeText(prompt, LineEnd::Stay);
    Echo echo;
    if (col_ > kCols) lineEnd();  // typing starts at the cell after the prompt
    // Taken after the prompt's own scrolls and wrap, so the start is a real cell in columns 1 to
    // 80.
    echo.startRow = row_ + scrolls_;
    echo.startCol = col_;

    LineEditor editor;
    placeEditorCursor(echo, 0, false);
    for (;;) {
        Key key = takeKey();
        const LineEditor::Outcome outcome = editor.handleKey(key);
        if (outcome == LineEditor::Outcome::Beep) beep();
        // Echoed before the outcome is acted on, so that the places match the text when the cursor
        // is set from them.
        echoLine(echo, editor.text());
        if (outcome == LineEditor::Outcome::Break) {
            // While this is set, cursorView returns it instead of row_ and col_, and the last
            // present would show the editor's cursor.
            editorCursor_.reset();
            placeEditorEnd(echo);
            writeText("^C", LineEnd::NewLine);
            writeText("Break", LineEnd::NewLine);
            present();
            terminal_.endProgram(130, "^C Break");
        }
        if (outcome == LineEditor::Outcome::Done) break;
        placeEditorCursor(echo, editor.cursor(), editor.insertMode());
    }
    editorCursor_.reset();
    placeEditorEnd(echo);
    if (end == LineEnd::NewLine) lineEnd();
    dirty_ = true;
    return editor.text();
}

// Echoing leaves row_ and col_ after the last new cell, which is out of date once characters are
// deleted, so they are set again from the line's last character.
void Console::placeEditorEnd(const Echo& echo) {
    if (echo.places.empty()) {
        row_ = static_cast<int>(std::max<long>(echo.startRow - scrolls_, 1));
        col_ = echo.startCol;
    } else {
        row_ = static_cast<int>(std::max<long>(echo.places.back().row - scrolls_, 1));
        col_ = echo.places.back().col + 1;  // 81 is the pending column
    }
}

}  // namespace kavorin
