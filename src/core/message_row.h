#pragma once
// Row 23, the message row. The entry screens put their prompts there (49
// cells from column 16), the main loop its selection line and the short
// notices of a refused selection or a failure (25 cells from column 29), the
// file and print commands their menus, name prompts and notices. A notice
// comes with the attention tone.
#include <string_view>

#include "console/console.h"

namespace kavorin {

inline constexpr int kMessageRow = 23;
inline constexpr int kEntryPromptCol = 16;
inline constexpr int kEntryPromptWidth = 49;
inline constexpr int kNoticeCol = 29;
inline constexpr int kNoticeWidth = 25;

// The tone that comes with every notice on the message row.
void attentionTone(Console& con);

// Blanks count cells of the message row from col, with the cursor hidden.
void blankMessage(Console& con, int col, int count, LineEnd end);

// A notice from col of the message row: the cursor hidden, the attention
// tone, then the text in the colours set.
void showNotice(Console& con, int col, std::string_view text, LineEnd end);

}  // namespace kavorin
