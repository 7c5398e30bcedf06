#pragma once
// The worksheet kept when the program is made to end: its terminal window
// closed (a hang-up) or a termination request. It is written by the same
// safe replace as a save, to kavorin.save.kvr in the program's directory, or
// to kavorin.save.1.kvr, kavorin.save.2.kvr ... when that name is taken in
// any spelling, so that no file of the user's is ever replaced.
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

}  // namespace kavorin
