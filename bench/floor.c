/* The floor for one redirected-input bill: a program that does nothing but
 * what no bill calculator can avoid. It reads 25 words and writes the same
 * bytes as hotelbill does for the worked bill, with the same 46 flushes,
 * but parses, checks and computes nothing. Built -static with stdio and
 * the program's own confinement (confined_floor.cpp), which it calls
 * first, as the program does; its streams have buffers of their own, since
 * the confined process cannot allocate them. */
#include <stdio.h>

void confineFloor(void);

static const char *const kPrompts[] = {
    "Preis pro Uebernachtung ..........: ", "Preis pro Fruehstueck ............: ",
    "Preis pro Mittagessen ............: ", "Preis pro Abendessen .............: ",
    "Preis pro Getraenk mit Alkohol ...: ", "Preis pro Getraenk ohne Alkohol ..: ",
    "Preis pro Film ...................: ", "Preis pro Telefoneinheit .........: ",
    "Preis pro Sonnenschirm-Miete .....: ", "Anzahl Erwachsene ................: ",
    "Anzahl Kinder ....................: ", "Anzahl Uebernachtungen Erwachsene : ",
    "Anzahl Uebernachtungen Kinder ....: ", "Anzahl Fruehstueck Erwachsene ....: ",
    "Anzahl Fruehstueck Kinder ........: ", "Anzahl Mittagessen Erwachsene ....: ",
    "Anzahl Mittagessen Kinder ........: ", "Anzahl Abendessen Erwachsene .....: ",
    "Anzahl Abendessen Kinder .........: ", "Anzahl Getraenke Alkoholisch .....: ",
    "Anzahl Getraenke Nicht-Alkoholisch: ", "Anzahl Filme .....................: ",
    "Anzahl Telefoneinheiten ..........: ", "Anzahl Sonnenschirme .............: ",
    "Anzahl Tage Sonnenschirm .........: ",
};

static const char *const kBill[] = {
    "---------------------------------------------",
    "Uebernachtungskosten Erwachsene ...: 1120",
    "Uebernachtungskosten Kinder .......: 560",
    "Fruehstueckskosten Erwachsene .....: 168",
    "Fruehstueckskosten Kinder .........: 126",
    "Mittagessenkosten Erwachsene ......: 108",
    "Mittagessenkosten Kinder ..........: 81",
    "Abendessenkosten Erwachsene .......: 350",
    "Abendessenkosten Kinder ...........: 262.5",
    "Kosten Minibar (Alkoholisch) ......: 45",
    "Kosten Minibar (Nicht-Alkoholisch) : 30",
    "Kosten Pay-TV .....................: 19.8",
    "Kosten Telefon ....................: 7",
    "Kosten Sonnenschirm ...............: 60",
    "---------------------------------------------",
    "Gesamtkosten (ohne Steuer) ........: 2937.3",
    "Gesamtkosten (mit Steuer) .........: 3407.27",
    "Gesamtkosten (mit Rev.) ...........: 3419.6",
};

static void line(const char *text) {
  fputs(text, stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

int main(void) {
  static char in[4096], out[4096];
  char word[1001];
  confineFloor();
  setvbuf(stdin, in, _IOFBF, sizeof in);
  setvbuf(stdout, out, _IOFBF, sizeof out);
  line("HOTELKOSTENBERECHNUNG SOLMARINELLA: ");
  for (int i = 0; i < 25; ++i) {
    if (i == 9 || i == 11) line(kBill[0]);
    fputs(kPrompts[i], stdout);
    fflush(stdout);
    if (scanf("%1000s", word) != 1) return 1;
  }
  for (unsigned i = 0; i < sizeof kBill / sizeof *kBill; ++i) line(kBill[i]);
  return ferror(stdout) ? 1 : 0;
}
