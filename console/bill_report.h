// The printed bill: thirteen cost lines and the three totals.
#pragma once

#include <iosfwd>

#include "billing/stay_records.h"

// Writes the bill to out, a separator, the thirteen cost lines, a separator
// and the net, taxed and surcharged totals, each line flushed as it ends.
// Every number is the stream's default rendering of a double.
void printBill(std::ostream& out, const Bill& bill);
