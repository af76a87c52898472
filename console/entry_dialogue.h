// The entry dialogue: the title, then one prompt per price, head count and
// usage count, each answer read from the input straight after its prompt.
#pragma once

#include "billing/stay_records.h"
#include "console/descriptor_buffers.h"
#include "console/lines.h"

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

// What the dialogue talks through, and where it leaves the cursor.
struct DialogueContext {
  InputBuffer& in;
  OutputBuffer& out;   // the prompts
  OutputBuffer& err;   // what is wrong with an answer
  bool atTerminal;     // whether a person types the answers
  Cursor cursor = Cursor::kLineStart;
  // The columns that complaints at the terminal fit in (terminalColumns).
  std::size_t columns = kTerminalColumns;
};

// Fills tariff, party and usage from the context's input, writing the
// prompts to its output and what is wrong with an answer to its error
// output. At a terminal an invalid answer is asked for again; otherwise
// the first invalid or missing answer ends the dialogue.
DialogueEnd runEntryDialogue(DialogueContext& context, Tariff& tariff,
                             Party& party, Usage& usage);

// Ends the line that the last prompt left open, if it did: whatever is
// written after the dialogue starts a line of its own.
void endOpenLine(DialogueContext& context);
