// The PDF printer: how the virtual printer reads the bytes it is sent (paper
// movement, and the commands of the Epson, IBM Proprinter and LaserJet
// languages), and the PDF a visit of the print menu makes, read back with the
// Poppler tools (poppler-utils).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <regex>

#include "report_fixture.h"
#include "reports/pdf_port.h"
#include "reports/virtual_printer.h"

// Passed to posix_spawn in run(), so the Poppler tools get the environment of the test process.
extern char** environ;

// For LeakSanitizer: fontconfig, through which cairo finds the font, keeps a
// few hundred bytes for the life of the process (its parsed configuration and
// the first font looked up) that no pointer leads to at exit. They are
// allocated once, however many PDFs are made, and are fontconfig's own.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer matches the pattern against the frames of a leak's stack, so leaks with no
    // fontconfig frame are still reported.
    return "leak:libfontconfig.so\n";
}

namespace kavorin {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The virtual printer

// The sheets a stream puts on paper, each as its lines joined by "\n"; fed
// at once or a byte at a time (a command split over writes).
std::vector<std::string> printed(std::string_view bytes, bool byteByByte) {
    VirtualPrinter printer;
    if (byteByByte) {
        // Each view covers the one loop variable and is good only during that call to feed. ESC
        // "3" "$" thus arrives in three calls, and the printer has to carry a half-read command
        // from one call to the next.
        for (const char c : bytes) printer.feed(std::string_view(&c, 1));
    } else {
        printer.feed(bytes);
    }
    // The end of the stream has to be announced before the sheets are read: in "A\fB" no form feed
    // follows B, yet B is expected as a sheet.
    printer.finish();
    std::vector<std::string> sheets;
    for (const PrintedSheet& sheet : printer.sheets()) {
        std::string text;
        // The separator goes before each line but the first, so blank lines stay visible: two
        // blank lines and then A give "\n\nA".
        for (std::size_t i = 0; i < sheet.lines.size(); ++i)
            text += (i ? "\n" : "") + sheet.lines[i];
        sheets.push_back(text);
    }
    return sheets;
}

// A byte stream and the sheets it must give, in the form that printed() returns: one string per
// sheet, and an empty list when no sheet comes out.
struct PaperCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> sheets;
};

// Runs the case both ways against the same expected sheets, so a result that depends on where the
// writes are split fails here.
void checkPaper(const PaperCase& c) {
    for (const bool byteByByte : {false, true}) {
        EXPECT_EQ(printed(c.bytes, byteByByte), c.sheets)
            << c.what << (byteByByte ? ", a byte at a time" : "")
            << "\n  bytes: " << test::visible(c.bytes);
    }
}

std::string lines(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "\r\n";
    return out;
}

TEST(VirtualPrinter, MovesThePaperAsAPrinterDoes) {
    // In "ABC\rX Z" the X replaces A, the blank leaves B alone and the Z replaces C, which gives
    // "XBZ". The case with control bytes states its length of 8 because a NUL inside would
    // otherwise end the string, and its literal is split before "B" because a hex escape would
    // take that letter as another digit.
    const PaperCase cases[] = {
        {"text and line ends", "AB\r\nCD", {"AB\nCD"}},
        {"a line feed alone keeps the column", "AB\nCD", {"AB\n  CD"}},
        {"blank lines before the first text stay", "\r\n\r\nA", {"\n\nA"}},
        {"a carriage return prints over the line; a blank keeps what is there",
         "ABC\rX Z",
         {"XBZ"}},
        {"tab stops every 8 columns", "A\tB\t\tC", {"A       B               C"}},
        {"other control bytes and DEL do nothing",
         std::string("A\0\a\b\x0e\x0f\x7f"
                     "B",
                     8),
         {"AB"}},
        {"code page 437 bytes are printed as they are",
         "\xc9\xcd\xbb \x81\xab\xff",
         {"\xc9\xcd\xbb \x81\xab\xff"}},
        {"a byte past column 80 starts a new line",
         std::string(81, 'x'),
         {std::string(80, 'x') + "\nx"}},
        {"a form feed ejects the sheet", "A\fB\f", {"A", "B"}},
        {"text after the last form feed is a sheet of its own", "A\fB", {"A", "B"}},
        {"form feeds eject blank sheets too", "\f\f", {"", ""}},
        {"nothing printed and no form feed: no sheet", "\r\n\r\n   ", {}},
        {"63 lines fit on a sheet", "A" + lines(62) + "B", {"A" + std::string(62, '\n') + "B"}},
        {"a line feed past the 63rd line goes on at the top of the next sheet",
         "A" + lines(63) + "B\f",
         {"A", "B"}},
    };
    for (const PaperCase& c : cases) checkPaper(c);
}

