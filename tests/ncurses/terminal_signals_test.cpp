// The end signals while the program holds the terminal: the first request is
// the one served, even where a later one's handler would run first.
#include "console/ncurses/terminal_signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include "console/end_request.h"

namespace kavorin {
namespace {

// Both signals pending when they are let through: the kernel starts the
// handler of SIGHUP, and SIGTERM, still pending, would run on top of it
// before it had noted anything, unless it is held back meanwhile.
TEST(TerminalSignals, TheFirstEndRequestWinsWhenAnotherComesAtOnce) {
    TerminalSignals signals;
    signals.saveBefore();
    signals.install("");
    sigset_t both, old;
    sigemptyset(&both);
    sigaddset(&both, SIGHUP);
    sigaddset(&both, SIGTERM);
    ASSERT_EQ(sigprocmask(SIG_BLOCK, &both, &old), 0);
    ::raise(SIGHUP);
    ::raise(SIGTERM);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    ::alarm(0);  // the time limit for ending that the first handler started
    EXPECT_EQ(endRequestSignal(), SIGHUP) << "served as the terminal closed";
    EXPECT_TRUE(endRequested());
    signals.restore();
    clearEndRequest();
}

// Q: the worksheet kept on the way out is written on through a request that
// comes meanwhile, which is noted for the exit status; once the terminal is
// given back, a further request is still only noted, not the end of the
// program by the caller's handler.
TEST(TerminalSignals, EndingOfItselfGoesOnThroughARequest) {
    TerminalSignals signals;
    signals.saveBefore();
    signals.install("");
    TerminalSignals::beginEndingOfItself();
    EXPECT_EQ(endRequestSignal(), 0);
    ::raise(SIGTERM);
    EXPECT_EQ(endRequestSignal(), SIGTERM);
    EXPECT_FALSE(endRequested()) << "the waits go on";
    EXPECT_GT(::alarm(0), 0u) << "the request started the time limit";
    signals.restore();
    ::raise(SIGHUP);  // with the default action back, this would end the test
    EXPECT_EQ(endRequestSignal(), SIGTERM) << "the first request is the one that counts";
    ::alarm(0);
    // The caller's handlers back for the tests after this one.
    signals.install("");
    signals.restore();
    clearEndRequest();
}

}  // namespace
}  // namespace kavorin
