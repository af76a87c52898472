/* The floor for reading: standard input to its end in 64 KiB blocks, the
 * size of hotelbill's input buffer, and nothing else. */
#include <unistd.h>

int main(void) {
  static char block[64 << 10];
  while (read(0, block, sizeof block) > 0) {
  }
  return 0;
}
