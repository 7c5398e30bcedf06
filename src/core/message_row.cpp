#include "core/message_row.h"

#include <string>

#include "console/cp437.h"
#include "core/context.h"

namespace kavorin {

namespace {

// When the notice's tone sounds: before anything (the cursor still where it
// was), once the cursor is on the notice's first cell, or after its text.
enum class Tone { Silent, First, BeforeText, AfterText };
// The cursor while the notice is written: hidden, or showing as it did.
enum class CursorOnIt { Kept, Hidden };
// The colours it is written in: those set, or the bar colours (and the
// normal ones set again after it).
enum class InColours { Set, Bar };

struct NoticeLook {
    Notice notice;
    int col;      // the first cell the notice covers
    int width;    // the cells it covers: its text and the blanks around it
    int textCol;  // where its text begins
    CursorOnIt cursor;
    Tone tone;
    LineEnd end;
    int waitCol;  // where the cursor waits after it (0: where the text leaves it)
    int pause;    // seconds it stays before the program goes on (0: it does not wait)
    InColours colours;
    // The cells clearing it blanks (0 and 0: its own): with the line typed
    // after it, or the cells the row blanks where no one notice stood.
    int clearCol, clearWidth;
    std::string_view text;
};

using enum Tone;
using enum CursorOnIt;
using enum LineEnd;
using enum InColours;

// clang-format off
constexpr NoticeLook kNotices[] = {
    // notice                 col width text cursor  tone        end      wait pause colours clear
    {Notice::YourSelection,   29, 25,   30,  Kept,   Silent,     Stay,    0,   0,    Set,    16, 45,
     "Your Selection Please"},
    {Notice::SelectAgain,     29, 25,   34,  Kept,   AfterText,  NewLine, 52,  1,    Set,    0,  0,
     "Select Again!"},
    {Notice::InvalidEntry,    29, 25,   34,  Hidden, BeforeText, NewLine, 0,   1,    Bar,    0,  0,
     "Invalid Entry"},
    {Notice::FileNotFound,    29, 25,   34,  Hidden, BeforeText, NewLine, 0,   1,    Bar,    0,  0,
     "File Not Found"},
    {Notice::InvalidFilename, 29, 25,   33,  Kept,   Silent,     NewLine, 0,   0,    Set,    0,  0,
     "Invalid Filename"},
    {Notice::FileMenu,        20, 37,   20,  Kept,   First,      Stay,    60,  0,    Set,    20, 44,
     "◄S► Save File  ◄O► Open File ◄Q► Quit"_cp},
    {Notice::FileNamePrompt,  20, 33,   28,  Hidden, Silent,     NewLine, 0,   0,    Set,    20, 50,
     "Enter File Name ◄Q► Quit"_cp},
    {Notice::FileExists,      10, 62,   23,  Hidden, BeforeText, NewLine, 0,   0,    Set,    0,  0,
     "File Exists  ◄ENTER► Overwrite ◄Q► Quit"_cp},
    {Notice::Saving,          25, 38,   39,  Hidden, BeforeText, NewLine, 0,   2,    Bar,    0,  0,
     "SAVING FILE"},
    {Notice::Retrieving,      20, 52,   34,  Hidden, Silent,     NewLine, 0,   0,    Set,    0,  0,
     "RETREIVING FILE"},
    {Notice::NoSuchFile,      20, 52,   34,  Hidden, BeforeText, Stay,    0,   2,    Set,    0,  0,
     "File Not Found"},
    {Notice::PrinterNotReady, 25, 26,   31,  Hidden, BeforeText, NewLine, 0,   3,    Set,    0,  0,
     "Printer not ready"},
    {Notice::PageMenu,        10, 62,   10,  Hidden, BeforeText, NewLine, 75,  0,    Set,    0,  0,
     "Page: ◄1► Income ◄2► Assets ◄3► Affordability ◄4► All ◄Q► Quit"_cp},
    {Notice::WholeRow,        1,  80,   1,   Hidden, Silent,     NewLine, 0,   0,    Set,    0,  0,
     ""},
    {Notice::NoFileChoice,    25, 34,   25,  Hidden, Silent,     NewLine, 0,   0,    Set,    0,  0,
     ""},
};
// clang-format on

// The cells clearing the notice blanks.
constexpr int clearCol(const NoticeLook& n) {
    return n.clearWidth > 0 ? n.clearCol : n.col;
}
constexpr int clearWidth(const NoticeLook& n) {
    return n.clearWidth > 0 ? n.clearWidth : n.width;
}

// Its text within its cells, its cells within the row, and clearing it
// leaves nothing of it.
constexpr bool fits(const NoticeLook& n) {
    return n.col >= 1 && n.textCol >= n.col &&
           n.textCol - n.col + static_cast<int>(n.text.size()) <= n.width &&
           n.col + n.width - 1 <= kCols && clearCol(n) >= 1 && clearCol(n) <= n.col &&
           n.col + n.width <= clearCol(n) + clearWidth(n) &&
           clearCol(n) + clearWidth(n) - 1 <= kCols;
}
static_assert(std::size(kNotices) == static_cast<std::size_t>(Notice::NoFileChoice) + 1);
static_assert([] {
    int i = 0;
    for (const NoticeLook& n : kNotices)
        if (static_cast<int>(n.notice) != i++ || !fits(n)) return false;
    return true;
}());

const NoticeLook& look(Notice notice) {
    return kNotices[static_cast<std::size_t>(notice)];
}

// The notice's cells: the blanks before its text, the text, the blanks after.
std::string cells(const NoticeLook& n) {
    std::string line(static_cast<std::size_t>(n.width), ' ');
    line.replace(static_cast<std::size_t>(n.textCol - n.col), n.text.size(), n.text);
    return line;
}

void placeOnNotice(Console& con, const NoticeLook& n) {
    if (n.cursor == Hidden)
        con.placeCursor(kMessageRow, n.col, Cursor::Hidden);
    else
        con.placeCursor(kMessageRow, n.col);
}

}  // namespace

void attentionTone(Console& con) {
    con.soundTone(1500, 6);
}

void clearNotice(Context& ctx, Notice notice, LineEnd end) {
    const NoticeLook& n = look(notice);
    ctx.console.placeCursor(kMessageRow, clearCol(n), Cursor::Hidden);
    ctx.console.writeText(std::string(static_cast<std::size_t>(clearWidth(n)), ' '), end);
}

void showNotice(Context& ctx, Notice notice) {
    Console& con = ctx.console;
    const NoticeLook& n = look(notice);
    if (n.colours == Bar) con.setColors(ctx.colors.bar);
    if (n.tone == First) attentionTone(con);
    placeOnNotice(con, n);
    if (n.tone == BeforeText) attentionTone(con);
    con.writeText(cells(n), n.end);
    if (n.tone == AfterText) attentionTone(con);
    if (n.waitCol > 0) con.placeCursor(kMessageRow, n.waitCol);
    if (n.pause > 0) con.pauseOrKey(n.pause);
    if (n.colours == Bar) con.setColors(ctx.colors.normal);
}

std::string askOnMessageRow(Context& ctx, Notice question) {
    const NoticeLook& n = look(question);
    placeOnNotice(ctx.console, n);
    return ctx.console.readLine(cells(n), n.end);
}

}  // namespace kavorin
