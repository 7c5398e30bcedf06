#pragma once
// The command line: the options that do their work without the screen
// (--help, --version, --print, --export, --import) and what the screen run
// takes from it (a worksheet to open, NO_COLOR).
#include <optional>

#include "core/program.h"
#include "core/records.h"

namespace kavorin {

struct Context;

// What the screen run takes from the command line and the environment.
struct ScreenStart {
    std::optional<Worksheet> worksheet;  // kavorin NAME: read before the screen starts
    bool noColor = false;                // NO_COLOR set and not empty

    // Puts both into ctx; the first screen after the notice.
    FirstScreen applyTo(Context& ctx) const;
};

// Parses the command line. When it names work done without the screen, or
// is wrong, or names a worksheet that cannot be read, the work is done (or
// the message written to standard error) and the exit status comes back;
// otherwise std::nullopt and start says how the screen begins.
std::optional<int> runCommandLine(int argc, char** argv, ScreenStart& start);

}  // namespace kavorin
