#pragma once
// The system's request that the program end (its terminal closed, SIGTERM),
// as every wait that can last sees it. The terminal back end notes the
// request in its signal handler and serves it where the program next waits
// for a key. A wait elsewhere (a printer that takes no bytes, a huge file
// being read) gives up as soon as a request is there: its step fails, and
// the failure's pause, a key wait, serves the request while the worksheet is
// still as it stood before that step.
namespace kavorin {

// From a signal handler (async-signal-safe): the first request is the one
// that counts, later ones change nothing.
void noteEndRequest(int sig);

// The signal of the request noted (SIGINT, SIGTERM or SIGHUP), 0 for none.
int endRequestSignal();

// True while a request waits to be served: a lasting wait gives up.
bool endRequested();

// The request sig is being served: from now on the waits go on, for the
// worksheet kept on the way out is written through them too.
void beginServingEndRequest(int sig);

// The program ends of itself (Q): the waits go on from now on, as while a
// request is served, for the worksheet kept on the way out; a request that
// comes meanwhile is still noted (endRequestSignal), so that the exit status
// can be its own.
void beginEndingOfItself();

// No request noted (for tests).
void clearEndRequest();

// What must be undone on every way out, also where a signal handler ends
// the program at once (the time for ending ran out, a crash): one
// async-signal-safe function, set by whoever leaves something behind
// (core/safe_replace.cpp: the temporary files being written).
using ExitCleanup = void (*)();
void setExitCleanup(ExitCleanup cleanup);
// Runs it; async-signal-safe.
void runExitCleanup();

}  // namespace kavorin
