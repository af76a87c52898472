// Why reading, writing or opening the terminal failed, in German: the text
// that follows the colon of the program's error messages.
#pragma once

#include <string_view>

#include "console/descriptor_buffers.h"

// The German reason for errno value error, in plain ASCII; empty for an
// errno that none of the program's reads, writes or opens can meet.
std::string_view reasonFor(int error);

// Writes the reason for error to out; for an errno without one, its
// number ("Fehler Nr. 123").
void writeReason(OutputBuffer& out, int error);
