#pragma once
// The line editor's state and key handling, kept apart from its drawing: the
// console shows the line after every key.
#include <cstddef>
#include <string>

#include "console/key.h"

namespace kavorin {

class LineEditor {
  public:
    static constexpr std::size_t kMaxLength = 255;

    enum class Outcome {
        Continue,  // the key was taken (or ignored in silence)
        Beep,      // the key was refused or ignored with the short beep
        Done,      // Enter: the line is complete
        Break,     // Ctrl-C: the program ends
    };

    Outcome handleKey(Key key);

    const std::string& text() const { return text_; }
    std::size_t cursor() const { return cursor_; }
    bool insertMode() const { return insert_; }

  private:
    bool putChar(std::uint8_t ch);
    void wordLeft();
    void wordRight();

    std::string text_;
    std::size_t cursor_ = 0;
    bool insert_ = false;
};

}  // namespace kavorin
