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

// Where the cursor stands on the screen once an answer has been read, after
// what the dialogue wrote and what the terminal echoed; with redirected
// input, always after the last prompt. A separator between two groups
// leaves it as it was, since the next prompt follows it at once. Whatever
// is written after the dialogue must end an open line first.
enum class Cursor {
  // At the start of a line, from which nothing has been read yet.
  kLineStart,
  // At the start of a line, below the echoed line that the last answer was
  // read from. A further answer from that line is read with no echo of its
  // own, and leaves the cursor after its prompt.
  kBelowAnswer,
  // Right after the last prompt: nothing has ended its line.
  kAfterPrompt,
};

// Fills tariff, party and usage from in, writing the prompts to out and what
// is wrong with an answer to err. At a terminal an invalid answer is asked
// for again; otherwise the first invalid or missing answer ends the
// dialogue. cursor says where the cursor stands, before and after.
DialogueEnd runEntryDialogue(InputBuffer& in, OutputBuffer& out,
                             OutputBuffer& err, bool atTerminal,
                             Cursor& cursor, Tariff& tariff, Party& party,
                             Usage& usage);
