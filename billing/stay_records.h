// The four records of one run: what the operator types in (tariff, party,
// usage) and what the calculation makes of it (bill). Plain data, no
// behaviour; every field starts at zero.
#pragma once

#include <cstddef>
#include <cstdint>

// EQUIVALENT_MUTANTS(0 -> 1) BELOW: the dialogue writes every field of the
// typed records before the cost rules read any; a run whose dialogue does
// not complete computes no bill.

// Unit prices, in the order they are asked for.
struct Tariff {
  double overnight = 0;  // one night of one person
  double breakfast = 0;
  double lunch = 0;
  double dinner = 0;
  double drinkAlcoholic = 0;
  double drinkNonAlcoholic = 0;
  double film = 0;
  double phoneUnit = 0;
  double parasolRental = 0;  // one parasol for one day
};

struct Party {
  std::int32_t adults = 0;
  std::int32_t children = 0;
};

// Nights and meals are counted per head; drinks, films and telephone units
// for the whole party; parasols are rented for parasolDays each.
struct Usage {
  std::int32_t nightsAdults = 0;
  std::int32_t nightsChildren = 0;
  std::int32_t breakfastsAdults = 0;
  std::int32_t breakfastsChildren = 0;
  std::int32_t lunchesAdults = 0;
  std::int32_t lunchesChildren = 0;
  std::int32_t dinnersAdults = 0;
  std::int32_t dinnersChildren = 0;
  std::int32_t drinksAlcoholic = 0;
  std::int32_t drinksNonAlcoholic = 0;
  std::int32_t films = 0;
  std::int32_t phoneUnits = 0;
  std::int32_t parasols = 0;
  std::int32_t parasolDays = 0;
};
// END_EQUIVALENT_MUTANTS

// The cost lines in the order they are printed, and their sum before tax.
struct Bill {
  double overnightAdults = 0;
  double overnightChildren = 0;
  double breakfastAdults = 0;
  double breakfastChildren = 0;
  double lunchAdults = 0;
  double lunchChildren = 0;
  double dinnerAdults = 0;
  double dinnerChildren = 0;
  double minibarAlcoholic = 0;
  double minibarNonAlcoholic = 0;
  double payTv = 0;
  double telephone = 0;
  double parasol = 0;
  double netTotal = 0;
};

// The thirteen cost lines, in the order they are printed and summed: what
// walks the lines of a bill (the sum, the finite check, the report, the
// tests) walks this list, so a new line is one entry here, its label in the
// report and its rule.
inline constexpr double Bill::*kCostLines[] = {
    &Bill::overnightAdults,   &Bill::overnightChildren,
    &Bill::breakfastAdults,   &Bill::breakfastChildren,
    &Bill::lunchAdults,       &Bill::lunchChildren,
    &Bill::dinnerAdults,      &Bill::dinnerChildren,
    &Bill::minibarAlcoholic,  &Bill::minibarNonAlcoholic,
    &Bill::payTv,             &Bill::telephone,
    &Bill::parasol,
};
inline constexpr std::size_t kCostLineCount =
    sizeof kCostLines / sizeof kCostLines[0];
