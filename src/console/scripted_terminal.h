#pragma once
// A terminal for tests: keys come from a script, time from a virtual clock,
// so a pause costs no real time and a key can be pressed in the middle of one.
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal.h"

namespace kavorin {

// Thrown when the program waits for a key and the script has none left.
struct ScriptExhausted : std::runtime_error {
    ScriptExhausted() : std::runtime_error("the key script ran out") {}
};

// Thrown by endProgram, so that a test can see the program end.
struct ProgramEnded : std::runtime_error {
    ProgramEnded(int s, std::string_view words)
        : std::runtime_error("the program ended"), status(s), farewell(words) {}
    int status;
    std::string farewell;
};

class ScriptedTerminal : public Terminal {
  public:
    // Keys that are typed as soon as the program looks for one.
    void type(std::string_view chars);  // each byte one character key
    void press(Key key);
    // A key typed at a virtual time (ms since the start of the clock).
    void pressAt(std::int64_t atMs, Key key);
    // A key typed this many ms after the key before it was taken (or after now).
    void typeAfter(std::int64_t delayMs, std::string_view chars);
    // Where the script has come to this point, the system asks the program
    // to end: the end-request handler runs and ProgramEnded is thrown with
    // its message as the farewell and the status the real terminal gives.
    void requestEnd(EndRequest request);

    void present(const Screen& screen, const CursorView& cursor) override;
    std::optional<Key> readKey(std::int64_t timeoutMs) override;
    void bell() override;
    std::int64_t nowMs() override { return now_; }
    Date today() override { return today_; }
    [[noreturn]] void endProgram(int status, std::string_view farewell) override;

    void setToday(Date d) { today_ = d; }
    void advance(std::int64_t ms) { now_ += ms; }
    std::size_t keysLeft() const { return script_.size(); }
    const std::vector<std::int64_t>& bells() const { return bells_; }
    int presents() const { return presents_; }
    // How often readKey came back without a key: each one a wake-up of a
    // waiting program that found nothing to do.
    int emptyReads() const { return emptyReads_; }
    const CursorView& lastCursor() const { return lastCursor_; }
    // Every screen the program showed, in order: what the user saw at each
    // moment the program waited.
    const std::vector<Screen>& frames() const { return frames_; }
    // The cursor as shown with each of those screens.
    const std::vector<CursorView>& cursors() const { return cursors_; }
    // True when some shown screen had text at row, col.
    bool showed(int row, int col, std::string_view text) const;

  private:
    struct Scripted {
        Key key;
        std::optional<std::int64_t> atMs;
        std::optional<EndRequest> end;
    };
    std::deque<Scripted> script_;
    std::int64_t now_ = 0;
    Date today_{2026, 12, 20};
    std::vector<std::int64_t> bells_;
    int presents_ = 0;
    int emptyReads_ = 0;
    CursorView lastCursor_;
    std::vector<Screen> frames_;
    std::vector<CursorView> cursors_;
    std::int64_t idleSince_ = -1;  // when the script ran dry, while the program still polls
};

}  // namespace kavorin
