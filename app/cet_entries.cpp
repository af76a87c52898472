// What the dynamic loader calls in the program through DT_INIT and DT_FINI,
// in place of the C library's _init and _fini.
//
// The program is compiled for the processor's control-flow protection
// (CET, -fcf-protection): every place an indirect call or jump may land
// begins with ENDBR64. Debian 12's C library links its start files (Scrt1.o,
// crti.o, crtn.o) into every program without that mark, so the linker drops
// the program's CET property. Of their code only _init and _fini are
// reached indirectly, by the loader; _start is the kernel's entry point,
// and _init and _fini hold nothing here (profiling's __gmon_start__ at
// most, which the program never has). So the build points DT_INIT and
// DT_FINI at these two, which are marked, and tells the linker that the
// whole program is: then the property says the truth.
extern "C" void hotelbillInit() {}
// The loader calls it at exit after a coverage build has written its
// counts, so it is never counted.
extern "C" void hotelbillFini() {}  // GCOVR_EXCL_LINE
