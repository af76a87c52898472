// The dialogue's open question, asked again when a stopped program is
// continued at the terminal (a shell's fg after Ctrl-Z): the shell has
// written its command line meanwhile, and a cursor below it with no
// prompt would look like a program that has hung.
//
// While the watch is on, SIGCONT is caught by a handler that only records
// it, and that interrupts the call it comes in (no SA_RESTART): a read of
// the terminal that the stop halted returns then, where it would otherwise
// go on waiting unseen. The input buffer asks continuedInForeground before
// each read for the start of an answer, so a stop that came before the
// read began is seen too; only one that comes in the few instructions between the
// question and the read is seen at the next read instead. A continue in
// the background (a shell's bg) asks nothing again: the program's next
// read of the terminal stops it once more, and the question is asked when
// it comes to the foreground. Where there are no such signals (Windows),
// the watch does nothing.
#pragma once

// Catches SIGCONT as above, for the rest of the run: the key wait's own
// watch catches it while it waits, and gives this one back after.
void startContinueWatch();

// True when a SIGCONT has come since the last call, and the process's group
// has the terminal at descriptor in the foreground. An InterruptCheck.
bool continuedInForeground(int descriptor);
