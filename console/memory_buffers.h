// The tests' one seam into the dialogue and the report: input from bytes in
// memory, and output kept in memory, through the program's own buffers.
#pragma once

#include <string>
#include <string_view>

#include "console/descriptor_buffers.h"

// An output buffer whose every flush appends to text.
struct MemoryOutput {
  std::string text;
  OutputBuffer buffer{
      [](void* to, std::string_view bytes) {
        static_cast<std::string*>(to)->append(bytes);
      },
      &text};

  // Everything written so far, flushed or not.
  const std::string& written() {
    buffer.flush();
    return text;
  }
};
