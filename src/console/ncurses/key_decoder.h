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
        Refused,  // a typed character code page 437 cannot hold: beep and drop it
        Ignored,  // a key the program has no use for: drop it quietly
    };
    Kind kind = Kind::Ignored;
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
