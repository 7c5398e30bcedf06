// The one file that talks to curses (terminal_type.cpp only asks terminfo
// about TERM before curses starts).
#include "console/ncurses/ncurses_terminal.h"

#include <langinfo.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/ncurses/curses_api.h"
#include "console/ncurses/glyph_fallback.h"
#include "console/ncurses/key_decoder.h"
#include "console/ncurses/terminal_signals.h"
#include "console/ncurses/terminal_type.h"

namespace kavorin {

namespace {

constexpr const char* kTooSmallMessage = "kavorin needs a terminal of at least 80x25";

// The PC's colour numbers in curses order: 0 black, 1 blue, 2 green, 3 cyan,
// 4 red, 5 magenta, 6 brown, 7 light grey; 8 to 15 are the bright ones.
constexpr std::array<short, 8> kCursesColor = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                               COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                               COLOR_YELLOW, COLOR_WHITE};

// Codes for the key sequences we teach curses ourselves, well away from the
// codes it hands out to the terminal description's own extended keys.
constexpr int kOwnKeyCodeBase = 0x4000;

NcursesTerminal* g_active = nullptr;

void restoreAtExit() {
    if (g_active) g_active->shutdown();
}

// --- Small helpers -----------------------------------------------------------

// tigetstr gives (char*)-1 for a name that is not a string capability and
// null for one the terminal lacks.
const char* realString(const char* s) {
    if (s == nullptr || s == reinterpret_cast<const char*>(-1) || *s == '\0') return nullptr;
    return s;
}

const char* capability(const char* name) {
    return realString(tigetstr(name));
}

// A capability without its padding ("$<5>"), which only tputs understands.
void appendWithoutPadding(std::string& out, const char* cap) {
    if (!cap) return;
    for (const char* p = cap; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end) {
                p = end;
                continue;
            }
        }
        out += *p;
    }
}

chtype lineChar(LineGlyph g) {
    switch (g) {
        case LineGlyph::UpperLeft:
            return ACS_ULCORNER;
        case LineGlyph::UpperRight:
            return ACS_URCORNER;
        case LineGlyph::LowerLeft:
            return ACS_LLCORNER;
        case LineGlyph::LowerRight:
            return ACS_LRCORNER;
        case LineGlyph::Horizontal:
            return ACS_HLINE;
        case LineGlyph::Vertical:
            return ACS_VLINE;
        case LineGlyph::TeeRight:
            return ACS_LTEE;
        case LineGlyph::TeeLeft:
            return ACS_RTEE;
        case LineGlyph::TeeDown:
            return ACS_TTEE;
        case LineGlyph::TeeUp:
            return ACS_BTEE;
        case LineGlyph::Cross:
            return ACS_PLUS;
        case LineGlyph::LightShade:
            return ACS_BOARD;
        case LineGlyph::MediumShade:
            return ACS_CKBOARD;
        case LineGlyph::Block:
            return ACS_BLOCK;
        case LineGlyph::Diamond:
            return ACS_DIAMOND;
        case LineGlyph::Bullet:
            return ACS_BULLET;
        case LineGlyph::Degree:
            return ACS_DEGREE;
        case LineGlyph::PlusMinus:
            return ACS_PLMINUS;
        case LineGlyph::LessEqual:
            return ACS_LEQUAL;
        case LineGlyph::GreaterEqual:
            return ACS_GEQUAL;
        case LineGlyph::Pi:
            return ACS_PI;
        case LineGlyph::Sterling:
            return ACS_STERLING;
        case LineGlyph::None:
            break;
    }
    return ' ';
}

struct FixedKey {
    int code;
    Key key;
};

