// The printed bill: thirteen cost lines and the three totals.
#pragma once

#include <cstddef>
#include <string_view>

#include "billing/stay_records.h"
#include "console/descriptor_buffers.h"

// Writes the bill to out, a separator, the thirteen cost lines, a separator
// and the net, taxed and surcharged totals, each line flushed as it ends.
// Every number has six significant digits, as printf's %g writes it.
void printBill(OutputBuffer& out, const Bill& bill);

// The name of one figure of the bill (a position below kFigureCount, in
// the order printed), as its line calls it: "Kosten Telefon".
std::string_view figureName(std::size_t figure);
