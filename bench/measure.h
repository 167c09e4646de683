#ifndef PALINDROME_BENCH_MEASURE_H
#define PALINDROME_BENCH_MEASURE_H

// How a test of a range is measured: the ranges it is given, a long range
// timed in pieces, and the benchmarks that call a test on them.

#include "sampling.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace measure {

using Test = bool (*)(const std::string&, int, int);

// From this length up, a call would outlast a sample, so a range is timed
// in pieces of piecePairs pairs: the range holds an unequal pair at the end
// of each piece, and each call starts where the one before stopped, on the
// range that is left, so that the calls read the range as one call would,
// from both ends to the middle, and hint where it would. Beyond the caches
// the range is 8 times the last level of cache of the machines measured
// here, so a piece is read from memory each time round.
constexpr std::int64_t piecesFrom = std::int64_t{4} << 20;
constexpr std::ptrdiff_t piecePairs = std::ptrdiff_t{256} << 10;

// A range of n bytes that reads the same both ways and is not one repeated
// byte, but for an unequal pair at the end of each piece where it is timed
// in pieces (and for its first pair where that is asked). Each is made once
// and kept, since the largest take a good part of a second to make.
const std::string& rangeOf(std::int64_t n, bool firstPairDiffers = false);

// Where a range starts, 0, in a form the compiler cannot see through: a
// copy of a peer called only with a constant would otherwise be cloned for
// it, and the clone would run at a place other than the one measured.
int rangeStart();

// Runs a benchmark over the range of state.range(0) bytes, granule pairs at
// a time: visit(offset, pairs) reads the pairs from offset pairs in from
// each end, the whole range at once or a piece at a time, and the sample
// counts the bytes of those pairs.
template <class Visit>
void sampledRange(benchmark::State& state, std::ptrdiff_t granule, Visit visit)
{
    const std::int64_t n = state.range(0);
    const std::ptrdiff_t pairs = n / 2;
    if (n < piecesFrom) {
        const std::ptrdiff_t read = pairs - pairs % granule;
        // Captured by value, so that what a call is given stays in
        // registers across the calls rather than being read again through
        // references after each.
        sampling::sampled(state, n, 2.0 * static_cast<double>(read),
                          [visit, read] { visit(std::ptrdiff_t{0}, read); });
        return;
    }
    std::ptrdiff_t offset = 0;
    sampling::sampled(state, n, 2.0 * static_cast<double>(piecePairs), [&] {
        visit(offset, piecePairs);
        offset += piecePairs;
        if (offset >= pairs) {
            offset = 0;
        }
    });
}

template <Test test>
void wholePalindrome(benchmark::State& state)
{
    const std::string& w = rangeOf(state.range(0));
    const int first = rangeStart();
    const int last = static_cast<int>(w.size()) - 1;
    sampledRange(state, 1, [&w, first, last](std::ptrdiff_t offset, std::ptrdiff_t /*pairs*/) {
        const auto in = static_cast<int>(offset);
        benchmark::DoNotOptimize(test(w, first + in, last - in));
    });
}

// The first pair differs: the cost must not depend on the length.
template <Test test>
void firstPairDiffers(benchmark::State& state)
{
    const std::string& w = rangeOf(state.range(0), true);
    const int first = rangeStart();
    const int last = static_cast<int>(w.size()) - 1;
    // Two bytes a call: the pair it reads.
    sampling::sampled(state, state.range(0), 2,
                      [&w, first, last] { benchmark::DoNotOptimize(test(w, first, last)); });
}

// A copy to measure: the benchmark that runs it, the copy itself, whose
// address names its place, and its label.
struct Copy {
    void (*measure)(benchmark::State&);
    Test test;
    const char* label;
};

}  // namespace measure

#endif