// The printer's commands are read by its language and never printed. A
// stream that begins with ESC "E" is PCL; any other is ESC/P.
TEST(VirtualPrinter, ReadsEachCommandByItsLanguageAndPrintsNoneOfIt) {
    const std::string esc = "\x1b";
    // Built by count, since a "\0" literal converted to a string would come out empty and the
    // commands below would lose their zero bytes.
    const std::string nul(1, '\0');
    // The bytes inside each command are chosen so that a wrong length shows on the sheet. ESC "K"
    // 3 0 is followed by three data bytes, CR LF FF, which would move the paper if they leaked
    // out. ESC "*" with a count of 2 takes 2 x 3 = 6 bytes, "123456". In the character download,
    // the middle byte of each three-byte header counts columns of three bytes: 1 takes "abc", 2
    // takes "uvwxyz". In PCL, "b3W" takes "x\r\n" and leaves B to be printed.
    const PaperCase cases[] = {
        // ESC/P: Epson and IBM Proprinter
        {"Epson set-up and its line end", esc + "2\r\nTEXT", {"\nTEXT"}},
        {"Proprinter set-up: ESC 3 and its parameter", esc + "3$\r\nTEXT", {"\nTEXT"}},
        {"a parameter that is a letter is no text", esc + "3AB", {"B"}},
        {"one-byte parameters", esc + "!\x38" + esc + "-1" + esc + "W" + nul + "AB", {"AB"}},
        {"two-byte parameters", esc + "$\x10" + nul + esc + "\\\xf0\xff" + "A", {"A"}},
        {"form length in lines, or NUL and inches",
         esc + "C\x42" + "A" + esc + "C" + nul +
             "\x0b"
             "B",
         {"AB"}},
        {"tab stops up to NUL",
         esc + "D\x08\x10\x18" + nul + "A" + esc + "b\x01\x05" + nul + "B",
         {"AB"}},
        {"a bit image and its data", esc + "K\x03" + nul + "\r\n\f" + "A", {"A"}},
        {"a 24-pin bit image: three bytes a column",
         esc + "*\x27\x02" + nul + "123456" + "A",
         {"A"}},
        {"an extended command and its data", esc + "(C\x02" + nul + "\x60\x01" + "A", {"A"}},
        {"a character download: each character's header and data",
         esc + "&" + nul + "AB" + nul + "\x01" + nul + "abc" + nul + "\x02" + nul + "uvwxyz" + "C",
         {"C"}},
        {"a command with no parameters", esc + "@" + esc + "4" + esc + "5A", {"A"}},
        {"ESC E later in an ESC/P stream is bold", "A" + esc + "EB" + esc + "-1C", {"ABC"}},
        {"a command cut off by the end of the stream", "A" + esc + "K\x05" + nul + "ab", {"A"}},
        // PCL: LaserJet
        {"LaserJet set-up", esc + "E" + esc + "&l1X" + esc + "&l6D" + "TEXT", {"TEXT"}},
        {"parameters combined under one group",
         esc + "E" + esc + "&l1o6D" + esc + "(s0p10h12v0s0b3T" + "B",
         {"B"}},
        {"signs and decimal points", esc + "E" + esc + "&a-2.5R" + esc + "&a+10.25C" + "B", {"B"}},
        {"a symbol set with no group letter", esc + "E" + esc + "(10U" + "B", {"B"}},
        {"W carries as many bytes as its value", esc + "E" + esc + "*b3Wx\r\nB", {"B"}},
        {"lower-case w carries its data and the command goes on",
         esc + "E" + esc + "*b2wxy1Wq" + "B",
         {"B"}},
        {"transparent print data", esc + "E" + esc + "&p2XQQB", {"B"}},
        {"the universal exit", esc + "E" + esc + "%-12345X" + "B", {"B"}},
        {"two-byte commands", esc + "E" + esc + "9" + esc + "=B", {"B"}},
        {"ESC - 1 in PCL is a parameterized command", esc + "E" + esc + "-1AB", {"B"}},
        {"a byte that fits no command ends it and is taken",
         esc + "E" + esc + "&l1 B" + esc + "&l2\r\nC",
         {" B\nC"}},
    };
    // Feeding a byte at a time matters most here: a command's count and the data it announces then
    // reach the printer in different calls.
    for (const PaperCase& c : cases) checkPaper(c);
}

// ---------------------------------------------------------------------------
// The PDF

std::string findTool(const char* name) {
    // Looks in these directories in order and not in PATH; the first executable match wins, and an
    // empty string means not found.
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        const fs::path tool = fs::path(dir) / name;
        if (::access(tool.c_str(), X_OK) == 0) return tool.string();
    }
    return "";
}

