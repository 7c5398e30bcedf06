#pragma once
// The command line's messages on standard error: one line each, led by
// "kavorin: ", naming the cause the system or the reader gave, what was not
// done, and where there is one, what to do.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console/failure.h"

namespace kavorin {

// The text as a terminal may show it: a control character (C0, DEL, C1) or
// a byte that is not UTF-8 becomes \xNN, so that a name or a JSON key
// cannot move the cursor or change the colours.
std::string shownSafely(std::string_view text);

// A piece of the user's input as a message quotes it: its first 20
// characters and "…" where it goes on, so that a number of a thousand digits
// does not become a message of a thousand bytes.
std::string shortened(std::string_view text);

// "kavorin: " and the message, made safe, on standard error.
void say(const std::string& message);

// A failed step and the system's errno at the moment it was reported.
struct StepFailure {
    Failure kind;
    int error;
};

// A failure handler that keeps each failure with its errno in failures.
FailureHandler collectFailures(std::vector<StepFailure>& failures);

// The system's text for an errno ("No such file or directory").
std::string systemReason(int error);

// What a file should have held, for the messages about it.
struct FileKind {
    const char* missing;     // "no such worksheet"
    const char* incomplete;  // "the worksheet is complete"
    const char* foreign;     // "a worksheet file"
};
inline constexpr FileKind kWorksheetFile{"no such worksheet", "the worksheet is complete",
                                         "a worksheet file"};
inline constexpr FileKind kSettingsFile{"no such file", "the settings are complete",
                                        "a settings file"};

// Why the file at path (as the reader looked it up) could not be read, as
// one clause. Empty when nothing failed.
std::string readProblem(const std::filesystem::path& path, const std::vector<StepFailure>& failures,
                        const FileKind& kind);

// Why the file at path could not be written whole, as one clause. Where the
// program refused the file itself (something else in the way, a read-only
// file or directory) the check is made again to name it; otherwise the
// system's reason of the step that failed.
std::string writeProblem(const std::filesystem::path& path,
                         const std::vector<StepFailure>& failures);

}  // namespace kavorin
