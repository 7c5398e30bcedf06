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

namespace {

// What a key does to the line.
enum class Edit {
    CursorLeft,
    CursorRight,  // at the end of the line it adds a blank
    LineStart,
    LineEnd,
    WordLeft,
    WordRight,
    EraseToEnd,
    EraseLine,
    DeleteHere,    // the character under the cursor
    DeleteBefore,  // the character before it; at the start the one under it
    Tab,           // blanks up to the next multiple of 8 characters
    ToggleInsert,
    Finish,  // Enter
    Break,   // Ctrl-C
    Refuse,  // the short beep
};

struct Binding {
    Key key;
    Edit edit;
};

// Every key the line editor knows; a key with a character of its own that
// is not here is typed into the line, an extended key that is not here beeps.
constexpr Binding kBindings[] = {
    {Key::extended(scan::Left), Edit::CursorLeft},
    {Key::extended(scan::Right), Edit::CursorRight},
    {Key::extended(scan::Home), Edit::LineStart},
    {Key::character(11), Edit::LineStart},  // Ctrl-K
    {Key::extended(scan::End), Edit::LineEnd},
    {Key::character(14), Edit::LineEnd},  // Ctrl-N
    {Key::extended(scan::CtrlLeft), Edit::WordLeft},
    {Key::character(2), Edit::WordLeft},  // Ctrl-B
    {Key::extended(scan::CtrlRight), Edit::WordRight},
    {Key::character(6), Edit::WordRight},  // Ctrl-F
    {Key::extended(scan::CtrlEnd), Edit::EraseToEnd},
    {Key::character(5), Edit::EraseToEnd},  // Ctrl-E
    {Key::extended(scan::Ins), Edit::ToggleInsert},
    {Key::character(18), Edit::ToggleInsert},  // Ctrl-R
    {Key::extended(scan::Del), Edit::DeleteHere},
    {Key::character(8), Edit::DeleteBefore},  // Backspace
    {Key::character(27), Edit::EraseLine},    // Esc
    {Key::character(21), Edit::EraseLine},    // Ctrl-U
    {Key::character(9), Edit::Tab},
    {Key::character(13), Edit::Finish},
    {Key::character(3), Edit::Break},
    {Key::character(0), Edit::Refuse},
    {Key::character(7), Edit::Refuse},
    {Key::character(12), Edit::Refuse},
    {Key::character(30), Edit::Refuse},
    {Key::character(31), Edit::Refuse},
};

// The edits that move the cursor or end the line also end insert mode.
constexpr bool endsInsert(Edit e) {
    switch (e) {
        case Edit::CursorLeft:
        case Edit::CursorRight:
        case Edit::LineStart:
        case Edit::LineEnd:
        case Edit::WordLeft:
        case Edit::WordRight:
        case Edit::EraseToEnd:
        case Edit::EraseLine:
        case Edit::Finish:
            return true;
        default:
            return false;
    }
}

}  // namespace

LineEditor::Outcome LineEditor::handleKey(Key key) {
    const std::uint8_t c = key.ch;
    if (!key.isExtended() && (c >= 32 || isTypedControl(c)))
        return putChar(c) ? Outcome::Continue : Outcome::Beep;

    const Binding* binding = nullptr;
    for (const Binding& b : kBindings)
        if (b.key == key) binding = &b;
    if (!binding) {
        // Function keys are ignored in silence; any other key without a
        // character beeps. Ctrl-J and the other control characters do nothing.
        if (!key.isExtended() || scan::isFunctionKey(key.scan)) return Outcome::Continue;
        return Outcome::Beep;
    }

    if (endsInsert(binding->edit)) insert_ = false;
    switch (binding->edit) {
        case Edit::CursorLeft:
            if (cursor_ > 0) --cursor_;
            break;
        case Edit::CursorRight:
            if (cursor_ < text_.size()) {
                ++cursor_;
            } else {
                if (text_.size() >= kMaxLength) return Outcome::Beep;
                text_ += ' ';
                ++cursor_;
            }
            break;
        case Edit::LineStart:
            cursor_ = 0;
            break;
        case Edit::LineEnd:
            cursor_ = text_.size();
            break;
        case Edit::WordLeft:
            wordLeft();
            break;
        case Edit::WordRight:
            wordRight();
            break;
        case Edit::EraseToEnd:
            text_.erase(cursor_);
            break;
        case Edit::EraseLine:
            text_.clear();
            cursor_ = 0;
            break;
        case Edit::DeleteHere:
            if (cursor_ < text_.size()) text_.erase(cursor_, 1);
            break;
        case Edit::DeleteBefore:
            if (cursor_ > 0)
                text_.erase(--cursor_, 1);
            else if (!text_.empty())
                text_.erase(0, 1);
            break;
        case Edit::Tab:
            do {
                if (!putChar(' ')) return Outcome::Beep;
            } while (cursor_ % 8 != 0);
            break;
        case Edit::ToggleInsert:
            insert_ = !insert_;
            break;
        case Edit::Finish:
            cursor_ = text_.size();
            return Outcome::Done;
        case Edit::Break:
            return Outcome::Break;
        case Edit::Refuse:
            return Outcome::Beep;
    }
    return Outcome::Continue;
}

}  // namespace kavorin
