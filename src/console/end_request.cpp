/*
 * Keeps the first signal noted and a serving flag; endRequested() holds only while a signal is set
 * and the flag is not.
 */
#include "console/end_request.h"

#include <csignal>

namespace kavorin {
namespace {

volatile std::sig_atomic_t g_signal = 0;
volatile std::sig_atomic_t g_serving = 0;
ExitCleanup g_cleanup = nullptr;

}  // namespace

void noteEndRequest(int sig) {
    if (g_signal == 0) g_signal = sig;
}

int endRequestSignal() {
    return static_cast<int>(g_signal);
}

bool endRequested() {
    return g_signal != 0 && g_serving == 0;
}

void beginServingEndRequest(int sig) {
    g_signal = sig;
    g_serving = 1;
}

void beginEndingOfItself() {
    // g_signal is left alone, so endRequestSignal() still reports a signal noted before or after
    // this.
    g_serving = 1;
}

void clearEndRequest() {
    g_signal = 0;
    g_serving = 0;
}

void setExitCleanup(ExitCleanup cleanup) {
    g_cleanup = cleanup;
}

void runExitCleanup() {
    // Does nothing while no cleanup is set.
    if (const ExitCleanup cleanup = g_cleanup) cleanup();
}

}  // namespace kavorin