std::vector<FixedKey> fixedKeys() {
    std::vector<FixedKey> keys = {
        {KEY_UP, Key::extended(scan::Up)},
        {KEY_DOWN, Key::extended(scan::Down)},
        {KEY_LEFT, Key::extended(scan::Left)},
        {KEY_RIGHT, Key::extended(scan::Right)},
        {KEY_HOME, Key::extended(scan::Home)},
        {KEY_END, Key::extended(scan::End)},
        {KEY_PPAGE, Key::extended(scan::PgUp)},
        {KEY_NPAGE, Key::extended(scan::PgDn)},
        {KEY_IC, Key::extended(scan::Ins)},
        {KEY_DC, Key::extended(scan::Del)},
        // The keypad's own keys, where the terminal tells them apart.
        {KEY_A1, Key::extended(scan::Home)},
        {KEY_A3, Key::extended(scan::PgUp)},
        {KEY_C1, Key::extended(scan::End)},
        {KEY_C3, Key::extended(scan::PgDn)},
        // Shift with a cursor key is the plain key, as on the PC.
        {KEY_SR, Key::extended(scan::Up)},
        {KEY_SF, Key::extended(scan::Down)},
        {KEY_SLEFT, Key::extended(scan::Left)},
        {KEY_SRIGHT, Key::extended(scan::Right)},
        {KEY_SHOME, Key::extended(scan::Home)},
        {KEY_SEND, Key::extended(scan::End)},
        {KEY_SPREVIOUS, Key::extended(scan::PgUp)},
        {KEY_SNEXT, Key::extended(scan::PgDn)},
        {KEY_SIC, Key::extended(scan::Ins)},
        {KEY_SDC, Key::extended(scan::Del)},
        {KEY_BTAB, Key::extended(15)},  // Shift-Tab
        {KEY_BACKSPACE, Key::character(8)},
        {KEY_ENTER, Key::character(13)},
    };
    // F1 to F12, and with Shift, Ctrl or Alt (kf13 and up).
    for (int n = 1; n <= 63; ++n)
        if (std::optional<Key> key = functionKey(n)) keys.push_back({KEY_F(n), *key});
    return keys;
}

}  // namespace

// --- The terminal's state ----------------------------------------------------

struct NcursesTerminal::State {
    enum class Colors { None, Eight, Sixteen };

    SCREEN* screen = nullptr;
    bool active = false;
    Colors colors = Colors::None;
    // The Unicode glyph of each byte, or 0 where the fallback must stand in
    // (no UTF-8, or a glyph the locale would show wider than one cell).
    std::array<wchar_t, 256> glyphs{};
    KeyDecoder decoder;
    std::deque<TerminalInput> pending;  // read ahead after an Esc

    Screen wanted;  // the last model presented
    CursorView wantedCursor;
    bool haveWanted = false;
    Screen shown;  // what stdscr holds
    bool shownValid = false;
    bool tooSmall = false;

    int cursorVisibleSent = -1;
    bool shapeSent = false;
    CursorShape shape = CursorShape::Underline;
    const char* setShape = nullptr;    // Ss: DECSCUSR
    const char* resetShape = nullptr;  // Se

    TerminalSignals signals;
};

namespace {

using State = NcursesTerminal::State;

void setupColors(State& s) {
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 1 + 16 * 8) {
        s.colors = State::Colors::Sixteen;
        // Every cell has a pair of its own here, so pair 0 is free to be the
        // terminal's own colours: ncurses then clears the screen and ends
        // each update with the terminal's default colours instead of
        // spelling out white on black each time.
        use_default_colors();
        for (int fg = 0; fg < 16; ++fg)
            for (int bg = 0; bg < 8; ++bg)
                init_pair(static_cast<short>(1 + fg * 8 + bg),
                          static_cast<short>(kCursesColor[fg & 7] + (fg >= 8 ? 8 : 0)),
                          kCursesColor[bg]);
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        // Eight colours and 64 pairs: every combination needs a pair, and
        // pair 0 is fixed as white on black, so the numbering puts that
        // combination there.
        s.colors = State::Colors::Eight;
        for (short f = 0; f < 8; ++f)
            for (short b = 0; b < 8; ++b)
                if (short pair = static_cast<short>(((f ^ COLOR_WHITE) << 3) | b); pair != 0)
                    init_pair(pair, f, b);
    }
}

