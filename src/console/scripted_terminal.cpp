/*
 * Plays a queue of scripted keys and end requests to the program on a virtual clock. Entries leave
 * the queue only through readKey, in the order they were added, and a wait there moves the clock
 * instead of sleeping. Each present keeps a full copy of the screen, which showed searches later.
 * The program's end and a script run dry both reach the test as exceptions.
 */
#include "console/scripted_terminal.h"

#include <csignal>

namespace kavorin {

namespace {
// A program that keeps polling with nothing left to type is stuck: stop it.
constexpr std::int64_t kIdleLimitMs = 24LL * 3600 * 1000;
}  // namespace

void ScriptedTerminal::type(std::string_view chars) {
    for (char c : chars) press(Key::character(static_cast<std::uint8_t>(c)));
}

void ScriptedTerminal::press(Key key) {
    script_.push_back({key, std::nullopt, {}});
}

void ScriptedTerminal::pressAt(std::int64_t atMs, Key key) {
    script_.push_back({key, atMs, {}});
}

void ScriptedTerminal::requestEnd(EndRequest request) {
    script_.push_back({Key{}, std::nullopt, request});
}

void ScriptedTerminal::typeAfter(std::int64_t delayMs, std::string_view chars) {
    // Times build on the last entry only if it has one, otherwise on the clock as it stands now:
    // at 0, a delay of 100 puts "ab" at 100 and 200.
    std::int64_t at = now_;
    if (!script_.empty() && script_.back().atMs) at = *script_.back().atMs;
    for (char c : chars)
        script_.push_back({Key::character(static_cast<std::uint8_t>(c)), at += delayMs, {}});
}

void ScriptedTerminal::present(const Screen& screen, const CursorView& cursor) {
    ++presents_;
    lastCursor_ = cursor;
    frames_.push_back(screen);
    cursors_.push_back(cursor);
}

bool ScriptedTerminal::showed(int row, int col, std::string_view text) const {
    for (const Screen& s : frames_)
        if (s.rowText(row).compare(static_cast<std::size_t>(col - 1), text.size(), text) == 0)
            return true;
    return false;
}

std::optional<Key> ScriptedTerminal::readKey(std::int64_t timeoutMs) {
    if (script_.empty()) {
        if (timeoutMs < 0) throw ScriptExhausted();
        if (idleSince_ < 0) idleSince_ = now_;
        now_ += timeoutMs;
        if (now_ - idleSince_ > kIdleLimitMs) {
            idleSince_ = -1;
            throw ScriptExhausted();
        }
        ++emptyReads_;
        return std::nullopt;
    }
    idleSince_ = -1;
    const Scripted next = script_.front();
    const std::int64_t at = next.atMs.value_or(now_);
    // A key due at 500, polled from 0 with a timeout of 200, gives two empty reads and comes on
    // the third, with the clock at 500.
    if (timeoutMs >= 0 && at > now_ + timeoutMs) {
        now_ += timeoutMs;
        ++emptyReads_;
        return std::nullopt;
    }
    if (at > now_) now_ = at;
    script_.pop_front();
    if (next.end) {
        // The handler runs before the throw, since its report decides the status: 129 for a
        // hang-up, 143 for a termination, 1 on failure.
        const EndReport report = answerEndRequest(*next.end);
        const int signal = *next.end == EndRequest::HangUp ? SIGHUP : SIGTERM;
        throw ProgramEnded(report.failed ? 1 : 128 + signal, report.message);
    }
    return next.key;
}

void ScriptedTerminal::bell() {
    bells_.push_back(now_);
}

void ScriptedTerminal::endProgram(int status, std::string_view farewell) {
    throw ProgramEnded(status, farewell);
}

}  // namespace kavorin
