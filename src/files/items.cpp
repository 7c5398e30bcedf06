#include "files/items.h"

#include "console/number_rule.h"

namespace kavorin {
namespace {

constexpr int kEnd = -1;
constexpr int kCtrlZ = 26;

// The number rule looks at no more than this many characters of an item; a
// number item that goes on beyond them is no number the program can read.
constexpr std::size_t kNumberCharacters = 128;

bool isLineEnd(int c) {
    return c == '\r' || c == '\n';
}

}  // namespace

int ItemReader::peek() {
    if (ahead_ == -2) {
        int c = atEnd_ ? kEnd : source_.next();
        if (c == kCtrlZ || c == kEnd) {
            atEnd_ = true;
            c = kEnd;
        }
        ahead_ = c;
    }
    return ahead_;
}

int ItemReader::take() {
    const int c = peek();
    if (c != kEnd) ahead_ = -2;
    return c;
}

void ItemReader::takeLineEnd() {
    if (take() == '\r' && peek() == '\n') take();
}

bool ItemReader::skipToItem() {
    for (;;) {
        const int c = peek();
        if (c == ' ' || isLineEnd(c))
            take();
        else
            return c != kEnd;
    }
}

std::string ItemReader::bareItem(std::size_t keep, bool trimBlanks, bool* cut) {
    std::string text;
    for (;;) {
        const int c = peek();
        if (c == kEnd) break;
        if (c == ',') {
            take();
            break;
        }
        if (isLineEnd(c)) {
            takeLineEnd();
            break;
        }
        if (text.size() >= keep && cut && c != ' ' && c != '\t') {
            // Trailing blanks would change nothing; anything else cuts the
            // item, and it is not read any further.
            *cut = true;
            return text;
        }
        take();
        if (text.size() < keep) text += static_cast<char>(c);
    }
    if (trimBlanks) {
        const std::size_t last = text.find_last_not_of(' ');
        text.erase(last == std::string::npos ? 0 : last + 1);
    }
    return text;
}

int ItemReader::takeQuoted() {
    // Inside quotes a Ctrl-Z is a character of the text (a name typed with
    // one must come back whole), not the end of the file.
    if (ahead_ != -2 || atEnd_) return take();
    const int c = source_.next();
    if (c == kEnd) atEnd_ = true;
    return c;
}

std::string ItemReader::unquotedText() {
    // A double quote inside is read as the apostrophe that a save writes
    // for it (files/worksheet_file.h): a name holds no double quote.
    std::string text = bareItem(kMaxTextItem, true);
    for (char& c : text)
        if (c == '"') c = '\'';
    return text;
}

std::string ItemReader::quotedItem() {
    take();  // the opening quote
    std::string text;
    for (;;) {
        const int c = takeQuoted();
        if (c == kEnd || c == '"') break;
        if (text.size() < kMaxTextItem) text += static_cast<char>(c);
    }
    while (peek() == ' ') take();
    if (peek() == ',')
        take();
    else if (isLineEnd(peek()))
        takeLineEnd();
    return text;
}

void ItemReader::read(std::span<const Item> items, const FailureHandler& onFailure) {
    auto report = [&](Failure f) {
        if (onFailure) onFailure(f);
    };
    if (refused_) return;
    for (const Item& item : items) {
        if (!skipToItem()) {
            report(source_.failed() ? Failure::Io : Failure::EndOfFile);
            return;
        }
        if (item.kind == Item::Kind::Text) {
            std::string text = peek() == '"' ? quotedItem() : unquotedText();
            if (item.text) *item.text = std::move(text);
            continue;
        }
        bool cut = false;
        const std::string text = bareItem(kNumberCharacters, false, &cut);
        if (cut) {
            // An item cut short would read as some other number, and a file
            // that holds one is none of the program's: it is reported like a
            // number too large, once, and the file is read no further, so
            // that a huge file is refused at its 129th byte instead of being
            // read to its end, and with one pause instead of one per step.
            report(Failure::Overflow);
            refused_ = atEnd_ = true;
            ahead_ = kEnd;
            return;
        }
        if (!item.number) continue;
        if (const auto value = parseSingle(text))
            *item.number = *value;
        else
            report(Failure::Overflow);
    }
}

}  // namespace kavorin
