// The program from start-up through the main loop, on the scripted terminal.
#include "core/program.h"

#include <gtest/gtest.h>

#include "core/calculation.h"
#include "core/main_screen.h"
#include "support/program_run.h"

namespace kavorin {
namespace {

using test::ProgramRun;

TEST(StartUp, NoticeScreenThenChoiceScreen) {
    ProgramRun p(false);
    p.term.type("x");                 // ends the notice
    // run gives false when the routine still waits for a key after the script is used up, and true
    // when the routine has returned. One key was typed, so the program must be waiting at its
    // second screen.
    EXPECT_FALSE(p.run(runProgram));  // then the choice waits for a key of its own
    // 49 cells from column 16 hold a corner, 47 bars and the other corner, written as code page
    // 437 bytes. The rows below are converted to UTF-8 instead, so that the source shows them as
    // they look.
    EXPECT_EQ(p.cells(9, 16, 49), "\xc9" + std::string(47, '\xcd') + "\xbb");
    EXPECT_EQ(cp437ToUtf8(p.cells(10, 16, 49)),
              "║   ◄New Worksheet► ◄──┘   ◄Main Screen►  Esc   ║");
    EXPECT_EQ(cp437ToUtf8(p.cells(16, 16, 52)),
              "│If you  press  (ENTER ◄──┘) the  program  will go│ ");
    EXPECT_EQ(cp437ToUtf8(p.cells(23, 16, 51)),
              "└─────────────────────────────────────────────────┘");
    // The panel: colour 0 on the field background, with its shadow.
    EXPECT_EQ(p.cell(8, 13), (Cell{' ', 0, 7, false}));
    EXPECT_EQ(p.cell(9, 68), (Cell{' ', 0, 0, false}));
    // The shadow's lower row runs from column 14 to column 69. Both ends must be black and their
    // outer neighbours, 13 and 70, still blue, so a shadow one cell too wide or shifted sideways
    // fails here.
    EXPECT_EQ(p.cell(13, 14), (Cell{' ', 0, 0, false}));
    EXPECT_EQ(p.cell(13, 69), (Cell{' ', 0, 0, false}));
    EXPECT_EQ(p.cell(13, 13).bg, 1) << "the shadow row starts one cell right of the panel";
    EXPECT_EQ(p.cell(13, 70).bg, 1);
    EXPECT_EQ(p.cell(10, 17), (Cell{' ', 14, 1, false}));
    EXPECT_EQ(p.ctx.console.cursorRow(), 12);
    EXPECT_EQ(p.ctx.console.cursorCol(), 16);
    EXPECT_FALSE(p.ctx.console.cursorVisible());
    EXPECT_EQ(p.ctx.console.cursorStart(), 7);
    EXPECT_EQ(p.ctx.console.cursorStop(), 7);
}

// A worksheet named on the command line: after the notice the main
// worksheet screen shows it at once, worked out, and the selection prompt waits.
TEST(StartUp, AWorksheetOpenedBeforeStartUpSkipsTheChoice) {
    ProgramRun p(false);
    p.writeSettings("0,0,28,36,\"\"\r\n");
    p.ctx.worksheet.clientName = "Anna";
    // Neither expenses nor an ownership cost is set, so the funds for the payment come to 4000 - 0
    // - 0 = 4000. The test never fills in paymentFunds itself, so the figure on row 13 has to come
    // from a recalculation.
    p.ctx.worksheet.totalIncome = 4000;
    p.ctx.worksheet.incomeItems[0] = 4000;
    p.term.type("x");  // ends the notice
    EXPECT_FALSE(p.run([](Context& c) { runProgramFrom(c, FirstScreen::MainScreen); }));
    // The frames shown along the way are searched, not just the last one: a choice screen that
    // came and went would leave no trace on the final screen.
    for (const Screen& shown : p.term.frames())
        EXPECT_EQ(cp437ToUtf8(shown.rowText(10)).find("◄Main Screen►"), std::string::npos)
            << "the start-up choice was drawn";
    EXPECT_EQ(p.cells(18, 15, 4), "Anna");
    EXPECT_EQ(p.cells(13, 68, 11), "    4000.00") << "paymentFunds worked out";
    EXPECT_EQ(p.cells(23, 29, 25), " Your Selection Please   ");
}

TEST(StartUp, NoticeScreenLayout) {
    ProgramRun p;
    EXPECT_FALSE(p.run([](Context& c) {
        // The notice runs alone here, so the test clears the screen in the normal colours first.
        // The checks beside the panel and inside its frame rely on that yellow on blue.
        c.console.setColors(c.colors.normal);
        c.console.clearScreen();
        noticeScreen(c);
    }));
    EXPECT_EQ(cp437ToUtf8(p.cells(5, 6, 70)),
              "        ╔════════════════════════════════════════════════════╗        ");
    EXPECT_EQ(cp437ToUtf8(p.cells(21, 6, 70)),
              "                         Press ENTER to continue                      ");
    // The corner on row 5 stands 8 cells into a text that begins at column 6, which puts the left
    // side at column 14. The frame is 54 cells wide, so its right side is at 14 + 53 = 67.
    for (int row = 7; row <= 9; ++row) {
        EXPECT_EQ(p.cell(row, 14).ch, 0xBA);
        EXPECT_EQ(p.cell(row, 67).ch, 0xBA);
    }
    // The inner frame leaves columns 24 to 59 for text, 36 cells. The test asks that they are not
    // blank and leaves the wording free to change.
    for (int row : {13, 14, 18}) {
        EXPECT_EQ(p.cell(row, 23).ch, 0xBA) << row;
        EXPECT_EQ(p.cell(row, 60).ch, 0xBA) << row;
        EXPECT_NE(p.cells(row, 24, 36), std::string(36, ' '))
            << "the notice has text on row " << row;
    }
    EXPECT_EQ(p.cell(2, 4), (Cell{' ', 0, 7, false}));
    EXPECT_EQ(p.cell(2, 78).bg, 1) << "no shadow beside the first panel row";
    EXPECT_EQ(p.cell(3, 78), (Cell{' ', 0, 0, false}));
    EXPECT_EQ(p.cell(23, 6), (Cell{' ', 0, 0, false}));
    EXPECT_EQ(p.cell(3, 6), (Cell{' ', 14, 1, false}));
    EXPECT_FALSE(p.ctx.console.cursorVisible());
}

TEST(StartUp, NoticeSleepsUntilAKeyComes) {
    ProgramRun p;
    // The key comes after a minute on the terminal's own clock. A notice that polled the keyboard
    // would show up as empty reads, and one that gave up early as a time below 60,000.
    p.term.pressAt(60'000, Key::character(13));
    EXPECT_TRUE(p.run(noticeScreen));
    EXPECT_EQ(p.term.nowMs(), 60'000);
    EXPECT_EQ(p.term.emptyReads(), 0) << "the notice woke up without a key";
    EXPECT_EQ(p.term.keysLeft(), 0u);
    EXPECT_EQ(p.ctx.console.keysWaiting(), 0u) << "the key that ends the notice is taken";
}

TEST(StartUp, NoticeKeyIsNotPassedOn) {
    ProgramRun p;
    // Esc is the telling key here: at the choice it leads to the main screen. Had it been passed
    // on, the run would still end waiting for a key, so the test looks for the heading, which
    // would start at column 36 of row 1.
    p.term.type("\x1b");  // Esc on the notice only ends the notice
    EXPECT_FALSE(p.run(runProgram));
    EXPECT_EQ(p.cells(1, 36, 10), std::string(10, ' ')) << "still at the choice, no main screen";
}

struct ChoiceCase {
    const char* name;
    Key key;
    bool mainScreen;  // Esc: straight to the main screen and the prompt
};

class StartUpChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(StartUpChoice, EscShowsTheMainScreenAnyOtherKeyStartsTheNewWorksheet) {
    ProgramRun p;
    int passEntries = 0;
    // Nine entry routines are replaced by a counter, so the start-up path can be followed without
    // typing into each screen. The final screen is the same for both choices, and the count of 0
    // or 9 is what tells them apart.
    for (Routine Screens::*entry :
         {&Screens::fundsEntry, &Screens::reservesEntry, &Screens::incomeEntry,
          &Screens::expensesEntry, &Screens::ownershipEntry, &Screens::termEntry,
          &Screens::rateEntry, &Screens::nameEntry, &Screens::addressEntry})
        p.ctx.screens.*entry = [&passEntries](Context&) { ++passEntries; };
    // The space ends the notice, which takes one key, and leaves the key under test for the
    // choice.
    p.term.type(" ");
    p.term.press(GetParam().key);
    EXPECT_FALSE(p.run(runProgram));
    EXPECT_EQ(passEntries, GetParam().mainScreen ? 0 : 9);
    EXPECT_EQ(p.cells(1, 30, 22), "      I  KAVORIN      ");
    EXPECT_EQ(p.cells(23, 29, 25), " Your Selection Please   ");
}

INSTANTIATE_TEST_SUITE_P(Keys, StartUpChoice,
                         ::testing::Values(ChoiceCase{"esc", Key::character(27), true},
                                           ChoiceCase{"enter", Key::character(13), false},
                                           ChoiceCase{"letter", Key::character('n'), false},
                                           ChoiceCase{"arrow", Key::extended(scan::Down), false}),
                         [](const auto& info) { return std::string(info.param.name); });

// mainLoop is run directly in these tests, without the start-up that would draw the screen, so the
// screen and its figures are put in place here first.
struct MainLoopRun : ProgramRun {
    MainLoopRun() {
        drawMainScreen(ctx);
        recalculate(ctx);
    }
};

TEST(MainLoop, OnlyTheWholeLineExactlySelects) {
    // "66" begins with a valid item number, "Q " would quit if blanks were trimmed, and "" is
    // Enter alone. Each gets a fresh run, so the bell count starts from zero every time.
    for (const char* typed : {"1 ", " 1", "01", "", "x", "66", "Q "}) {
        MainLoopRun p;
        // Item 1's routine leaves a mark in the client name. An empty name afterwards proves that
        // the typed line did not reach it.
        p.ctx.screens.fundsEntry = [](Context& c) { c.worksheet.clientName = "funds entry ran"; };
        p.term.type(std::string(typed) + "\r");
        EXPECT_FALSE(p.run(mainLoop));
        EXPECT_EQ(p.ctx.worksheet.clientName, "") << typed;
        ASSERT_EQ(p.term.bells().size(), 1u) << typed;
        // After the pause the loop wrote its prompt over the message again.
        EXPECT_EQ(p.cells(23, 29, 25), " Your Selection Please   ") << typed;
    }
}

TEST(MainLoop, SelectAgainShowsItsMessageWithABeepAndAPause) {
    MainLoopRun p;
    p.term.type("zz\r");
    EXPECT_FALSE(p.run(mainLoop));
    EXPECT_TRUE(p.term.showed(23, 29, "     Select Again!       "));
    ASSERT_EQ(p.term.bells().size(), 1u);
    // The PC timer ticks about 18.2 times a second, so 18 ticks last 988.7 ms, which the
    // millisecond clock shows as 989.
    EXPECT_EQ(p.term.nowMs(), 989) << "a pause of 18 ticks after the beep";
    EXPECT_EQ(p.cells(23, 29, 25), " Your Selection Please   ") << "the next pass writes over it";
}

TEST(MainLoop, AKeyEndsTheSelectAgainPauseAndIsTheNextInput) {
    MainLoopRun p;
    p.term.type("zz\r");
    // q arrives inside the 989 ms pause. It cuts the pause short and is kept as the first
    // character of the next selection, so together with Enter it quits, and the clock stands at
    // 400.
    p.term.pressAt(400, Key::character('q'));
    p.term.type("\r");
    EXPECT_TRUE(p.run(mainLoop));
    EXPECT_EQ(p.term.nowMs(), 400);
}

TEST(MainLoop, QuitEndsAtOnceAndClearsTheScreen) {
    for (const char* q : {"q\r", "Q\r"}) {
        ProgramRun p;
        // A missing settings file is reported with beeps, and this test expects none, so one is
        // written before the start.
        p.writeSettings();
        // k ends the notice and Esc goes straight to the main screen, so the letter typed next
        // answers the selection prompt.
        p.term.type("k\x1b");
        p.term.type(q);
        EXPECT_TRUE(p.run(runProgram)) << q;
        for (int r = 1; r <= 25; ++r)
            EXPECT_EQ(p.row(r), std::string(80, ' ')) << q << " row " << r;
        EXPECT_EQ(p.cell(12, 40), (Cell{' ', 14, 1, false}));
        EXPECT_FALSE(p.ctx.quitting);
        EXPECT_EQ(p.term.bells().size(), 0u);
    }
}

TEST(MainLoop, SelectionsThatDrawOverTheScreenRedrawIt) {
    MainLoopRun p;
    static int ran;
    // A static can be used in the lambdas without a capture, but it outlives the test, so it is
    // set back to 0 in case the test is repeated in the same process.
    ran = 0;
    p.ctx.screens.expensesEntry = [](Context& c) {
        ++ran;
        // The scribble lands on the label of item 1. If it is still there afterwards the screen
        // was left alone, and if the label is back the screen was drawn again.
        c.console.placeCursor(3, 6);
        c.console.writeText("scribble", LineEnd::Stay);
    };
    p.ctx.screens.incomeEntry = [](Context& c) {
        ++ran;
        c.console.placeCursor(3, 6);
        c.console.writeText("scribble", LineEnd::Stay);
    };
    p.term.type("3\r");
    EXPECT_FALSE(p.run(mainLoop));
    EXPECT_EQ(p.cells(3, 6, 8), "scribble") << "item 3 works in place: no redraw";
    p.term.type("4\r");
    EXPECT_FALSE(p.run(mainLoop));
    // The literal is split after \x11 because a hex escape takes in every hex digit that follows:
    // joined up, the 1 of the label would become part of the escape. The two control bytes are the
    // arrowheads around the item number.
    EXPECT_EQ(p.cells(3, 6, 8),
              "\x11"
              "1\x10 FUND")
        << "item 4 draws over the screen: redrawn";
    EXPECT_EQ(ran, 2);
}

// A worksheet whose figures show whether they stand beside their labels.
struct FiguresRun : ProgramRun {
    FiguresRun() {
        ctx.worksheet.yearsFinanced = 30;
        ctx.worksheet.interestRate = 6.5f;
        ctx.worksheet.incomeItems[0] = 5000;
        ctx.worksheet.fundsAvailable = 20000;
        ctx.worksheet.clientName = "SMITH, JOHN";
        drawMainScreen(ctx);
        recalculate(ctx);
    }
};

struct ScrollCase {
    const char* name;
    std::string typed;  // from the selection prompt on, ending at the next one
    // GoogleTest finds this function by the argument's type and prints the short name instead of
    // up to 255 typed characters.
    friend void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }
};

class ScrolledLine : public ::testing::TestWithParam<ScrollCase> {};

// An input line that runs onto row 24 scrolls the window when it ends (or
// when it runs past the last cell): the labels move up a row or more, while
// the figures are written at their fixed rows.
TEST_P(ScrolledLine, TheScreenIsDrawnWholeBeforeTheFiguresAreWrittenAgain) {
    // The reference gets no keys at all, so its screen is the one the scrolled run must come back
    // to, figures beside their labels.
    FiguresRun reference;
    EXPECT_FALSE(reference.run(mainLoop));  // at the first selection prompt
    FiguresRun p;
    p.term.type(GetParam().typed);
    EXPECT_FALSE(p.run(mainLoop));
    // Without this check the comparison below could pass on a line that never scrolled, and would
    // then prove nothing.
    ASSERT_GT(p.ctx.console.scrollCount(), 0) << "the line did not scroll the window";
    EXPECT_EQ(p.utf8(), reference.utf8());
    EXPECT_EQ(p.term.lastCursor().row, 23);
    EXPECT_EQ(p.term.lastCursor().col, 52);
}

INSTANTIATE_TEST_SUITE_P(Lines, ScrolledLine,
                         ::testing::Values(
                             // 29 characters fill row 23 from column 52; the 30th goes to row 24.
                             ScrollCase{"selection_onto_row_24", std::string(30, 'x') + "\r"},
                             ScrollCase{"selection_of_255", std::string(255, 'x') + "\r"},
                             ScrollCase{"calculator_entry_of_255",
                                        "/\r" + std::string(255, '1') + "\r+1\r"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MainLoop, ALineThatDidNotScrollLeavesTheScreenAsItWas) {
    FiguresRun reference;
    EXPECT_FALSE(reference.run(mainLoop));
    FiguresRun p;
    p.term.type(std::string(29, 'x') + "\r");  // to the last cell of row 23
    EXPECT_FALSE(p.run(mainLoop));
    EXPECT_EQ(p.ctx.console.scrollCount(), 0);
    // Not drawn again: only the selection's own cells changed, where the
    // prompt written after "Select Again!" leaves the rest of the line.
    for (int r = 1; r <= 25; ++r) {
        std::string expected = reference.row(r);
        // The 29 typed characters fill columns 52 to 80. The prompt written afterwards covers 25
        // cells from column 29, up to column 53, so x remains in columns 54 to 80. Counted from 0,
        // that is position 53 and 27 characters.
        if (r == 23) expected.replace(53, 27, std::string(27, 'x'));
        EXPECT_EQ(p.row(r), expected) << "row " << r;
    }
}

TEST(MainLoop, SelectionPromptAndCursor) {
    MainLoopRun p;
    EXPECT_FALSE(p.run(mainLoop));
    EXPECT_EQ(p.cells(23, 29, 25), " Your Selection Please   ");
    EXPECT_EQ(p.term.lastCursor().row, 23);
    // The prompt's last word ends at column 50, so typing starts after one blank, on top of the
    // spaces that end the prompt text.
    EXPECT_EQ(p.term.lastCursor().col, 52);
    EXPECT_TRUE(p.term.lastCursor().visible);
    EXPECT_EQ(p.term.lastCursor().shape, CursorShape::Underline);
}

}  // namespace
}  // namespace kavorin
