// The whole program on the scripted terminal, run through a set of key
// scripts, with everything a user could see, hear or keep written down in one
// transcript per script: every frame shown (the rows that changed, each cell's
// character, colours and blink, the cursor's place, visibility and shape, the
// virtual time), every wait for a key with its time limit and what came, every
// bell, every call on the printer with its bytes, how the run ended, and the
// files left in the run's directory, byte for byte.
//
// Two builds of the program that give the same transcripts behave the same to
// the user; compare.sh builds this tool from an older commit and from the
// tree and compares the two sets. The test in CMakeLists.txt checks the
// transcripts' digests against digests.txt.
//
//   kavorin_transcript --corpus DIR [--write DIR] [--check FILE] [--record FILE]
//
// --corpus: the saved inputs of the whole-program fuzz target, run the way
// that target runs them (its worksheet CLIENT.kvr, no kavorin.ini, the keys
// all typed at once); --write: one transcript file per script into DIR;
// --check: compare each script's digest with the line FILE holds for it;
// --record: write those lines. Each script runs in a temporary directory of
// its own; the printer is one in memory.
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/screens.h"
#include "console/cp437.h"
#include "console/scripted_terminal.h"
#include "core/context.h"
#include "core/program.h"
#include "core/records.h"
#include "reports/printer_port.h"

namespace {

using namespace kavorin;

// Bytes that stand for something else than a character key in a script.
constexpr std::uint8_t kExtendedPrefix = 0xE0;  // the next byte is a scan code
// 'H' a hang-up, 'T' a termination request, taken with the next key looked
// for; 'h' and 't' the same half a second after the key before, at the end
// of a script.
constexpr std::uint8_t kEndPrefix = 0xFE;
// A run ends a minute of virtual time after its last key.
constexpr std::int64_t kIdleLimitMs = 60'000;

std::string hex2(unsigned v) {
    static constexpr char kDigits[] = "0123456789abcdef";
    return {kDigits[(v >> 4) & 15], kDigits[v & 15]};
}

// Printable ASCII as it is, every other byte as \xNN.
std::string escaped(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7f && b != '\\')
            out += c;
        else
            out += "\\x" + hex2(b);
    }
    return out;
}

std::string keyText(Key k) {
    return k.isExtended() ? "ext " + std::to_string(k.scan) : "chr " + hex2(k.ch);
}

const char* shapeName(CursorShape s) {
    switch (s) {
        case CursorShape::Underline:
            return "underline";
        case CursorShape::Block:
            return "block";
        case CursorShape::Insert:
            return "insert";
    }
    return "?";
}

// Writes down what the program shows, waits for and rings.
class RecordingTerminal : public ScriptedTerminal {
  public:
    explicit RecordingTerminal(std::string& log) : log_(log) {}

    void present(const Screen& screen, const CursorView& cursor) override {
        ++frames_;
        log_ += "frame " + std::to_string(frames_) + " t=" + std::to_string(nowMs()) + " cursor " +
                std::to_string(cursor.row) + "," + std::to_string(cursor.col) + " " +
                (cursor.visible ? "shown " : "hidden ") + shapeName(cursor.shape) + "\n";
        for (int row = 1; row <= kRows; ++row) {
            bool same = true;
            for (int col = 1; col <= kCols && same; ++col)
                same = screen.at(row, col) == shown_.at(row, col);
            if (same) continue;
            // The row's characters, then per cell its foreground (hex), its
            // background and '*' for a blinking cell.
            std::string attrs;
            for (int col = 1; col <= kCols; ++col) {
                const Cell& c = screen.at(row, col);
                attrs += "0123456789abcdef"[c.fg & 15];
                attrs += static_cast<char>('0' + (c.bg & 7));
                attrs += c.blink ? '*' : '.';
            }
            log_ += "  row " + std::to_string(row) + " |" + cp437ToUtf8(screen.rowText(row)) +
                    "|\n  attr " + std::to_string(row) + " " + attrs + "\n";
        }
        shown_ = screen;
    }

    // The system asks the program to end at atMs, once the script's keys are
    // all taken.
    void requestEndAt(std::int64_t atMs, EndRequest request) { timedEnd_ = {atMs, request}; }

