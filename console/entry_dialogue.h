// The entry dialogue: the title, then one prompt per price, head count and
// usage count, each answer read from the input straight after its prompt.
#pragma once

#include "billing/stay_records.h"
#include "console/descriptor_buffers.h"

// Prompts that take an answer: nine prices, two head counts, fourteen counts.
inline constexpr int kAnswerCount = 25;

enum class DialogueEnd {
  kComplete,      // every answer was read and stored
  kInputFailed,   // an answer was invalid or missing; err says which
  kReadFailed,    // the input could not be read; nothing was said on err
  kOutputFailed,  // a prompt could not be written
};

struct DialogueResult {
  DialogueEnd end = DialogueEnd::kComplete;
  // After the last answer, nothing has ended the last prompt's line: the
  // input is redirected, or at a terminal the last answer was typed ahead
  // on a line already ended. Whatever comes next must start a line first.
  bool lineOpen = false;
};

// Fills tariff, party and usage from in, writing the prompts to out and what
// is wrong with an answer to err. At a terminal an invalid answer is asked
// for again; otherwise the first invalid or missing answer ends the
// dialogue.
DialogueResult runEntryDialogue(InputBuffer& in, OutputBuffer& out,
                             OutputBuffer& err, bool atTerminal,
                             Tariff& tariff, Party& party, Usage& usage);
