#pragma once
// The program's spine: start-up, the new-worksheet pass and the main loop.

namespace kavorin {
struct Context;

// The whole run: start-up sequence, then the main loop until Q. On return
// the screen is cleared in the normal colours and the program may end.
void runProgram(Context& ctx);

void noticeScreen(Context& ctx);
void startupChoiceScreen(Context& ctx);
void newWorksheetPass(Context& ctx);
void mainLoop(Context& ctx);
void selectAgain(Context& ctx);
}  // namespace kavorin
