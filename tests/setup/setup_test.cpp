// kavorin.ini and the set-up options screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core/calculation.h"
#include "core/main_screen.h"
#include "core/program.h"
#include "setup/config_file.h"
#include "setup/setup_options.h"
#include "support/program_run.h"

namespace kavorin {
namespace {

using test::ProgramRun;

// The temporary stream closes at the end of the statement, so the file is complete before the next
// line of a test reads it. Binary mode keeps each \r\n as it is, and an existing file is emptied
// first.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, so a comparison with an expected line also
// fails when the file was never written.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct LoadCase {
    const char* name;
    const char* file;  // nullptr: no kavorin.ini at all
    // The values stand in the order of the items in the file: monitor type, printer type, mortgage
    // limit, total limit, then a text. The test compares the four numbers.
    Settings expected;
    // Reports are counted by their beeps, one each. A missing file gives two, a file that ends too
    // early one.
    std::size_t reports;
};

class LoadSettings : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadSettings, StartsWithWhatCouldBeRead) {
    const LoadCase& c = GetParam();
    ProgramRun p(false);  // no colours are chosen before the settings are read
    if (c.file) writeFile(p.dir.path() / "KAVORIN.INI", c.file);  // any spelling will do
    loadSettings(p.ctx);
    const Settings& s = p.ctx.settings;
    EXPECT_EQ(s.monitorType, c.expected.monitorType);
    EXPECT_EQ(s.printerType, c.expected.printerType);
    EXPECT_EQ(s.maxMortgageRatio, c.expected.maxMortgageRatio);
    EXPECT_EQ(s.maxTotalRatio, c.expected.maxTotalRatio);
    EXPECT_EQ(p.term.bells().size(), c.reports) << "one beep per report";
    // Every report was drawn black on black: nothing visible on row 23.
    for (int col = 1; col <= 80; ++col) {
        const Cell& cell = p.cell(23, col);
        EXPECT_TRUE(cell.ch == ' ' || (cell.fg == 0 && cell.bg == 0)) << col;
    }
}

