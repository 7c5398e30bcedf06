#pragma once
// A whole program on the scripted terminal, in a temporary directory of its
// own, for tests that drive screens with keys and look at cells and files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/screens.h"
#include "console/cp437.h"
#include "console/scripted_terminal.h"
#include "core/context.h"
#include "core/records.h"

namespace kavorin::test {

class TempDir {
  public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("kavorin-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

struct ProgramRun {
    TempDir dir;
    ScriptedTerminal term;
    Context ctx{term, dir.path()};

    // colour: the context starts with the colour scheme chosen (as after a
    // start-up with monitor type 0); false leaves every role black on black.
    explicit ProgramRun(bool colour = true) {
        installScreens(ctx);
        if (colour) chooseColorScheme(ctx.settings, ctx.colors);
    }

    // Runs a routine until it returns or waits for a key the script lacks.
    // True when it returned.
    bool run(const Routine& routine) {
        try {
            routine(ctx);
            return true;
        } catch (const ScriptExhausted&) {
            return false;
        }
    }

    // A file in the run's directory (kavorin.ini for a start-up without reports).
    void writeFile(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir.path() / name, std::ios::binary) << bytes;
    }
    void writeSettings(const std::string& line = "0,0,0,0,\"\"\r\n") const {
        writeFile("kavorin.ini", line);
    }

    const Screen& screen() const { return ctx.console.screen(); }
    std::string row(int r) const { return ctx.console.screen().rowText(r); }
    // Cells col..col+n-1 of a row, as CP437 bytes.
    std::string cells(int r, int col, int n) const {
        return row(r).substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(n));
    }
    std::string utf8() const { return ctx.console.screen().toUtf8(); }
    const Cell& cell(int r, int c) const { return ctx.console.screen().at(r, c); }

    void press(std::uint8_t scanCode) { term.press(Key::extended(scanCode)); }
};

}  // namespace kavorin::test
