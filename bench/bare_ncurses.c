/* The yardstick of the start-up benchmark: the least a full-screen ncursesw
   program does to show one line and wait for a key. */
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <locale.h>

int main(void) {
    setlocale(LC_ALL, "");
    initscr();
    mvaddstr(0, 0, "Press ENTER to continue");
    refresh();
    getch();
    endwin();
    return 0;
}
