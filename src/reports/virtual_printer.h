#pragma once
// The paper of a printer that is not there: takes the bytes sent to a
// printer, as the Epson, IBM Proprinter and LaserJet printers the program
// knows would take them, and keeps what they put on each sheet as lines of
// code page 437 text. The PDF printer draws these sheets.
//
// The printer is fixed at 10 characters per inch and 6 lines per inch, what
// the set-up of every printer type selects. It understands:
//   CR        back to column 1
//   LF        down one line (the column stays)
//   FF        the sheet is ejected; the next byte prints at line 1, column 1
//   HT        on to the next tab stop (columns 9, 17, 25, ...)
//   ESC ...   printer commands, read by the grammar of the printer's language
//             and never printed (below)
//   32-126, 128-255  printed, as their code page 437 glyphs
// Other control bytes and 127 do nothing. A byte that would print past
// column 80 starts a new line first, and a line feed past the last line of a
// sheet ejects it and goes on at the top of the next, so nothing is lost.
// Printing over a printed cell (after a CR) keeps the earlier character
// where the new one is a blank.
//
// The language: a stream that begins with ESC "E" (the reset with which
// every LaserJet job begins) is read as PCL; any other as the ESC/P of the
// Epson and IBM Proprinter.
//   ESC/P: ESC and a command byte, then the command's parameter bytes: a
//     fixed number (ESC "3" n, ESC "!" n, ESC "$" nL nH, ...), a list ended by
//     NUL (tab stops), or a length and that much data (bit images, ESC "("
//     and ESC "[" commands, character downloads).
//   PCL: ESC followed by a byte from "!" to "/" starts a parameterized
//     command: an optional group letter, then values (digits, sign, decimal
//     point) each followed by a parameter letter, lower case to go on, upper
//     case to end (ESC "&l1X", ESC "&l1o6D"); W, and ESC "&p" X, carry as
//     many data bytes as their value says. A byte that fits no part of it
//     ends the command and is taken as usual. ESC and any other byte is a
//     two-byte command (ESC "E", ESC "9").
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kavorin {

struct PrintedSheet {
    // Line 1 first, up to the last line with anything on it; each line's
    // cells from column 1, without trailing blanks.
    std::vector<std::string> lines;
};

class VirtualPrinter {
  public:
    static constexpr int kColumns = 80;
    // 10.5 inches of a Letter sheet at 6 lines per inch: the sheet less a
    // quarter inch at the top and at the bottom that no printer reaches.
    static constexpr int kLines = 63;

    // Takes bytes; a command may be split over several calls.
    void feed(std::string_view bytes);

    // Ends the stream: a sheet with something printed on it that no form
    // feed ejected is ejected now. An empty sheet is not.
    void finish();

    // The sheets ejected so far.
    const std::vector<PrintedSheet>& sheets() const { return sheets_; }

    // Whether the stream is read as PCL (decided by its first bytes).
    bool readsPcl() const { return language_ == Language::Pcl; }

  private:
    enum class Language { Unknown, EscP, Pcl };

    void take(unsigned char byte);
    void command(unsigned char byte);
    void print(unsigned char byte);
    void lineFeed();
    void eject();

    std::vector<PrintedSheet> sheets_;
    PrintedSheet sheet_;
    bool sheetMarked_ = false;  // something printed on the current sheet
    int line_ = 1;
    int column_ = 1;

    Language language_ = Language::Unknown;
    bool started_ = false;
    std::string command_;   // the command being read, from its ESC
    std::size_t skip_ = 0;  // data bytes of the command still to pass over
    std::string resume_;    // what the command reads on with after its data
};

}  // namespace kavorin
