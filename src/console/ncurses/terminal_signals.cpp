#include "console/ncurses/terminal_signals.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <vector>

#include "console/end_request.h"

namespace kavorin {

namespace {

// SIGINT, SIGTERM and SIGHUP end the program where it next waits for a key
// (the wait wakes on the signal): there the worksheet can still be kept.
constexpr std::array kEndSignals = {SIGINT, SIGTERM, SIGHUP};

// The other signals whose default action ends the process: crashes, limits,
// timers and user signals. The program cannot go on from them, so the
// handler gives the terminal back at once and lets the signal do what it
// would have done (exit status, core dump). The real-time signals, which
// also end a process by default, are added when the handlers go in.
constexpr std::array kFatalSignals = {
    SIGSEGV,   SIGABRT, SIGBUS,    SIGFPE,  SIGILL,  SIGQUIT, SIGTRAP, SIGSYS,
    SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2, SIGPIPE, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Crashes come from the program itself: their handler goes in even where
// the caller ignored the signal, since the program cannot go on past one.
// Any other signal the caller ignored (SIGPIPE often is) stays ignored.
bool isCrash(int sig) {
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGABRT ||
           sig == SIGTRAP || sig == SIGSYS;
}

// From the end signal to the end, at most this long: a program busy
// elsewhere, or a save that hangs (a directory on a dead network server),
// must not keep a closed window's process alive.
constexpr unsigned kEndSeconds = 5;

// --- What the signal handlers may touch -------------------------------------

volatile std::sig_atomic_t g_alarmIgnored = 0;  // SIGALRM came in ignored
bool g_ending = false;                          // the ending has set the end signals and the alarm
char g_resetString[512];
std::size_t g_resetLength = 0;
termios g_savedTermios;
bool g_haveTermios = false;

constexpr char kNoTimeLeft[] =
    "kavorin: there was no time left to save the worksheet; the figures entered since the "
    "last save are lost\n";

void writeStderr(const char* text, std::size_t length) {
    ssize_t written = write(STDERR_FILENO, text, length);
    (void)written;
}

// What a handler can do to give the terminal back: write the prepared reset
// string and put the line discipline back.
void restoreFromHandler() {
    if (g_resetLength > 0) {
        ssize_t written = write(STDOUT_FILENO, g_resetString, g_resetLength);
        (void)written;
    }
    if (g_haveTermios) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
}

void onEndSignal(int sig) {
    if (endRequestSignal() != 0) return;  // the first request is the one being served
    noteEndRequest(sig);
    alarm(kEndSeconds);
}

void onFatalSignal(int sig) {
    restoreFromHandler();
    runExitCleanup();
    signal(sig, SIG_DFL);
    raise(sig);
}

// SIGALRM is both a signal of its own and the limit on ending: once an end
// signal came, the alarm means the time for ending ran out.
void onAlarm(int sig) {
    const int endSignal = endRequestSignal();
    if (endSignal == 0) {
        if (g_alarmIgnored) return;
        onFatalSignal(sig);
        return;
    }
    restoreFromHandler();
    runExitCleanup();
    if (endSignal == SIGINT) _exit(128 + SIGINT);
    writeStderr(kNoTimeLeft, sizeof kNoTimeLeft - 1);
    _exit(1);
}

// An alternate stack, so that even a stack overflow gets the terminal back.
void installCrashStack() {
    static std::array<char, 64 * 1024> stack;
    stack_t ss{};
    ss.ss_sp = stack.data();
    ss.ss_size = stack.size();
    sigaltstack(&ss, nullptr);
}

std::vector<int> fatalSignals() {
    std::vector<int> sigs(kFatalSignals.begin(), kFatalSignals.end());
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigs.push_back(sig);
    return sigs;
}

// Every signal handled here: the end signals, SIGALRM and the fatal ones.
std::vector<int> handledSignals() {
    std::vector<int> sigs(kEndSignals.begin(), kEndSignals.end());
    sigs.push_back(SIGALRM);
    for (int sig : fatalSignals()) sigs.push_back(sig);
    return sigs;
}

}  // namespace

void TerminalSignals::saveBefore() {
    g_haveTermios = tcgetattr(STDIN_FILENO, &g_savedTermios) == 0;
    for (int sig : handledSignals()) {
        const auto i = static_cast<std::size_t>(sig);
        saved_[i] = sigaction(sig, nullptr, &oldAction_[i]) == 0;
    }
}

bool TerminalSignals::wasIgnored(int sig) const {
    const auto i = static_cast<std::size_t>(sig);
    return saved_[i] && oldAction_[i].sa_handler == SIG_IGN;
}

void TerminalSignals::install(std::string_view resetString) {
    g_resetLength = std::min(resetString.size(), sizeof g_resetString);
    std::memcpy(g_resetString, resetString.data(), g_resetLength);
    clearEndRequest();
    g_ending = false;

    struct sigaction sa {};
    // Each end signal is held back while the handler of another runs, so
    // that the first one to come is the one served: SIGHUP and then at once
    // SIGTERM is a hang-up, though the later signal's handler would
    // otherwise run first, on top of the earlier one's.
    sigemptyset(&sa.sa_mask);
    for (int sig : kEndSignals) sigaddset(&sa.sa_mask, sig);
    // No SA_RESTART: a signal must end the blocking read so the flag is seen.
    sa.sa_flags = 0;
    sa.sa_handler = onEndSignal;
    for (int sig : kEndSignals) {
        // A signal the caller ignores (nohup) stays ignored.
        if (wasIgnored(sig)) continue;
        sigaction(sig, &sa, nullptr);
    }
    // The alarm's handler goes in even where it was ignored: it keeps time
    // for ending, and otherwise does nothing.
    g_alarmIgnored = wasIgnored(SIGALRM) ? 1 : 0;
    sa.sa_handler = onAlarm;
    sigaction(SIGALRM, &sa, nullptr);

    installCrashStack();
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK;
    sa.sa_handler = onFatalSignal;
    for (int sig : fatalSignals()) {
        if (!isCrash(sig) && wasIgnored(sig)) continue;
        sigaction(sig, &sa, nullptr);
    }
}

void TerminalSignals::restore() {
    g_resetLength = 0;
    for (int sig : handledSignals()) {
        const auto i = static_cast<std::size_t>(sig);
        const bool keptForEnding =
            g_ending && (sig == SIGALRM || std::find(kEndSignals.begin(), kEndSignals.end(), sig) !=
                                               kEndSignals.end());
        if (saved_[i] && !keptForEnding) sigaction(sig, &oldAction_[i], nullptr);
    }
}

int TerminalSignals::endSignal() {
    return endRequestSignal();
}

void TerminalSignals::beginEnding(int sig) {
    // While the worksheet is kept, a second request changes nothing, and the
    // alarm bounds the time it may take (a terminal that went away without a
    // hang-up has not started it yet).
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = SIG_IGN;
    for (int s : kEndSignals) sigaction(s, &sa, nullptr);
    sa.sa_handler = onAlarm;
    sigaction(SIGALRM, &sa, nullptr);
    beginServingEndRequest(sig);
    g_ending = true;
    // The time runs from the signal on, where there was one.
    const unsigned left = alarm(kEndSeconds);
    if (left != 0) alarm(left);
}

void TerminalSignals::beginEndingOfItself() {
    // The end signals keep their handler, which notes the first request and
    // starts the alarm; only the waits no longer give up at one.
    kavorin::beginEndingOfItself();
    g_ending = true;
}

}  // namespace kavorin
