# The worked bill the way a script user could compute it with awk: the same
# prompts, reads, figures and bytes as hotelbill, with the same flushes, in
# awk's double arithmetic (enough for the figures of the worked bill).
# Run as: mawk -f bench/bill.awk < answers
function line(text) { print text; fflush() }
function answer(prompt) {
  printf "%s", prompt
  fflush()
  while (next_word > words) {
    if ((getline input) <= 0) exit 1
    words = split(input, word)
    next_word = 1
  }
  return word[next_word++] + 0
}
function cost(label, value) { line(label value) }
BEGIN {
  separator = "---------------------------------------------"
  line("HOTELKOSTENBERECHNUNG SOLMARINELLA: ")
  next_word = 1; words = 0
  overnight = answer("Preis pro Uebernachtung ..........: ")
  breakfast = answer("Preis pro Fruehstueck ............: ")
  lunch = answer("Preis pro Mittagessen ............: ")
  dinner = answer("Preis pro Abendessen .............: ")
  alcoholic = answer("Preis pro Getraenk mit Alkohol ...: ")
  soft = answer("Preis pro Getraenk ohne Alkohol ..: ")
  film = answer("Preis pro Film ...................: ")
  phone = answer("Preis pro Telefoneinheit .........: ")
  parasol = answer("Preis pro Sonnenschirm-Miete .....: ")
  line(separator)
  adults = answer("Anzahl Erwachsene ................: ")
  children = answer("Anzahl Kinder ....................: ")
  line(separator)
  nightsA = answer("Anzahl Uebernachtungen Erwachsene : ")
  nightsC = answer("Anzahl Uebernachtungen Kinder ....: ")
  breakfastsA = answer("Anzahl Fruehstueck Erwachsene ....: ")
  breakfastsC = answer("Anzahl Fruehstueck Kinder ........: ")
  lunchesA = answer("Anzahl Mittagessen Erwachsene ....: ")
  lunchesC = answer("Anzahl Mittagessen Kinder ........: ")
  dinnersA = answer("Anzahl Abendessen Erwachsene .....: ")
  dinnersC = answer("Anzahl Abendessen Kinder .........: ")
  drinksA = answer("Anzahl Getraenke Alkoholisch .....: ")
  drinksS = answer("Anzahl Getraenke Nicht-Alkoholisch: ")
  films = answer("Anzahl Filme .....................: ")
  units = answer("Anzahl Telefoneinheiten ..........: ")
  parasols = answer("Anzahl Sonnenschirme .............: ")
  days = answer("Anzahl Tage Sonnenschirm .........: ")

  c[1] = nightsA * overnight * adults
  c[2] = nightsC * overnight * children * 1 * 0.5
  c[3] = breakfastsA * breakfast * adults
  c[4] = breakfastsC * breakfast * children * 3 * 0.25
  c[5] = lunchesA * lunch * adults
  c[6] = lunchesC * lunch * children * 3 * 0.25
  c[7] = dinnersA * dinner * adults
  c[8] = dinnersC * dinner * children * 3 * 0.25
  c[9] = drinksA * alcoholic
  c[10] = drinksS * soft
  c[11] = films * film
  c[12] = units * phone
  c[13] = parasols * parasol * days
  net = 0
  for (i = 1; i <= 13; i++) net += c[i]
  taxed = net * 16 * 0.01 + net

  line(separator)
  cost("Uebernachtungskosten Erwachsene ...: ", c[1])
  cost("Uebernachtungskosten Kinder .......: ", c[2])
  cost("Fruehstueckskosten Erwachsene .....: ", c[3])
  cost("Fruehstueckskosten Kinder .........: ", c[4])
  cost("Mittagessenkosten Erwachsene ......: ", c[5])
  cost("Mittagessenkosten Kinder ..........: ", c[6])
  cost("Abendessenkosten Erwachsene .......: ", c[7])
  cost("Abendessenkosten Kinder ...........: ", c[8])
  cost("Kosten Minibar (Alkoholisch) ......: ", c[9])
  cost("Kosten Minibar (Nicht-Alkoholisch) : ", c[10])
  cost("Kosten Pay-TV .....................: ", c[11])
  cost("Kosten Telefon ....................: ", c[12])
  cost("Kosten Sonnenschirm ...............: ", c[13])
  line(separator)
  cost("Gesamtkosten (ohne Steuer) ........: ", net)
  cost("Gesamtkosten (mit Steuer) .........: ", taxed)
  cost("Gesamtkosten (mit Rev.) ...........: ", taxed + 12.33)
}
