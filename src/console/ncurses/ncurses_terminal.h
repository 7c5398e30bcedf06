#pragma once
// The real terminal, through ncursesw: shows the screen model (code page 437
// glyphs, 16 colours, blink, cursor shape), reads and decodes the keyboard,
// rings the bell, copes with resizing, and gives the terminal back the way it
// found it on every way out: a normal end, Ctrl-C, a crash, and every signal
// whose default action ends a process. SIGHUP and SIGTERM first let the
// program keep its worksheet (the end-request handler).
#include <functional>
#include <memory>

#include "console/terminal.h"

namespace kavorin {

class NcursesTerminal final : public Terminal {
  public:
    // Takes over the terminal on stdin/stdout. Throws std::runtime_error when
    // there is no usable terminal (not a tty, unknown TERM, a terminal that
    // cannot move its cursor), with a message that says what to do. One at a
    // time.
    NcursesTerminal();
    ~NcursesTerminal() override;
    NcursesTerminal(const NcursesTerminal&) = delete;
    NcursesTerminal& operator=(const NcursesTerminal&) = delete;

    void present(const Screen& screen, const CursorView& cursor) override;
    std::optional<Key> readKey(std::int64_t timeoutMs) override;
    void bell() override;
    std::int64_t nowMs() override;
    Date today() override;
    [[noreturn]] void endProgram(int status, std::string_view farewell) override;

    // Restores the terminal; afterwards the object only keeps time. Safe to
    // call more than once.
    void shutdown();

    // The program ends of itself (Q). keep writes what must be kept on the
    // way out, as on a request to end: a request that comes meanwhile does
    // not break it off, and only the alarm it starts bounds it. Then the
    // terminal is given back and keep's line shown. The exit status: 1 when
    // keeping failed, else that of the request that came (128 + its
    // signal), else 0.
    int endOfItself(const std::function<EndReport()>& keep);

    struct State;

  private:
    // SIGHUP, SIGTERM or SIGINT came (or the terminal went away): gives the
    // terminal back, lets the program keep its worksheet within a few
    // seconds, says where it went, and ends.
    [[noreturn]] void endOnRequest(int sig);

    std::unique_ptr<State> state_;
};

}  // namespace kavorin
