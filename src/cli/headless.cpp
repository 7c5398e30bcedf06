#include "cli/headless.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "setup/config_file.h"

namespace kavorin {

std::optional<Key> HeadlessTerminal::readKey(std::int64_t timeoutMs) {
    if (timeoutMs < 0) throw std::logic_error("a screen waited for a key without a terminal");
    now_ += timeoutMs;
    return std::nullopt;
}

Date HeadlessTerminal::today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void HeadlessTerminal::endProgram(int, std::string_view) {
    throw std::logic_error("the program was ended without a terminal");
}

HeadlessRun::HeadlessRun(const std::filesystem::path& directory) : ctx(terminal, directory) {
    ctx.offScreenFailures = [this](Failure f) { failures.push_back(f); };
    loadSettings(ctx);
    failures.clear();
}

namespace {
bool has(const std::vector<Failure>& failures, Failure f) {
    return std::find(failures.begin(), failures.end(), f) != failures.end();
}
}  // namespace

std::string describeReadFailures(const std::vector<Failure>& failures) {
    if (has(failures, Failure::FileNotFound)) return "no such worksheet";
    if (has(failures, Failure::BadFileName)) return "not a name a file can have";
    if (has(failures, Failure::Io))
        return "cannot be read (a directory, a device or no permission)";
    std::string what;
    if (has(failures, Failure::Overflow)) what = "holds a number too large for the program";
    if (has(failures, Failure::EndOfFile)) {
        if (!what.empty()) what += " and ";
        what += "ends before the worksheet is complete";
    }
    if (what.empty()) what = "could not be read";
    return what + ": not a worksheet file, or a damaged one";
}

std::string describeWriteFailures(const std::vector<Failure>& failures) {
    if (has(failures, Failure::BadFileName)) return "not a name a worksheet can be saved under";
    return "cannot be written (read-only, no such directory, something else in the way, or the "
           "disk full); nothing was changed";
}

}  // namespace kavorin
