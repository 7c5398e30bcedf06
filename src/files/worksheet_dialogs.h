#pragma once
// The save and open dialogues of the file menu, on row 23 of the main
// worksheet screen, and the existence test they share.
#include <string_view>

namespace kavorin {
struct Context;

// Asks for a name and writes the Worksheet to the name followed by ".kvr";
// an existing file is replaced only after the overwrite question.
void saveWorksheet(Context& ctx);

// Asks for a name until one exists (or Q) and reads the Worksheet from it.
void openWorksheet(Context& ctx);
}  // namespace kavorin
