#pragma once
// A terminal back end: shows the screen model, delivers keys and time, and
// makes the short audible signal. Screens never talk to one directly; they
// go through Console.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/key.h"
#include "console/screen.h"

namespace kavorin {

struct Date {
    int year = 2000, month = 1, day = 1;
};

// The system asks the program to end: its terminal was closed (a hang-up)
// or it was told to terminate.
enum class EndRequest { HangUp, Terminate };

// What the program made of such a request: a line for standard error (empty
// when there is nothing to say), and whether something that should have been
// kept could not be.
struct EndReport {
    std::string message;
    bool failed = false;
};
using EndRequestHandler = std::function<EndReport(EndRequest)>;

class Terminal {
  public:
    virtual ~Terminal() = default;

    // Bring the terminal up to date with the model. Called only just before
    // the program blocks, so one screenful of writes is one update.
    virtual void present(const Screen& screen, const CursorView& cursor) = 0;

    // The next key typed, waiting at most timeoutMs milliseconds (negative:
    // for ever, 0: not at all). std::nullopt when the time ran out.
    virtual std::optional<Key> readKey(std::int64_t timeoutMs) = 0;

    // The short audible signal: the speaker's tone and the standard beep alike.
    virtual void bell() = 0;

    // Milliseconds on a monotonic clock.
    virtual std::int64_t nowMs() = 0;

    virtual Date today() = 0;

    // Ends the program at once (Ctrl-C in the line editor): the terminal is
    // restored first, then the farewell is shown where it stays visible (the
    // program's own screen is gone by then). Does not return.
    [[noreturn]] virtual void endProgram(int status, std::string_view farewell) = 0;

    // What the program does when it is asked to end. The back end notices the
    // request where the program waits for a key, gives the terminal back,
    // runs the handler on the program's own thread and ends the program: with
    // the usual status of the signal, or 1 when the report says it failed.
    void setEndRequestHandler(EndRequestHandler handler) { onEndRequest_ = std::move(handler); }

  protected:
    EndReport answerEndRequest(EndRequest request) const {
        return onEndRequest_ ? onEndRequest_(request) : EndReport{};
    }

  private:
    EndRequestHandler onEndRequest_;
};

}  // namespace kavorin
