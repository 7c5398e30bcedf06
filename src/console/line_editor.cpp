#include "console/line_editor.h"

namespace kavorin {

namespace {

bool isWordChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Control characters that are typed into the line like any other character.
bool isTypedControl(std::uint8_t c) {
    return c == 1 || c == 4 || c == 15 || c == 16 || c == 17 || c == 19 || (c >= 22 && c <= 26);
}

}  // namespace

bool LineEditor::putChar(std::uint8_t ch) {
    bool atEnd = cursor_ >= text_.size();
    if ((insert_ || atEnd) && text_.size() >= kMaxLength) return false;
    if (insert_ || atEnd)
        text_.insert(cursor_, 1, static_cast<char>(ch));
    else
        text_[cursor_] = static_cast<char>(ch);
    ++cursor_;
    return true;
}

void LineEditor::wordLeft() {
    while (cursor_ > 0 && !isWordChar(text_[cursor_ - 1])) --cursor_;
    while (cursor_ > 0 && isWordChar(text_[cursor_ - 1])) --cursor_;
}

void LineEditor::wordRight() {
    while (cursor_ < text_.size() && isWordChar(text_[cursor_])) ++cursor_;
    while (cursor_ < text_.size() && !isWordChar(text_[cursor_])) ++cursor_;
}

LineEditor::Outcome LineEditor::handleKey(Key key) {
    if (key.isExtended()) {
        switch (key.scan) {
            case scan::Left:
                insert_ = false;
                if (cursor_ > 0) --cursor_;
                return Outcome::Continue;
            case scan::Right:
                insert_ = false;
                if (cursor_ < text_.size()) {
                    ++cursor_;
                    return Outcome::Continue;
                }
                if (text_.size() >= kMaxLength) return Outcome::Beep;
                text_ += ' ';
                ++cursor_;
                return Outcome::Continue;
            case scan::Home:
                insert_ = false;
                cursor_ = 0;
                return Outcome::Continue;
            case scan::End:
                insert_ = false;
                cursor_ = text_.size();
                return Outcome::Continue;
            case scan::CtrlLeft:
                insert_ = false;
                wordLeft();
                return Outcome::Continue;
            case scan::CtrlRight:
                insert_ = false;
                wordRight();
                return Outcome::Continue;
            case scan::CtrlEnd:
                insert_ = false;
                text_.erase(cursor_);
                return Outcome::Continue;
            case scan::Ins:
                insert_ = !insert_;
                return Outcome::Continue;
            case scan::Del:
                if (cursor_ < text_.size()) text_.erase(cursor_, 1);
                return Outcome::Continue;
            default:
                return scan::isFunctionKey(key.scan) ? Outcome::Continue : Outcome::Beep;
        }
    }

    const std::uint8_t c = key.ch;
    if (c >= 32 || isTypedControl(c)) return putChar(c) ? Outcome::Continue : Outcome::Beep;
    switch (c) {
        case 13:  // Enter
            insert_ = false;
            cursor_ = text_.size();
            return Outcome::Done;
        case 27:  // Esc
        case 21:  // Ctrl-U
            insert_ = false;
            text_.clear();
            cursor_ = 0;
            return Outcome::Continue;
        case 8:  // Backspace; at the start of the line it takes the character under the cursor
            if (cursor_ > 0)
                text_.erase(--cursor_, 1);
            else if (!text_.empty())
                text_.erase(0, 1);
            return Outcome::Continue;
        case 11:  // Ctrl-K
            insert_ = false;
            cursor_ = 0;
            return Outcome::Continue;
        case 14:  // Ctrl-N
            insert_ = false;
            cursor_ = text_.size();
            return Outcome::Continue;
        case 2:  // Ctrl-B
            insert_ = false;
            wordLeft();
            return Outcome::Continue;
        case 6:  // Ctrl-F
            insert_ = false;
            wordRight();
            return Outcome::Continue;
        case 5:  // Ctrl-E
            insert_ = false;
            text_.erase(cursor_);
            return Outcome::Continue;
        case 9:  // Tab: blanks up to the next multiple of 8 characters
            do {
                if (!putChar(' ')) return Outcome::Beep;
            } while (cursor_ % 8 != 0);
            return Outcome::Continue;
        case 18:  // Ctrl-R
            insert_ = !insert_;
            return Outcome::Continue;
        case 3:  // Ctrl-C
            return Outcome::Break;
        case 0:
        case 7:
        case 12:
        case 30:
        case 31:
            return Outcome::Beep;
        default:  // Ctrl-J and the other control characters do nothing
            return Outcome::Continue;
    }
}

}  // namespace kavorin
