// The printed bill: thirteen cost lines and the three totals.
#pragma once

#include "billing/stay_records.h"
#include "console/descriptor_buffers.h"

// Writes the bill to out, a separator, the thirteen cost lines, a separator
// and the net, taxed and surcharged totals, each line flushed as it ends.
// Every number has six significant digits, as printf's %g writes it.
void printBill(OutputBuffer& out, const Bill& bill);
