#ifndef PALINDROME_TEST_HINT_RECORDER_H
#define PALINDROME_TEST_HINT_RECORDER_H

// Forced ahead of main.cpp (-include) in the hint test's builds of it: every
// prefetch hint becomes a call to recordHint, which the test defines, so the
// test sees each hint, in order, at the moment it is given. The call is
// opaque to the compiler, which must keep it where the source puts it among
// the loads of the range.

// The hint's address, whether it asks to write (the builtin's second
// argument) and its locality (the third), as the builtin takes them: a hint
// that leaves them out asks to read, with locality 3.
void recordHint(const void* address, int write = 0, int locality = 3);

// A macro, since the builtin takes any pointer, and by the builtin's own
// name, which is what it replaces.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl*,cppcoreguidelines-macro-usage)
#define __builtin_prefetch(...) recordHint(__VA_ARGS__)

#endif