short pairFor(const State& s, const Cell& cell) {
    switch (s.colors) {
        case State::Colors::Sixteen:
            return static_cast<short>(1 + (cell.fg & 15) * 8 + (cell.bg & 7));
        case State::Colors::Eight:
            return static_cast<short>(((kCursesColor[cell.fg & 7] ^ COLOR_WHITE) << 3) |
                                      kCursesColor[cell.bg & 7]);
        case State::Colors::None:
            break;
    }
    return 0;
}

attr_t attrsFor(const State& s, const Cell& cell) {
    attr_t a = cell.blink ? A_BLINK : A_NORMAL;
    if (s.colors != State::Colors::Sixteen && cell.fg >= 8) a |= A_BOLD;
    if (s.colors == State::Colors::None && cell.bg != 0)
        a |= A_REVERSE;  // monochrome: highlights stand out
    return a;
}

void setupGlyphs(State& s, bool utf8) {
    for (int b = 0; b < 256; ++b) {
        const auto g = static_cast<wchar_t>(kCp437Glyphs[static_cast<std::size_t>(b)]);
        s.glyphs[static_cast<std::size_t>(b)] = utf8 && wcwidth(g) == 1 ? g : 0;
    }
}

void setupKeys(State& s) {
    for (const FixedKey& k : fixedKeys()) s.decoder.bind(k.code, k.key);
    int ownCode = kOwnKeyCodeBase;
    for (const ModifiedKey& m : modifiedKeys()) {
        int code = 0;
        if (const char* seq = capability(m.capName)) code = key_defined(seq);
        if (code <= 0) {
            code = key_defined(m.xtermSequence);
            if (code == 0 && define_key(m.xtermSequence, ownCode) == OK) code = ownCode++;
        }
        if (code > 0) s.decoder.bind(code, Key::extended(m.scan));
    }
}

// What gives the terminal back from a signal handler, where curses cannot be
// called: the attributes, cursor, cursor shape, keypad and screen as the
// terminal had them.
std::string resetString(const State& s) {
    std::string reset;
    appendWithoutPadding(reset, capability("sgr0"));
    appendWithoutPadding(reset, capability("cnorm"));
    appendWithoutPadding(reset, s.resetShape);
    appendWithoutPadding(reset, capability("rmkx"));
    appendWithoutPadding(reset, capability("rmcup"));
    return reset;
}

std::int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// --- Drawing -------------------------------------------------------------------

void drawCell(const State& s, int row, int col, const Cell& cell) {
    const attr_t attrs = attrsFor(s, cell);
    const short pair = pairFor(s, cell);
    if (const wchar_t g = s.glyphs[cell.ch]) {
        const wchar_t text[2] = {g, L'\0'};
        cchar_t cc;
        setcchar(&cc, text, attrs, pair, nullptr);
        // The bottom-right cell reports ERR (the cursor cannot move past it)
        // but is drawn all the same.
        mvwadd_wch(stdscr, row - 1, col - 1, &cc);
    } else {
        const FallbackGlyph f = fallbackGlyph(cell.ch);
        const chtype ch =
            f.line != LineGlyph::None ? lineChar(f.line) : static_cast<unsigned char>(f.ascii);
        mvwaddch(stdscr, row - 1, col - 1, ch | attrs | static_cast<chtype>(COLOR_PAIR(pair)));
    }
}

void showCursor(State& s, bool visible) {
    const int v = visible ? 1 : 0;
    if (v == s.cursorVisibleSent) return;
    curs_set(v);
    s.cursorVisibleSent = v;
}

void sendCursorShape(State& s, const CursorView& c) {
    if (!s.setShape || !c.visible || (s.shapeSent && s.shape == c.shape)) return;
    int code = 4;  // steady underline
    if (c.shape == CursorShape::Block) code = 2;
    if (c.shape == CursorShape::Insert) code = 6;  // steady bar
    putp(tiparm(s.setShape, code));
    fflush(stdout);
    s.shapeSent = true;
    s.shape = c.shape;
}

