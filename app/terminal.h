// The console outside standard input and output: whether the answers come
// from a person at a terminal, and the closing key press.
#pragma once

// Returns true when standard input is a terminal rather than a file or pipe.
bool standardInputIsTerminal();

// Waits for one key press on the console keyboard, unbuffered and without
// echo, whatever standard input is redirected from. Returns at once when the
// process has no console. The terminal's modes are restored on every way
// out, including the terminating signals, which then end the process.
// Returns 0, or the errno of a console that is there but cannot be opened.
int waitForKey();
