#include "reports/virtual_printer.h"

#include <algorithm>

namespace kavorin {
namespace {

constexpr unsigned char kEsc = 0x1B;
// A command still unfinished after this many bytes (a value of endless
// digits, say) is dropped there.
constexpr std::size_t kLongestCommand = 256;
// The largest value a PCL command takes.
constexpr std::size_t kLargestPclValue = 32767;

// How far the command read so far has got.
enum class Step {
    More,        // it goes on
    Done,        // it is complete, perhaps with data bytes to pass over
    EndsBefore,  // the last byte is not part of it: the command ended before it
};

struct Scan {
    Step step;
    std::size_t data = 0;
    // After the data, the command reads on as if these bytes had been read
    // (a download of several characters, a PCL command after its data).
    std::string resume = {};
};

constexpr Scan more() {
    return {Step::More};
}
constexpr Scan done(std::size_t data = 0) {
    return {Step::Done, data};
}

unsigned at(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]);
}

// nL, nH at i: a count of up to 65535.
std::size_t count16(std::string_view s, std::size_t i) {
    return at(s, i) + 256 * at(s, i + 1);
}

// An ESC/P command (Epson, IBM Proprinter): s holds ESC, the command byte
// and the parameter bytes read so far.
Scan scanEscP(std::string_view s) {
    const std::size_t params = s.size() - 2;
    auto fixed = [&](std::size_t n) { return params < n ? more() : done(); };
    // A list of at most n values ended by NUL.
    auto list = [&](std::size_t first, std::size_t n) {
        if (params <= first) return more();
        if (s.back() == '\0') return done();
        if (params > first + n) return Scan{Step::EndsBefore};
        return more();
    };
    // The commands of a fixed number of parameter bytes.
    constexpr std::string_view kOneByte = " !%+-/3AIJNQRSUW_ahijklmpqrstw\x19";
    constexpr std::string_view kTwoBytes = "$\\Xcef";
    constexpr std::string_view kThreeBytes = ":";
    const char command = s[1];
    if (kOneByte.find(command) != std::string_view::npos) return fixed(1);
    if (kTwoBytes.find(command) != std::string_view::npos) return fixed(2);
    if (kThreeBytes.find(command) != std::string_view::npos) return fixed(3);
    switch (at(s, 1)) {
        case 'C':  // form length in lines, or NUL and the length in inches
            if (params < 1) return more();
            return at(s, 2) == 0 ? fixed(2) : done();
        case 'B':  // vertical tab stops
            return list(0, 16);
        case 'D':  // horizontal tab stops
            return list(0, 32);
        case 'b':  // vertical tab stops of a channel
            return list(1, 16);
        case 'K':
        case 'L':
        case 'Y':
        case 'Z':  // bit images: nL nH, one byte a column
            return params < 2 ? more() : done(count16(s, 2));
        case '^':  // 9-pin bit image: m nL nH, two bytes a column
            return params < 3 ? more() : done(2 * count16(s, 3));
        case '*': {  // bit image: m nL nH, 1, 3 or 6 bytes a column by the mode
            if (params < 3) return more();
            const unsigned m = at(s, 2);
            const std::size_t perColumn = m >= 71 && m <= 73 ? 6 : (m >= 32 && m <= 40 ? 3 : 1);
            return done(perColumn * count16(s, 3));
        }
        case '(':
        case '[':  // extended commands: a letter, nL nH, that many bytes
            return params < 3 ? more() : done(count16(s, 3));
        case '&': {  // character download: NUL n m, then per character a0 a1 a2 and 3 * a1 bytes
            if (params < 3) return more();
            const unsigned first = at(s, 3), last = at(s, 4);
            if (params == 3) return first > last ? done() : more();
            if (params < 6) return more();
            Scan scan = done(3 * std::size_t{at(s, 6)});
            if (first < last) {
                scan.resume = std::string(s.substr(0, 5));
                scan.resume[3] = static_cast<char>(first + 1);
            }
            return scan;
        }
        default:  // a command of its own: ESC "2", ESC "E", ESC "@", ...
            return done();
    }
}

bool isDigit(unsigned c) {
    return c >= '0' && c <= '9';
}
bool isGroupOrGoOn(unsigned c) {
    return c >= 0x60 && c <= 0x7E;
}
bool isTerminator(unsigned c) {
    return c >= 0x40 && c <= 0x5E;
}