    std::optional<Key> readKey(std::int64_t timeoutMs) override {
        if (timedEnd_ && keysLeft() == 0) {
            const auto [at, request] = *timedEnd_;
            const std::int64_t from = nowMs();
            if (timeoutMs >= 0 && at > from + timeoutMs) {
                advance(timeoutMs);
                log_ += "wait t=" + std::to_string(from) + " limit " + std::to_string(timeoutMs) +
                        " -> none t=" + std::to_string(nowMs()) + "\n";
                return std::nullopt;
            }
            if (at > from) advance(at - from);
            timedEnd_.reset();
            log_ += "wait t=" + std::to_string(from) + " limit " + std::to_string(timeoutMs) +
                    " -> asked to end t=" + std::to_string(nowMs()) + "\n";
            const EndReport report = answerEndRequest(request);
            const int signal = request == EndRequest::HangUp ? SIGHUP : SIGTERM;
            throw ProgramEnded(report.failed ? 1 : 128 + signal, report.message);
        }
        if (keysLeft() == 0) {
            if (timeoutMs < 0) {
                log_ += "wait t=" + std::to_string(nowMs()) + " for ever: the script is done\n";
                throw ScriptExhausted();
            }
            if (idleSince_ < 0) idleSince_ = nowMs();
            if (nowMs() - idleSince_ > kIdleLimitMs) {
                log_ += "wait t=" + std::to_string(nowMs()) + ": a minute idle\n";
                throw ScriptExhausted();
            }
        } else {
            idleSince_ = -1;
        }
        const std::int64_t at = nowMs();
        const std::optional<Key> key = ScriptedTerminal::readKey(timeoutMs);
        log_ += "wait t=" + std::to_string(at) + " limit " + std::to_string(timeoutMs) + " -> " +
                (key ? keyText(*key) : "none") + " t=" + std::to_string(nowMs()) + "\n";
        return key;
    }

    void bell() override {
        log_ += "bell t=" + std::to_string(nowMs()) + "\n";
        ScriptedTerminal::bell();
    }

    int frames() const { return frames_; }

  private:
    std::string& log_;
    Screen shown_;
    int frames_ = 0;
    std::int64_t idleSince_ = -1;
    std::optional<std::pair<std::int64_t, EndRequest>> timedEnd_;
};

// A printer in memory that writes down every call made on it.
class RecordingPrinter : public PrinterPort {
  public:
    RecordingPrinter(std::string& log, std::uint8_t statusByte, int failFrom, int failTo)
        : log_(log), status_(statusByte), failFrom_(failFrom), failTo_(failTo) {}

    std::uint16_t status() override {
        log_ += "printer status " + hex2(status_) + "\n";
        return statusWord(status_);
    }
    bool open() override {
        open_ = true;
        log_ += "printer open\n";
        return true;
    }
    bool write(std::string_view bytes) override {
        const bool ok = open_ && !(writes_ >= failFrom_ && writes_ < failTo_);
        ++writes_;
        log_ +=
            std::string("printer write ") + (ok ? "taken " : "refused ") + escaped(bytes) + "\n";
        return ok;
    }
    bool close() override {
        log_ += open_ ? "printer close\n" : "printer close (not open)\n";
        open_ = false;
        return true;
    }

  private:
    std::string& log_;
    std::uint8_t status_;
    int failFrom_, failTo_;
    int writes_ = 0;
    bool open_ = false;
};

struct Stroke {
    Key key;
    std::optional<EndRequest> end;  // instead of a key: the system asks the program to end
    bool timed = false;             // the request half a second after the key before
};

// A script's keys: each byte a character key, kExtendedPrefix and a scan
// code a key without a character, kEndPrefix and 'H' or 'T' a request to end.
std::vector<Stroke> scriptStrokes(std::string_view keys) {
    std::vector<Stroke> out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(keys[i]);
        if (b == kEndPrefix && i + 1 < keys.size()) {
            const char what = keys[++i];
            out.push_back({Key{},
                           what == 'H' || what == 'h' ? EndRequest::HangUp : EndRequest::Terminate,
                           what == 'h' || what == 't'});
        } else if (b == kExtendedPrefix && i + 1 < keys.size()) {
            out.push_back({Key::extended(static_cast<std::uint8_t>(keys[++i])), std::nullopt});
        } else {
            out.push_back({Key::character(b), std::nullopt});
        }
    }
    return out;
}

