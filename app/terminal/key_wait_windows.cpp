// The key wait on a Windows console: its keyboard, read through the
// run-time library's _getch, whatever standard input is redirected from.
// What was typed before the wait is dropped; an arrow or function key,
// which _getch gives in two calls, is taken whole.
#include "app/terminal/key_wait.h"

#include <conio.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

bool standardInputIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

// The program runs unconfined here: the wait opens the console itself.
int openTerminal() { return 0; }

int waitForKey(int /*terminal*/) {
  // _getch reads the console, not standard input; without a console it
  // would have nothing to read, so do not wait at all.
  HANDLE console = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return 0;
  // What was typed before the bill, a key typed ahead or the second press
  // of a double Enter, is no answer to it: the console's input events are
  // dropped, and so is what the run-time library holds of them.
  FlushConsoleInputBuffer(console);
  CloseHandle(console);
  while (_kbhit() != 0) _getch();

  const ULONGLONG start = GetTickCount64();
  for (;;) {
    const int key = _getch();
    if (key == 0 || key == 0xE0) {
      _getch();  // second half of an arrow or F key
      return 0;
    }
    if (key != '\r' || GetTickCount64() - start >= static_cast<ULONGLONG>(kDoubleEnterMs)) {
      return 0;
    }
  }
}

