// The tests' one seam into the dialogue and the report: input from bytes in
// memory, and output kept in memory, through the program's own buffers.
#pragma once

#include <string>
#include <string_view>

#include "console/descriptor_buffers.h"

// An output buffer whose every flush appends to text, and is counted.
struct MemoryOutput {
  std::string text;
  int flushes = 0;  // written()'s own included
  OutputBuffer buffer{
      [](void* to, std::string_view bytes) {
        auto& memory = *static_cast<MemoryOutput*>(to);
        memory.text.append(bytes);
        ++memory.flushes;
      },
      this};

  // Everything written so far, flushed or not.
  const std::string& written() {
    buffer.flush();
    return text;
  }
};
