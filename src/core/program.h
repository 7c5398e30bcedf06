#pragma once
// The program's spine: start-up, the new-worksheet pass and the main loop.

namespace kavorin {
struct Context;

// What follows the notice: the start-up choice, or (for a worksheet named on
// the command line, already in ctx.worksheet) the main worksheet screen at once.
enum class FirstScreen { StartupChoice, MainScreen };

// The whole run: start-up sequence, then the main loop until Q. On return
// the screen is cleared in the normal colours and the program may end.
void runProgramFrom(Context& ctx, FirstScreen first);
void runProgram(Context& ctx);  // with the start-up choice

void noticeScreen(Context& ctx);
void startupChoiceScreen(Context& ctx);
void newWorksheetPass(Context& ctx);
void mainLoop(Context& ctx);
void selectAgain(Context& ctx);
}  // namespace kavorin
