// The printed bill: thirteen cost lines and the three totals.
#pragma once

#include <iosfwd>

#include "billing/stay_records.h"

// Writes the bill to out, one flushed line at a time.
void printBill(std::ostream& out, const Bill& bill);
