// The review pattern: visiting the fields, the edit step, the closing step
// and the shadowed entry panel.
#include "entry/review.h"

#include <gtest/gtest.h>

#include <array>

#include "core/calculation.h"
#include "core/main_screen.h"
#include "entry/amount_entries.h"
#include "support/program_run.h"

namespace kavorin {
namespace {

// The main worksheet screen with four income amounts on it, as the income
// entry finds it.
struct IncomeRun : test::ProgramRun {
    // The screen must be drawn before recalculate runs, so that the figures it shows land on a
    // finished form. The four items sit in the 11 cells from column 68 of rows 3 to 6.
    IncomeRun() {
        ctx.worksheet.incomeItems = {10, 20, 30, 40};
        ctx.worksheet.totalIncome = 999;  // disagrees with its items
        drawMainScreen(ctx);
        recalculate(ctx);
    }
};

// The name becomes the end of the test's name, so GoogleTest accepts only letters, digits and
// underscores in it, and no two cases of a suite may share one.
struct SkipKey {
    const char* name;
    Key key;
};

class ReviewSkip : public ::testing::TestWithParam<SkipKey> {};

// Fields 1, 3 and 4 get the key under test, field 2 the space bar. A key
// that left anything waiting (an arrow's scan code, say) would shift the
// space bar onto another field.
TEST_P(ReviewSkip, OnlyTheSpaceBarOpensAFieldAndTheOtherKeysAreNotEchoed) {
    IncomeRun p;
    const Key skip = GetParam().key;
    // Taken after the constructor has drawn the screen and before a key is pressed. Row 4 is left
    // out because field 2, the one that is edited, stands there.
    const std::string row3 = p.row(3), row5 = p.row(5), row6 = p.row(6);
    p.term.press(skip);
    p.term.type(" 5\r");
    p.term.press(skip);
    p.term.press(skip);
    p.term.type("x");  // the closing key
    ASSERT_TRUE(p.run(incomeEntry));
    EXPECT_EQ(p.ctx.worksheet.incomeItems, (std::array<float, 4>{10, 5, 30, 40}));
    // Nothing left means that an extended key was taken whole, character and scan code together,
    // by one field.
    EXPECT_EQ(p.term.keysLeft(), 0u);
    EXPECT_EQ(p.row(3), row3) << "a skipped line keeps its text";
    EXPECT_EQ(p.row(5), row5);
    EXPECT_EQ(p.row(6), row6);
    EXPECT_EQ(p.cells(4, 68, 11), "       5.00");
    EXPECT_TRUE(p.term.bells().empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, ReviewSkip,
                         ::testing::Values(SkipKey{"enter", Key::character('\r')},
                                           SkipKey{"esc", Key::character(27)},
                                           SkipKey{"digit", Key::character('7')},
                                           SkipKey{"letter", Key::character('n')},
                                           SkipKey{"arrow", Key::extended(scan::Up)},
                                           SkipKey{"function_key", Key::extended(scan::F1)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Opening a field gives up its old amount at once: Enter on an empty line stores 0, and so does
// Esc followed by Enter. The two Enters after that skip fields 3 and 4, which keep 30 and 40, and
// the x answers the closing prompt.
TEST(Review, OnceOpenedTheFieldCannotKeepItsOldAmount) {
    IncomeRun p;
    p.term.type(" \r");      // the space bar, then Enter on an empty line
    p.term.type(" \x1b\r");  // Esc in the field only erases the line
    p.term.type("\r\rx");
    ASSERT_TRUE(p.run(incomeEntry));
    EXPECT_EQ(p.ctx.worksheet.incomeItems, (std::array<float, 4>{0, 0, 30, 40}));
    EXPECT_EQ(p.cells(3, 68, 11), "       0.00");
    EXPECT_EQ(p.cells(4, 68, 11), "       0.00");
}

// Where the cursor waits after the keys typed so far; the home ownership
// form, whose cursor waits on the monthly amount above the annual one typed.
struct CursorCase {
    // Row and column are those of the review position, where the form waits for a key, not of the
    // place where an amount is typed.
    const char* name;
    const char* typed;
    int row, col;
};

class ReviewCursor : public ::testing::TestWithParam<CursorCase> {};

TEST_P(ReviewCursor, WaitsShownAsAFullBlockAtTheReviewPosition) {
    test::ProgramRun p;
    p.ctx.console.placeCursor(
        1, 1, Cursor::HiddenUnderline);  // hidden thin line, as the selection prompt leaves it
    p.term.type(GetParam().typed);
    // The run returns false because the script runs out while the form still waits for a key. That
    // leaves the console as it stands in the middle of the review, which is what the checks below
    // look at.
    ASSERT_FALSE(p.run(ownershipEntry));
    const Console& con = p.ctx.console;
    EXPECT_EQ(con.cursorRow(), GetParam().row);
    EXPECT_EQ(con.cursorCol(), GetParam().col);
    EXPECT_TRUE(con.cursorVisible());
    EXPECT_EQ(con.cursorStart(), 0);
    EXPECT_EQ(con.cursorStop(), 31);
    EXPECT_EQ(p.term.lastCursor().shape, CursorShape::Block);
}

// In "last" the first Enter skips row 7, the space bar opens the second field, 600 and Enter store
// it, and the final Enter skips row 11, so the cursor waits on row 14. An edit moves on by one
// field just as a skip does.
INSTANTIATE_TEST_SUITE_P(Fields, ReviewCursor,
                         ::testing::Values(CursorCase{"first", "", 7, 46},
                                           CursorCase{"second", "\r", 9, 46},
                                           CursorCase{"after_an_edit_goes_on", " 1200\r", 9, 46},
                                           CursorCase{"third", "\r\r", 11, 46},
                                           CursorCase{"last", "\r 600\r\r", 14, 46}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two positions of a field differ on this form: the cursor waits at row 7, column 46, and the
// amount is typed at row 8, column 20. Only the typing position is blanked and coloured.
TEST(Review, TheSpaceBarOpensTheEditPositionInTheFieldColours) {
    test::ProgramRun p;
    p.ctx.worksheet.annualTaxes = 1200;
    p.term.type(" ");
    ASSERT_FALSE(p.run(ownershipEntry));  // now typing the annual taxes
    // Columns 20 to 30 are the 11 cells of the field, colour 1 on 7. Column 31 must already have
    // the normal background 1 again.
    for (int col = 20; col <= 30; ++col) EXPECT_EQ(p.cell(8, col), (Cell{' ', 1, 7, false})) << col;
    EXPECT_EQ(p.cell(8, 31).bg, 1) << "the field is 11 cells wide";
    EXPECT_EQ(p.cells(7, 46, 11), "       0.00") << "the review position is not blanked";
    EXPECT_EQ(p.term.lastCursor().row, 8);
    EXPECT_EQ(p.term.lastCursor().col, 20);
}

// The edit step: the number rule, the store and the write-back in 11 cells.
struct EditCase {
    const char* name;
    const char* typed;
    // Compared exactly, so the expected value has to be the single-precision number, as in 0.125f.
    // For a refused entry it is 10, the amount the first item starts with.
    float stored;
    // Its length decides how many cells are compared: 11 for a value that fits, 13 for
    // "%123456792.00", which runs two cells past the field.
    const char* shown;  // from column 68 of row 3
    bool reported;      // "Invalid Entry" with a beep
};

class ReviewEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(ReviewEdit, StoresByTheNumberRuleAndWritesBackRightAligned) {
    const EditCase& c = GetParam();
    IncomeRun p;
    // The space bar opens field 1 and the first Enter ends what is typed there. The other three
    // Enters skip fields 2 to 4, and the x is the closing key.
    p.term.type(std::string(" ") + c.typed + "\r\r\r\rx");
    ASSERT_TRUE(p.run(incomeEntry));
    EXPECT_EQ(p.ctx.worksheet.incomeItems[0], c.stored);
    EXPECT_EQ(p.cells(3, 68, static_cast<int>(std::string(c.shown).size())), c.shown);
    // The message is looked for among all the screens shown, since it is no longer there when the
    // entry ends.
    EXPECT_EQ(p.term.showed(23, 29, "     Invalid Entry       "), c.reported);
    EXPECT_EQ(p.term.bells().size(), c.reported ? 1u : 0u);
    EXPECT_EQ(p.ctx.worksheet.incomeItems[1], 20) << "the next field is visited as usual";
}

// 0.125 is exact in binary, so its half rounds up to 0.13, while 2.675 is held as slightly less
// and gives 2.67. 123456789 lies between single-precision numbers 8 apart and becomes 123456792.
// 1e39 is above the largest single-precision number, about 3.4e38, and is refused, so the 10
// stays.
INSTANTIATE_TEST_SUITE_P(
    Typed, ReviewEdit,
    ::testing::Values(
        EditCase{"whole", "1500", 1500, "    1500.00", false},
        EditCase{"empty", "", 0, "       0.00", false},
        EditCase{"negative", "-3", -3, "      -3.00", false},
        EditCase{"cents_round_half_up", "0.125", 0.125f, "       0.13", false},
        EditCase{"single_precision_below_half", "2.675", 2.675f, "       2.67", false},
        EditCase{"blank_inside", "1 500", 1500, "    1500.00", false},
        EditCase{"not_a_number", "abc", 0, "       0.00", false},
        EditCase{"dollar_sign", "$100", 0, "       0.00", false},
        EditCase{"nine_digits_overflow_form", "123456789", 123456789.0f, "%123456792.00", false},
        EditCase{"too_large_keeps_old", "1e39", 10, "      10.00", true},
        EditCase{"percent_after_fraction_keeps_old", "9.5%", 10, "      10.00", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The 20 characters fill columns 68 to 80 with "1500abcdefghi" and go on with "jklmnop" in columns
// 1 to 7 of row 4. Writing the value back covers columns 68 to 78 only, so the "hi" in columns 79
// and 80 stays on the screen.
TEST(Review, TypingPastTheFieldRunsOnOverTheScreenButStoresOnlyTheTarget) {
    IncomeRun p;
    const Worksheet before = p.ctx.worksheet;
    p.term.type(" 1500abcdefghijklmnop\r");  // 20 characters from column 68
    p.term.type("\r\r\rx");
    ASSERT_TRUE(p.run(incomeEntry));
    // Reading the number stops at the first letter, so 1500 is stored, and the characters past the
    // field reach neither the next item nor the fund items.
    EXPECT_EQ(p.ctx.worksheet.incomeItems, (std::array<float, 4>{1500, 20, 30, 40}));
    EXPECT_EQ(p.ctx.worksheet.fundItems, before.fundItems);
    // The total is added up from the items, 1500 + 20 + 30 + 40 = 1590. Correcting the starting
    // 999 by the change of 1490 would give 2489 instead.
    EXPECT_EQ(p.ctx.worksheet.totalIncome, 1590);
    EXPECT_EQ(p.cells(3, 68, 13), "    1500.00hi") << "the run-on stays beyond the 11 cells";
    EXPECT_EQ(p.cells(4, 1, 8), "jklmnop ") << "and went on at the start of the next row";
    EXPECT_EQ(p.cells(4, 68, 11), "      20.00");
}

// The closing step on its own.
void closeOnRow20(Context& ctx) {
    // The prompt is 49 characters long, 11 blanks, 23 of text and 15 blanks, and so covers columns
    // 16 to 64 of the row.
    finishEntry(ctx, 20, "           Press ENTER to Continue               ");
}

TEST(FinishEntry, HidesTheCursorAsAThinLineAndWritesThePrompt) {
    test::ProgramRun p;
    // A visible block is set first; otherwise the checks for a hidden thin line could pass without
    // finishEntry touching the cursor.
    p.ctx.console.placeCursor(5, 5, Cursor::Block);
    // No key is typed, so the run stops at the prompt, still waiting.
    ASSERT_FALSE(p.run(closeOnRow20));
    const Console& con = p.ctx.console;
    EXPECT_FALSE(con.cursorVisible());
    EXPECT_EQ(con.cursorStart(), 7);
    EXPECT_EQ(con.cursorStop(), 7);
    EXPECT_EQ(p.cells(20, 16, 49), "           Press ENTER to Continue               ");
    EXPECT_EQ(p.cell(20, 16), (Cell{' ', 14, 1, false}));
    EXPECT_EQ(p.cells(20, 1, 15), std::string(15, ' '));
}

struct ClosingCase {
    const char* name;
    std::vector<Key> together;  // pressed before the prompt looks at the keyboard
};

class FinishEntryKeys : public ::testing::TestWithParam<ClosingCase> {};

// The closing step takes one key and then at most one more that is already waiting. The L comes at
// 5000 ms, long after that second look at the keyboard, and must still be there for the next
// waitKey.
TEST_P(FinishEntryKeys, TakesTheKeyAndOneMoreWaitingButNoLaterKey) {
    test::ProgramRun p;
    for (Key k : GetParam().together) p.term.press(k);
    p.term.pressAt(5000, Key::character('L'));  // typed later, for the caller
    ASSERT_TRUE(p.run(closeOnRow20));
    EXPECT_EQ(p.term.keysLeft(), 1u) << "only the later key is left";
    EXPECT_EQ(p.ctx.console.waitKey(), "L");
    EXPECT_EQ(p.cells(20, 16, 49), "           Press ENTER to Continue               ")
        << "no closing key is echoed";
}

// An extended key counts as one key here. If the arrow's scan code were taken for the second key,
// the blank after it would be left over and keysLeft would be 2.
INSTANTIATE_TEST_SUITE_P(
    Keys, FinishEntryKeys,
    ::testing::Values(
        ClosingCase{"one_key", {Key::character('\r')}},
        ClosingCase{"two_keys", {Key::character('\r'), Key::character('a')}},
        ClosingCase{"arrow_then_key", {Key::extended(scan::Down), Key::character(' ')}},
        ClosingCase{"key_then_arrow", {Key::character('a'), Key::extended(scan::Left)}}),
    [](const auto& info) { return std::string(info.param.name); });

// The a and the b are taken as the closing key and its companion; the c is already waiting too,
// but there is no third look.
TEST(FinishEntry, AThirdKeyTypedAtOnceIsLeftForTheCaller) {
    test::ProgramRun p;
    p.term.type("abc");
    ASSERT_TRUE(p.run(closeOnRow20));
    EXPECT_EQ(p.ctx.console.pollKey(), "c");
}

TEST(EntryPanel, PanelShadowFormAreaAndPromptRows) {
    test::ProgramRun p;
    drawMainScreen(p.ctx);
    recalculate(p.ctx);
    // The text takes columns 29 to 54 of row 23, inside the stretch that the panel blanks, so the
    // check of an empty row 23 has something to prove.
    p.ctx.console.placeCursor(23, 29);
    p.ctx.console.writeText(" Your Selection Please   1", LineEnd::Stay);
    drawEntryPanel(p.ctx);

    const Cell panel{' ', 0, 7, false}, shadow{' ', 0, 0, false}, form{' ', 14, 1, false};
    struct Expect {
        int row, col;
        Cell cell;
    };
    // Samples at the edges: the panel from row 4, column 13 to row 21, column 67; the form inside
    // it from column 16 to 64; the shadow in columns 68 and 69 from row 5 down, and along row 22
    // from column 14.
    const Expect cells[] = {
        {4, 13, panel},   {4, 67, panel},   {5, 15, panel},   {5, 65, panel},  {20, 13, panel},
        {20, 65, panel},  {21, 16, panel},  {21, 67, panel},  {6, 16, form},   {6, 64, form},
        {19, 16, form},   {19, 64, form},   {5, 68, shadow},  {5, 69, shadow}, {21, 68, shadow},
        {21, 69, shadow}, {22, 14, shadow}, {22, 69, shadow},
    };
    for (const Expect& e : cells) EXPECT_EQ(p.cell(e.row, e.col), e.cell) << e.row << "," << e.col;
    EXPECT_EQ(p.cell(4, 68), (Cell{' ', 14, 1, false})) << "no shadow beside the top row";
    // The second income item is written as "       0.00" from column 68, so its first digit is in
    // column 75, to the right of panel and shadow.
    EXPECT_EQ(p.cell(4, 75).ch, '0') << "the main screen's figure still shows there";
    EXPECT_EQ(p.cell(22, 13).bg, 1) << "the bottom shadow starts one column in";
    EXPECT_EQ(p.cell(22, 70).bg, 1);
    EXPECT_EQ(p.cell(3, 13), (Cell{'D', 14, 1, false})) << "row 3 is left to the main screen";
    EXPECT_EQ(p.cell(4, 12).bg, 1);

    EXPECT_EQ(p.cells(20, 16, 49), std::string(kReviewPrompt));
    EXPECT_EQ(p.cell(20, 16).bg, 1);
    // Row 23 is blanked from column 16 for 45 cells: the selection prompt and
    // what was typed at it are gone.
    EXPECT_EQ(p.cells(23, 1, 80), std::string(80, ' '));
    EXPECT_FALSE(p.ctx.console.cursorVisible());
    EXPECT_EQ(p.ctx.console.style(), p.ctx.colors.normal);
}

// Blanking starts at column 16 and ends at column 60, which leaves 15 characters on the left and
// 20 on the right: 15 + 45 + 20 = 80.
TEST(EntryPanel, RowTwentyThreeIsBlankedFortyFiveCellsOnly) {
    test::ProgramRun p;
    p.ctx.console.placeCursor(23, 1);
    p.ctx.console.writeText(std::string(80, '#'), LineEnd::Stay);
    drawEntryPanel(p.ctx);
    EXPECT_EQ(p.cells(23, 1, 80),
              std::string(15, '#') + std::string(45, ' ') + std::string(20, '#'));
}

// A table of the caller's own, as the set-up screen has: another format, a
// line end after the value, and the result telling whether a field was edited.
TEST(Review, ATableOfOtherValuesAndFormats) {
    // The lambda below captures nothing, so what it shares with the test must be static. Static
    // values outlive one pass of the test, hence the amounts are set by assignment each time and
    // not by an initializer.
    static float limits[2];
    limits[0] = 28;
    limits[1] = 36;
    static bool edited;
    auto review = [](Context& ctx) {
        // Waiting and typing positions are the same here, so an opened field is typed over its own
        // value. The value is shown in two digits although a fraction may be stored.
        const EntryField fields[] = {
            {11, 60, 11, 60, 2, &limits[0], nullptr, "## %", LineEnd::NewLine},
            {13, 60, 13, 60, 2, &limits[1], nullptr, "## %", LineEnd::NewLine},
        };
        edited = reviewFields(ctx, fields);
    };

    // Two Enters skip both fields and the run ends without a closing key: reviewFields alone has
    // no closing prompt, that belongs to finishEntry.
    test::ProgramRun p;
    p.term.type("\r\r");
    ASSERT_TRUE(p.run(review));
    EXPECT_FALSE(edited);

    // Enter skips the first limit and the space bar opens the second. 36.5 is stored as typed, and
    // only the display rounds it, to "37 %".
    test::ProgramRun q;
    q.term.type("\r 36.5\r");
    ASSERT_TRUE(q.run(review));
    EXPECT_TRUE(edited);
    EXPECT_EQ(limits[1], 36.5f);
    EXPECT_EQ(q.cells(13, 60, 4), "37 %");
    EXPECT_EQ(q.ctx.console.cursorRow(), 14) << "the line end after the value";
    EXPECT_EQ(q.ctx.console.cursorCol(), 1);
}

}  // namespace
}  // namespace kavorin
