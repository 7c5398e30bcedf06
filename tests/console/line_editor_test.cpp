// The line editor's key table: each row a key sequence and the line, cursor
// and insert flag it leaves.
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <vector>

namespace kavorin {
namespace {

// The cast keeps bytes above 127 positive where char is signed, so "\xf6" arrives as 246.
Key ch(char c) {
    return Key::character(static_cast<std::uint8_t>(c));
}
Key ext(std::uint8_t s) {
    return Key::extended(s);
}

// Stops at the terminating zero, so character 0 cannot be sent this way. Control characters in the
// string, such as "\t", become ordinary character keys.
std::vector<Key> typed(const char* s) {
    std::vector<Key> keys;
    for (; *s; ++s) keys.push_back(ch(*s));
    return keys;
}

// Lets a row join typed text and special keys into one sequence, pressed from left to right.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The name becomes part of the test name, so it has to be unique and made of letters, digits and
// underscores. The cursor counts from 0 and equals the text length when it stands behind the last
// character.
struct EditCase {
    const char* name;
    std::vector<Key> keys;
    std::string text;
    std::size_t cursor;
    bool insert;
};

class LineEditorTable : public ::testing::TestWithParam<EditCase> {};

// Each row starts with a new editor, and only the state after the last key is compared. What
// handleKey returns is ignored here and checked in OutcomesOfTheKeys.
TEST_P(LineEditorTable, KeysGiveTheLine) {
    const EditCase& c = GetParam();
    LineEditor ed;
    for (Key k : c.keys) ed.handleKey(k);
    EXPECT_EQ(ed.text(), c.text);
    EXPECT_EQ(ed.cursor(), c.cursor);
    EXPECT_EQ(ed.insertMode(), c.insert);
}

const Key Left = ext(scan::Left), Right = ext(scan::Right), Home = ext(scan::Home),
          End = ext(scan::End), Ins = ext(scan::Ins), Del = ext(scan::Del),
          CLeft = ext(scan::CtrlLeft), CRight = ext(scan::CtrlRight), CEnd = ext(scan::CtrlEnd);

// In "overwrite", typing abcd leaves the cursor at 4, two Lefts bring it to 2, and X replaces the
// c and moves on to 3; with Ins pressed first, X pushes "cd" along instead. Several control
// characters act like extended keys, such as 11 for Home, 14 for End and 18 for Ins. Word moves
// stop at the start of a run of letters and digits: from the end of "one two  three" to 9, then to
// 4. Tab after "abc" fills with blanks up to column 8.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditorTable,
    ::testing::Values(
        EditCase{"overwrite", typed("abcd") + std::vector{Left, Left} + typed("X"), "abXd", 3,
                 false},
        EditCase{"insert", typed("abcd") + std::vector{Left, Left, Ins} + typed("X"), "abXcd", 3,
                 true},
        EditCase{"ctrl_r_toggles", typed("ab") + std::vector{Home, ch(18), ch(18)} + typed("Z"),
                 "Zb", 1, false},
        EditCase{"esc_erases", typed("half") + std::vector{ch(27)} + typed("n"), "n", 1, false},
        EditCase{"ctrl_u_erases_and_ends_insert", typed("x") + std::vector{Ins, ch(21)}, "", 0,
                 false},
        EditCase{"backspace", typed("abc") + std::vector{ch(8)}, "ab", 2, false},
        EditCase{"backspace_at_start_takes_the_character_under",
                 typed("XY") + std::vector{Home, ch(8)}, "Y", 0, false},
        EditCase{"backspace_keeps_insert", typed("ab") + std::vector{Ins, ch(8)}, "a", 1, true},
        EditCase{"del", typed("abc") + std::vector{Home, Del}, "bc", 0, false},
        EditCase{"del_at_end_does_nothing", typed("abc") + std::vector{Del}, "abc", 3, false},
        EditCase{"left_stops_at_start", typed("a") + std::vector{Left, Left}, "a", 0, false},
        EditCase{"right_at_end_adds_a_blank", typed("AB") + std::vector{Right}, "AB ", 3, false},
        EditCase{"home_and_ctrl_k", typed("abc") + std::vector{ch(11)}, "abc", 0, false},
        EditCase{"end_and_ctrl_n", typed("abc") + std::vector{Home, ch(14)}, "abc", 3, false},
        EditCase{"end_turns_insert_off", typed("abc") + std::vector{Ins, End}, "abc", 3, false},
        EditCase{"word_left", typed("one two  three") + std::vector{CLeft}, "one two  three", 9,
                 false},
        EditCase{"word_left_twice", typed("one two  three") + std::vector{CLeft, ch(2)},
                 "one two  three", 4, false},
        EditCase{"word_right", typed("one two") + std::vector{Home, CRight}, "one two", 4, false},
        EditCase{"word_right_ctrl_f_to_end", typed("one two") + std::vector{Home, ch(6), ch(6)},
                 "one two", 7, false},
        EditCase{"words_are_letters_and_digits", typed("a1.b2") + std::vector{CLeft}, "a1.b2", 3,
                 false},
        EditCase{"ctrl_end_deletes_to_end", typed("abcdef") + std::vector{Left, Left, Left, CEnd},
                 "abc", 3, false},
        EditCase{"ctrl_e_deletes_to_end", typed("abcdef") + std::vector{Home, ch(5)}, "", 0, false},
        EditCase{"tab_to_multiple_of_8", typed("abc\t") + typed("x"), "abc     x", 9, false},
        EditCase{"tab_at_a_stop_writes_eight", typed("\t"), "        ", 8, false},
        EditCase{"function_keys_ignored", typed("a") + std::vector{ext(scan::F1), ext(scan::F12)},
                 "a", 1, false},
        EditCase{"up_down_ignored", typed("a") + std::vector{ext(scan::Up), ext(scan::PgDn)}, "a",
                 1, false},
        EditCase{"ctrl_j_ignored", typed("a\nb"), "ab", 2, false},
        EditCase{"typed_controls_and_high_bytes", typed("\x01\x10\x11\x1a\xf6"),
                 "\x01\x10\x11\x1a\xf6", 5, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Tells apart keys that finish or break off the line, keys that are refused with a beep, and keys
// that return Continue. Up leaves the text alone in the table above, yet it beeps, while plain F1
// and F11 do not.
TEST(LineEditor, OutcomesOfTheKeys) {
    struct Row {
        Key key;
        LineEditor::Outcome outcome;
    };
    const std::vector<Row> rows = {
        {ch(13), LineEditor::Outcome::Done},
        {ch(3), LineEditor::Outcome::Break},
        {ch(7), LineEditor::Outcome::Beep},
        {ch(12), LineEditor::Outcome::Beep},
        {ch(30), LineEditor::Outcome::Beep},
        {ch(31), LineEditor::Outcome::Beep},
        {ext(scan::Up), LineEditor::Outcome::Beep},
        {ext(scan::CtrlHome), LineEditor::Outcome::Beep},
        {ext(scan::F1), LineEditor::Outcome::Continue},
        {ext(scan::F11), LineEditor::Outcome::Continue},
        {ext(84), LineEditor::Outcome::Beep},   // Shift-F1
        {ext(95), LineEditor::Outcome::Beep},   // Ctrl-F2
        {ext(106), LineEditor::Outcome::Beep},  // Alt-F3
        {ext(136), LineEditor::Outcome::Beep},  // Shift-F12
        {ext(140), LineEditor::Outcome::Beep},  // Alt-F12
        {ch(10), LineEditor::Outcome::Continue},
        {ch('x'), LineEditor::Outcome::Continue},
    };
    for (const Row& r : rows) {
        // A new editor for each row keeps one key from affecting the next, so these outcomes hold
        // for an empty line.
        LineEditor ed;
        // Both bytes are printed as numbers, since many of these keys are control codes that would
        // not show as characters.
        EXPECT_EQ(ed.handleKey(r.key), r.outcome) << int(r.key.ch) << "/" << int(r.key.scan);
    }
}

TEST(LineEditor, EnterMovesToTheEndAndEndsInsert) {
    LineEditor ed;
    // Home moves the cursor away from the end and Ins is pressed last, so Enter has both a cursor
    // to move and an insert flag to clear.
    for (Key k : typed("abc") + std::vector{Home, Ins}) ed.handleKey(k);
    EXPECT_EQ(ed.handleKey(ch(13)), LineEditor::Outcome::Done);
    EXPECT_EQ(ed.cursor(), 3u);
    EXPECT_FALSE(ed.insertMode());
}

// A full line refuses whatever would make it longer. That includes Right at the end, which would
// add a blank, and Tab, which would add several.
TEST(LineEditor, RefusesTheCharacterPast255) {
    LineEditor ed;
    for (int i = 0; i < 255; ++i) ed.handleKey(ch('a'));
    EXPECT_EQ(ed.handleKey(ch('b')), LineEditor::Outcome::Beep);
    EXPECT_EQ(ed.handleKey(Right), LineEditor::Outcome::Beep);
    EXPECT_EQ(ed.handleKey(ch('\t')), LineEditor::Outcome::Beep);
    EXPECT_EQ(ed.text().size(), 255u);
    ed.handleKey(Home);
    EXPECT_EQ(ed.handleKey(ch('c')), LineEditor::Outcome::Continue) << "overwriting needs no room";
    ed.handleKey(Ins);
    EXPECT_EQ(ed.handleKey(ch('d')), LineEditor::Outcome::Beep) << "inserting does";
    // The "c" replaced the first character and moved the cursor to 1. Had the refused "d" been
    // inserted there, the line would start with "cd".
    EXPECT_EQ(ed.text().substr(0, 2), "ca");
}

}  // namespace
}  // namespace kavorin