void showTooSmall(State& s) {
    s.tooSmall = true;
    s.shownValid = false;
    werase(stdscr);
    mvwaddnstr(stdscr, 0, 0, kTooSmallMessage, COLS);
    showCursor(s, false);
    wnoutrefresh(stdscr);
    doupdate();
}

void render(State& s) {
    if (LINES < kRows || COLS < kCols) {
        showTooSmall(s);
        return;
    }
    if (!s.shownValid) werase(stdscr);
    s.tooSmall = false;
    if (!s.haveWanted) {  // grown back before the program drew anything
        wnoutrefresh(stdscr);
        doupdate();
        return;
    }
    // Only the cells that changed are touched; curses sends only what differs
    // from the terminal's screen.
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kCols; ++c)
            if (!s.shownValid || !(s.shown.at(r, c) == s.wanted.at(r, c)))
                drawCell(s, r, c, s.wanted.at(r, c));
    s.shown = s.wanted;
    s.shownValid = true;

    const CursorView& c = s.wantedCursor;
    showCursor(s, c.visible);
    wmove(stdscr, std::clamp(c.row, 1, kRows) - 1, std::clamp(c.col, 1, kCols) - 1);
    wnoutrefresh(stdscr);
    doupdate();
    sendCursorShape(s, c);
}

// After a resize the terminal may hold anything: draw everything again.
void redrawAfterResize(State& s) {
    s.shownValid = false;
    clearok(curscr, TRUE);
    render(s);
}

}  // namespace

// --- The back end ------------------------------------------------------------------

NcursesTerminal::NcursesTerminal() : state_(std::make_unique<State>()) {
    if (g_active) throw std::logic_error("a terminal is already in use");
    State& s = *state_;
    std::setlocale(LC_ALL, "");
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        throw std::runtime_error(
            "standard input and output must be a terminal: start kavorin in a terminal "
            "window, without redirecting its input or output");
    checkTerminalType();  // refuses one that cannot show the program

    s.signals.saveBefore();  // before curses puts its own in
    s.screen = newterm(nullptr, stdout, stdin);
    if (!s.screen) throw std::runtime_error(unknownTerminalMessage(std::getenv("TERM")));
    set_term(s.screen);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    // Esc must arrive alone within tens of milliseconds; a user who set
    // ESCDELAY knows his terminal better.
    if (!std::getenv("ESCDELAY")) set_escdelay(25);

    setupColors(s);
    setupGlyphs(s, utf8);
    setupKeys(s);
    s.setShape = capability("Ss");
    s.resetShape = capability("Se");

    s.active = true;
    g_active = this;
    s.signals.install(resetString(s));
    static const bool registered = (std::atexit(restoreAtExit), true);
    (void)registered;
}

NcursesTerminal::~NcursesTerminal() {
    shutdown();
}

void NcursesTerminal::shutdown() {
    State& s = *state_;
    if (!s.active) return;
    s.active = false;
    if (s.resetShape && s.shapeSent) putp(s.resetShape);
    curs_set(1);
    endwin();
    fflush(stdout);
    delscreen(s.screen);
    s.screen = nullptr;
    s.signals.restore();
    g_active = nullptr;
}

void NcursesTerminal::present(const Screen& screen, const CursorView& cursor) {
    State& s = *state_;
    if (!s.active) return;
    s.wanted = screen;
    s.wantedCursor = cursor;
    s.haveWanted = true;
    if (s.tooSmall) return;  // the message stays until the terminal grows
    render(s);
}

