#include "console/entry_dialogue.h"

DialogueEnd runEntryDialogue(std::istream&, std::ostream&, std::ostream&, bool,
                             Tariff&, Party&, Usage&) {
  return DialogueEnd::kComplete;
}
