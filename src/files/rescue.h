#pragma once
// The worksheet kept when the program is made to end: its terminal window
// closed (a hang-up) or a termination request. It is written to
// kavorin.save.kvr in the program's directory, or to kavorin.save.1.kvr,
// kavorin.save.2.kvr ... when that name is taken in any spelling. The file
// is made whole in a temporary file and then given the first free name by a
// step that never replaces anything (core/safe_replace.h, placeNew): no file
// of the user's, and no link standing at the name, is ever touched, and two
// programs ending at the same moment make two files. The names go on past
// kavorin.save.999.kvr as far as they are taken.
//
// Where the environment variable KAVORIN_RESCUE_NOTE names a path, the name
// of the file written (kavorin.save.2.kvr) and a line end replace what that
// path holds, once the file is in place; nothing is written there when
// nothing was kept, and a note that cannot be written changes nothing.
#include <filesystem>
#include <string>

#include "console/terminal.h"

namespace kavorin {

struct Context;
struct Worksheet;

struct RescueOutcome {
    enum class Kind { NothingToKeep, Saved, Failed };
    Kind kind = Kind::NothingToKeep;
    std::filesystem::path path;  // Saved: the file written; Failed: where it was to go
    std::string openAs;          // Saved: the name to type at the open dialogue
    std::string reason;          // Failed: why, in a few words
};

// Writes ws into directory, unless it is the empty worksheet (every figure
// 0, no name, no address), which holds nothing to lose.
RescueOutcome rescueWorksheet(const std::filesystem::path& directory, const Worksheet& ws);

// The line for standard error: where the worksheet went and how to open it,
// or that it could not be kept. Empty when there was nothing to keep.
EndReport rescueReport(const RescueOutcome& outcome, EndRequest request);

// Makes the rescue what the program does when it is asked to end.
void installRescue(Context& ctx);

// Q at the selection prompt: a worksheet that differs from the one last
// saved or opened (what a save of each would write, compared) is kept as
// the rescue keeps it, under the same names; the line for standard error
// says where, as after a hang-up. A worksheet saved, opened or left as it
// started writes nothing and says nothing.
EndReport keepOnQuit(const Context& ctx);

}  // namespace kavorin
