// The screen model and the console operations, run on the scripted terminal.
#include "console/console.h"

#include <gtest/gtest.h>

#include <functional>

#include "console/cp437.h"
#include "console/field_input.h"
#include "console/scripted_terminal.h"

namespace kavorin {
namespace {

// Runs console operations against a terminal that replays queued keys and keeps its own clock,
// then checks the outcome in the screen cells, the cursor, the reported failures and what the
// terminal recorded. Each test gets a fresh terminal and console from the fixture. Keys have to be
// queued before the call that reads them, because a read that finds the script empty throws
// instead of waiting. The last test leaves the console out and checks the conversion between code
// page 437 bytes and Unicode.
struct ConsoleTest : ::testing::Test {
    ScriptedTerminal term;
    // Built from term, so term has to stay declared above it: members are constructed in the order
    // of their declaration.
    Console con{term};
    std::vector<Failure> failures;
    void SetUp() override {
        // Collecting the reports lets a test check both that a failure came and how many times.
        con.setFailureHandler([this](Failure f) { failures.push_back(f); });
    }
    // Rows count from 1 but the returned string counts from 0, so column c of the screen is index
    // c - 1.
    std::string row(int r) const { return con.screen().rowText(r); }
};

TEST_F(ConsoleTest, EightyCharactersLeaveTheCursorPendingOnTheSameRow) {
    con.placeCursor(25, 1);
    con.writeText(std::string(80, 'x'), LineEnd::Stay);
    EXPECT_EQ(con.cursorRow(), 25);
    // Column 81 means the row is full and the move to the next row is still owed; it is taken only
    // when something more is written.
    EXPECT_EQ(con.cursorCol(), 81);
    EXPECT_EQ(row(24), std::string(80, ' '));  // nothing scrolled
}

TEST_F(ConsoleTest, PendingColumnTakesOneLineEndNotTwo) {
    con.placeCursor(23, 1);
    // The 80 blanks fill row 23 and leave column 81 pending. The line end uses up that pending
    // move, so the cursor lands on row 24 and not on row 25.
    con.writeText(std::string(80, ' '), LineEnd::NewLine);
    EXPECT_EQ(con.cursorRow(), 24);
    EXPECT_EQ(con.cursorCol(), 1);
    con.placeCursor(3, 75);
    // Columns 75 to 80 take six characters, "abcdef"; "g" then forces the pending move and starts
    // row 4.
    con.writeText("abcdefgh", LineEnd::Stay);  // runs on to the next row
    EXPECT_EQ(row(3).substr(74), "abcdef");
    EXPECT_EQ(row(4).substr(0, 2), "gh");
}

// Rows 1 to 24 form the scrolling window and row 25 stands outside it. With the rows marked A to
// Y, one scroll moves B to row 1 and X from row 24 to row 23, blanks row 24 and leaves Y alone. A
// line end on row 25 gives the same picture as one on row 24.
TEST_F(ConsoleTest, LineEndOnRows24And25ScrollsTheWindowAndKeepsRow25) {
    for (int start : {24, 25}) {
        con.clearScreen();
        for (int r = 1; r <= 25; ++r) {
            con.placeCursor(r, 1);
            con.writeText(std::string(1, static_cast<char>('A' + r - 1)), LineEnd::Stay);
        }
        // Changed only after the rows are filled, so a blue background on row 24 can come only
        // from the scroll.
        con.setColors({Color::Yellow, Color::Blue});
        con.placeCursor(start, 5);
        con.writeText("", LineEnd::NewLine);
        EXPECT_EQ(row(1)[0], 'B') << start;
        EXPECT_EQ(row(23)[0], 'X') << start;
        EXPECT_EQ(row(24), std::string(80, ' ')) << start;
        EXPECT_EQ(con.screen().at(24, 1).bg, 1) << "the new row takes the current colours";
        EXPECT_EQ(row(25)[0], 'Y') << start;
        EXPECT_EQ(con.cursorRow(), 24);
        EXPECT_EQ(con.cursorCol(), 1);
        // Without this the second pass would clear the screen in blue, and the background check on
        // row 24 would hold even if the scroll ignored the colours.
        con.setColors({Color::White, Color::Black});
    }
}

TEST_F(ConsoleTest, ControlBytes) {
    con.placeCursor(5, 3);
    con.writeText("a\tb", LineEnd::Stay);  // tab stops at 9, 17, ...
    // "a" stands in column 3, the tab blanks columns 4 to 8, and "b" lands on the stop at column
    // 9.
    EXPECT_EQ(row(5).substr(2, 8), "a     b ");
    con.placeCursor(6, 9);
    con.writeText("\t", LineEnd::Stay);  // at a stop a tab still writes blanks up to the next one
    EXPECT_EQ(con.cursorCol(), 17);
    con.writeText("\x0b", LineEnd::Stay);
    EXPECT_EQ(con.cursorRow(), 1);
    EXPECT_EQ(con.cursorCol(), 1);
    con.placeCursor(10, 10);
    // From row 10, column 10: two steps right to column 12, one left to 11, one up to row 9, two
    // down to row 11.
    con.writeText("\x1c\x1c\x1d\x1e\x1f\x1f", LineEnd::Stay);
    EXPECT_EQ(con.cursorRow(), 11);
    EXPECT_EQ(con.cursorCol(), 11);
    con.writeText("\x07", LineEnd::Stay);
    EXPECT_EQ(term.bells().size(), 1u);
    con.placeCursor(2, 2);
    con.writeText("\x1b\x0f\x10\x11", LineEnd::Stay);  // glyphs, not controls
    EXPECT_EQ(row(2).substr(1, 4), "\x1b\x0f\x10\x11");
    // A carriage return by itself is a whole line end: it goes down a row too, from row 2 to row
    // 3.
    con.writeText("\r", LineEnd::Stay);
    EXPECT_EQ(con.cursorRow(), 3);
    con.setColors({Color::Blue, Color::White});
    // A form feed clears in the current colours, down to the last cell of row 25, and homes the
    // cursor.
    con.writeText("\x0c", LineEnd::Stay);
    EXPECT_EQ(con.screen().at(25, 80), (Cell{' ', 1, 7, false}));
    EXPECT_EQ(con.cursorRow(), 1);
}

TEST_F(ConsoleTest, AStyleIsTheColoursAndTheBlinkOfTheCellsWritten) {
    struct Case {
        Style style;
        Cell cell;
    };
    const Case cases[] = {
        {{Color::Yellow, Color::Blue, true}, Cell{'x', 14, 1, true}},
        {{Color::White, Color::Red}, Cell{'x', 7, 4, false}},
        {{Color::BrightWhite, Color::White}, Cell{'x', 15, 7, false}},
        {{Color::Black, Color::Black, true}, Cell{'x', 0, 0, true}},
    };
    // Every case writes to the same cell, so each style has to replace all of the one before,
    // blink included.
    for (const Case& c : cases) {
        con.setColors(c.style);
        con.placeCursor(1, 1);
        con.writeText("x", LineEnd::Stay);
        EXPECT_EQ(con.screen().at(1, 1), c.cell);
        EXPECT_EQ(con.style(), c.style);
    }
    EXPECT_TRUE(failures.empty());
}

// A place off the screen or a colour the text screen does not have is an
// illegal call: reported once, and the cursor and the style stay as they were.
TEST_F(ConsoleTest, OutOfRangeArgumentsAreReportedAndChangeNothing) {
    struct Case {
        const char* call;
        std::function<void(Console&)> make;
    };
    // The accepted ranges are rows 1 to 25, columns 1 to 80, foregrounds 0 to 15 and backgrounds 0
    // to 7. Column 81 is refused as an argument although cursorCol() reports it after a full row.
    // Several cases pair a bad value with a good one, such as a valid foreground or cursor shape,
    // to show that a refused call applies no part of itself.
    const Case cases[] = {
        {"row 0", [](Console& c) { c.placeCursor(0, 1); }},
        {"row 26", [](Console& c) { c.placeCursor(26, 1); }},
        {"column 0", [](Console& c) { c.placeCursor(1, 0); }},
        {"column 81", [](Console& c) { c.placeCursor(1, 81); }},
        {"row 26, hidden", [](Console& c) { c.placeCursor(26, 80, Cursor::HiddenUnderline); }},
        {"column 81, block", [](Console& c) { c.placeCursor(25, 81, Cursor::Block); }},
        {"background 8",
         [](Console& c) {
             c.setColors({Color::Yellow, Color::Gray});
         }},
        {"background 15",
         [](Console& c) {
             c.setColors({Color::Black, Color::BrightWhite, true});
         }},
        {"foreground 16",
         [](Console& c) {
             c.setColors({static_cast<Color>(16), Color::Blue});
         }},
    };
    const Style style{Color::LightCyan, Color::Red, true};
    for (const Case& c : cases) {
        con.placeCursor(4, 9, Cursor::Block);
        con.setColors(style);
        // Emptied after the setup calls, so the comparison below counts only what the case itself
        // reports.
        failures.clear();
        c.make(con);
        EXPECT_EQ(failures, std::vector<Failure>{Failure::IllegalCall}) << c.call;
        EXPECT_EQ(con.cursorRow(), 4) << c.call;
        EXPECT_EQ(con.cursorCol(), 9) << c.call;
        EXPECT_TRUE(con.cursorVisible()) << c.call;
        EXPECT_EQ(con.cursorStart(), 0) << c.call;
        EXPECT_EQ(con.cursorStop(), 31) << c.call;
        EXPECT_EQ(con.style(), style) << c.call;
    }
}

TEST_F(ConsoleTest, PlaceCursorWithoutACursorKeepsItsVisibilityAndShape) {
    EXPECT_TRUE(con.cursorVisible()) << "the display's normal underline at the start";
    EXPECT_EQ(con.cursorStart(), 6);
    EXPECT_EQ(con.cursorStop(), 7);
    con.placeCursor(12, 16, Cursor::HiddenUnderline);
    con.placeCursor(1, 1);
    EXPECT_FALSE(con.cursorVisible());
    EXPECT_EQ(con.cursorStart(), 7);
    EXPECT_EQ(con.cursorStop(), 7);
    con.placeCursor(1, 1, Cursor::Block);
    con.placeCursor(2, 2);
    EXPECT_TRUE(con.cursorVisible());
    EXPECT_EQ(con.cursorStart(), 0);
    EXPECT_EQ(con.cursorStop(), 31);
    EXPECT_EQ(con.cursorRow(), 2);
}

TEST_F(ConsoleTest, EachNamedCursorIsItsScanLines) {
    struct Case {
        Cursor cursor;
        bool visible;
        int start, stop;
        CursorShape shape;
    };
    // The order matters: Hidden and Shown change only the visibility, so each expects the scan
    // lines left by the case before it.
    const Case cases[] = {
        {Cursor::Underline, true, 7, 7, CursorShape::Underline},
        {Cursor::Hidden, false, 7, 7, CursorShape::Underline},  // the shape stays
        {Cursor::Block, true, 0, 31, CursorShape::Block},
        {Cursor::Shown, true, 0, 31, CursorShape::Block},
        {Cursor::HiddenUnderline, false, 7, 7, CursorShape::Underline},
    };
    for (const Case& c : cases) {
        con.placeCursor(3, 9, c.cursor);
        EXPECT_EQ(con.cursorVisible(), c.visible) << static_cast<int>(c.cursor);
        EXPECT_EQ(con.cursorStart(), c.start) << static_cast<int>(c.cursor);
        EXPECT_EQ(con.cursorStop(), c.stop) << static_cast<int>(c.cursor);
        // Enter is queued first so that the read returns at once, after the editor has shown its
        // cursor a single time.
        term.type("\r");
        con.readLine("", LineEnd::Stay);  // the line editor shows the cursor in its shape
        EXPECT_EQ(term.lastCursor().shape, c.shape) << static_cast<int>(c.cursor);
    }
    EXPECT_EQ(con.cursorRow(), 3);
    EXPECT_TRUE(failures.empty());
}

// The two reads differ: waitKey returns a lone zero byte and discards the scan code, leaving
// nothing for pollKey, while pollKey returns the zero and the scan code together.
TEST_F(ConsoleTest, WaitKeyGivesAnExtendedKeyAsZeroAndDropsItsCode) {
    term.press(Key::extended(scan::Left));
    EXPECT_EQ(con.waitKey(), std::string(1, '\0'));
    EXPECT_EQ(con.pollKey(), "");
    term.press(Key::extended(scan::Left));
    term.type("a");
    // The length is given because a string built from the bare literal would stop at its leading
    // zero byte.
    EXPECT_EQ(con.pollKey(), std::string("\0\x4b", 2));
    EXPECT_EQ(con.waitKey(), "a");
}

TEST_F(ConsoleTest, PauseEndsEarlyOnANewKeyWhichStaysWaiting) {
    // The full pause would last 1978 ms, so stopping the clock at 1000 shows that the key cut it
    // short.
    term.pressAt(1000, Key::character(' '));
    con.pauseOrKey(2);
    EXPECT_EQ(term.nowMs(), 1000);
    EXPECT_EQ(con.waitKey(), " ");
}

TEST_F(ConsoleTest, KeysTypedBeforeAPauseDoNotShortenIt) {
    term.type("k");
    con.pauseOrKey(2);
    // Seconds are rounded to the nearest whole tick: 2 x 18.2 = 36.4 gives 36 ticks or 1978 ms,
    // and 3 x 18.2 = 54.6 gives 55 ticks or 3022 ms.
    EXPECT_EQ(term.nowMs(), 1978);  // 36 ticks of 1/18.2 s
    EXPECT_EQ(con.waitKey(), "k");
    con.pauseOrKey(3);
    EXPECT_EQ(term.nowMs(), 1978 + 3022);  // 55 ticks
}

TEST_F(ConsoleTest, ASecondToneWaitsForTheFirst) {
    con.soundTone(1500, 6);
    EXPECT_EQ(term.nowMs(), 0) << "the first tone returns at once";
    con.soundTone(1500, 6);
    ASSERT_EQ(term.bells().size(), 2u);
    // Six ticks of 1/18.2 s come to 330 ms. The second call waits that long for the first tone but
    // not for its own, so the clock stops there.
    EXPECT_EQ(term.bells()[1], 330);
    EXPECT_EQ(term.nowMs(), 330);
}

TEST_F(ConsoleTest, TodayText) {
    term.setToday({2027, 3, 7});
    EXPECT_EQ(con.todayText(), "03-07-2027");
}

TEST_F(ConsoleTest, ClearScreenTakesTheCurrentColoursAndHomesTheCursor) {
    con.setColors({Color::Yellow, Color::Blue});
    con.placeCursor(9, 9, Cursor::Hidden);
    con.clearScreen();
    // Clearing reaches row 25, which a scroll leaves alone.
    EXPECT_EQ(con.screen().at(25, 1), (Cell{' ', 14, 1, false}));
    EXPECT_EQ(con.cursorRow(), 1);
    EXPECT_EQ(con.cursorCol(), 1);
    EXPECT_FALSE(con.cursorVisible());
}

TEST_F(ConsoleTest, ReadLineEchoesAndReturnsTheTextAsTyped) {
    con.placeCursor(23, 52);
    term.type("12 ab\r");
    EXPECT_EQ(con.readLine("", LineEnd::NewLine), "12 ab");
    EXPECT_EQ(row(23).substr(51, 5), "12 ab");
    EXPECT_EQ(con.cursorRow(), 24);
    EXPECT_EQ(con.cursorCol(), 1);
}

TEST_F(ConsoleTest, ReadLineStayOnLineLeavesTheCursorAfterTheText) {
    con.placeCursor(23, 10);
    term.type("xyz\r");
    EXPECT_EQ(con.readLine("Name: ", LineEnd::Stay), "xyz");
    // The prompt takes columns 10 to 15 and the text 16 to 18, which leaves the cursor at 19. The
    // prompt is not part of the returned text.
    EXPECT_EQ(row(23).substr(9, 9), "Name: xyz");
    EXPECT_EQ(con.cursorRow(), 23);
    EXPECT_EQ(con.cursorCol(), 19);
}

TEST_F(ConsoleTest, ReadLineEraseAndDeleteBlankTheCellsLeftBehind) {
    con.placeCursor(5, 1);
    term.type("abcdef");
    term.press(Key::extended(scan::Home));
    term.press(Key::extended(scan::Del));
    term.type("\r");
    // Enter returns the whole line even though Home left the cursor at its start.
    EXPECT_EQ(con.readLine("", LineEnd::NewLine), "bcdef");
    EXPECT_EQ(row(5).substr(0, 7), "bcdef  ");
    con.placeCursor(6, 1);
    // Escape throws away "half"; "ok" then covers two of its cells and the other two must be
    // blank.
    term.type("half\x1bok\r");
    EXPECT_EQ(con.readLine("", LineEnd::NewLine), "ok");
    EXPECT_EQ(row(6).substr(0, 5), "ok   ");
}

// Six digits fill row 24 from column 75, and the seventh scrolls the window. The start of the
// input therefore ends up on row 23, and the editor still returns all ten digits.
TEST_F(ConsoleTest, ReadLineEchoRunsOnPastColumn80AndScrolls) {
    con.placeCursor(24, 75);
    term.type("0123456789\r");
    EXPECT_EQ(con.readLine("", LineEnd::Stay), "0123456789");
    EXPECT_EQ(row(23).substr(74), "012345");
    EXPECT_EQ(row(24).substr(0, 5), "6789 ");
    EXPECT_EQ(con.cursorRow(), 24);
    EXPECT_EQ(con.cursorCol(), 5);
}

TEST_F(ConsoleTest, ReadLineBeepsForRefusedKeysAndShowsTheCursor) {
    con.placeCursor(1, 1, Cursor::Hidden);
    term.press(Key::extended(scan::Up));
    term.press(Key::extended(scan::F1));
    term.type("\x07\r");
    EXPECT_EQ(con.readLine("", LineEnd::NewLine), "");
    EXPECT_EQ(term.bells().size(), 2u);  // Up and Ctrl-G; F1 in silence
    EXPECT_TRUE(term.lastCursor().visible) << "the editor shows its cursor";
    EXPECT_FALSE(con.cursorVisible()) << "and gives back the caller's visibility";
}

TEST_F(ConsoleTest, InsertModeHasItsOwnCursorShapeWhileItLasts) {
    con.placeCursor(1, 1, Cursor::Underline);
    // The shape the editor shows while it waits for each next key.
    struct Step {
        Key key;
        CursorShape shape;
    };
    // Ins and byte 18 turn insert mode on, and typed characters leave the mode as it is. Left and
    // Escape end it, which brings back the underline set by placeCursor.
    const std::vector<Step> steps = {
        {Key::extended(scan::Ins), CursorShape::Insert},
        {Key::character('a'), CursorShape::Insert},
        {Key::character('b'), CursorShape::Insert},
        {Key::extended(scan::Left), CursorShape::Underline},
        {Key::character('c'), CursorShape::Underline},
        {Key::character(18), CursorShape::Insert},
        {Key::character(27), CursorShape::Underline},
    };
    for (const Step& s : steps) term.press(s.key);
    term.type("\r");
    con.readLine("", LineEnd::NewLine);
    // The editor shows the screen once before each key it reads: first with
    // the shape of placeCursor, then with the shape each key left.
    const std::vector<CursorView>& shown = term.cursors();
    // Seven steps and the final Enter make eight views. This has to be fatal, since the loop below
    // indexes by that count.
    ASSERT_EQ(shown.size(), steps.size() + 1);
    EXPECT_EQ(shown[0].shape, CursorShape::Underline);
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(shown[i + 1].shape, steps[i].shape) << "after key " << i;
}

TEST_F(ConsoleTest, CtrlCEndsTheProgramAfterABreakMessage) {
    con.placeCursor(10, 1);
    term.type("ab\x03");
    // The scripted terminal signals the end of the program with an exception, so the test can go
    // on to inspect the screen afterwards.
    try {
        con.readLine("", LineEnd::NewLine);
        ADD_FAILURE() << "Ctrl-C did not end the program";
    } catch (const ProgramEnded& ended) {
        EXPECT_EQ(ended.status, 130);
        EXPECT_EQ(ended.farewell, "^C Break") << "shown after the terminal is given back";
    }
    EXPECT_EQ(row(10).substr(0, 4), "ab^C");
    EXPECT_EQ(row(11).substr(0, 5), "Break");
}

TEST_F(ConsoleTest, ReadLineWaitsForTheScriptAndStopsWhenItRunsOut) {
    // No Enter is queued, so the read asks for a fourth key and the script throws instead of
    // hanging the test.
    term.type("abc");
    EXPECT_THROW(con.readLine("", LineEnd::NewLine), ScriptExhausted);
}

TEST_F(ConsoleTest, InputFieldShowsABlankBarAndReadsThere) {
    term.type("3\r");
    // The place is row, column and width. The bar is drawn in the first style, then the second is
    // set before reading, so the typed "3" is yellow on blue while the untouched cell beside it
    // stays blue on white.
    EXPECT_EQ(inputField(con, FieldPlace{16, 25, 2}, {Color::Blue, Color::White},
                         {Color::Yellow, Color::Blue}),
              "3");
    EXPECT_EQ(con.screen().at(16, 25), (Cell{'3', 14, 1, false}));
    EXPECT_EQ(con.screen().at(16, 26), (Cell{' ', 1, 7, false}));
    EXPECT_EQ(con.style(), (Style{Color::Yellow, Color::Blue})) << "the normal colours again";
}

TEST_F(ConsoleTest, TypingPastAFieldRunsOnOverTheScreen) {
    term.type("123456789012\r");
    // The width of 9 sizes only the bar and does not limit the input: twelve digits run from
    // column 30 to column 41.
    inputField(con, FieldPlace{10, 30, 9}, {Color::Blue, Color::White},
               {Color::Yellow, Color::Blue});
    EXPECT_EQ(row(10).substr(29, 12), "123456789012");
}

TEST(Cp437, LiteralsBecomeCodePage437Bytes) {
    // The expected bytes are split into two literals because a hex escape takes every hex digit
    // after it, and "\x111" would be read as one escape.
    EXPECT_EQ("◄1►"_cp,
              "\x11"
              "1\x10");
    EXPECT_EQ("☼÷╔═║┘▒"_cp, "\x0f\xf6\xc9\xcd\xba\xd9\xb1");
    EXPECT_EQ("a\r\n"_cp, "a\r\n");
    // Every byte from 1 up must have a way back from Unicode, but only those from 0x20 up are
    // required to return to the same value.
    for (int b = 1; b < 256; ++b) {
        auto back = unicodeToCp437(cp437ToUnicode(static_cast<unsigned char>(b)));
        ASSERT_TRUE(back.has_value()) << b;
        if (b >= 0x20) {
            EXPECT_EQ(*back, b);
        }
    }
    EXPECT_FALSE(unicodeToCp437(U'€').has_value());
    EXPECT_EQ(cp437ToUtf8("\x11\xc9"), "◄╔");
}

}  // namespace
}  // namespace kavorin