// Runs a tool, its standard output into a string; nullopt unless it exits with 0.
std::optional<std::string> run(std::vector<std::string> args) {
    // posix_spawn does not search PATH, so the bare name is replaced by the full path. args is a
    // copy, so the caller's list stays as it was.
    args[0] = findTool(args[0].c_str());
    if (args[0].empty()) return std::nullopt;
    test::TempDir dir;
    // With a file for the output, a tool that writes a lot cannot stall on a full pipe while this
    // process sits in waitpid.
    const fs::path out = dir.path() / "out";
    // These pointers lead into the strings of args, which must not change until the tool is
    // started. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These opens take place in the child, so the test's own standard output and error stay as
    // they are.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno, and pid has a meaning only
    // when it returns 0.
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    // The order of the tests matters: waitpid is reached only with a valid pid, and the exit
    // status is read only if the tool ended by itself. A tool killed by a signal counts as failed.
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nullopt;
    return test::readBytes(out);
}

std::string rtrim(std::string s) {
    // For a string that is empty or all blanks the search gives npos, and npos + 1 wraps to 0, so
    // everything is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The lines with text on them, in order, without trailing blanks. (pdftotext
// gives long runs of blank lines back only roughly; where each line is, the
// words' places below show.)
std::vector<std::string> textLines(std::string_view page) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = page.find('\n', start);
        // On the last piece end is npos, and substr cuts the oversized length down to what is
        // left. Text without a final line feed is therefore still taken before the loop ends.
        std::string line = rtrim(std::string(page.substr(start, end - start)));
        if (!line.empty()) out.push_back(std::move(line));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

std::vector<std::vector<std::string>> pagesOf(std::string_view text) {
    std::vector<std::vector<std::string>> pages;
    std::size_t start = 0;
    // A form feed closes a page even if the page has no text, so blank pages count.
    for (std::size_t ff; (ff = text.find('\f', start)) != std::string_view::npos; start = ff + 1)
        pages.push_back(textLines(text.substr(start, ff - start)));
    // What follows the last form feed is a page only if it has text: "A\n\fB\n\f" gives two pages,
    // not three.
    if (!textLines(text.substr(start)).empty()) pages.push_back(textLines(text.substr(start)));
    return pages;
}

// The lines of each page of a byte stream, as a printer would print them:
// the printers' set-up commands taken out, carriage returns dropped, split at
// the form feeds and line feeds, in UTF-8. Line 1 of a page is the first
// after the form feed before it (or after the start).
std::vector<std::vector<std::string>> streamLines(std::string bytes) {
    // The literals are split after the escape because "2", "3" and "E" are hex digits and would be
    // read as part of it. A set-up command missing from this list would stay in the text and make
    // the comparison with the PDF fail.
    for (const std::string setup : {"\x1b"
                                    "2",
                                    "\x1b"
                                    "3$",
                                    "\x1b"
                                    "E",
                                    "\x1b"
                                    "&l1X",
                                    "\x1b"
                                    "&l6D"}) {
        for (std::size_t at; (at = bytes.find(setup)) != std::string::npos;)
            bytes.erase(at, setup.size());
    }
    // Dropping them is enough as long as a carriage return only goes with a line feed or form
    // feed. Overprinting a line, which VirtualPrinter handles, is not modelled here.
    std::erase(bytes, '\r');
    std::vector<std::vector<std::string>> pages;
    std::size_t start = 0;
    // A form feed at the very end opens no further page: for "A\f" start becomes 2, the size of
    // the stream, and the loop stops.
    while (start < bytes.size()) {
        const std::size_t ff = std::min(bytes.find('\f', start), bytes.size());
        std::vector<std::string> page;
        for (std::size_t at = start;;) {
            // Clamped to the end of the page, so lf == ff marks the last line. That line is added
            // even when empty, which keeps index + 1 equal to the line number on paper.
            const std::size_t lf = std::min(bytes.find('\n', at), ff);
            page.push_back(cp437ToUtf8(bytes.substr(at, lf - at)));
            if (lf == ff) break;
            at = lf + 1;
        }
        pages.push_back(std::move(page));
        start = ff + 1;
    }
    return pages;
}

// Sends the stream through the same textLines() as the PDF's text, so both sides lose blank lines
// and trailing blanks alike and can be compared with samePages().
std::vector<std::vector<std::string>> pagesOfStream(const std::string& bytes) {
    std::vector<std::vector<std::string>> pages;
    for (const auto& page : streamLines(bytes)) {
        std::string text;
        for (const std::string& line : page) text += line + "\n";
        pages.push_back(textLines(text));
    }
    return pages;
}

// The text of a PDF, column for column: pdftotext told the pitch (10 to the
// inch) and given the sheet less its quarter-inch edges, so that column 1 of
// line 1 is where its output starts.
std::vector<std::vector<std::string>> pagesOfPdf(const fs::path& pdf) {
    // In points, 72 to the inch: the pitch is 72 / 10 = 7.2, and the area starts at 18 and
    // measures 612 - 36 = 576 by 792 - 36 = 756. The final "-" sends the text to standard output,
    // where run() collects it.
    const auto text = run({"pdftotext", "-layout", "-fixed", "7.2", "-x", "18", "-y", "18", "-W",
                           "576", "-H", "756", pdf.string(), "-"});
    // A failed tool gives no pages, which samePages() reports as a wrong page count.
    if (!text) return {};
    return pagesOf(*text);
}

::testing::AssertionResult samePages(const std::vector<std::vector<std::string>>& expected,
                                     const std::vector<std::vector<std::string>>& actual) {
    // Checked first, because the loop below indexes both lists with the same page number.
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure()
               << expected.size() << " pages expected, the PDF has " << actual.size();
    for (std::size_t p = 0; p < expected.size(); ++p) {
        const auto& e = expected[p];
        const auto& a = actual[p];
        for (std::size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
            const std::string el = i < e.size() ? e[i] : "<none>",
                              al = i < a.size() ? a[i] : "<none>";
            if (el != al)
                return ::testing::AssertionFailure()
                       << "page " << p + 1 << ", line " << i + 1 << " of its text:\n"
                       << "  sent: [" << el << "]\n  PDF:  [" << al << "]";
        }
    }
    return ::testing::AssertionSuccess();
}

// pdfinfo's "Key: value" lines.
std::string info(const fs::path& pdf, const std::string& key) {
    const auto text = run({"pdfinfo", pdf.string()});
    if (!text) return "<pdfinfo failed>";
    std::smatch m;
    // The key must begin a line and be followed directly by the colon, so "Pages" and "Page size"
    // do not match each other. It goes into the pattern unescaped and must hold no special
    // characters.
    const std::regex line("(^|\n)" + key + ":\\s*([^\n]*)");
    // Failures come back as readable text, so the caller's EXPECT_EQ prints them as the actual
    // value.
    return std::regex_search(*text, m, line) ? m[2].str() : "<no " + key + ">";
}

// Where a printer puts the characters on a Letter sheet: column 1 of line 1
// a quarter inch from the top left corner, 10 columns and 6 lines an inch.
constexpr double kEdge = 18;
// 72 / 10 points. Eighty columns take 576 points, which with an edge of 18 on both sides makes the
// 612 of a Letter sheet.
constexpr double kColumnWidth = 7.2;
// 72 / 6 points. The 63 lines of a sheet take 756 points, which with 18 above and below makes 792.
constexpr double kLineHeight = 12;

// A word of the PDF, where pdftotext finds it.
struct Word {
    std::string text;
    // In points from the top left corner of the page, with y growing downwards.
    double xMin, yMin, xMax, yMax;
    int page;
    // The column and line of the cell it begins in.
    int column() const { return static_cast<int>(std::lround((xMin - kEdge) / kColumnWidth)) + 1; }
    int line() const {
        return static_cast<int>(std::floor(((yMin + yMax) / 2 - kEdge) / kLineHeight)) + 1;
    }
};

// A word at its page, line and column.
struct Placed {
    int page, line, column;
    std::string text;
    // Compares the members in the order they are declared, so sorting gives reading order: page,
    // line, column, then text. Reordering the members would change that.
    auto operator<=>(const Placed&) const = default;
};

std::vector<Placed> placedWordsOfStream(const std::string& bytes) {
    std::vector<Placed> out;
    const auto pages = streamLines(bytes);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        for (std::size_t l = 0; l < pages[p].size(); ++l) {
            const std::string bytesOfLine = pages[p][l];
            // Columns count characters, not UTF-8 bytes.
            int column = 1;
            std::string word;
            int wordColumn = 0;
            // Runs one step past the last byte, so that a word reaching the end of the line is
            // stored too; the break below keeps that extra step from reading a byte.
            for (std::size_t i = 0; i <= bytesOfLine.size(); ++i) {
                const bool end = i == bytesOfLine.size() || bytesOfLine[i] == ' ';
                if (end && !word.empty()) {
                    out.push_back(
                        {static_cast<int>(p + 1), static_cast<int>(l + 1), wordColumn, word});
                    word.clear();
                }
                if (i == bytesOfLine.size()) break;
                // Noted before the column moves on, so it is the column of the word's first
                // character.
                if (!end && word.empty()) wordColumn = column;
                if (!end) word += bytesOfLine[i];
                // UTF-8 continuation bytes have the form 10xxxxxx and do not advance the column.
                // In "Jü" the J takes column 1 and the two bytes of ü together take column 2.
                if ((static_cast<unsigned char>(bytesOfLine[i]) & 0xC0) != 0x80) ++column;
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string unescape(std::string s) {
    // "&amp;" comes last: "&amp;lt;" stands for the text "&lt;", and undoing the ampersand first
    // would turn it into "<".
    for (const auto& [entity, text] :
         {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
        for (std::size_t at; (at = s.find(entity)) != std::string::npos;)
            s.replace(at, std::strlen(entity), text);
    }
    return s;
}

std::vector<Word> wordsOf(const fs::path& pdf) {
    std::vector<Word> words;
    const auto html = run({"pdftotext", "-bbox", pdf.string(), "-"});
    if (!html) return words;
    // Groups 1 to 4 are the box and group 5 the text, still escaped. The text can be matched up to
    // the next "<" because a "<" within a word is written as "&lt;".
    const std::regex word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
        "yMax=\"([0-9.]+)\">([^<]*)</word>");
    int pageNo = 0;
    // Finds page tags and words in document order, so the page counter is right for each word that
    // follows a tag. The blank in "<page " keeps closing tags out.
    const std::regex any("<page |<word [^>]*>[^<]*</word>");
    for (auto it = std::sregex_iterator(html->begin(), html->end(), any);
         it != std::sregex_iterator(); ++it) {
        // A copy with a name of its own, since the groups in m point into it and are read further
        // down.
        const std::string s = it->str();
        std::smatch m;
        if (s.starts_with("<page ")) {
            ++pageNo;
        } else if (std::regex_match(s, m, word)) {
            words.push_back({unescape(m[5].str()), std::stod(m[1].str()), std::stod(m[2].str()),
                             std::stod(m[3].str()), std::stod(m[4].str()), pageNo});
        }
    }
    return words;
}

std::vector<Placed> placedWordsOfPdf(const fs::path& pdf) {
    std::vector<Placed> out;
    for (const Word& w : wordsOf(pdf)) out.push_back({w.page, w.line(), w.column(), w.text});
    // Sorted like the words of the stream, so samePlaces() can compare by index whatever order
    // pdftotext lists them in.
    std::sort(out.begin(), out.end());
    return out;
}

::testing::AssertionResult samePlaces(const std::vector<Placed>& expected,
                                      const std::vector<Placed>& actual) {
    auto show = [](const Placed& w) {
        return "page " + std::to_string(w.page) + " line " + std::to_string(w.line) + " column " +
               std::to_string(w.column) + " [" + w.text + "]";
    };
    for (std::size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
        // Stops at the first difference. One lost word shifts all that follow it, so later
        // differences would tell nothing new.
        if (i < expected.size() && i < actual.size() && expected[i] == actual[i]) continue;
        return ::testing::AssertionFailure()
               << "word " << i + 1 << ": sent "
               << (i < expected.size() ? show(expected[i]) : "nothing") << ", the PDF has "
               << (i < actual.size() ? show(actual[i]) : "nothing");
    }
    return ::testing::AssertionSuccess();
}

bool havePoppler() {
    return !findTool("pdftotext").empty() && !findTool("pdfinfo").empty() &&
           !findTool("pdffonts").empty();
}

// A macro and not a function because GTEST_SKIP returns from the function it stands in, which has
// to be the test body itself.
#define NEED_POPPLER()  \
    if (!havePoppler()) \
    GTEST_SKIP() << "needs the Poppler tools to read PDFs: install poppler-utils"

class PdfPrinter : public ::testing::Test {
  protected:
    // Skipping in SetUp keeps the test body from running, so the tests below can take a working
    // PDF module for granted.
    void SetUp() override {
        if (!pdfAvailable())
            GTEST_SKIP() << "the PDF printer cannot be loaded: build with libcairo2-dev and "
                            "pkg-config installed";
    }
};

// A program run whose printer is the PDF printer a setting names.
struct PdfRun : test::PrintRun {
    // The run owns the port; ctx.printer only points to it.
    std::unique_ptr<PrinterPort> pdf;
    explicit PdfRun(const std::string& setting = "pdf:pages.pdf")
        : pdf(makePrinterPort(setting, dir.path())) {
        // The base class is constructed first, so its temporary directory already exists when the
        // port is made. A relative name in the setting is placed in that directory.
        ctx.printer = pdf.get();
    }
    // Matches the default setting only; a test that passes another one has to work out its own
    // path.
    fs::path file() const { return dir.path() / "pages.pdf"; }
};

// The byte stream the menu sends for a selection, from the same worksheet.
std::string streamOf(void (*fill)(Context&), float printerType, const std::string& selection) {
    // Prints through the port PrintRun brings along, which keeps the bytes, so the result is what
    // the PDF printer was sent for the same input.
    test::PrintRun p;
    fill(p.ctx);
    p.ctx.settings.printerType = printerType;
    // An ASSERT cannot be used in a function that returns a value. A failed menu is recorded and
    // the bytes so far are returned.
    EXPECT_TRUE(p.menu(selection));
    return p.port.bytes;
}

void shortName(Context& ctx) {
    ctx.worksheet.clientName = "Ann Lee";
    ctx.worksheet.clientAddress = "12 Elm St";
}

// The parameter is the printerType setting, which selects the set-up commands in the stream; the
// text on the pages must survive each of them.
class AllPagesAsPdf : public PdfPrinter, public ::testing::WithParamInterface<float> {};

TEST_P(AllPagesAsPdf, GivesBackTheTextOfThePagesLineForLine) {
    NEED_POPPLER();
    PdfRun r;
    test::fillAwkwardWorksheet(r.ctx);
    r.ctx.settings.printerType = GetParam();
    ASSERT_TRUE(r.menu("4"));
    EXPECT_EQ(r.term.bells().size(), 1u) << "the menu's beep and no failure";
    EXPECT_EQ(info(r.file(), "Pages"), "3");
    EXPECT_EQ(info(r.file(), "Page size"), "612 x 792 pts (letter)");
    const std::string sent = streamOf(test::fillAwkwardWorksheet, GetParam(), "4");
    // The first check compares the text but ignores blank lines; the second finds text that is
    // right but on the wrong line or column.
    EXPECT_TRUE(samePages(pagesOfStream(sent), pagesOfPdf(r.file())));
    EXPECT_TRUE(samePlaces(placedWordsOfStream(sent), placedWordsOfPdf(r.file())));
}

// Test names may hold only letters, digits and underscores, so the float is cut to an integer:
// 2.0f becomes "type_2".
INSTANTIATE_TEST_SUITE_P(PrinterTypes, AllPagesAsPdf, ::testing::Values(0.0f, 1.0f, 2.0f, 9.0f),
                         [](const auto& info) {
                             return "type_" + std::to_string(static_cast<int>(info.param));
                         });

// Code page 437 shows as its glyphs, in the font that has them all.
TEST_F(PdfPrinter, ShowsCodePage437WithItsGlyphs) {
    NEED_POPPLER();
    // Captures nothing, so it converts to the plain function pointer that streamOf() takes.
    auto fill = [](Context& ctx) {
        ctx.worksheet.clientName = std::string("Jürgen Müßig ╔═╗╚╝ ░▒▓█"_cp);
        ctx.worksheet.clientAddress = std::string("½ Straße, αΣπ ±≥÷≈°√²■ Ç£¥"_cp);
    };
    PdfRun r;
    fill(r.ctx);
    r.ctx.settings.printerType = 2;
    ASSERT_TRUE(r.menu("3"));
    const auto pages = pagesOfPdf(r.file());
    const std::string sent = streamOf(fill, 2, "3");
    EXPECT_TRUE(samePages(pagesOfStream(sent), pages));
    EXPECT_TRUE(samePlaces(placedWordsOfStream(sent), placedWordsOfPdf(r.file())));
    ASSERT_EQ(pages.size(), 1u);
    // The name from column 20 to 42, "Date" at column 55.
    const std::string nameLine =
        "         NAME(s)   Jürgen Müßig ╔═╗╚╝ ░▒▓█            Date 03-07-1994";
    // Searched for in the whole page, since textLines() drops blank lines and an index would not
    // be the line number.
    EXPECT_NE(std::find(pages[0].begin(), pages[0].end(), nameLine), pages[0].end());
    const auto fonts = run({"pdffonts", r.file().string()});
    ASSERT_TRUE(fonts);
    // The blank after the name keeps variants such as a bold face, whose names go on with a
    // hyphen, from matching. A subset prefix before the name does no harm.
    EXPECT_NE(fonts->find("DejaVuSansMono "), std::string::npos)
        << "the font should be DejaVu Sans Mono (install fonts-dejavu-core):\n"
        << *fonts;
}

// The 80 columns centred on the sheet: a quarter inch on either side.
TEST_F(PdfPrinter, TheEightyColumnsSitAQuarterInchFromEitherEdge) {
    NEED_POPPLER();
    PdfRun r;
    // "provided by " and 59 characters from column 10 fill line 43 to column
    // 80; the full stop goes to column 1 of the next line.
    r.ctx.worksheet.clientName = std::string(59, 'y');
    // The arithmetic behind the 59: "provided by " is 12 characters, so from column 10 the name
    // starts at column 22 and ends at 22 + 59 - 1 = 80.
    r.ctx.settings.printerType = 9;
    ASSERT_TRUE(r.menu("3"));
    const std::vector<Word> words = wordsOf(r.file());
    // Searches from the end because the client's name also stands further up on the page. The
    // pointer leads into words, which must not change while it is used.
    auto lastOf = [&](const std::string& text) {
        const auto it = std::find_if(words.rbegin(), words.rend(),
                                     [&](const Word& w) { return w.text == text; });
        return it == words.rend() ? nullptr : &*it;
    };
    const Word* last = lastOf(std::string(59, 'y'));
    const Word* first = lastOf(".");
    ASSERT_NE(last, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->xMin, 18, 0.05) << "column 1";
    // 594 points, the sheet's width less the edge. The tolerance of 0.05 is far below a column's
    // 7.2, so a shift by one column cannot pass.
    EXPECT_NEAR(last->xMax, 612 - 18, 0.05) << "the end of column 80";
    EXPECT_EQ(first->line(), last->line() + 1);
}

TEST_F(PdfPrinter, EachVisitReplacesThePdfAndAVisitThatPrintsNothingLeavesIt) {
    NEED_POPPLER();
    PdfRun r;
    shortName(r.ctx);
    ASSERT_TRUE(r.menu("4"));
    EXPECT_EQ(info(r.file(), "Pages"), "3");
    // One page and not four: the second visit must replace the file, not add to it.
    ASSERT_TRUE(r.menu("2"));
    EXPECT_EQ(info(r.file(), "Pages"), "1");
    const auto pages = pagesOfPdf(r.file());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0][0], std::string(35, ' ') + "ASSET STATEMENT");

    const std::string before = test::readBytes(r.file());
    // One visit for each selection that prints nothing; the file must stay the same byte for byte,
    // not merely keep its page count.
    for (const char* nothing : {"q", "", "5"}) ASSERT_TRUE(r.menu(nothing));
    EXPECT_EQ(test::readBytes(r.file()), before);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(r.dir.path()))
        names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"pages.pdf"}) << "no temporary file left";
    EXPECT_EQ(r.term.bells().size(), 5u) << "five menu beeps, no failure";
}

