#pragma once
// The item rules of the program's text files (worksheets and kavorin.ini):
// how a file's bytes split into number and text items, and how a read step
// stores them.
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "console/failure.h"

namespace kavorin {

// One item a read step asks for, and where its value goes. A null target
// reads the item and drops it (the reserved items of a worksheet file).
struct Item {
    enum class Kind { Number, Text };
    Kind kind = Kind::Number;
    float* number = nullptr;
    std::string* text = nullptr;
};

inline Item numberItem(float& target) {
    return Item{Item::Kind::Number, &target, nullptr};
}
inline Item textItem(std::string& target) {
    return Item{Item::Kind::Text, nullptr, &target};
}
inline constexpr Item kDroppedNumber{Item::Kind::Number, nullptr, nullptr};
inline constexpr Item kDroppedText{Item::Kind::Text, nullptr, nullptr};

// A text item keeps at most this many bytes; the rest of an overlong item is
// read past and dropped, so a damaged file cannot fill the memory.
inline constexpr std::size_t kMaxTextItem = 32767;

// Bytes one after another: a file, or a string in tests.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // The next byte, or -1 at the end (or after a read error).
    virtual int next() = 0;
    // True when the end came from a read error rather than the end of the data.
    virtual bool failed() const { return false; }
};

class StringSource : public ByteSource {
  public:
    explicit StringSource(std::string_view bytes) : bytes_(bytes) {}
    int next() override {
        return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_++]) : -1;
    }

  private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// Splits a byte source into items. Items are taken one after another, with
// no regard to lines:
// - blanks and line ends before an item are skipped;
// - a text item that begins with a double quote runs to the next double
//   quote (commas and line ends inside belong to it; an unclosed quote runs
//   to the end of the file); a comma or line end right after the closing
//   quote, blanks allowed before it, ends the item, anything else starts the
//   next item;
// - any other item runs to the next comma or line end (CR, LF or CR LF);
//   a text item loses its trailing blanks and reads a double quote inside
//   it as an apostrophe (as a save writes one), a number item goes through
//   the number rule;
// - a byte 26 (Ctrl-Z) outside quotes is the end of the file.
class ItemReader {
  public:
    explicit ItemReader(ByteSource& source) : source_(source) {}

    // One read step. Each value is stored the moment it is read. At the end
    // of the file the step reports EndOfFile (Io after a read error) once and
    // stops: the items not yet read keep their values. A number too large
    // for single precision or a misplaced "%" reports Overflow, keeps the
    // old value, and the step goes on with the next item. A number item
    // longer than the 128 characters the number rule reads (blanks after
    // them aside) reports Overflow too, and ends the reading there: the
    // file is read no further, and the later steps read and report
    // nothing, so that the one report stands for the whole file.
    void read(std::span<const Item> items, const FailureHandler& onFailure);

  private:
    int peek();
    int take();
    bool skipToItem();   // false at the end of the file
    void takeLineEnd();  // after a CR, the LF that belongs to it
    // The item up to its comma or line end, at most keep bytes of it; *cut
    // becomes true when a byte other than a blank was dropped.
    std::string bareItem(std::size_t keep, bool trimBlanks, bool* cut = nullptr);
    std::string unquotedText();
    std::string quotedItem();
    int takeQuoted();

    ByteSource& source_;
    int ahead_ = -2;  // the byte peeked at; -2 when none
    bool atEnd_ = false;
    bool refused_ = false;  // a number item was cut: the file is none of the program's
};

// What readWorksheetRecords and the settings loader read from: something
// that performs one read step of items.
class ItemSource {
  public:
    virtual ~ItemSource() = default;
    void readItems(std::span<const Item> items) { readStep(items); }
    void readItems(std::initializer_list<Item> items) { readStep({items.begin(), items.size()}); }

  protected:
    virtual void readStep(std::span<const Item> items) = 0;
};

// Items read from a copy of some bytes, failures going to a handler.
class StringItems : public ItemSource {
  public:
    StringItems(std::string bytes, FailureHandler onFailure)
        : bytes_(std::move(bytes)),
          source_(bytes_),
          reader_(source_),
          onFailure_(std::move(onFailure)) {}
    StringItems(const StringItems&) = delete;
    StringItems& operator=(const StringItems&) = delete;

  protected:
    void readStep(std::span<const Item> items) override { reader_.read(items, onFailure_); }

  private:
    std::string bytes_;
    StringSource source_;
    ItemReader reader_;
    FailureHandler onFailure_;
};

}  // namespace kavorin