namespace {

// One input from the read-ahead queue or from curses, waiting until the
// deadline (negative: for ever). Nothing when the time ran out or a signal
// came; `gone` is set when the terminal's input has ended.
std::optional<TerminalInput> nextInput(State& s, std::int64_t deadlineMs, bool& gone) {
    if (!s.pending.empty()) {
        TerminalInput in = s.pending.front();
        s.pending.pop_front();
        return in;
    }
    int wait = -1;
    if (deadlineMs >= 0)
        wait = static_cast<int>(std::clamp<std::int64_t>(deadlineMs - steadyMs(), 0, INT_MAX));
    wtimeout(stdscr, wait);
    wint_t wch = 0;
    errno = 0;
    const int r = wget_wch(stdscr, &wch);
    if (r == KEY_CODE_YES) return TerminalInput::keyCode(static_cast<int>(wch));
    if (r == OK) return TerminalInput::character(static_cast<char32_t>(wch));
    // No key and no signal: the time ran out, or the terminal went away
    // without a hang-up (SIGHUP ignored), when curses reads nothing at once
    // for ever after. A terminal that is gone refuses even tcgetattr.
    if (errno != EINTR) {
        termios modes;
        gone = tcgetattr(STDIN_FILENO, &modes) != 0;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Key> NcursesTerminal::readKey(std::int64_t timeoutMs) {
    State& s = *state_;
    if (!s.active) return std::nullopt;
    // SIGINT, SIGTERM and SIGHUP end the program where it waits for a key. A
    // signal that came while the program was busy is seen before the read;
    // one during the read interrupts it.
    auto endIfAsked = [this](bool gone) {
        const int sig = gone ? SIGHUP : TerminalSignals::endSignal();
        if (sig != 0) endOnRequest(sig);
    };
    const std::int64_t deadline = timeoutMs < 0 ? -1 : steadyMs() + timeoutMs;
    for (;;) {
        endIfAsked(false);
        bool gone = false;
        std::optional<TerminalInput> in = nextInput(s, deadline, gone);
        endIfAsked(gone);
        if (!in) {
            if (deadline >= 0 && steadyMs() >= deadline) return std::nullopt;
            continue;
        }
        if (in->kind == TerminalInput::Kind::KeyCode && static_cast<int>(in->value) == KEY_RESIZE) {
            redrawAfterResize(s);
            continue;
        }
        const DecodedInput d = s.decoder.decode(*in);
        if (d.kind == DecodedInput::Kind::Refused) {
            beep();
            continue;
        }
        if (s.tooSmall) {
            // Nothing of the program can be seen: a key would act unseen.
            beep();
            continue;
        }
        if (d.key == Key::character(27)) {
            // Alt and a key come as Esc and the key at once; a lone Esc has
            // nothing behind it.
            bool ended = false;
            if (std::optional<TerminalInput> next = nextInput(s, steadyMs(), ended)) {
                if (std::optional<Key> alt = KeyDecoder::altCombination(*next)) return alt;
                s.pending.push_back(*next);
            }
        }
        return d.key;
    }
}

void NcursesTerminal::bell() {
    if (state_->active) beep();
}

std::int64_t NcursesTerminal::nowMs() {
    return steadyMs();
}

Date NcursesTerminal::today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void NcursesTerminal::endOnRequest(int sig) {
    // Before the terminal is given back, so that no moment is left in which
    // a second request would end the program with the caller's handler.
    TerminalSignals::beginEnding(sig);
    shutdown();

    EndReport report;
    if (sig == SIGHUP) report = answerEndRequest(EndRequest::HangUp);
    if (sig == SIGTERM) report = answerEndRequest(EndRequest::Terminate);
    if (!report.message.empty()) {
        std::fprintf(stderr, "%s\n", report.message.c_str());
        std::fflush(stderr);
    }
    std::exit(report.failed ? 1 : 128 + sig);
}

int NcursesTerminal::endOfItself(const std::function<EndReport()>& keep) {
    TerminalSignals::beginEndingOfItself();
    const EndReport report = keep ? keep() : EndReport{};
    alarm(0);  // kept: a request's time limit has nothing left to bound
    shutdown();
    if (!report.message.empty()) {
        std::fprintf(stderr, "%s\n", report.message.c_str());
        std::fflush(stderr);
    }
    if (report.failed) return 1;
    const int sig = TerminalSignals::endSignal();
    return sig != 0 ? 128 + sig : 0;
}

void NcursesTerminal::endProgram(int status, std::string_view farewell) {
    shutdown();
    std::fwrite(farewell.data(), 1, farewell.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    std::exit(status);
}

}  // namespace kavorin