// A saved input of the fuzz target, read as that target reads it: 0xE0 and a
// scan code a key without a character, every other byte a character key; a
// "/" stays only where it is a line of its own (the calculator), so that no
// typed file name leaves the run's directory.
std::vector<Stroke> corpusStrokes(std::string_view data) {
    std::vector<Stroke> out;
    std::vector<Key> line;
    auto endLine = [&] {
        const bool alone = line.size() == 1 && line[0] == Key::character('/');
        for (Key k : line)
            if (alone || !(k == Key::character('/'))) out.push_back({k, std::nullopt});
        line.clear();
    };
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(data[i]);
        if (b == kExtendedPrefix && i + 1 < data.size()) {
            line.push_back(Key::extended(static_cast<std::uint8_t>(data[++i])));
        } else if (b == '\r') {
            endLine();
            out.push_back({Key::character('\r'), std::nullopt});
        } else {
            line.push_back(Key::character(b));
        }
    }
    endLine();
    return out;
}

struct File {
    std::string name;
    std::optional<std::string> bytes;  // std::nullopt: a directory of that name
};

struct Script {
    Script(std::string n, std::string k, std::vector<File> f)
        : name(std::move(n)), keys(std::move(k)), files(std::move(f)) {}

    std::string name;
    std::string keys;              // as scriptStrokes reads them, or corpusStrokes for corpus
    std::vector<File> files;       // in the run's directory before the start
    bool spaced = true;            // each key 5 s after the one before; else all at once
    bool mainScreenFirst = false;  // a worksheet named on the command line: no start-up choice
    std::function<void(Worksheet&)> preset;  // the worksheet before the start
    std::uint8_t printerStatus = printer_status::kReady;
    // The printer refuses writes failWritesFrom to failWritesTo - 1 (counted from 0).
    int failWritesFrom = -1, failWritesTo = -1;
    bool corpus = false;  // keys are a saved input of the fuzz target
};

// The keys of a script into the terminal's queue.
void load(RecordingTerminal& term, const Script& s) {
    std::int64_t at = 0;
    for (const Stroke& k : s.corpus ? corpusStrokes(s.keys) : scriptStrokes(s.keys)) {
        if (k.end && k.timed)
            term.requestEndAt(at + 500, *k.end);
        else if (k.end)
            term.requestEnd(*k.end);
        else if (s.spaced)
            term.pressAt(at += 5000, k.key);
        else
            term.press(k.key);
    }
}

