/*
 * Checks the bill's text, captured in memory, byte for byte where the layout matters and by
 * searching for single lines elsewhere. Most tests go through reportOf; the flush test keeps the
 * output object itself, to count its transfers.
 */
#include "console/bill_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "billing/cost_rules.h"
#include "console/memory_buffers.h"

namespace {

// Spelled out instead of taken from separatorLine, so that a change there fails the tests.
const std::string kSeparator =
    "---------------------------------------------\n";

std::string reportOf(const Bill& bill) {
  MemoryOutput out;
  printBill(out.buffer, bill);
  return out.written();
}

TEST(BillReport, PrintsTheWorkedBill) {
  // The values go in by position: thirteen costs in printed order, then their sum, 2937.3. The
  // taxed total is 3407.268, printed as 3407.27; with 12.33 more it is 3419.598, which rounds to
  // 3419.60 and loses its last zero.
  const Bill bill{1120, 560, 168, 126,  108, 81, 350, 262.5,
                  45,   30,  19.8, 7,   60,  2937.3};
  EXPECT_EQ(kSeparator +
                "Uebernachtungskosten Erwachsene ...: 1120\n"
                "Uebernachtungskosten Kinder .......: 560\n"
                "Fruehstueckskosten Erwachsene .....: 168\n"
                "Fruehstueckskosten Kinder .........: 126\n"
                "Mittagessenkosten Erwachsene ......: 108\n"
                "Mittagessenkosten Kinder ..........: 81\n"
                "Abendessenkosten Erwachsene .......: 350\n"
                "Abendessenkosten Kinder ...........: 262.5\n"
                "Kosten Minibar (Alkoholisch) ......: 45\n"
                "Kosten Minibar (Nicht-Alkoholisch) : 30\n"
                "Kosten Pay-TV .....................: 19.8\n"
                "Kosten Telefon ....................: 7\n"
                "Kosten Sonnenschirm ...............: 60\n" +
                kSeparator +
                "Gesamtkosten (ohne Steuer) ........: 2937.3\n"
                "Gesamtkosten (mit Steuer) .........: 3407.27\n"
                "Gesamtkosten (mit Rev.) ...........: 3419.6\n",
            reportOf(bill));
}

TEST(BillReport, PrintsTheEmptyBillWithTheSurchargeLast) {
  const std::string report = reportOf(Bill{});
  // Two separators, thirteen cost lines and three totals.
  EXPECT_EQ(18, std::count(report.begin(), report.end(), '\n'));
  EXPECT_NE(std::string::npos,
            report.find("Kosten Sonnenschirm ...............: 0\n" +
                        kSeparator +
                        "Gesamtkosten (ohne Steuer) ........: 0\n"
                        "Gesamtkosten (mit Steuer) .........: 0\n"
                        "Gesamtkosten (mit Rev.) ...........: 12.33\n"));
}

// Each figure is written with six significant digits, in fixed notation
// for decimal exponents from -4 to 5 and in scientific notation otherwise.
TEST(BillReport, WritesFiguresWithSixSignificantDigits) {
  // The edges matter most: 999999 still fits six digits, while 999999.5 rounds up to a seventh and
  // changes notation. -0.0 loses its sign, but -1e-300 is not zero and keeps it.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {480, "480"},           {262.5, "262.5"},       {19.8, "19.8"},
      {0, "0"},               {128.33, "128.33"},     {3407.268, "3407.27"},
      {1e6, "1e+06"},         {999999, "999999"},     {999999.5, "1e+06"},
      {1234567.5, "1.23457e+06"}, {0.00001, "1e-05"}, {0.0001, "0.0001"},
      {0.1, "0.1"},           {1.0 / 3, "0.333333"},  {-7.5, "-7.5"},
      {1e300, "1e+300"},      {-0.0, "0"},            {-1e-300, "-1e-300"},
  };
  for (const auto& c : cases) {
    Bill bill;
    // The net total is printed without being recomputed, so any value can be tried through it
    // alone.
    bill.netTotal = c.value;
    const std::string report = reportOf(bill);
    // The closing line feed makes the match cover the whole number; without it, "0" would also be
    // found in "0.1".
    EXPECT_NE(std::string::npos,
              report.find("Gesamtkosten (ohne Steuer) ........: " +
                          std::string(c.text) + "\n"))
        << c.text;
  }
}

TEST(BillReport, NamesEachFigureAsItsLineDoes) {
  const struct {
    std::size_t figure;
    const char* name;
  } cases[] = {
      {0, "Uebernachtungskosten Erwachsene"},
      {9, "Kosten Minibar (Nicht-Alkoholisch)"},
      {11, "Kosten Telefon"},
      {kNetTotalFigure, "Gesamtkosten (ohne Steuer)"},
      {kTaxedTotalFigure, "Gesamtkosten (mit Steuer)"},
      {kSurchargedTotalFigure, "Gesamtkosten (mit Rev.)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.name, figureName(c.figure));
  // Every figure is named by its printed line's label, in the order
  // printed, and every line of a figure has a name.
  const std::string report = reportOf(Bill{});
  std::size_t figure = 0;
  // Goes line by line, counting only those that carry a figure. Moving past each line feed brings
  // at to the report's size after the last line.
  for (std::size_t at = 0; at < report.size();) {
    const std::size_t end = report.find('\n', at);
    const std::string line = report.substr(at, end - at);
    at = end + 1;
    if (line.find(": ") == std::string::npos) continue;  // a separator
    // Stops the test here, before figureName is given a position out of its range.
    ASSERT_LT(figure, kFigureCount) << line;
    // Found at 0 means the line starts with the name, and the added space means that the name is
    // not cut off inside a word.
    EXPECT_EQ(0u, line.find(std::string(figureName(figure)) + " ")) << line;
    ++figure;
  }
  // Catches a report with too few figures; the assertion in the loop catches one with too many.
  EXPECT_EQ(kFigureCount, figure);
}

TEST(BillReport, FlushesEveryLine) {
  MemoryOutput out;
  printBill(out.buffer, Bill{});
  // One transfer for each line. The whole bill is far smaller than the 4096 bytes the buffer
  // holds, so without the flushes it would not go out line by line.
  EXPECT_EQ(18, out.memory.transfers);
}

}  // namespace
