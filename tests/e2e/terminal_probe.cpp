// Drives the real terminal the way the program does, for the end-to-end test:
// draws a known screen through the console, then logs every key it receives
// to KEYLOG as "character scan" and shows the last one on row 5.
//
// Keys with a meaning here: b block cursor, u underline cursor, h hidden
// cursor, l reads a line (where Ctrl-C ends the program), w works for 30
// seconds without looking at the keyboard, q ends normally.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/cp437.h"
#include "console/ncurses/ncurses_terminal.h"

using namespace kavorin;

namespace {

struct Sample {
    std::string_view glyph;
    Style style;
};

using enum Color;

constexpr Style kPlain{White, Black};
constexpr Style kBar{Black, White};

// Row 3: one glyph in every other column, each in its own colours.
const Sample kSamples[] = {
    {"◄"_cp, {Yellow, Blue}},       {"►"_cp, {Yellow, Blue}},        {"☼"_cp, {BrightWhite, Red}},
    {"÷"_cp, {Black, White}},       {"╔"_cp, {LightGreen, Black}},   {"═"_cp, {LightCyan, Green}},
    {"║"_cp, {LightRed, Cyan}},     {"┘"_cp, {LightBlue, Magenta}},  {"▒"_cp, {Yellow, Blue, true}},
    {"☺"_cp, {White, Brown, true}}, {"⌂"_cp, {LightMagenta, Black}}, {"é"_cp, {White, Red}},
};

void drawProbeScreen(Console& console) {
    console.setColors(kPlain);
    console.clearScreen();
    console.placeCursor(1, 1);
    console.writeText("kavorin terminal probe", LineEnd::Stay);
    int col = 1;
    for (const Sample& s : kSamples) {
        console.placeCursor(3, col);
        console.setColors(s.style);
        console.writeText(s.glyph, LineEnd::Stay);
        col += 2;
    }
    // The menu bar fills row 25 to its last cell without scrolling.
    console.setColors(kBar);
    console.placeCursor(25, 1);
    std::string bar(" probe bar");
    bar.resize(79, ' ');
    console.writeText(bar + std::string("►"_cp), LineEnd::Stay);
    console.setColors(kPlain);
    console.placeCursor(5, 1);
    console.writeText("last key: none", LineEnd::Stay);
    console.placeCursor(20, 10, Cursor::Underline);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: terminal_probe KEYLOG\n");
        return 2;
    }
    std::FILE* log = std::fopen(argv[1], "w");
    if (!log) {
        std::perror(argv[1]);
        return 2;
    }

    NcursesTerminal terminal;
    Console console(terminal);
    drawProbeScreen(console);

    int count = 0;
    for (;;) {
        const std::string key = console.pollKey();
        if (key.empty()) {
            console.pauseOrKey(1);
            continue;
        }
        const int ch = static_cast<unsigned char>(key[0]);
        const int scan = key.size() > 1 ? static_cast<unsigned char>(key[1]) : 0;
        std::fprintf(log, "%d %d\n", ch, scan);
        std::fflush(log);

        char text[40];
        std::snprintf(text, sizeof text, "last key: #%d %d %d    ", ++count, ch, scan);
        console.placeCursor(5, 1);
        console.writeText(text, LineEnd::Stay);
        if (ch == 'b')
            console.placeCursor(20, 10, Cursor::Block);
        else if (ch == 'u')
            console.placeCursor(20, 10, Cursor::Underline);
        else if (ch == 'h')
            console.placeCursor(20, 10, Cursor::Hidden);
        else
            console.placeCursor(20, 10);
        if (ch == 'l') {
            console.placeCursor(7, 1);
            const std::string line = console.readLine("line: ", LineEnd::NewLine);
            std::fprintf(log, "line %s\n", line.c_str());
            std::fflush(log);
        }
        if (ch == 'w') {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (ch == 'q') break;
    }
    std::fclose(log);
    return 0;
}
