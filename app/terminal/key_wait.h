// The console outside standard input and output: whether the answers come
// from a person at a terminal, and the closing key press.
#pragma once

// Returns true when standard input is a terminal rather than a file or pipe.
bool standardInputIsTerminal();

// Opens the console for the key wait: where a process cannot open files
// once it has confined itself, before it does. Returns its descriptor, or
// -errno where it cannot be opened (then reported by the wait).
int openTerminal();

// An Enter this soon after the bill is the second press of the double
// Enter that ended the last answer, not an answer to the bill: it does not
// end the wait.
inline constexpr int kDoubleEnterMs = 500;

// Waits for one key press on the console keyboard, terminal (from
// openTerminal(), which the wait closes), unbuffered and without echo,
// whatever standard input is redirected from: a key pressed after the
// wait has begun. What was typed before it is dropped, and an Enter within
// half a second of its start (the second press of a double Enter) does not
// end it. Returns at once when the process has no console. The terminal's
// modes are restored on every way out, including the terminating signals,
// which then end the process.
// Returns 0, or the errno of a console that is there but could not be
// opened.
int waitForKey(int terminal);