void listFiles(const std::filesystem::path& dir, std::string& log) {
    std::map<std::string, std::filesystem::path> entries;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        entries[e.path().filename().string()] = e.path();
    for (const auto& [name, path] : entries) {
        if (std::filesystem::is_directory(path)) {
            log += "directory " + escaped(name) + "\n";
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        log += "file " + escaped(name) + " " + std::to_string(bytes.size()) + " bytes\n";
        std::size_t start = 0;
        while (start < bytes.size()) {
            std::size_t end = bytes.find('\n', start);
            end = end == std::string::npos ? bytes.size() : end + 1;
            log += "  |" + escaped(std::string_view(bytes).substr(start, end - start)) + "|\n";
            start = end;
        }
    }
}

struct Transcript {
    std::string text;
    int frames = 0;
};

Transcript run(const Script& s) {
    Transcript t;
    std::string& log = t.text;
    log += "script " + s.name + "\n";
    std::string dirName =
        (std::filesystem::temp_directory_path() / "kavorin-transcript-XXXXXX").string();
    if (!::mkdtemp(dirName.data())) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    const std::filesystem::path dir = dirName;
    for (const File& f : s.files) {
        if (f.bytes)
            std::ofstream(dir / f.name, std::ios::binary) << *f.bytes;
        else
            std::filesystem::create_directory(dir / f.name);
    }
    {
        RecordingTerminal term(log);
        load(term, s);
        Context ctx(term, dir);
        installScreens(ctx);
        RecordingPrinter printer(log, s.printerStatus, s.failWritesFrom, s.failWritesTo);
        ctx.printer = &printer;
        if (s.preset) s.preset(ctx.worksheet);
        try {
            runProgramFrom(
                ctx, s.mainScreenFirst ? FirstScreen::MainScreen : FirstScreen::StartupChoice);
            log += "end: the program returned\n";
        } catch (const ScriptExhausted&) {
            log += "end: waiting for a key the script lacks\n";
        } catch (const ProgramEnded& e) {
            // The farewell names the run's directory, which is another one each run.
            std::string farewell = e.farewell;
            for (std::size_t at; (at = farewell.find(dir.string())) != std::string::npos;)
                farewell.replace(at, dir.string().size(), "DIR");
            log += "end: ended, status " + std::to_string(e.status) + ", farewell |" +
                   escaped(farewell) + "|\n";
        }
        t.frames = term.frames();
    }
    log += "files:\n";
    listFiles(dir, log);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return t;
}

// The worksheet of the fuzz target: figures near the largest a float holds.
constexpr std::string_view kClientFile =
    "3.3E+38,3.4E+38,-3.4E+38,100,0,9.999999E-39,0,0,0,9.9E+37,1,0,3.4E+38,1E+30,1E-30,5000,0,0\r\n"
    "3E+38,3E+38,1,2,3,4,5,6,7,8,0,0,0,0,0,0,0,0\r\n"
    "0,0,0,0,0,0,7.25,3.4E+38,0,30,3.4E+38,0,0,0,0,3.4E+38,1E+38,0\r\n"
    "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"
    "\"CLIENT\",\"1 Elm St\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";

// An ordinary worksheet, its figures worked out as the program keeps them.
constexpr std::string_view kSmithFile =
    "200,500,100,250,0,300,0,0,0,0,0,1350,4000,0,0,0,4000,0\r\n"
    "5000,20000,0,0,0,0,0,0,0,0,5000,25000,2000,3000,20000,0,0,0\r\n"
    "200,50,150,50,450,2200,9,0,0,30,0,0,0,0,0,2400,600,0\r\n"
    "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"
    "\"Anna M\x81ller\",\"12 Elm Street\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";

std::string ini(std::string_view figures) {
    return std::string(figures) + ",\"\"\r\n";
}

const File kSettings{"kavorin.ini", ini("0,0,28,36")};
const File kSmith{"SMITH.kvr", std::string(kSmithFile)};

std::string ext(std::uint8_t scan) {
    return {static_cast<char>(kExtendedPrefix), static_cast<char>(scan)};
}
const std::string kHangUp = "\xfeH";
const std::string kTerminate = "\xfeT";
const std::string kHangUpSoon = "\xfeh";

// Keys of the review pattern: the space bar opens a field for the amount
// typed, Enter skips it.
std::string edit(std::string_view amount) {
    return " " + std::string(amount) + "\r";
}
std::string skip(int fields) {
    return std::string(static_cast<std::size_t>(fields), '\r');
}

// From the notice to the main worksheet screen, then the worksheet SMITH opened.
const std::string kToMainScreen = "x\x1b";
const std::string kOpenSmith = kToMainScreen + "F\rO\rSMITH\r";

std::vector<Script> scripts() {
    std::vector<Script> s;
    const std::vector<File> smith = {kSettings, kSmith};

    s.push_back({"new_worksheet_every_screen",
                 "x\r" + edit("1000") + edit("2500.5") + skip(7) + edit("40000") + "\r" +
                     edit("500") + edit("1200") + "\r" + edit("3000") + edit("250") + skip(1) +
                     edit("75") + "\r" + edit("150") + edit("300") + edit("45") + skip(2) +
                     edit("320") + edit("20") + skip(3) + edit("60") + "\r" + edit("2400") +
                     edit("600") + edit("180") + edit("50") + "\r" +
                     "30\r7.5\rSMITH\r1 ELM STREET\r" + "Q\r",
                 {kSettings}});
    s.push_back({"new_worksheet_all_skipped",
                 "x\r" + skip(11) + skip(3) + skip(5) + skip(12) + skip(5) + "\r\r\r\r" + "Q\r",
                 {kSettings}});
    {
        Script atOnce{"new_worksheet_typed_at_once",
                      "x\r" + edit("1000") + skip(9) + "\r" + edit("10") + "\r\r" + edit("5000") +
                          skip(3) + "\r" + skip(11) + "\r" + skip(4) + "\r" + "15\r6\rA\rB\rQ\r",
                      {kSettings}};
        atOnce.spaced = false;
        s.push_back(atOnce);
    }
    s.push_back({"every_item_on_an_opened_worksheet",
                 kOpenSmith + "1\r" + edit("100") + skip(8) + edit("1E3") + "\r" + "2\r" +
                     edit("500") + skip(1) + "\r" + "3\r" + edit("4500") + skip(2) + edit("12.34") +
                     "\r" + "4\r" + edit("250") + skip(4) + edit("999.99") + skip(5) + "\r" +
                     "5\r" + edit("2400") + edit("600") + edit("150") + edit("50") + "\r" +
                     "6\r15\r" + "7\r6.25\r" + "8\rJOHN Q. PUBLIC\r" +
                     "9\r77 SUNSET STRIP, APT 4\r" + "10\r125\r" + "P\r4\r" + "Q\r",
                 smith});
    s.push_back(
        {"zero_term_and_zero_rate",
         kOpenSmith + "6\r0\r" + "7\r0\r" + "6\r30\r" + "7\r\r" + "6\r-5\r" + "7\r-2\r" + "Q\r",
         smith});
    s.push_back({"rate_too_small_divides_by_zero",
                 kOpenSmith + "7\r1E-20\r" + "6\r1E-30\r" + "7\r8\r" + "Q\r", smith});
    s.push_back({"numbers_too_large",
                 kOpenSmith + "6\r1E39\r" + "7\rabc\r" + "10\r4E38\r" + "1\r" + edit("3E38") +
                     edit("3E38") + skip(8) + "\r" + "2\r" + edit("3E38") + edit("3E38") + "\r" +
                     "3\r" + edit("3.4E38") + edit("3.4E38") + skip(2) + "\r" + "4\r" +
                     edit("-3.4E38") + skip(10) + "\r" + "5\r" + edit("4.08E39") + edit("3E38") +
                     edit("3E38") + edit("3E38") + "\r" + "Q\r",
                 smith});
    s.push_back({"ratios_over_their_limits",
                 kOpenSmith + "3\r" + edit("1500") + skip(3) + "\r" + "10\r900\r" + "10\r10\r" +
                     "3\r" + edit("2") + skip(3) + "\r" + "Q\r",
                 smith});
    s.push_back({"monochrome_and_over_the_limits",
                 kOpenSmith + "3\r" + edit("900") + skip(3) + "\r" + "7\r12\r" + "Q\r",
                 {File{"kavorin.ini", ini("1,0,20,25")}, kSmith}});
    s.push_back({"long_name_and_address_scroll_the_window",
                 kOpenSmith + "8\r" + std::string(300, 'N') + "\r" + "9\r" + std::string(500, 'A') +
                     "\r" + "3\r" + skip(4) + "\r" + "Q\r",
                 smith});
    s.push_back({"editing_keys_in_a_field",
                 kOpenSmith + "8\rSMYTHE" + ext(75) + ext(75) + "\b" + ext(71) + "Mr " + ext(79) +
                     ext(82) + "X" + ext(83) + ext(77) + "Z\r" + "9\r\x0c\x07\x1b\r" + "7\r1" +
                     ext(75) + "2\r" + "Q\r",
                 smith});
    s.push_back(
        {"select_again", kToMainScreen + "z\r11\r\r0\r \r" + ext(59) + "\rq\r", {kSettings}});
    s.push_back({"calculator",
                 kToMainScreen + "/\r12.5\r+7.25\r" + "/\r1\r/0\r" + "/\r3E38\r*10\r" +
                     "/\r5\r\x1b"
                     "3\r" +
                     "/\r9\r\r4\r" + "/\rabc\r-2\r" + "/\r8\rx-" + ext(72) + "1.5\r" + "Q\r",
                 {kSettings}});
    s.push_back({"save_overwrite_keep_and_quit",
                 kOpenSmith + "F\rS\rCOPY\r" + "8\rNEW NAME\r" + "F\rS\rcopy\r\r" +
                     "F\rS\rCopy\rQ" + "F\rS\rQ\r" + "F\rZ\r" + "F\rs\rSMITH\rq" + "Q\r",
                 smith});
    s.push_back({"save_that_fails",
                 kOpenSmith + "F\rS\rBLOCKED\r\r" + "F\rS\r\r" + "Q\r",
                 {kSettings, kSmith, File{"BLOCKED.kvr", std::nullopt}}});
    s.push_back({"open_not_found_damaged_and_quit",
                 kToMainScreen + "F\rO\rNOPE\rsmith\r" + "F\rO\rSHORT\r" + "F\rO\rnope\rQ\r" +
                     "F\rO\rBLOCKED\r" + "F\rO\rBIG\r" + "P\r3\r" + "Q\r",
                 {kSettings, kSmith, File{"SHORT.kvr", std::string(kSmithFile.substr(0, 60))},
                  File{"BLOCKED.kvr", std::nullopt}, File{"BIG.kvr", std::string(kClientFile)}}});
    // A number item longer than the number rule reads: one report for the file.
    s.push_back(
        {"open_a_file_with_a_cut_number_item",
         kOpenSmith + "F\rO\rCUT\r" + "Q\r",
         {kSettings, kSmith,
          File{"CUT.kvr", std::string(200, '9') + "," + std::string(kSmithFile.substr(4))}}});
    s.push_back(
        {"print_each_page_epson",
         kOpenSmith + "P\r1\r" + "P\r2\r" + "P\r3\r" + "P\r4\r" + "P\rQ\r" + "P\r9\r" + "Q\r",
         smith});
    s.push_back({"print_all_proprinter",
                 kOpenSmith + "P\r4\r" + "Q\r",
                 {File{"kavorin.ini", ini("0,1,28,36")}, kSmith}});
    s.push_back({"print_all_laserjet",
                 kOpenSmith + "P\r4\r" + "Q\r",
                 {File{"kavorin.ini", ini("0,2,28,36")}, kSmith}});
    s.push_back({"print_the_largest_figures",
                 kToMainScreen + "F\rO\rBIG\r" + "P\r4\r" + "Q\r",
                 {kSettings, File{"BIG.kvr", std::string(kClientFile)}}});
    {
        Script notReady{"printer_not_ready", kOpenSmith + "P\r" + "p\r" + "Q\r", smith};
        notReady.printerStatus = printer_status::kOffline;
        s.push_back(notReady);
        Script paperOut{"printer_paper_out", kOpenSmith + "P\r" + "Q\r", smith};
        paperOut.printerStatus = printer_status::kPaperOut;
        s.push_back(paperOut);
        Script refuses{"printer_refuses_writes", kOpenSmith + "P\r4\r" + "P\r1\r" + "Q\r", smith};
        refuses.failWritesFrom = 5;
        refuses.failWritesTo = 8;
        s.push_back(refuses);
    }
    s.push_back({"setup_options_changed_and_back",
                 kOpenSmith + "O\r" + edit("1") + edit("2") + edit("30") + edit("40") + "\r" +
                     "P\r3\r" + "O\r" + edit("0") + skip(1) + edit("99") + edit("1E39") + "\r" +
                     "O\r" + skip(4) + "\r" + "Q\r",
                 smith});
    s.push_back({"setup_options_without_settings_file",
                 "x\x1b"
                 "O\r" +
                     skip(4) + "\r" + "O\r" + edit("0") + skip(3) + "\r" + "Q\r",
                 {}});
    s.push_back({"no_settings_file_new_worksheet", "x\r" + skip(40) + "Q\r", {}});
    s.push_back(
        {"hang_up_in_the_pause_of_a_failed_figure", kOpenSmith + "7\r1E-20\r" + kHangUp, smith});
    // The income changes the payment funds, which are kept before the
    // failure of the payment per 1000 that follows them.
    s.push_back({"hang_up_after_a_changed_figure_in_the_pause_of_a_failed_one",
                 kOpenSmith + "7\r1E-20\r" + "3\r" + edit("5000") + skip(3) + "\r" + kHangUpSoon,
                 smith});
    s.push_back({"termination_in_the_pause_of_a_failed_total",
                 kOpenSmith + "2\r" + edit("3E38") + edit("3E38") + kTerminate, smith});
    s.push_back({"hang_up_in_an_entry_screen", kOpenSmith + "1\r" + edit("7") + kHangUp, smith});
    s.push_back({"hang_up_with_nothing_to_keep", kToMainScreen + kHangUp, {kSettings}});
    s.push_back({"ctrl_c_at_the_selection", kOpenSmith + "6\r20\r\x03", smith});
    {
        Script opened{"worksheet_named_on_the_command_line",
                      "x" + std::string("3\r") + skip(5) + "P\r4\r" + "Q\r",
                      {kSettings}};
        opened.mainScreenFirst = true;
        opened.preset = [](Worksheet& w) {
            w.clientName = "Named";
            w.clientAddress = "On the command line";
            w.incomeItems = {4200, 300, 0, 0};
            w.totalIncome = 4500;
            w.totalExpenses = 1200;
            w.ownershipCost = 400;
            w.fundsAvailable = 60000;
            w.yearsFinanced = 25;
            w.interestRate = 5.5f;
        };
        s.push_back(opened);
    }
    return s;
}

std::uint64_t digest(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

std::string digestLine(const std::string& name, const Transcript& t) {
    char d[17];
    std::snprintf(d, sizeof d, "%016" PRIx64, digest(t.text));
    return name + " frames=" + std::to_string(t.frames) + " digest=" + d;
}

int usage() {
    std::fprintf(stderr,
                 "usage: kavorin_transcript --corpus DIR [--write DIR] [--check FILE] "
                 "[--record FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::filesystem::path> corpus, writeDir, check, record;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--corpus")
            corpus = argv[i + 1];
        else if (opt == "--write")
            writeDir = argv[i + 1];
        else if (opt == "--check")
            check = argv[i + 1];
        else if (opt == "--record")
            record = argv[i + 1];
        else
            return usage();
    }
    if (!corpus || argc % 2 == 0) return usage();

    std::vector<Script> all;
    std::map<std::string, std::filesystem::path> inputs;
    for (const auto& e : std::filesystem::directory_iterator(*corpus))
        if (e.is_regular_file()) inputs[e.path().filename().string()] = e.path();
    for (const auto& [name, path] : inputs) {
        std::ifstream in(path, std::ios::binary);
        const std::string data(std::istreambuf_iterator<char>(in), {});
        Script s{"corpus_" + name, data, {File{"CLIENT.kvr", std::string(kClientFile)}}};
        s.spaced = false;
        s.corpus = true;
        all.push_back(std::move(s));
    }
    for (Script& s : scripts()) all.push_back(std::move(s));

    std::map<std::string, std::string> expected;
    if (check) {
        std::ifstream in(*check);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty() && line[0] != '#') expected[line.substr(0, line.find(' '))] = line;
        if (expected.empty()) {
            std::fprintf(stderr, "%s holds no digests\n", check->c_str());
            return 2;
        }
    }
    if (writeDir) std::filesystem::create_directories(*writeDir);

    std::string recorded =
        "# The digest of each script's transcript (tests/compare/transcript.cpp), checked by\n"
        "# the test Transcripts.MatchTheRecordedDigests. After a change that is meant to\n"
        "# change what the user sees, hears or keeps, record them again:\n"
        "#   build/tests/compare/kavorin_transcript --corpus tests/fuzz/corpus/program_keys \\\n"
        "#     --record tests/compare/digests.txt\n";
    int frames = 0;
    int mismatches = 0;
    for (const Script& s : all) {
        const Transcript t = run(s);
        frames += t.frames;
        const std::string line = digestLine(s.name, t);
        recorded += line + "\n";
        std::printf("%s\n", line.c_str());
        if (writeDir) std::ofstream(*writeDir / (s.name + ".txt"), std::ios::binary) << t.text;
        if (check) {
            const auto found = expected.find(s.name);
            if (found == expected.end()) {
                std::printf("  not in %s: not checked\n", check->c_str());
            } else {
                if (found->second != line) {
                    std::printf("  DIFFERS: recorded %s\n", found->second.c_str());
                    ++mismatches;
                }
                expected.erase(found);
            }
        }
    }
    for (const auto& [name, line] : expected) {
        std::printf("%s: recorded, but no such script ran\n", name.c_str());
        ++mismatches;
    }
    if (record) std::ofstream(*record) << recorded;
    std::printf("%zu scripts, %d frames\n", all.size(), frames);
    if (mismatches > 0) {
        std::printf(
            "%d script(s) no longer give the transcript recorded: something the user sees, hears "
            "or keeps has changed. tests/compare/compare.sh shows the difference against a "
            "commit; if the change is meant, record the digests again (see digests.txt)\n",
            mismatches);
        return 1;
    }
    return 0;
}
