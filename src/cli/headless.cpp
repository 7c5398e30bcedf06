/*
 * Lets pages run with no screen: a pause only advances a counter, while waiting for a key or
 * ending the program throws std::logic_error.
 */
#include "cli/headless.h"

#include <ctime>
#include <stdexcept>

#include "files/file_names.h"
#include "setup/config_file.h"

namespace kavorin {
namespace {
// The file readSettingsFile reads, for the messages about it.
constexpr const char* kSettingsName = "kavorin.ini";
}  // namespace

std::optional<Key> HeadlessTerminal::readKey(std::int64_t timeoutMs) {
    if (timeoutMs < 0) throw std::logic_error("a screen waited for a key without a terminal");
    // A pause of 500 takes no real time, yet nowMs() then reads 500 more.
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

SettingsRead readSettingsFrom(const std::filesystem::path& directory) {
    SettingsRead read;
    // With no entry found, the plain name in the directory stands in, so messages still have a
    // path.
    read.file = findFile(directory, kSettingsName).path.value_or(directory / kSettingsName);
    readSettingsFile(directory, read.settings, collectFailures(read.failures));
    return read;
}

HeadlessRun::HeadlessRun(const std::filesystem::path& directory, const Settings& settings)
    : ctx(terminal, directory) {
    ctx.settings = settings;
    // The handler captures this, so the run must stay at its address; the deleted copy operations
    // see to that.
    ctx.offScreenFailures = [this](Failure f) { failures.push_back(f); };
}

}  // namespace kavorin
