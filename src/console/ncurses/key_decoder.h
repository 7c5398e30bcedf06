#pragma once
// Turns what the curses layer reads from the keyboard into the program's keys.
// Nothing here knows curses: the terminal back end binds the curses key codes
// to scan codes, and this translator keeps the rules of what each input means.
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>

#include "console/key.h"

namespace kavorin {

// One unit of keyboard input as curses delivers it: a character (Unicode), or
// the code of a key it recognised from its escape sequence.
struct TerminalInput {
    enum class Kind { Character, KeyCode };
    Kind kind = Kind::Character;
    std::uint32_t value = 0;

    static constexpr TerminalInput character(char32_t c) { return {Kind::Character, c}; }
    static constexpr TerminalInput keyCode(int code) {
        return {Kind::KeyCode, static_cast<std::uint32_t>(code)};
    }
    friend constexpr bool operator==(TerminalInput, TerminalInput) = default;
};

struct DecodedInput {
    enum class Kind {
        Key,      // a key of the program
        Refused,  // a character code page 437 cannot hold, or a key the PC
                  // keyboard does not have: beep and drop it
    };
    Kind kind = Kind::Refused;
    Key key{};
    friend constexpr bool operator==(DecodedInput, DecodedInput) = default;
};

// Cursor and editing keys held with Ctrl or Alt have no fixed curses codes.
// The terminal description names them (kLFT5 is Ctrl-Left); where it does not,
// the back end teaches curses the sequence xterm sends.
struct ModifiedKey {
    const char* capName;
    const char* xtermSequence;
    std::uint8_t scan;
};
std::span<const ModifiedKey> modifiedKeys();

// The PC key of the terminal's function key n (terminfo's kf1 to kf63),
// numbered as xterm numbers them: 1-12 alone, 13-24 with Shift, 25-36 with
// Ctrl, 37-48 with Ctrl and Shift, 49-60 with Alt, 61-63 with Alt and Shift.
// The PC has no code for two of these at once: Ctrl wins over Shift and Alt
// over Shift, as they do on its keyboard. Nothing for any other n.
std::optional<Key> functionKey(int n);

class KeyDecoder {
  public:
    // Key code `code` (from curses) is this key: mostly an extended key, but
    // keypad Enter and the Backspace key come as codes too.
    void bind(int code, Key key) { keys_[code] = key; }

    DecodedInput decode(TerminalInput input) const;

    // Alt plus a key arrives as Esc and then the key. Given what followed an
    // Esc at once, the Alt combination the two make, if they make one.
    static std::optional<Key> altCombination(TerminalInput next);

  private:
    std::unordered_map<int, Key> keys_;
};

}  // namespace kavorin
