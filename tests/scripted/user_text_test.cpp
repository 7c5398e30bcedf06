// A client's name and address from a worksheet file are data, never screen
// controls: each byte shows as its glyph, and the rest of the main screen is
// exactly what it is for a plain name.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/calculation.h"
#include "core/main_screen.h"
#include "core/program.h"
#include "files/worksheet_file.h"
#include "support/program_run.h"

namespace kavorin {
namespace {

using test::ProgramRun;

constexpr int kNameCol = 15;
constexpr int kNameWidth = 30;
constexpr int kAddressWidth = 35;

// The main screen after the file menu opened a worksheet with this name
// and address.
struct OpenedRun : ProgramRun {
    OpenedRun(const std::string& name, const std::string& address) {
        Worksheet w;
        w.clientName = name;
        w.clientAddress = address;
        w.fundItems[0] = 25000;
        std::string file;
        for (const std::string& line : worksheetLines(w)) file += line + "\r\n";
        writeFile("CLIENT.kvr", file);
        drawMainScreen(ctx);
        recalculate(ctx);
        term.type("F\rO\rclient\r");
        EXPECT_FALSE(run(mainLoop)) << "back at the selection prompt";
        EXPECT_EQ(ctx.worksheet.clientName, name);
    }
};

// Every byte below 32 stands for a printable stand-in, so that the plain
// run draws the same number of cells.
std::string plain(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = 'Z';
    return text;
}

// The cells, characters and colours, in which two screens differ.
std::string differences(const Screen& got, const Screen& expected) {
    std::string found;
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kCols; ++c)
            if (!(got.at(r, c) == expected.at(r, c)))
                found += std::to_string(r) + "," + std::to_string(c) + " ";
    return found;
}

struct ControlCase {
    const char* label;
    std::string name;
    std::string address;
};

void PrintTo(const ControlCase& c, std::ostream* os) {
    *os << c.label;
}

class UserTextOnScreen : public ::testing::TestWithParam<ControlCase> {};

TEST_P(UserTextOnScreen, EveryByteIsItsGlyphAndTheScreenIsOtherwiseUnchanged) {
    const ControlCase& c = GetParam();
    OpenedRun withControls(c.name, c.address);
    OpenedRun reference(plain(c.name), plain(c.address));

    // The expected screen: the plain one, with the bytes themselves where
    // the name and the address stand.
    Screen expected = reference.screen();
    for (std::size_t i = 0; i < c.name.size() && i < kNameWidth; ++i)
        expected.at(18, kNameCol + static_cast<int>(i)).ch = static_cast<std::uint8_t>(c.name[i]);
    for (std::size_t i = 0; i < c.address.size() && i < kAddressWidth; ++i)
        expected.at(19, kNameCol + static_cast<int>(i)).ch =
            static_cast<std::uint8_t>(c.address[i]);

    EXPECT_EQ(differences(withControls.screen(), expected), "")
        << "got:\n"
        << withControls.utf8() << "expected:\n"
        << expected.toUtf8();
    EXPECT_EQ(withControls.term.bells(), reference.term.bells()) << "no byte rings the bell";
    EXPECT_EQ(withControls.term.lastCursor(), reference.term.lastCursor());
    EXPECT_EQ(withControls.term.frames().size(), reference.term.frames().size());
}

std::vector<ControlCase> controlCases() {
    std::vector<ControlCase> cases;
    static const char* const kNames[] = {"nul", "01",  "02", "03",  "04", "05", "06", "bel",
                                         "bs",  "tab", "lf", "vt",  "ff", "cr", "0e", "0f",
                                         "10",  "11",  "12", "13",  "14", "15", "16", "17",
                                         "18",  "19",  "1a", "esc", "1c", "1d", "1e", "1f"};
    for (int b = 0; b < 32; ++b) {
        const std::string byte(1, static_cast<char>(b));
        cases.push_back({kNames[b], "Jones" + byte + "Smith", "1 Elm" + byte + byte + "St"});
    }
    cases.push_back({"del", "Jones\x7f", "1 Elm St\x7f"});
    // As a worksheet made elsewhere may hold them: a form feed that would
    // clear the screen, cursor moves that would write over a label, bells.
    cases.push_back({"form_feed_last", "Jones\x0c", "1 Elm St"});
    cases.push_back({"cursor_moves_over_a_label", "Jones",
                     "1 Elm St" + std::string(7, '\x1e') + std::string(3, '\x1d') + "999999.99"});
    cases.push_back({"bells", "\a\a\aJones\a", "\a"});
    cases.push_back({"every_control_byte", "\x07\x09\x0a\x0b\x0c\x0d\x1c\x1d\x1e\x1f",
                     "\x1f\x1e\x1d\x1c\x0d\x0c\x0b\x0a\x09\x07"});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Bytes, UserTextOnScreen, ::testing::ValuesIn(controlCases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(UserTextOnScreen, AnAddressOfCursorMovesLeavesTheLabelOfRow12AsItIs) {
    OpenedRun p("Jones\x0c",
                "1 Elm St" + std::string(7, '\x1e') + std::string(3, '\x1d') + "999999.99");
    EXPECT_EQ(p.row(12).substr(0, 36), "  PLUS: Loan Amount            0.00 ");
    EXPECT_EQ(cp437ToUtf8(p.cells(18, 15, 6)), "Jones♀");
    EXPECT_EQ(cp437ToUtf8(p.cells(19, 15, 28)), "1 Elm St▲▲▲▲▲▲▲↔↔↔999999.99 ");
    EXPECT_EQ(cp437ToUtf8(p.cells(3, 6, 20)), "◄1► FUNDS Available:") << "labels stand";
}

}  // namespace
}  // namespace kavorin
