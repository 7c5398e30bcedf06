#pragma once
// The signals while the program holds the terminal, and the terminal given
// back on every way out. The end requests (SIGINT, SIGTERM, SIGHUP) are only
// noted, for the key wait to act on where the worksheet can still be kept;
// every other signal whose default action ends the process gives the
// terminal back at once and then does what it would have done (its exit
// status, a core dump).
#include <signal.h>

#include <array>
#include <string_view>

namespace kavorin {

class TerminalSignals {
  public:
    // Before curses starts: the line discipline and the signal handlers as
    // the caller left them, to be put back.
    void saveBefore();
    // With curses running: the bytes that give the terminal back (sent from
    // a handler, so prepared now), and the program's handlers in.
    void install(std::string_view resetString);
    // The caller's handlers back; no handler sends the reset bytes any more.
    // Once the program is ending, the end signals and the alarm stay as the
    // ending set them: the worksheet may still be being kept.
    void restore();

    // The end request that came (SIGINT, SIGTERM or SIGHUP), 0 for none.
    static int endSignal();
    // The program ends on request sig: further requests are ignored, and the
    // alarm bounds the time left (counted from the signal, where there was one).
    static void beginEnding(int sig);
    // The program ends of itself (Q): the worksheet is kept on the way out as
    // on a request, its writing not given up at a signal. An end signal that
    // comes meanwhile is noted (endSignal, for the exit status) and starts
    // the alarm, the last resort should the writing hang.
    static void beginEndingOfItself();

  private:
    bool wasIgnored(int sig) const;

    // How each signal was handled before the terminal was taken over.
    std::array<struct sigaction, NSIG> oldAction_{};
    std::array<bool, NSIG> saved_{};
};

}  // namespace kavorin
