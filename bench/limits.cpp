#include "bench_limits.h"

#include "measure.h"
#include "sampling.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace limits {
namespace {

// A line of each end: the loads of one asm statement below, and the pace of
// the hints; and the eight pairs of the other.
constexpr std::ptrdiff_t linePairs = 64;
constexpr std::ptrdiff_t eightPairs = 8;

// How far ahead of each end the hinted byte streams hint, in bytes: the
// distance isPalindrome hinted at before it gave up its hints.
constexpr std::ptrdiff_t hintAhead = 512;

// Hints on a range of `pairs` pairs: at each line, one for the line
// hintAhead bytes on at each end, while at least hintAhead + linePairs
// pairs are left. Counted up rather than found by division, which would
// cost more than the loads it paces.
class Hints {
public:
    explicit Hints(std::ptrdiff_t pairs) : lastHinted_(pairs - hintAhead - linePairs) {}

    // At the pairs front[0] and back[0], done pairs into the range.
    void at(const char* front, const char* back, std::ptrdiff_t done)
    {
        if (done == next_ && done <= lastHinted_) {
            __builtin_prefetch(front + hintAhead, 0, 3);
            __builtin_prefetch(back - hintAhead, 0, 3);
            next_ += linePairs;
        }
    }

private:
    std::ptrdiff_t lastHinted_;
    std::ptrdiff_t next_ = 0;
};

// A line of 64 bytes from each end, front and back alternating: each pair
// of loads back to back, or spaced by an instruction that is no load, as
// a loop of compares spaces them. From the second-level cache out, some
// cores fill the lines faster for loads that come spaced.
template <bool spaced>
inline void lineOfEachEnd(const char* front, const char* back)
{
    asm volatile(
        ".irp k,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,"
        "28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,"
        "55,56,57,58,59,60,61,62,63\n\tmovzbl \\k(%0), %%eax\n\tmovzbl -\\k(%1), "
        "%%edx\n\t.if %c2\n\tnop\n\t.endif\n\t.endr"
        :
        : "r"(front), "r"(back), "i"(spaced ? 1 : 0)
        : "eax", "edx");
}

// Eight bytes from each end, alternating.
inline void eightOfEachEnd(const char* front, const char* back)
{
    asm volatile(
        ".irp k,0,1,2,3,4,5,6,7\n\tmovzbl \\k(%0), %%eax\n\tmovzbl -\\k(%1), %%edx\n\t.endr"
        :
        : "r"(front), "r"(back)
        : "eax", "edx");
}

// Byte loads alone, as a test reads a range: a line from each end in turn,
// the two streams meeting in the middle, and no compare between them.
// Where this runs below the load limit, the caches are what hold a test of
// that size back, not its code.
template <bool hinted, bool spaced = false>
void streams(benchmark::State& state)
{
    const std::string& w = measure::rangeOf(state.range(0));
    const auto rangePairs = static_cast<std::ptrdiff_t>(w.size() / 2);
    measure::sampledRange(state, linePairs, [&](std::ptrdiff_t offset, std::ptrdiff_t pairs) {
        const char* front = w.data() + offset;
        const char* back = w.data() + w.size() - 1 - offset;
        Hints hints(rangePairs - offset);
        for (std::ptrdiff_t done = 0; done < pairs;
             done += linePairs, front += linePairs, back -= linePairs) {
            if constexpr (hinted) {
                hints.at(front, back, done);
            }
            lineOfEachEnd<spaced>(front, back);
        }
    });
}

// The same loads, unhinted, in a call on the range [start, end], out of
// line and made as isPalindrome is called: what a call costs on a short
// range comes with them. Lines while a line of each end is left, then eight
// bytes of each end at a time; a remainder of fewer is not read.
[[gnu::noinline, gnu::aligned(64)]] bool loadsInACall(const std::string& w, int start, int end)
{
    const char* front = w.data() + start;
    const char* back = w.data() + end;
    std::ptrdiff_t pairs = start < end ? (end - start + 1) / 2 : 0;
    for (; pairs >= linePairs; pairs -= linePairs, front += linePairs, back -= linePairs) {
        lineOfEachEnd<false>(front, back);
    }
    for (; pairs >= eightPairs; pairs -= eightPairs, front += eightPairs, back -= eightPairs) {
        eightOfEachEnd(front, back);
    }
    return true;
}
static_assert(calledGranule == 2 * eightPairs, "a call reads whole rounds of eight pairs");

}  // namespace

// The limit of any test that reads each pair only once the pair before it
// matched: a pair is two byte loads, so a range goes no faster than one byte
// per load the core can issue in a cycle. Independent byte loads from the
// L1 cache measure that rate; as each loads a byte, its bytes per cycle are
// its loads per cycle.
void loadLimit(benchmark::State& state)
{
    sampling::sampled(state, 0, sampling::loadsPerBurst, sampling::byteLoads);  // a byte a load
}

void unhintedStreams(benchmark::State& state)
{
    streams<false>(state);
}

// With the hints, it shows whether the prefetchers keep up unaided.
void hintedStreams(benchmark::State& state)
{
    streams<true>(state);
}

void spacedStreams(benchmark::State& state)
{
    streams<false, true>(state);
}

void streamsInACall(benchmark::State& state)
{
    measure::wholePalindrome<loadsInACall>(state);
}

// The limit of the memory: the two halves of a range read as two streams,
// one upwards from the start and one downwards from the end, as a test
// meeting in the middle reads them, with hints, but eight bytes a load, so
// that the core's loads are no limit.
void twoStreams(benchmark::State& state)
{
    const std::string& w = measure::rangeOf(state.range(0));
    const auto rangePairs = static_cast<std::ptrdiff_t>(w.size() / 2);
    constexpr auto word = static_cast<std::ptrdiff_t>(sizeof(std::uint64_t));
    measure::sampledRange(state, word, [&](std::ptrdiff_t offset, std::ptrdiff_t pairs) {
        const char* up = w.data() + offset;
        const char* back = w.data() + w.size() - 1 - offset;
        Hints hints(rangePairs - offset);
        std::uint64_t sumUp = 0;
        std::uint64_t sumDown = 0;
        for (std::ptrdiff_t done = 0; done < pairs; done += word) {
            hints.at(up + done, back - done, done);
            std::uint64_t a = 0;
            std::uint64_t b = 0;
            std::memcpy(&a, up + done, sizeof a);
            std::memcpy(&b, back - done - (word - 1), sizeof b);
            sumUp += a;
            sumDown += b;
        }
        benchmark::DoNotOptimize(sumUp);
        benchmark::DoNotOptimize(sumDown);
    });
}

}  // namespace limits
