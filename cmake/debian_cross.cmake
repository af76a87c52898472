# Cross-builds with Debian's cross compilers. HOTELBILL_CROSS_TRIPLET names
# the target (aarch64-linux-gnu); HOTELBILL_CROSS_QEMU names the qemu-user
# that runs the target's programs here (aarch64), or is empty where this
# machine's kernel runs them itself through the target's own loader (i386).
# From these two, everything else follows: the compilers, the processor,
# and the emulator that ctest runs the target's test programs with.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
     HOTELBILL_CROSS_TRIPLET HOTELBILL_CROSS_QEMU)
if(NOT HOTELBILL_CROSS_TRIPLET)
  message(FATAL_ERROR "a cross build names its target in HOTELBILL_CROSS_TRIPLET")
endif()
set(triplet ${HOTELBILL_CROSS_TRIPLET})

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR ${triplet})
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
if(HOTELBILL_CROSS_QEMU)
  set(emulator /usr/bin/qemu-${HOTELBILL_CROSS_QEMU}-static -L /usr/${triplet})
else()
  set(emulator /usr/${triplet}/lib/ld-linux.so.2 --library-path
      /usr/${triplet}/lib)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${emulator}" CACHE STRING
    "How this machine runs the target's programs")
