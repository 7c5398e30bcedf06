#pragma once
// The one place that includes curses, with the wide-character interface on.
// Only the back end's own files include this header. curses.h of ncurses also
// declares most terminfo calls we need (tigetstr, tiparm, putp), so term.h
// and its hundreds of short capability macros stay out of all but
// terminal_type.cpp, which needs setupterm.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
