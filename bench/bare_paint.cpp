// The least a curses program does for a full screen: start curses with colours, fill every
// cell with a character in one of a few colour pairs, show it, and wait for a key.
#define NCURSES_NOMACROS 1
#include <curses.h>

#include <clocale>

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  start_color();
  const short colours[][2] = {{COLOR_BLACK, COLOR_WHITE},
                              {COLOR_WHITE, COLOR_BLUE},
                              {COLOR_BLACK, COLOR_CYAN},
                              {COLOR_YELLOW, COLOR_BLUE}};
  for (short i = 0; i < 4; ++i) init_pair(static_cast<short>(i + 1), colours[i][0], colours[i][1]);
  int rows = 0, cols = 0;
  getmaxyx(stdscr, rows, cols);
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      const wchar_t text[2] = {static_cast<wchar_t>(L'A' + (row + col) % 26), L'\0'};
      const short pair = static_cast<short>(1 + (row / 4 + col / 16) % 4);
      cchar_t cc;
      setcchar(&cc, text, A_NORMAL, pair, nullptr);
      mvadd_wch(row, col, &cc);
    }
  }
  refresh();
  getch();
  endwin();
  return 0;
}
