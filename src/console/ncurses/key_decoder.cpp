#include "console/ncurses/key_decoder.h"

#include <array>

#include "console/cp437.h"

namespace kavorin {

namespace {

// PC scan codes of the modified keys that key.h has no name for: the program
// ignores them (with the beep), but they are keys, not noise.
constexpr std::uint8_t kCtrlUp = 141, kCtrlDown = 145, kCtrlIns = 146, kCtrlDel = 147;
constexpr std::uint8_t kAltHome = 151, kAltUp = 152, kAltPgUp = 153, kAltLeft = 155,
                       kAltRight = 157, kAltEnd = 159, kAltDown = 160, kAltPgDn = 161,
                       kAltIns = 162, kAltDel = 163;
constexpr std::uint8_t kAltDigit1 = 120;  // Alt-1 .. Alt-9 are 120..128, Alt-0 is 129

// F1 to F10 with a modifier are ten codes in a row, F11 and F12 a pair of
// their own.
struct FunctionCodes {
    std::uint8_t f1, f11;
};
constexpr FunctionCodes kPlainF{scan::F1, scan::F11};
constexpr FunctionCodes kShiftF{84, 135};
constexpr FunctionCodes kCtrlF{94, 137};
constexpr FunctionCodes kAltF{104, 139};

constexpr std::array kModifiedKeys = {
    ModifiedKey{"kLFT5", "\033[1;5D", scan::CtrlLeft},
    ModifiedKey{"kRIT5", "\033[1;5C", scan::CtrlRight},
    ModifiedKey{"kHOM5", "\033[1;5H", scan::CtrlHome},
    ModifiedKey{"kEND5", "\033[1;5F", scan::CtrlEnd},
    ModifiedKey{"kPRV5", "\033[5;5~", scan::CtrlPgUp},
    ModifiedKey{"kNXT5", "\033[6;5~", scan::CtrlPgDn},
    ModifiedKey{"kUP5", "\033[1;5A", kCtrlUp},
    ModifiedKey{"kDN5", "\033[1;5B", kCtrlDown},
    ModifiedKey{"kIC5", "\033[2;5~", kCtrlIns},
    ModifiedKey{"kDC5", "\033[3;5~", kCtrlDel},
    ModifiedKey{"kLFT3", "\033[1;3D", kAltLeft},
    ModifiedKey{"kRIT3", "\033[1;3C", kAltRight},
    ModifiedKey{"kUP3", "\033[1;3A", kAltUp},
    ModifiedKey{"kDN3", "\033[1;3B", kAltDown},
    ModifiedKey{"kHOM3", "\033[1;3H", kAltHome},
    ModifiedKey{"kEND3", "\033[1;3F", kAltEnd},
    ModifiedKey{"kPRV3", "\033[5;3~", kAltPgUp},
    ModifiedKey{"kNXT3", "\033[6;3~", kAltPgDn},
    ModifiedKey{"kIC3", "\033[2;3~", kAltIns},
    ModifiedKey{"kDC3", "\033[3;3~", kAltDel},
};

constexpr char32_t kDel = 0x7F;

}  // namespace

std::span<const ModifiedKey> modifiedKeys() {
    return kModifiedKeys;
}

std::optional<Key> functionKey(int n) {
    if (n < 1 || n > 63) return std::nullopt;
    // Each modifier takes a run of twelve keys, in this order.
    constexpr FunctionCodes kRuns[] = {kPlainF, kShiftF, kCtrlF, kCtrlF, kAltF, kAltF};
    const FunctionCodes& codes = kRuns[(n - 1) / 12];
    const int key = (n - 1) % 12 + 1;
    if (key <= 10) return Key::extended(static_cast<std::uint8_t>(codes.f1 + key - 1));
    return Key::extended(static_cast<std::uint8_t>(codes.f11 + key - 11));
}

DecodedInput KeyDecoder::decode(TerminalInput input) const {
    if (input.kind == TerminalInput::Kind::KeyCode) {
        // A key nobody bound is one the PC keyboard does not have: it is
        // refused like a character code page 437 does not have.
        auto it = keys_.find(static_cast<int>(input.value));
        if (it == keys_.end()) return {DecodedInput::Kind::Refused, {}};
        return {DecodedInput::Kind::Key, it->second};
    }
    const char32_t ch = input.value;
    if (ch == 0) return {DecodedInput::Kind::Key, Key::extended(scan::NullChar)};  // Ctrl-@
    // The Backspace key sends DEL on most terminals; the PC's Backspace is 8.
    if (ch == kDel) return {DecodedInput::Kind::Key, Key::character(8)};
    if (auto byte = unicodeToCp437(ch)) return {DecodedInput::Kind::Key, Key::character(*byte)};
    return {DecodedInput::Kind::Refused, {}};
}

std::optional<Key> KeyDecoder::altCombination(TerminalInput next) {
    if (next.kind != TerminalInput::Kind::Character) return std::nullopt;
    const char32_t ch = next.value;
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))
        return Key::extended(scan::altLetter(static_cast<char>(ch)));
    if (ch >= '1' && ch <= '9')
        return Key::extended(static_cast<std::uint8_t>(kAltDigit1 + (ch - '1')));
    if (ch == '0') return Key::extended(kAltDigit1 + 9);
    return std::nullopt;
}

}  // namespace kavorin
