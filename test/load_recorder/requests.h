#ifndef LOAD_RECORDER_REQUESTS_H
#define LOAD_RECORDER_REQUESTS_H

// How a program run under qemu with the load recorder asks it to watch a
// window of its memory: through getpid, whose arguments the kernel and qemu
// ignore but the recorder sees, the first LOAD_RECORDER_MARK and the second
// one of the requests below. Four arguments, since 32-bit MIPS hands qemu
// no more for a call that takes none. For C and C++ alike.
//
//   getpid(MARK, OPEN, fd, pointer bytes): the recorder reports to fd from
//     now on, at its start, and reads the addresses it is given as pointers
//     of that many bytes. It answers with LOAD_RECORDER_HELLO.
//   getpid(MARK, WATCH, address, length): record which of these bytes the
//     program loads, from now on.
//   getpid(MARK, REPORT, 0, 0): stop recording, and report the runs of
//     bytes of the window that the program loaded, in order: a line for
//     each, the offset of its first byte and the offset past its last,
//     in decimal, then LOAD_RECORDER_END.

enum {
    LOAD_RECORDER_MARK = 0x52454144,  // "READ", below 2^31 for 32-bit targets
    LOAD_RECORDER_OPEN = 1,
    LOAD_RECORDER_WATCH,
    LOAD_RECORDER_REPORT,
};

// Macros, which C takes as constants too.
// NOLINTBEGIN(cppcoreguidelines-macro-usage)
#define LOAD_RECORDER_HELLO "load recorder\n"
#define LOAD_RECORDER_END "end\n"
// NOLINTEND(cppcoreguidelines-macro-usage)

#endif
