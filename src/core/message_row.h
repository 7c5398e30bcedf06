#pragma once
// Row 23, the message row. The entry screens put their prompts there (49
// cells from column 16), the main loop its selection line and the short
// notices of a refused selection or a failure (25 cells from column 29), the
// file and print commands their menus, name prompts and notices. Every
// notice of the row stands in one table (message_row.cpp): its text, the
// cells it covers, its tone, how long it stays and the cells its clearing
// blanks; the row's blankings go through that table too.
#include <string>
#include <string_view>

#include "console/console.h"

namespace kavorin {

struct Context;

inline constexpr int kMessageRow = 23;
inline constexpr int kEntryPromptCol = 16;
inline constexpr int kEntryPromptWidth = 49;
inline constexpr int kNoticeCol = 29;
inline constexpr int kNoticeWidth = 25;

// The notices of the message row.
enum class Notice {
    YourSelection,    // the main loop's prompt
    SelectAgain,      // a selection the main loop does not know
    InvalidEntry,     // a failed step
    FileNotFound,     // a file that is not there, as a failed step
    InvalidFilename,  // after FileNotFound
    FileMenu,         // the file command's choices
    FileNamePrompt,   // the save's and the open's question for a name
    FileExists,       // the save's question before it replaces a file
    Saving,           // the save at work
    Retrieving,       // the open at work
    NoSuchFile,       // the open's answer to a name that is not there
    PrinterNotReady,  // the print command's answer to a printer not ready
    PageMenu,         // the print command's choices
    // Blanks only, where the row is cleared but no one notice stood:
    WholeRow,      // the whole row, as the file dialogues and the print command leave it
    NoFileChoice,  // what the file menu blanks when it is left without a choice
};

// The tone that comes with every notice on the message row.
void attentionTone(Console& con);

// Blanks the cells that clearing the notice covers (its own, or with them
// those of the line typed after it; see the table), the cursor hidden at the
// first of them, followed by end.
void clearNotice(Context& ctx, Notice notice, LineEnd end = LineEnd::NewLine);

// Shows a notice of the table: its cells written, its tone, its pause.
void showNotice(Context& ctx, Notice notice);

// A question of the table, then the line typed after it.
std::string askOnMessageRow(Context& ctx, Notice question);

}  // namespace kavorin
