#ifndef PALINDROME_BENCH_BENCH_LIMITS_H
#define PALINDROME_BENCH_BENCH_LIMITS_H

// What no test of a range can beat, measured in the same run as the tests:
// the core's loads, the byte loads alone as a test reads a range, and the
// memory's two streams.

#include <benchmark/benchmark.h>

#include <cstdint>

namespace limits {

// Independent byte loads from one cache line: the core's load limit.
void loadLimit(benchmark::State& state);

// The byte loads of a range, from the ends to the middle, with no compares:
// without hints, with hints 512 bytes ahead, without hints but each pair
// spaced from the next by a nop, and without hints in a call on the range,
// made as isPalindrome's are.
void unhintedStreams(benchmark::State& state);
void hintedStreams(benchmark::State& state);
void spacedStreams(benchmark::State& state);
void streamsInACall(benchmark::State& state);

// The shortest range the streams read, a line of each end, and the
// multiple of which a call reads whole.
constexpr std::int64_t shortestStreams = 128;
constexpr std::int64_t calledGranule = 16;

// A range's halves read eight bytes a load, as two streams from memory.
void twoStreams(benchmark::State& state);

}  // namespace limits

#endif
