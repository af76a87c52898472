// The entry dialogue: the title, then one prompt per price, head count and
// usage count, each answer read from the input straight after its prompt.
#pragma once

#include <iosfwd>

#include "billing/stay_records.h"

enum class DialogueEnd {
  kComplete,      // all answers were read and stored
  kInputFailed,   // an answer was invalid or missing; the reason was reported
  kOutputFailed,  // writing a prompt failed
};

// Fills tariff, party and usage from in, writing the prompts to out and any
// complaint about an answer to err.
DialogueEnd runEntryDialogue(std::istream& in, std::ostream& out,
                             std::ostream& err, bool atTerminal,
                             Tariff& tariff, Party& party, Usage& usage);