TEST_F(PdfPrinter, ReadyWhileTheFileCanBeReplaced) {
    test::TempDir dir;
    const fs::path d = dir.path();
    std::ofstream(d / "old.pdf") << "old";
    std::ofstream(d / "readonly.pdf") << "old";
    // Permission bits do not hold back the superuser, so the refusals expected below presuppose an
    // ordinary user.
    fs::permissions(d / "readonly.pdf", fs::perms::owner_read | fs::perms::group_read);
    fs::create_directory(d / "folder");
    fs::create_directory(d / "locked");
    // The directory can be listed and entered, but no file can be created in it.
    fs::permissions(d / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_symlink("old.pdf", d / "link.pdf");
    const struct {
        std::string setting;
        bool ready;
    } cases[] = {
        {"pdf:new.pdf", true},          {"pdf:old.pdf", true},
        {"pdf:link.pdf", true},         {"pdf:" + (d / "absolute.pdf").string(), true},
        {"pdf:readonly.pdf", false},    {"pdf:folder", false},
        {"pdf:missing/new.pdf", false}, {"pdf:locked/new.pdf", false},
        {"pdf:old.pdf/new.pdf", false}, {"pdf:", false},
    };
    for (const auto& c : cases) {
        const auto port = makePrinterPort(c.setting, d);
        // Signed division that drops the fraction: a status word of -28672 gives -1 and counts as
        // ready, while 12288 gives 0 and does not. The cast matters, since 0xD000 is -12288 and
        // gives 0, but read as unsigned it would give 1.
        EXPECT_EQ(static_cast<std::int16_t>(port->status()) / 28672 != 0, c.ready) << c.setting;
        EXPECT_EQ(port->open(), c.ready) << c.setting;
        // Closing must succeed even where open() was refused, and must not touch a file when
        // nothing was written.
        EXPECT_TRUE(port->close()) << c.setting << ": nothing sent, nothing to write";
    }
    EXPECT_EQ(test::readBytes(d / "old.pdf"), "old");

    // An absolute path, because this run has a temporary directory of its own and the read-only
    // file lies in the other one.
    PdfRun r("pdf:" + (d / "readonly.pdf").string());
    ASSERT_TRUE(r.run(printMenu));
    EXPECT_TRUE(r.term.showed(23, 25, "      Printer not ready   "));
    EXPECT_EQ(test::readBytes(d / "readonly.pdf"), "old");
}

// A port that does something to the disk just before the PDF is written.
struct SabotagedPort : PrinterPort {
    // Held by reference: the wrapped port must outlive this one.
    PrinterPort& real;
    std::function<void()> beforeClose;
    SabotagedPort(PrinterPort& r, std::function<void()> f) : real(r), beforeClose(std::move(f)) {}
    std::uint16_t status() override { return real.status(); }
    bool open() override { return real.open(); }
    bool write(std::string_view bytes) override { return real.write(bytes); }
    bool close() override {
        // Runs after the pages have been accepted by write() and before the real close(), so
        // status and open have already succeeded when the disk changes.
        beforeClose();
        return real.close();
    }
};

TEST_F(PdfPrinter, AFailedWriteIsReportedAndLeavesTheEarlierPdf) {
    NEED_POPPLER();
    struct Case {
        const char* what;
        std::function<void(const fs::path&folder)> sabotage, repair;
        // False where the sabotage itself deletes the earlier PDF, leaving nothing to compare.
        bool earlierStays;
    };
    const rlim_t noLimit = RLIM_INFINITY;
    auto fileSizeLimit = [](rlim_t limit) {
        rlimit rl{};
        ::getrlimit(RLIMIT_FSIZE, &rl);
        // Only the soft limit changes, and it is kept within the hard one, above which setrlimit
        // would refuse it. An unprivileged process can therefore raise it again afterwards.
        rl.rlim_cur = std::min(limit, rl.rlim_max);
        ::setrlimit(RLIMIT_FSIZE, &rl);
    };
    const Case cases[] = {
        {"the PDF made read-only",
         [](const fs::path& f) { fs::permissions(f / "pages.pdf", fs::perms::owner_read); },
         [](const fs::path& f) { fs::permissions(f / "pages.pdf", fs::perms::owner_all); }, true},
        {"its directory made read-only",
         [](const fs::path& f) {
             fs::permissions(f, fs::perms::owner_read | fs::perms::owner_exec);
         },
         [](const fs::path& f) { fs::permissions(f, fs::perms::owner_all); }, true},
        // A disk that fills up while the PDF is written: files may grow to 4 KB only.
        {"the disk full halfway",
         [&](const fs::path&) {
             ::signal(SIGXFSZ, SIG_IGN);
             // SIGXFSZ is ignored first because its default action ends the process; with it
             // ignored, a write past 4096 bytes simply fails with an error.
             fileSizeLimit(4096);
         },
         [&](const fs::path&) {
             // The limit is lifted before the signal gets its default action back, so the two are
             // not in force together.
             fileSizeLimit(noLimit);
             ::signal(SIGXFSZ, SIG_DFL);
         },
         true},
        {"its directory removed", [](const fs::path& f) { fs::remove_all(f); },
         [](const fs::path&) {}, false},
    };
    for (const Case& c : cases) {
        PdfRun r("pdf:out/pages.pdf");
        const fs::path folder = r.dir.path() / "out";
        // Has to exist before the first visit, since a missing directory makes the printer not
        // ready.
        fs::create_directory(folder);
        shortName(r.ctx);
        ASSERT_TRUE(r.menu("4"));
        const std::string earlier = test::readBytes(folder / "pages.pdf");
        ASSERT_EQ(info(folder / "pages.pdf", "Pages"), "3");

        // Wraps the port that made the earlier PDF, so the same port goes through a good visit and
        // then a failed one.
        SabotagedPort port(*r.pdf, [&] { c.sabotage(folder); });
        r.ctx.printer = &port;
        ASSERT_TRUE(r.menu("1")) << c.what;
        // Comes before the checks: reading the files and removing the temporary directory need the
        // permissions back, and the file size limit holds for the whole process.
        c.repair(folder);
        EXPECT_EQ(r.term.bells().size(), 3u) << c.what << ": two menu beeps and one report";
        EXPECT_EQ(r.cells(23, 29, 25), "     Invalid Entry       ") << c.what;
        // With the directory gone there is no earlier file to read, and listing the folder would
        // throw.
        if (c.earlierStays) {
            EXPECT_EQ(test::readBytes(folder / "pages.pdf"), earlier) << c.what;
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(folder))
                names.push_back(entry.path().filename());
            EXPECT_EQ(names, std::vector<std::string>{"pages.pdf"})
                << c.what << ": no temporary file left";
        }
    }
}

}  // namespace
}  // namespace kavorin
