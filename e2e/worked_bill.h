// The worked bill, the example that most tests run, as its fixtures hold
// it: the answers and the bill's last line are read from there, never
// written out again.
#pragma once

#include <string>

#include "e2e/process_runs.h"

// The file of its answers, one a line.
inline const std::string kWorkedAnswersFile =
    std::string(FIXTURES_DIR) + "/worked_bill.answers";

// Its answers.
inline const std::string kWorkedAnswers = readFixture("worked_bill.answers");

// The last line of its bill, the surcharged total, without a line end.
inline const std::string kWorkedLastLine = [] {
  std::string bill = readFixture("worked_bill.expected");
  while (!bill.empty() && bill.back() == '\n') bill.pop_back();
  return bill.substr(bill.rfind('\n') + 1);
}();
