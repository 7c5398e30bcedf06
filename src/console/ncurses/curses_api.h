#pragma once
// The one place that includes curses, with the wide-character interface on.
// Only ncurses_terminal.cpp includes this header. curses.h of ncurses also
// declares the terminfo calls we need (tigetstr, tiparm, putp), so term.h and
// its hundreds of short capability macros stay out.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
