#include "console/ncurses/key_decoder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kavorin {
namespace {

using Kind = DecodedInput::Kind;

DecodedInput keyOf(Key k) {
    return {Kind::Key, k};
}
constexpr DecodedInput kRefused{Kind::Refused, {}};

TEST(KeyDecoder, TypedCharactersBecomeCodePage437Keys) {
    const KeyDecoder decoder;
    const struct {
        char32_t typed;
        DecodedInput expected;
    } cases[] = {
        {U'A', keyOf(Key::character('A'))},
        {U' ', keyOf(Key::character(' '))},
        {13, keyOf(Key::character(13))},            // Enter (no newline translation)
        {10, keyOf(Key::character(10))},            // Ctrl-J stays a line feed
        {27, keyOf(Key::character(27))},            // Esc
        {9, keyOf(Key::character(9))},              // Tab
        {3, keyOf(Key::character(3))},              // Ctrl-C, a key in raw mode
        {8, keyOf(Key::character(8))},              // Backspace sending ^H
        {0x7F, keyOf(Key::character(8))},           // Backspace sending DEL
        {0, keyOf(Key::extended(scan::NullChar))},  // Ctrl-@
        {U'é', keyOf(Key::character(0x82))},
        {U'Ñ', keyOf(Key::character(0xA5))},
        {U'½', keyOf(Key::character(0xAB))},
        {U'☺', keyOf(Key::character(0x01))},  // a control byte's glyph typed as such
        {U'\u00A0', keyOf(Key::character(0xFF))},
        {U'€', kRefused},
        {U'¤', kRefused},
        {U'\U0001F600', kRefused},
        {U'\uFFFD', kRefused},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decoder.decode(TerminalInput::character(c.typed)), c.expected)
            << "typed U+" << std::hex << static_cast<unsigned>(c.typed);
}

TEST(KeyDecoder, KeyCodesAreWhatTheBackEndBoundThem) {
    KeyDecoder decoder;
    decoder.bind(259, Key::extended(scan::Up));
    decoder.bind(263, Key::character(8));
    decoder.bind(0x4000, Key::extended(scan::CtrlLeft));
    EXPECT_EQ(decoder.decode(TerminalInput::keyCode(259)), keyOf(Key::extended(scan::Up)));
    EXPECT_EQ(decoder.decode(TerminalInput::keyCode(263)), keyOf(Key::character(8)));
    EXPECT_EQ(decoder.decode(TerminalInput::keyCode(0x4000)), keyOf(Key::extended(scan::CtrlLeft)));
    // A key code nobody bound is a key the PC does not have: refused, with the beep.
    EXPECT_EQ(decoder.decode(TerminalInput::keyCode(260)), kRefused);
    // A key code and a character of the same number are different inputs.
    EXPECT_EQ(decoder.decode(TerminalInput::character(259)).kind, Kind::Refused);
    decoder.bind(259, Key::extended(scan::Down));
    EXPECT_EQ(decoder.decode(TerminalInput::keyCode(259)), keyOf(Key::extended(scan::Down)));
}

// The terminal's function keys as xterm numbers them (kf13 is Shift-F1) and
// the PC's codes for them, so that the line editor can tell F1 to F12, which
// it ignores in silence, from the modified ones, which it refuses.
TEST(KeyDecoder, FunctionKeysWithAModifierAreThePcKeys) {
    const struct {
        const char* key;
        int n;  // terminfo kfN
        std::optional<Key> expected;
    } cases[] = {
        {"F1", 1, Key::extended(59)},        {"F10", 10, Key::extended(68)},
        {"F11", 11, Key::extended(133)},     {"F12", 12, Key::extended(134)},
        {"S-F1", 13, Key::extended(84)},     {"S-F10", 22, Key::extended(93)},
        {"S-F11", 23, Key::extended(135)},   {"S-F12", 24, Key::extended(136)},
        {"C-F1", 25, Key::extended(94)},     {"C-F2", 26, Key::extended(95)},
        {"C-F10", 34, Key::extended(103)},   {"C-F11", 35, Key::extended(137)},
        {"C-F12", 36, Key::extended(138)},   {"C-S-F1", 37, Key::extended(94)},
        {"C-S-F12", 48, Key::extended(138)}, {"M-F1", 49, Key::extended(104)},
        {"M-F3", 51, Key::extended(106)},    {"M-F10", 58, Key::extended(113)},
        {"M-F11", 59, Key::extended(139)},   {"M-F12", 60, Key::extended(140)},
        {"M-S-F3", 63, Key::extended(106)},  {"kf0", 0, std::nullopt},
        {"kf64", 64, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(functionKey(c.n), c.expected) << c.key;
    // Only the unmodified ones are F1 to F12 to the rest of the program.
    for (int n = 1; n <= 63; ++n)
        EXPECT_EQ(scan::isFunctionKey(functionKey(n)->scan), n <= 12) << "kf" << n;
}

TEST(KeyDecoder, EscAndALetterOrDigitMakeAnAltKey) {
    const struct {
        TerminalInput next;
        std::optional<Key> expected;
    } cases[] = {
        {TerminalInput::character('x'), Key::extended(45)},
        {TerminalInput::character('X'), Key::extended(45)},
        {TerminalInput::character('q'), Key::extended(16)},
        {TerminalInput::character('a'), Key::extended(30)},
        {TerminalInput::character('m'), Key::extended(50)},
        {TerminalInput::character('1'), Key::extended(120)},
        {TerminalInput::character('9'), Key::extended(128)},
        {TerminalInput::character('0'), Key::extended(129)},
        // Anything else after Esc is a key of its own.
        {TerminalInput::character(27), std::nullopt},
        {TerminalInput::character('['), std::nullopt},
        {TerminalInput::character(' '), std::nullopt},
        {TerminalInput::character(U'é'), std::nullopt},
        {TerminalInput::keyCode('x'), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyDecoder::altCombination(c.next), c.expected) << "after Esc: " << c.next.value;
}

// The xterm sequence taught to curses must be the key the terminfo name
// stands for: kLFT5 is "\033[1;5D", kPRV3 is "\033[5;3~".
TEST(KeyDecoder, ModifiedKeysMatchTheirTerminfoNames) {
    const struct {
        std::string base, tail;
    } forms[] = {
        {"kLFT", "1;?D"}, {"kRIT", "1;?C"}, {"kUP", "1;?A"},  {"kDN", "1;?B"}, {"kHOM", "1;?H"},
        {"kEND", "1;?F"}, {"kPRV", "5;?~"}, {"kNXT", "6;?~"}, {"kIC", "2;?~"}, {"kDC", "3;?~"},
    };
    std::set<std::string> names, sequences;
    std::set<std::uint8_t> scans;
    for (const ModifiedKey& m : modifiedKeys()) {
        const std::string name = m.capName;
        ASSERT_GE(name.size(), 3u);
        const char modifier = name.back();
        const std::string base = name.substr(0, name.size() - 1);
        bool known = false;
        for (const auto& f : forms) {
            if (f.base != base) continue;
            std::string expected = "\033[" + f.tail;
            expected[expected.find('?')] = modifier;
            EXPECT_EQ(m.xtermSequence, expected) << name;
            known = true;
        }
        EXPECT_TRUE(known) << name;
        EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
        EXPECT_TRUE(sequences.insert(m.xtermSequence).second) << "twice: " << name;
        EXPECT_TRUE(scans.insert(m.scan).second) << "scan code twice: " << name;
    }
    // The keys the line editor acts on are among them, with the PC's codes.
    const struct {
        const char* name;
        std::uint8_t scan;
    } needed[] = {
        {"kLFT5", scan::CtrlLeft}, {"kRIT5", scan::CtrlRight}, {"kHOM5", scan::CtrlHome},
        {"kEND5", scan::CtrlEnd},  {"kPRV5", scan::CtrlPgUp},  {"kNXT5", scan::CtrlPgDn},
    };
    for (const auto& n : needed) {
        bool found = false;
        for (const ModifiedKey& m : modifiedKeys())
            if (std::string(m.capName) == n.name) {
                EXPECT_EQ(m.scan, n.scan) << n.name;
                found = true;
            }
        EXPECT_TRUE(found) << n.name;
    }
}

}  // namespace
}  // namespace kavorin
