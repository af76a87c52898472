#include "console/bill_report.h"

void printBill(std::ostream&, const Bill&) {}