// A PCL command (LaserJet): s holds ESC and the bytes read so far.
Scan scanPcl(std::string_view s) {
    const unsigned kind = at(s, 1);
    if (kind < 0x21 || kind > 0x2F) return done();  // a two-byte command
    const std::size_t n = s.size();
    std::size_t i = 2;
    if (i == n) return more();
    unsigned group = 0;
    if (isGroupOrGoOn(at(s, i))) group = at(s, i++);
    const std::size_t head = i;  // ESC, the kind and the group: what each value follows
    for (;;) {
        if (i == n) return more();
        if (at(s, i) == '+' || at(s, i) == '-') ++i;
        const bool negative = i > head && s[i - 1] == '-';
        std::size_t value = 0;
        while (i < n && isDigit(at(s, i))) {
            value = std::min(value * 10 + (at(s, i) - '0'), kLargestPclValue);
            ++i;
        }
        if (i < n && s[i] == '.') {
            ++i;
            while (i < n && isDigit(at(s, i))) ++i;
        }
        if (i == n) return more();
        const unsigned letter = at(s, i++);
        const bool goesOn = isGroupOrGoOn(letter);
        if (!goesOn && !isTerminator(letter)) return {Step::EndsBefore};
        const unsigned upper = goesOn ? letter - 0x20 : letter;
        const bool carriesData = upper == 'W' || (kind == '&' && group == 'p' && upper == 'X');
        const std::size_t data = carriesData && !negative ? value : 0;
        if (!goesOn) return done(data);
        if (data > 0) {
            Scan scan = done(data);
            scan.resume = std::string(s.substr(0, head));
            return scan;
        }
    }
}

}  // namespace

void VirtualPrinter::feed(std::string_view bytes) {
    for (const char c : bytes) take(static_cast<unsigned char>(c));
}

void VirtualPrinter::finish() {
    command_.clear();
    resume_.clear();
    skip_ = 0;
    if (sheetMarked_) eject();
}

void VirtualPrinter::take(unsigned char byte) {
    if (!started_) {
        started_ = true;
        if (byte != kEsc) language_ = Language::EscP;
    }
    if (skip_ > 0) {
        if (--skip_ == 0 && !resume_.empty()) {
            command_ = std::move(resume_);
            resume_.clear();
        }
        return;
    }
    if (!command_.empty()) return command(byte);
    switch (byte) {
        case kEsc:
            command_.assign(1, static_cast<char>(kEsc));
            return;
        case '\r':
            column_ = 1;
            return;
        case '\n':
            lineFeed();
            return;
        case '\f':
            eject();
            column_ = 1;
            return;
        case '\t':
            column_ = std::min((column_ - 1) / 8 * 8 + 9, kColumns + 1);
            return;
        default:
            if (byte < 0x20 || byte == 0x7F) return;
            print(byte);
    }
}

void VirtualPrinter::command(unsigned char byte) {
    command_ += static_cast<char>(byte);
    if (language_ == Language::Unknown) language_ = byte == 'E' ? Language::Pcl : Language::EscP;
    const Scan scan = language_ == Language::Pcl ? scanPcl(command_) : scanEscP(command_);
    switch (scan.step) {
        case Step::More:
            if (command_.size() >= kLongestCommand) command_.clear();
            return;
        case Step::EndsBefore:
            command_.clear();
            return take(byte);
        case Step::Done:
            command_.clear();
            // A command that reads on after its data always has more to read.
            skip_ = scan.data;
            (skip_ > 0 ? resume_ : command_) = scan.resume;
            return;
    }
}

void VirtualPrinter::print(unsigned char byte) {
    if (column_ > kColumns) {
        column_ = 1;
        lineFeed();
    }
    if (byte != ' ') {
        auto& lines = sheet_.lines;
        if (lines.size() < static_cast<std::size_t>(line_))
            lines.resize(static_cast<std::size_t>(line_));
        std::string& text = lines[static_cast<std::size_t>(line_ - 1)];
        if (text.size() < static_cast<std::size_t>(column_))
            text.resize(static_cast<std::size_t>(column_), ' ');
        text[static_cast<std::size_t>(column_ - 1)] = static_cast<char>(byte);
        sheetMarked_ = true;
    }
    ++column_;
}

void VirtualPrinter::lineFeed() {
    if (++line_ > kLines) eject();
}

void VirtualPrinter::eject() {
    sheets_.push_back(std::move(sheet_));
    sheet_ = {};
    sheetMarked_ = false;
    line_ = 1;
}

}  // namespace kavorin