// Items read before the data runs out are kept: "1,2" sets both types, leaves the limits at 0 and
// gives one report. Items after the fifth and further lines are ignored. Text where a number
// belongs reads as 0 without a report. 1e39 is above the largest float, about 3.4e38, so that item
// becomes 0 with a report while the ones after it are still read. A negative limit and a quote
// that is never closed are both accepted.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadSettings,
    ::testing::Values(
        LoadCase{"missing", nullptr, {0, 0, 0, 0, ""}, 2},
        LoadCase{"complete", "0,2,28,36,\"\"\r\n", {0, 2, 28, 36, ""}, 0},
        LoadCase{"two_items", "1,2\r\n", {1, 2, 0, 0, ""}, 1},
        LoadCase{"empty", "", {0, 0, 0, 0, ""}, 1},
        LoadCase{"more_items_and_lines", "1,1,30,40,\"x\",99\r\n5,5\r\n", {1, 1, 30, 40, ""}, 0},
        LoadCase{"fractions", ".5,1,28.5,-3,\"\"\r\n", {0.5f, 1, 28.5f, -3, ""}, 0},
        LoadCase{"junk", "abc,\x01\x02,zz,%%,\"\r\n", {0, 0, 0, 0, ""}, 0},
        LoadCase{"beyond_single", "1e39,2,28,36,\"\"\r\n", {0, 2, 28, 36, ""}, 1},
        LoadCase{"unclosed_quote", "1,2,3,4,\"never closed\r\n", {1, 2, 3, 4, ""}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoadSettingsFile, MissingFileShowsBothReportsWithTheirPauses) {
    ProgramRun p(false);
    loadSettings(p.ctx);
    // Both reports use the same 25 cells of row 23, and the second writes over the first. The
    // first is therefore looked for among the earlier screens and the second on the final one.
    EXPECT_TRUE(p.term.showed(23, 29, "     File Not Found      "));
    EXPECT_EQ(p.cells(23, 29, 25), "     Invalid Entry       ");
    EXPECT_EQ(p.term.nowMs(), 2 * 989) << "two pauses of a second";
}

TEST(LoadSettingsFile, AHugeFileIsReadInBoundedSteps) {
    ProgramRun p(false);
    // The fifth item holds 1,048,576 characters. The four numbers in front of it must still
    // arrive, and its length must not lead to a report.
    writeFile(p.dir.path() / "kavorin.ini", "1,2,28,36,\"" + std::string(1 << 20, 'x') + "\"\r\n");
    loadSettings(p.ctx);
    EXPECT_EQ(p.ctx.settings.maxTotalRatio, 36);
    EXPECT_EQ(p.term.bells().size(), 0u);
}

TEST(SaveSettings, WritesOneLineWithAnEmptyFifthItem) {
    ProgramRun p;
    writeFile(p.dir.path() / "Kavorin.INI", "0,0,1,1,\"kept?\"\r\nsecond line\r\n");
    // The fifth setting holds text on purpose: the saved line must end in an empty pair of quotes
    // whatever is in memory. The old second line goes too, since saving replaces the whole file.
    p.ctx.settings = Settings{0, 2, 28, 36.5f, "kept?"};
    saveSettings(p.ctx);
    EXPECT_EQ(readFile(p.dir.path() / "Kavorin.INI"), "0,2,28,36.5,\"\"\r\n");
    int files = 0;
    // Each regular file adds 1, so a kavorin.ini made beside Kavorin.INI, or a working file left
    // behind by the save, would bring the count to 2.
    for (auto& e : std::filesystem::directory_iterator(p.dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1) << "the file of another spelling is replaced, not joined";
}

// Where kavorin.ini and KAVORIN.INI are both there, what the set-up screen
// saves is what the next start reads.
TEST(SaveSettings, WhatIsSavedIsReadBackWhereTwoSpellingsAreThere) {
    for (const char* other : {"KAVORIN.INI", "kavorin.inI", "kavorin.ini~"}) {
        ProgramRun p(false);
        // The limits tell which file was read back: 11 is the other file, 10 the old kavorin.ini
        // and 28 the saved values.
        writeFile(p.dir.path() / other, "1,1,11,11,\"\"\r\n");
        writeFile(p.dir.path() / "kavorin.ini", "0,0,10,10,\"\"\r\n");
        p.ctx.settings = Settings{0, 2, 28, 36, ""};
        saveSettings(p.ctx);
        // Memory is cleared between saving and loading, so the values checked below can only have
        // come from a file.
        p.ctx.settings = Settings{};
        loadSettings(p.ctx);
        EXPECT_EQ(p.ctx.settings.maxMortgageRatio, 28) << other;
        EXPECT_EQ(p.ctx.settings.printerType, 2) << other;
        EXPECT_EQ(readFile(p.dir.path() / other), "1,1,11,11,\"\"\r\n")
            << other << " is left alone";
    }
}

TEST(SaveSettings, NumbersInTheirPlainForm) {
    ProgramRun p;
    // The file's number format has no zero before the point, no point after a whole number and no
    // exponent. A C++ stream with its default six digits would write 1234567 as 1.23457e+06, so
    // this value catches a plain stream output.
    p.ctx.settings = Settings{0.5f, -1, 1234567, 0.25f, ""};
    saveSettings(p.ctx);
    EXPECT_EQ(readFile(p.dir.path() / "kavorin.ini"), ".5,-1,1234567,.25,\"\"\r\n");
}

TEST(SaveSettings, ReadWriteCompareRoundTrip) {
    // The lines are already in the form that saving writes, such as .5 without a leading zero, so
    // they must come back byte for byte. Their fractions, like 41.25, are exact in a float and
    // lose nothing on the way.
    for (const char* line :
         {"0,2,28,36,\"\"\r\n", "1,1,29.5,41.25,\"\"\r\n", "-1,0,.5,100,\"\"\r\n"}) {
        ProgramRun p(false);
        writeFile(p.dir.path() / "kavorin.ini", line);
        loadSettings(p.ctx);
        saveSettings(p.ctx);
        EXPECT_EQ(readFile(p.dir.path() / "kavorin.ini"), line);
    }
}

TEST(SaveSettings, AnUnwritableDirectoryReportsAndKeepsTheOldFile) {
    // Permission bits do not hold root back, so under root the save would succeed and the test
    // would say nothing.
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
    ProgramRun p;
    writeFile(p.dir.path() / "kavorin.ini", "0,0,28,36,\"\"\r\n");
    // The directory can still be listed and entered, but no entry can be added or replaced. An
    // existing file could even now be overwritten in place, so the unchanged contents show that
    // saving does not write into the old file.
    std::filesystem::permissions(
        p.dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    p.ctx.settings.maxMortgageRatio = 50;
    saveSettings(p.ctx);
    // Write permission comes back before the checks, because the files in the directory cannot be
    // deleted without it.
    std::filesystem::permissions(p.dir.path(), std::filesystem::perms::owner_all);
    EXPECT_GE(p.term.bells().size(), 1u);
    EXPECT_EQ(readFile(p.dir.path() / "kavorin.ini"), "0,0,28,36,\"\"\r\n");
}

TEST(SaveSettings, ADirectoryInTheWayReportsAndTheSettingsStay) {
    ProgramRun p;
    // A directory under the file's name can be neither opened for writing nor replaced by a file,
    // so the save fails even for root.
    std::filesystem::create_directory(p.dir.path() / "kavorin.ini");
    p.ctx.settings.maxMortgageRatio = 50;
    saveSettings(p.ctx);
    EXPECT_GE(p.term.bells().size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(p.dir.path() / "kavorin.ini"));
    EXPECT_EQ(p.ctx.settings.maxMortgageRatio, 50);
}

// --- the set-up screen ---------------------------------------------------------

// Keys for the four fields and the closing prompt, each typed a moment after
// the one before, so that the closing step's discard of a waiting key only
// sees keys that really were pressed together.
struct SetupRun : ProgramRun {
    SetupRun() {
        // Four different values make it visible on the screen and in the saved line if two fields
        // were mixed up.
        ctx.settings = Settings{0, 2, 28, 36, ""};
        drawMainScreen(ctx);
    }
    // Each step comes 100 ms after the one before. A step may hold several keys, as "1\r" does for
    // a new value with its Enter.
    void keys(std::initializer_list<std::string_view> steps) {
        for (std::string_view k : steps) term.typeAfter(100, k);
    }
    // This is the name a save uses when no file of another spelling is there yet.
    std::filesystem::path ini() const { return dir.path() / "kavorin.ini"; }
};

TEST(SetupOptions, TheScreenAsDrawn) {
    SetupRun p;
    // No key is typed, so the run stops at the first field with the whole screen drawn. That is
    // why the cursor is expected on row 7, at the monitor type.
    EXPECT_FALSE(p.run(setupOptions));
    EXPECT_EQ(p.cells(6, 25, 29), "        SET-UP OPTIONS       ");
    EXPECT_EQ(cp437ToUtf8(p.cells(7, 16, 39)), "Monitor Type: ◄0► Color  ◄1► Monochrome");
    EXPECT_EQ(p.cells(7, 60, 1), "0");
    EXPECT_EQ(p.cells(8, 16, 14), "Printer Type: ");
    EXPECT_EQ(cp437ToUtf8(p.cells(9, 16, 41)), "◄0► Epson ◄1► IBM Proprinter ◄2► LaserJet");
    EXPECT_EQ(p.cells(9, 60, 1), "2");
    EXPECT_EQ(p.cells(11, 16, 40), "RATIO: Mortgage Payment / Monthly Income");
    EXPECT_EQ(p.cells(11, 60, 4), "28 %");
    EXPECT_EQ(p.cells(13, 16, 40), "RATIO: Total   Payments / Monthly Income");
    EXPECT_EQ(p.cells(13, 60, 4), "36 %");
    EXPECT_EQ(p.cells(20, 16, 49), "    Press SPACEBAR to Change or ENTER to Skip    ");
    EXPECT_EQ(p.cell(4, 13), (Cell{' ', 0, 7, false})) << "the panel";
    EXPECT_EQ(p.term.lastCursor().row, 7);
    EXPECT_EQ(p.term.lastCursor().col, 60);
    EXPECT_EQ(p.term.lastCursor().shape, CursorShape::Block);
}

TEST(SetupOptions, NoEditLeavesTheFileAlone) {
    SetupRun p;
    // x leaves a field as it is, just as Enter does. No field is opened with the spacebar, so
    // nothing is saved and the file is not even created.
    p.keys({"\r", "\r", "x", "\r", "\r"});
    p.press(scan::Down);  // a cursor key skips a field like any other key
    ASSERT_TRUE(p.run(setupOptions));
    EXPECT_FALSE(std::filesystem::exists(p.ini()));
    EXPECT_EQ(p.ctx.colors.normal, (Style{Color::Yellow, Color::Blue}))
        << "the scheme is chosen again";
}

struct EditCase {
    const char* name;
    std::vector<std::string_view> keys;  // to the end of the screen
    Settings expected;
    // The edited field's row; the four fields start at column 60, so the row is enough to find the
    // value.
    int row;
    const char* shown;
    const char* file;
    Style normal;
};

class SetupEdits : public ::testing::TestWithParam<EditCase> {};

TEST_P(SetupEdits, TheEditIsStoredShownAndSaved) {
    const EditCase& c = GetParam();
    SetupRun p;
    for (std::string_view k : c.keys) p.term.typeAfter(100, k);
    // The checks below need a finished screen, so the test stops here if the keys did not reach
    // its end. setupOptions leaves its screen standing, which lets the shown value be read after
    // it returns.
    ASSERT_TRUE(p.run(setupOptions));
    EXPECT_EQ(p.ctx.settings.monitorType, c.expected.monitorType);
    EXPECT_EQ(p.ctx.settings.maxTotalRatio, c.expected.maxTotalRatio);
    EXPECT_EQ(p.ctx.settings.maxMortgageRatio, c.expected.maxMortgageRatio);
    EXPECT_EQ(p.cells(c.row, 60, static_cast<int>(std::string(c.shown).size())), c.shown);
    EXPECT_EQ(readFile(p.ini()), c.file);
    EXPECT_EQ(p.ctx.colors.normal, c.normal);
}

// A number too wide for its field is shown in full behind a %. The monitor type has one place, so
// 12 appears as %12 and -1 as %-1; a limit has two, so 150 appears as %150. Only the display is
// affected: 36.5 shows as 37 but is saved as 36.5. Types 1 and 12 give the monochrome scheme, 0
// and -1 the colour one. Opening a field and pressing Enter saves the file even though the value
// stays 0.
INSTANTIATE_TEST_SUITE_P(Fields, SetupEdits,
                         ::testing::Values(EditCase{"same_monitor_type_still_saves",
                                                    {" ", "\r", "\r", "\r", "\r", "\r"},
                                                    {0, 2, 28, 36, ""},
                                                    7,
                                                    "0",
                                                    "0,2,28,36,\"\"\r\n",
                                                    {Color::Yellow, Color::Blue}},
                                           EditCase{"monochrome",
                                                    {" ", "1\r", "\r", "\r", "\r", "\r"},
                                                    {1, 2, 28, 36, ""},
                                                    7,
                                                    "1",
                                                    "1,2,28,36,\"\"\r\n",
                                                    {Color::White, Color::Black}},
                                           EditCase{"monitor_12_overflows",
                                                    {" ", "12\r", "\r", "\r", "\r", "\r"},
                                                    {12, 2, 28, 36, ""},
                                                    7,
                                                    "%12",
                                                    "12,2,28,36,\"\"\r\n",
                                                    {Color::White, Color::Black}},
                                           EditCase{"minus_one_is_colour",
                                                    {" ", "-1\r", "\r", "\r", "\r", "\r"},
                                                    {-1, 2, 28, 36, ""},
                                                    7,
                                                    "%-1",
                                                    "-1,2,28,36,\"\"\r\n",
                                                    {Color::Yellow, Color::Blue}},
                                           EditCase{"total_limit_rounds_on_screen",
                                                    {"\r", "\r", "\r", " ", "36.5\r", "\r"},
                                                    {0, 2, 28, 36.5f, ""},
                                                    13,
                                                    "37 %",
                                                    "0,2,28,36.5,\"\"\r\n",
                                                    {Color::Yellow, Color::Blue}},
                                           EditCase{"limit_150_overflows",
                                                    {"\r", "\r", " ", "150\r", "\r", "\r"},
                                                    {0, 2, 150, 36, ""},
                                                    11,
                                                    "%150 %",
                                                    "0,2,150,36,\"\"\r\n",
                                                    {Color::Yellow, Color::Blue}}),
                         [](const auto& info) { return std::string(info.param.name); });

// NO_COLOR keeps the monochrome scheme through the set-up screen, which
// saves monitor type 0 as typed and never the request itself.
TEST(SetupOptions, NoColorStaysMonochromeAndIsNeverSaved) {
    SetupRun p;
    p.ctx.settings.noColor = true;
    // The fixture has filled in the settings without this request, so the scheme is chosen by hand
    // after setting it. The check that follows makes sure the screen starts out monochrome despite
    // monitor type 0.
    chooseColorScheme(p.ctx.settings, p.ctx.colors);
    EXPECT_EQ(p.ctx.colors.normal, (Style{Color::White, Color::Black}));
    p.keys({" ", "0\r", "\r", "\r", "\r", "\r"});
    ASSERT_TRUE(p.run(setupOptions));
    EXPECT_EQ(p.ctx.settings.monitorType, 0);
    EXPECT_EQ(p.ctx.colors.normal, (Style{Color::White, Color::Black}));
    EXPECT_EQ(readFile(p.ini()), "0,2,28,36,\"\"\r\n");
}

TEST(SaveSettings, AMissingDirectoryReportsAndTheScreenGoesOn) {
    SetupRun p;
    // The save has nowhere to go, since this directory is never created. The new monitor type must
    // still count for the session, and the scheme is chosen from memory, not from the file.
    p.ctx.currentDirectory = p.dir.path() / "gone";
    p.keys({" ", "1\r", "\r", "\r", "\r", "\r"});
    ASSERT_TRUE(p.run(setupOptions));
    EXPECT_GE(p.term.bells().size(), 1u);
    EXPECT_TRUE(p.term.showed(23, 29, "     Invalid Entry       "));
    EXPECT_EQ(p.ctx.settings.monitorType, 1) << "kept in memory";
    EXPECT_EQ(p.ctx.colors.normal, (Style{Color::White, Color::Black}));
}

TEST(SetupOptions, TwoKeysAtTheClosingPromptBothGo) {
    SetupRun p;
    // Four Enters skip the four fields, so a is the key that answers the closing prompt.
    p.keys({"\r", "\r", "\r", "\r"});
    p.term.typeAfter(100, "a");
    p.term.typeAfter(0, "b");  // pressed together with the a
    p.term.typeAfter(100, "c");
    ASSERT_TRUE(p.run(setupOptions));
    // b would come out first if it had not been discarded with a. c is pressed 100 ms later, after
    // the discard, and must still be there for whoever reads next.
    EXPECT_EQ(p.ctx.console.waitKey(), "c");
}

TEST(SetupOptions, TheMainLoopRedrawsInTheNewSchemeWithTheNewLimits) {
    SetupRun p;
    p.ctx.worksheet.totalIncome = 4000;
    // Funds for the payment are 4000 - 3000 = 1000, which is 25 % of the income. That lies under
    // the old limit of 28 and over the new one of 20, so the blinking ratio proves that the new
    // limit is in use.
    p.ctx.worksheet.totalExpenses = 3000;
    p.ctx.worksheet.expenseItems[2] = 300;
    p.term.typeAfter(100, "o\r");
    // Space and 1 change the monitor type, Enter skips the printer, space and 20 change the
    // mortgage limit, and the last two Enters skip the total limit and end the screen. The loop
    // then redraws and waits, hence the false from run.
    p.keys({" ", "1\r", "\r", " ", "20\r", "\r", "\r"});
    EXPECT_FALSE(p.run(mainLoop));
    EXPECT_EQ(p.cell(1, 1), (Cell{' ', 0, 7, false})) << "the bar in monochrome";
    EXPECT_EQ(p.cell(3, 6).fg, 7);
    EXPECT_EQ(p.cells(19, 72, 7), "20/36 %");
    EXPECT_TRUE(p.cell(16, 72).blink) << "a mortgage ratio of 25 is over the new limit of 20";
    EXPECT_EQ(p.cell(16, 72).fg, 7);
}

}  // namespace
}  // namespace kavorin
