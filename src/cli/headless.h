#pragma once
// The program without a screen: the settings --print and --export read, and
// the context --print runs the pages in. The terminal shows nothing and
// never waits; failures are collected for a message on standard error
// instead of row 23.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/messages.h"
#include "console/terminal.h"
#include "core/context.h"

namespace kavorin {

class HeadlessTerminal : public Terminal {
  public:
    void present(const Screen&, const CursorView&) override {}
    // A pause passes at once on a clock of its own; waiting for a key has no
    // end without a keyboard, so it is a fault of the caller (thrown).
    std::optional<Key> readKey(std::int64_t timeoutMs) override;
    void bell() override {}
    std::int64_t nowMs() override { return now_; }
    Date today() override;  // the real date: it is printed on every page
    [[noreturn]] void endProgram(int status, std::string_view farewell) override;

  private:
    std::int64_t now_ = 0;
};

// The settings of kavorin.ini read from a directory, as the screen reads
// them at start-up: a missing file leaves the start values, a damaged one
// the values read before the fault.
struct SettingsRead {
    Settings settings;
    std::filesystem::path file;         // kavorin.ini as looked up
    std::vector<StepFailure> failures;  // of reading it
};
SettingsRead readSettingsFrom(const std::filesystem::path& directory);

// A context on the headless terminal in directory, with the settings given.
struct HeadlessRun {
    HeadlessRun(const std::filesystem::path& directory, const Settings& settings);
    HeadlessRun(const HeadlessRun&) = delete;
    HeadlessRun& operator=(const HeadlessRun&) = delete;

    HeadlessTerminal terminal;
    Context ctx;
    std::vector<Failure> failures;  // since the last clear, in order
};

}  // namespace kavorin
