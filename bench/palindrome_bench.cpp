// isPalindrome against the usual ways of writing the same test in C++, and
// as the usual builds compile it, in bytes per second and per core cycle,
// beside the limits of the core and of its memory measured in the same run.
//
// Each run of a benchmark is many short samples, some 0.2 ms each (one
// call, where a call takes longer), each between its own readings of the
// core's clock and of a canary of its speed. A sample that either reading
// shows was slowed is left out, and each run reports the best of the
// samples left in and how many it left out: on a shared machine a
// neighbour can only slow a sample down, so the best clean sample is the
// closest to what the code does.
// The clock and the loads are measured with x86-64 instructions.

#include "palindrome.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace {

using Test = bool (*)(const std::string&, int, int);

// The peers, written once each and placed below as the usual builds are.
// Each takes the copy it is compiled into as self, which only the
// recursion calls.

// The idiomatic peer: the first half against the second, reversed.
template <Test self>
[[gnu::always_inline]] inline bool equalReversed(const std::string& w, int start, int end)
{
    if (start >= end) {
        return true;
    }
    const auto first = w.begin() + start;
    const auto last = w.begin() + end + 1;
    return std::equal(first, first + (end - start + 1) / 2, std::make_reverse_iterator(last));
}

// What scripting languages teach: reverse a copy, compare the two.
template <Test self>
[[gnu::always_inline]] inline bool copyReversed(const std::string& w, int start, int end)
{
    if (start >= end) {
        return true;
    }
    const std::string range(w, static_cast<std::size_t>(start),
                            static_cast<std::size_t>(end - start + 1));
    return std::string(range.rbegin(), range.rend()) == range;
}

// The definition, word for word. Whether it stays a recursion is the
// compiler's choice: an optimising build turns the tail call into a jump,
// and so into the index loop.
template <Test self>
// NOLINTNEXTLINE(misc-no-recursion): the recursion is what is measured
[[gnu::always_inline]] inline bool recursive(const std::string& w, int start, int end)
{
    if (start >= end) {
        return true;
    }
    if (w[static_cast<std::size_t>(start)] != w[static_cast<std::size_t>(end)]) {
        return false;
    }
    return self(w, start + 1, end - 1);
}

// Each peer is kept out of line, as isPalindrome is, so that none gains by
// being inlined into the benchmark loop, and linked at each place within a
// 64-byte line that a function can take here (every compiler here aligns
// functions to 16 bytes), as cmake/UsualBuilds.cmake links the usual
// builds: a copy where the linker happened to put it can run at half the
// speed of another. Each copy has a section of its own, which begins with a
// pad of its own; the assembler lays a section out in the order it is
// given, and the compiler emits top-level asm before its functions. The
// names registered below are read off each copy's address, so a copy that
// lands elsewhere is still named where it runs.
// NOLINTBEGIN(cppcoreguidelines-macro-usage,bugprone-macro-parentheses): copies by place
#define PEER_AT(peer, pad)                                                                      \
    asm(".pushsection .text." #peer "_at" #pad ",\"ax\",@progbits\n\t.p2align 6\n\t.fill " #pad \
        ", 1, 0xcc\n\t.popsection");                                                            \
    [[gnu::noinline, gnu::section(".text." #peer "_at" #pad)]] bool peer##_at##pad(             \
        const std::string& w, int start, int end)                                               \
    {                                                                                           \
        return peer<peer##_at##pad>(w, start, end);                                             \
    }
#define PEER_COPIES(peer) PEER_AT(peer, 0) PEER_AT(peer, 16) PEER_AT(peer, 32) PEER_AT(peer, 48)
PEER_COPIES(equalReversed)
PEER_COPIES(copyReversed)
// NOLINTNEXTLINE(misc-no-recursion): the recursion is what is measured
PEER_COPIES(recursive)
#undef PEER_COPIES
#undef PEER_AT
// NOLINTEND(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)

using Steady = std::chrono::steady_clock;

double secondsSince(Steady::time_point start)
{
    const std::chrono::duration<double> took = Steady::now() - start;
    return took.count();
}

// What reading the steady clock twice costs, in seconds: the quickest of
// many back-to-back readings, taken off each timed burst below. Left in, it
// would lengthen every burst, lower every clock estimate and so raise every
// bytes-per-cycle figure, by some 0.2% at these bursts' length. Taken off,
// it can only leave a burst a little short, where the burst's first and
// last instructions overlap the readings', which raises an estimate and so
// lowers a figure.
double timerCost()
{
    double quickest = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 10'000; ++i) {
        quickest = std::min(quickest, secondsSince(Steady::now()));
    }
    return quickest;
}
const double timerSeconds = timerCost();

// The core's clock. The steady clock, like rdtsc, ticks at a fixed rate;
// the core's own clock moves with load and boost, and a virtual machine may
// show no cycle counter; so the clock is measured around each sample, with
// chains of dependent instructions of known latency: additions, one cycle
// each, that take their addend from a register (some cores fold chains of
// additions of a constant in the renamer), and multiplications, three
// cycles each. A burst is some 50,000 cycles of either.
struct ClockReading {
    double additions = 0;        // cycles per second that the additions imply
    double multiplications = 0;  // and the multiplications
};

// Set by --clock_estimates_disagree, which halves the multiplications'
// estimate of the clock: for the test that a run survives a clock it cannot
// trust.
bool clockEstimatesDisagree = false;

template <class Chain>
double timedChain(Chain chain)
{
    const auto start = Steady::now();
    chain();
    return std::max(secondsSince(start) - timerSeconds, 1e-9);
}

ClockReading readClock()
{
    constexpr int additionRounds = 500;        // of 100 additions
    constexpr int multiplicationRounds = 167;  // of 100 multiplications
    std::uint64_t addend = 1;
    std::uint64_t factor = 3;
    benchmark::DoNotOptimize(addend);
    benchmark::DoNotOptimize(factor);
    const double additions = timedChain([&] {
        std::uint64_t chain = 0;
        for (int i = 0; i < additionRounds; ++i) {
            asm volatile(".rept 100\n\taddq %1, %0\n\t.endr" : "+r"(chain) : "r"(addend));
        }
    });
    const double multiplications = timedChain([&] {
        std::uint64_t chain = 1;
        for (int i = 0; i < multiplicationRounds; ++i) {
            asm volatile(".rept 100\n\timulq %1, %0\n\t.endr" : "+r"(chain) : "r"(factor));
        }
    });
    ClockReading reading{additionRounds * 100.0 / additions,
                         multiplicationRounds * 300.0 / multiplications};
    if (clockEstimatesDisagree) {
        reading.multiplications /= 2;
    }
    return reading;
}

// Independent byte loads from one cache line, burstRounds rounds of
// loadsPerRound: the core issues them as fast as it can issue loads at all.
// One copy, out of line and at the start of a cache line, serves the load
// limit and every canary alike: copies inlined into each caller ran at
// speeds that hung on where each landed (some at two thirds of the
// others), and a canary must read the same wherever it runs.
alignas(64) const std::array<char, 32> lineOfBytes{};
constexpr int loadsPerRound = 128;  // enough that the loop's own test costs nothing
constexpr int burstRounds = 512;    // some 20,000 cycles
[[gnu::noinline, gnu::aligned(64)]] void byteLoads()
{
    for (int i = 0; i < burstRounds; ++i) {
        asm volatile(
            ".rept 4\n.irp k,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,"
            "26,27,28,29,30,31\n\tmovzbl \\k(%0), %%eax\n\t.endr\n.endr"
            :
            : "r"(lineOfBytes.data())
            : "eax");
    }
}
constexpr double loadsPerBurst = double{burstRounds} * loadsPerRound;

// How many byte loads a second the core issues right now: a burst of the
// loads loadLimit times. Taken just before and just after each sample, and
// read per cycle of the sample's clock, it tells a sample taken while the
// core was ours alone from one taken while another thread shared it.
double canaryRate()
{
    // The line at hand, so that only the core is timed.
    benchmark::DoNotOptimize(lineOfBytes[0]);
    const auto start = Steady::now();
    byteLoads();
    return loadsPerBurst / std::max(secondsSince(start) - timerSeconds, 1e-9);
}

// A sample is left out when the lowest of its four clock estimates is more
// than clockTolerance below the highest, or when either of its canaries is
// more than canaryBelow below the core's usual rate or more than
// canaryAbove above it.
constexpr double clockTolerance = 0.02;
constexpr double canaryBelow = 0.03;
constexpr double canaryAbove = 0.02;
constexpr double sampleSeconds = 200e-6;

struct Sample {
    double seconds = 0;       // the sample's calls, by the steady clock
    double clock = 0;         // cycles per second: the highest estimate
    double slowestClock = 0;  // and the lowest
    double canary = 0;        // loads per cycle, the lower of the two
    double fasterCanary = 0;  // and the higher
};

// The sample's clock is the highest of its four estimates, one burst of
// each chain before the sample and one after. A chain's instructions each
// wait for the one before, so a burst cannot take fewer cycles than its
// length: whatever else runs on the machine (a thread on the same core, an
// interrupt, the host taking the core away) can only add time to it, and so
// only lower its estimate, and the highest estimate is the least disturbed.
// A sample is kept only when the four agree to within clockTolerance (no
// burst was slowed, and the clock did not move across the sample, by more
// than that) and when both canaries, read per cycle of that clock, are
// within their tolerances of the core's usual rate: not below it, where
// something shared the core with the loads, and not above it, where the
// core ran faster than the bursts on either side said, as it does when a
// neighbour slowed every burst alike. A sample's figure is its bytes over
// its time at that clock. So a neighbour that slows the sample makes its
// figure lower, and one that slows the bursts has the sample left out; it
// cannot make a figure higher by more than canaryAbove.
Sample sampleOf(double seconds, const ClockReading& before, const ClockReading& after,
                double canaryBefore, double canaryAfter)
{
    const std::array<double, 4> estimates{before.additions, before.multiplications, after.additions,
                                          after.multiplications};
    Sample sample;
    sample.seconds = seconds;
    sample.clock = *std::max_element(estimates.begin(), estimates.end());
    sample.slowestClock = *std::min_element(estimates.begin(), estimates.end());
    sample.canary = std::min(canaryBefore, canaryAfter) / sample.clock;
    sample.fasterCanary = std::max(canaryBefore, canaryAfter) / sample.clock;
    return sample;
}

bool clockSteady(const Sample& sample)
{
    return sample.slowestClock >= (1 - clockTolerance) * sample.clock;
}

// The core's usual canary, in loads per cycle: the 50th highest of the
// canaries read so far in the process whose sample's clock held. The
// highest would be moved by the rare canary that reads high, where the
// clock rose between a sample's bursts; a share of them all, such as the
// 90th percentile, by a long spell when most of the core went to a
// neighbour; the 50th highest needs only fifty canaries read while the
// core was ours, and fifty that read high to move it. And a run that was
// slowed throughout is read against the process's yardstick, not its own.
class UsualCanary {
public:
    void add(double canary)
    {
        const auto bin = static_cast<std::size_t>(std::clamp(canary / width, 0.0, bins - 1.0));
        ++counts_[bin];
        ++read_;
    }

    [[nodiscard]] double rate() const
    {
        const std::uint64_t wanted = std::min<std::uint64_t>(50, read_);
        std::uint64_t seen = 0;
        for (std::size_t bin = counts_.size(); bin-- > 0;) {
            seen += counts_[bin];
            if (seen >= wanted && seen > 0) {
                return (static_cast<double>(bin) + 0.5) * width;
            }
        }
        return 0;
    }

private:
    static constexpr double width = 0.001;  // loads per cycle
    static constexpr double bins = 16'000;
    std::vector<std::uint64_t> counts_ = std::vector<std::uint64_t>(static_cast<std::size_t>(bins));
    std::uint64_t read_ = 0;
};
UsualCanary usualCanary;

bool canaryUsual(const Sample& sample, double usual)
{
    return sample.canary >= (1 - canaryBelow) * usual &&
           sample.fasterCanary <= (1 + canaryAbove) * usual;
}

// Canaries before the first benchmark, so that its samples too are read
// against the core's usual rate.
void primeCanary()
{
    for (int i = 0; i < 1'000; ++i) {
        const ClockReading before = readClock();
        const double canary = canaryRate();
        const ClockReading after = readClock();
        const Sample sample = sampleOf(0, before, after, canary, canary);
        if (clockSteady(sample)) {
            usualCanary.add(sample.canary);
        }
    }
}

std::string gigahertz(double rate)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(2) << rate / 1e9 << " GHz";
    return text.str();
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The run's figures, from the samples left in.
//
// Every run reports the same counters, whatever its samples gave: the CSV
// reporter takes its columns from the first run it gets, and the
// statistics over repetitions take their counters from the first
// repetition, so a counter that only some runs report aborts the one and
// crashes the other. A run that left every sample out reports its time
// (the library's, over all its samples), 0 for each best and a label that
// says why. No run ends in an error: an error in a first trial would fix
// the number of iterations of every later repetition at that trial's.
void report(benchmark::State& state, const std::vector<Sample>& samples, double bytesPerCall,
            std::int64_t calls)
{
    for (const Sample& sample : samples) {
        if (clockSteady(sample)) {
            usualCanary.add(sample.canary);
        }
    }
    const double usual = usualCanary.rate();
    const double bytes = bytesPerCall * static_cast<double>(calls);
    int leftOut = 0;
    int leftOutForClock = 0;
    const Sample* best = nullptr;
    double bestSeconds = std::numeric_limits<double>::infinity();
    std::vector<double> perCycle;
    const Sample* doubted = nullptr;
    double runsBestCanary = 0;
    for (const Sample& sample : samples) {
        if (!clockSteady(sample)) {
            ++leftOut;
            ++leftOutForClock;
            doubted = &sample;
            continue;
        }
        if (!canaryUsual(sample, usual)) {
            ++leftOut;
            continue;
        }
        // Each canary is a load figure like loadLimit's, taken between
        // clock readings twice a sample: the best of the run's is one more
        // reading of the load limit.
        runsBestCanary = std::max(runsBestCanary, sample.fasterCanary);
        const double cycles = sample.seconds * sample.clock;
        perCycle.push_back(bytes / cycles);
        if (best == nullptr || cycles < best->seconds * best->clock) {
            best = &sample;
        }
        bestSeconds = std::min(bestSeconds, sample.seconds);
    }
    auto& counters = state.counters;
    counters["samples"] = static_cast<double>(samples.size());
    counters["left_out"] = leftOut;
    counters["left_out_for_clock"] = leftOutForClock;
    counters["bytes_per_cycle"] = best != nullptr ? bytes / (best->seconds * best->clock) : 0;
    counters["bytes_per_cycle_median"] = median(perCycle);
    counters["bytes_per_second"] = best != nullptr ? bytes / bestSeconds : 0;
    counters["call_ns"] = best != nullptr ? bestSeconds / static_cast<double>(calls) * 1e9 : 0;
    counters["core_GHz"] = best != nullptr ? best->clock / 1e9 : 0;
    counters["canary"] = best != nullptr ? best->canary : 0;
    counters["canary_best"] = runsBestCanary;
    if (best == nullptr) {
        std::string why = "no clean sample: ";
        if (doubted != nullptr) {
            why += std::to_string(leftOutForClock) + " of " + std::to_string(samples.size()) +
                   " with the clock estimates apart (" + gigahertz(doubted->slowestClock) + " to " +
                   gigahertz(doubted->clock) + ")";
        }
        if (leftOut > leftOutForClock) {
            why += std::string(doubted != nullptr ? ", " : "") +
                   std::to_string(leftOut - leftOutForClock) +
                   " with a canary off the core's usual rate";
        }
        state.SetLabel(why);
    }
}

// How many calls make a sample of some sampleSeconds: at least one. Each
// count is timed three times and the quickest kept, so that a neighbour
// that takes the core during one timing does not cut the samples short.
template <class Call>
std::int64_t callsPerSample(Call& call)
{
    for (std::int64_t n = 1;; n *= 8) {
        double took = std::numeric_limits<double>::infinity();
        for (int timing = 0; timing < 3; ++timing) {
            const auto start = Steady::now();
            for (std::int64_t i = 0; i < n; ++i) {
                call();
            }
            took = std::min(took, secondsSince(start));
        }
        if (took >= sampleSeconds / 8) {
            return std::max<std::int64_t>(
                1, std::llround(static_cast<double>(n) * sampleSeconds / took));
        }
    }
}

// Runs a benchmark of a range of `length` bytes (0 for none) as samples of
// calls: the library's iterations are the calls, its time (kept by hand)
// that of the samples alone, so the time it reports is a call's, over all
// the samples; the counters give the bests. Each benchmark keeps the number
// of calls it found for a sample, so that its repetitions run the same
// number of iterations, which the statistics over them require.
template <class Call>
void sampled(benchmark::State& state, std::int64_t length, double bytesPerCall, Call call)
{
    static std::map<std::int64_t, std::int64_t> found;
    std::int64_t& calls = found[length];
    if (calls == 0) {
        calls = callsPerSample(call);
    }
    std::vector<Sample> samples;
    samples.reserve(static_cast<std::size_t>(
        std::min<std::int64_t>(state.max_iterations / calls + 1, 1 << 16)));
    while (state.KeepRunningBatch(calls)) {
        const ClockReading before = readClock();
        const double canaryBefore = canaryRate();
        const auto start = Steady::now();
        for (std::int64_t i = 0; i < calls; ++i) {
            call();
        }
        const double took = secondsSince(start);
        const double canaryAfter = canaryRate();
        const ClockReading after = readClock();
        state.SetIterationTime(took);
        samples.push_back(sampleOf(took, before, after, canaryBefore, canaryAfter));
    }
    report(state, samples, bytesPerCall, calls);
}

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
const std::string& rangeOf(std::int64_t n, bool firstPairDiffers = false)
{
    static std::map<std::pair<std::int64_t, bool>, std::string> made;
    std::string& w = made[{n, firstPairDiffers}];
    if (w.empty()) {
        w.assign(static_cast<std::size_t>(n), '\0');
        for (std::size_t i = 0; i < w.size() / 2; ++i) {
            w[i] = w[w.size() - 1 - i] = static_cast<char>('a' + i % 26);
        }
        if (n >= piecesFrom) {
            for (auto end = static_cast<std::size_t>(piecePairs); end < w.size() / 2;
                 end += static_cast<std::size_t>(piecePairs)) {
                w[end - 1] = '!';
            }
        }
        if (firstPairDiffers) {
            w.back() = '!';
        }
    }
    return w;
}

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
        sampled(state, n, 2.0 * static_cast<double>(read), [&] { visit(std::ptrdiff_t{0}, read); });
        return;
    }
    std::ptrdiff_t offset = 0;
    sampled(state, n, 2.0 * static_cast<double>(piecePairs), [&] {
        visit(offset, piecePairs);
        offset += piecePairs;
        if (offset >= pairs) {
            offset = 0;
        }
    });
}

// Where a range starts, 0, in a form the compiler cannot see through: a
// copy of a peer called only with a constant would otherwise be cloned for
// it, and the clone would run at a place other than the one measured.
int rangeStart()
{
    int start = 0;
    benchmark::DoNotOptimize(start);
    return start;
}

template <Test test>
void wholePalindrome(benchmark::State& state)
{
    const std::string& w = rangeOf(state.range(0));
    const int first = rangeStart();
    const int last = static_cast<int>(w.size()) - 1;
    sampledRange(state, 1, [&](std::ptrdiff_t offset, std::ptrdiff_t /*pairs*/) {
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
    sampled(state, state.range(0), 2, [&] { benchmark::DoNotOptimize(test(w, first, last)); });
}

// The limit of any test that reads each pair only once the pair before it
// matched: a pair is two byte loads, so a range goes no faster than one byte
// per load the core can issue in a cycle. Independent byte loads from the
// L1 cache measure that rate; as each loads a byte, its bytes per cycle are
// its loads per cycle.
void loadLimit(benchmark::State& state)
{
    sampled(state, 0, loadsPerBurst, byteLoads);  // a byte a load
}

// How far ahead of each end the hinted byte streams hint, in bytes: the
// distance isPalindrome hinted at before it gave up its hints.
constexpr std::ptrdiff_t hintAhead = 512;

// Hints as isPalindrome gave them on a range of `pairs` pairs: at each
// block of `block` pairs, one for the line hintAhead bytes on at each end,
// while at least hintAhead + block pairs are left. Counted up rather
// than found by division, which would cost more than the loads it paces.
class HintsAsTheTest {
public:
    explicit HintsAsTheTest(std::ptrdiff_t pairs) : lastHinted_(pairs - hintAhead - block) {}

    // At the pairs front[0] and back[0], done pairs into the range.
    void at(const char* front, const char* back, std::ptrdiff_t done)
    {
        if (done == next_ && done <= lastHinted_) {
            __builtin_prefetch(front + hintAhead, 0, 3);
            __builtin_prefetch(back - hintAhead, 0, 3);
            next_ += block;
        }
    }

private:
    std::ptrdiff_t lastHinted_;
    std::ptrdiff_t next_ = 0;
};

// Byte loads alone, as the test reads a range: a line of 64 bytes from each
// end in turn, front and back alternating, the two streams meeting in the
// middle, with the test's hints and no compare between them. Where this
// runs below the load limit, the caches are what hold a test of that size
// back, not its code. Without the hints, it shows what they buy.
template <bool hinted>
void byteStreams(benchmark::State& state)
{
    const std::string& w = rangeOf(state.range(0));
    const auto rangePairs = static_cast<std::ptrdiff_t>(w.size() / 2);
    sampledRange(state, 64, [&](std::ptrdiff_t offset, std::ptrdiff_t pairs) {
        const char* front = w.data() + offset;
        const char* back = w.data() + w.size() - 1 - offset;
        HintsAsTheTest hints(rangePairs - offset);
        for (std::ptrdiff_t done = 0; done < pairs; done += 64, front += 64, back -= 64) {
            if constexpr (hinted) {
                hints.at(front, back, done);
            }
            asm volatile(
                ".irp k,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,"
                "28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,"
                "55,56,57,58,59,60,61,62,63\n\tmovzbl \\k(%0), %%eax\n\tmovzbl -\\k(%1), "
                "%%edx\n\t.endr"
                :
                : "r"(front), "r"(back)
                : "eax", "edx");
        }
    });
}

// The limit of the memory: the two halves of a range read as two streams,
// one upwards from the start and one downwards from the end, as a test
// meeting in the middle reads them and with its hints, but eight bytes a
// load, so that the core's loads are no limit.
void twoStreams(benchmark::State& state)
{
    const std::string& w = rangeOf(state.range(0));
    const auto rangePairs = static_cast<std::ptrdiff_t>(w.size() / 2);
    constexpr auto word = static_cast<std::ptrdiff_t>(sizeof(std::uint64_t));
    sampledRange(state, word, [&](std::ptrdiff_t offset, std::ptrdiff_t pairs) {
        const char* up = w.data() + offset;
        const char* back = w.data() + w.size() - 1 - offset;
        HintsAsTheTest hints(rangePairs - offset);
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

constexpr std::int64_t smallest = 16;
constexpr std::int64_t largest = std::int64_t{256} << 20;
constexpr std::int64_t longestCopy = std::int64_t{1} << 20;
static_assert(longestCopy < piecesFrom, "copyReversed is timed whole");
// Deeper recursion than this can overflow the stack in a build that keeps the frames.
constexpr std::int64_t deepestRecursion = std::int64_t{64} << 10;

// Every length from the smallest to the largest, four times apart.
void allLengths(benchmark::internal::Benchmark* b)
{
    b->RangeMultiplier(4)->Range(smallest, largest)->UseManualTime();
}

// Where the usual builds and the limits beside them are measured: where
// placement showed most, where the rounds give way to the blocks, each
// cache level, and far beyond the caches.
const std::array<std::int64_t, 8> buildLengths{
    64, 256, 1'024, 4'096, 16'384, std::int64_t{64} << 10, std::int64_t{4} << 20, largest};

void buildLengthsFrom(benchmark::internal::Benchmark* b, std::int64_t shortest)
{
    for (const std::int64_t n : buildLengths) {
        if (n >= shortest) {
            b->Arg(n);
        }
    }
    b->UseManualTime();
}

// The value of a field of /proc/cpuinfo for the first processor, or "".
std::string cpuInfo(const std::string& field)
{
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);) {
        const auto colon = line.find(':');
        if (colon != std::string::npos && line.compare(0, field.size(), field) == 0 &&
            line.find_first_not_of(" \t", field.size()) == colon) {
            return line.substr(std::min(colon + 2, line.size()));
        }
    }
    return "";
}

}  // namespace

// The usual builds, each copy linked after a pad of its own. The build
// system lists them as USUAL_BUILD(symbol, "label", pad).
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): the list is generated
#define USUAL_BUILD(symbol, label, pad) bool symbol(const std::string& w, int start, int end);
#include "usual_builds.inc"
#undef USUAL_BUILD

namespace {

// A copy to measure: the benchmark that runs it, the copy itself, whose
// address names its place, and its label.
struct Copy {
    void (*measure)(benchmark::State&);
    Test test;
    const char* label;
};

const std::array usualBuilds{
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): the list is generated
#define USUAL_BUILD(symbol, label, pad) Copy{wholePalindrome<symbol>, symbol, label},
#include "usual_builds.inc"
#undef USUAL_BUILD
};

// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): the copies are named by the macros above
#define PEER_COPY_LIST(peer, label)                                      \
    std::array                                                           \
    {                                                                    \
        Copy{wholePalindrome<peer##_at0>, peer##_at0, label},            \
            Copy{wholePalindrome<peer##_at16>, peer##_at16, label},      \
            Copy{wholePalindrome<peer##_at32>, peer##_at32, label}, Copy \
        {                                                                \
            wholePalindrome<peer##_at48>, peer##_at48, label             \
        }                                                                \
    }
const std::array equalCopies = PEER_COPY_LIST(equalReversed, "std::equal");
const std::array copyReversedCopies = PEER_COPY_LIST(copyReversed, "copyReversed");
const std::array recursiveCopies = PEER_COPY_LIST(recursive, "recursive");
#undef PEER_COPY_LIST

// Each copy under its label and the place, within a 64-byte line, where the
// linker put it: "g++ -O2 @16". A copy aligned more strictly than its pad
// lands where another one is already, and is measured once.
template <class Copies, class Lengths>
void registerCopies(const Copies& copies, Lengths lengths)
{
    std::vector<std::string> names;
    for (const Copy& copy : copies) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): its address is what is asked
        const auto address = reinterpret_cast<std::uintptr_t>(copy.test);
        std::string name = std::string(copy.label) + " @" + std::to_string(address % 64);
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            continue;
        }
        lengths(benchmark::RegisterBenchmark(name.c_str(), copy.measure));
        names.push_back(std::move(name));
    }
}

// Every benchmark, registered here rather than by the library's macro,
// whose __COUNTER__ clang 22 takes for an extension under -Wpedantic.
void registerBenchmarks()
{
    // The library keeps what it registers, which clang's analyzer cannot
    // see: it would report a leak inside the library's own header.
#ifndef __clang_analyzer__
    using benchmark::RegisterBenchmark;
    // The shortest range whose loop takes a hinted block, and twice that.
    const std::int64_t hinted = 2 * std::int64_t{hintAhead + block};
    RegisterBenchmark("isPalindrome", wholePalindrome<isPalindrome>)
        ->Apply(allLengths)
        ->Arg(hinted)
        ->Arg(2 * hinted);
    registerCopies(equalCopies, [](auto* b) { b->Apply(allLengths); });
    // A copy of the range takes as long as the range, and cannot be timed
    // in pieces: beyond a sample's length, no further.
    registerCopies(copyReversedCopies, [](auto* b) {
        b->RangeMultiplier(4)->Range(smallest, longestCopy)->UseManualTime();
    });
    registerCopies(recursiveCopies, [](auto* b) {
        b->RangeMultiplier(4)->Range(smallest, deepestRecursion)->UseManualTime();
    });
    RegisterBenchmark("isPalindrome/firstPairDiffers", firstPairDiffers<isPalindrome>)
        ->RangeMultiplier(16)
        ->Range(smallest, largest)
        ->Arg(hinted)
        ->UseManualTime();
    RegisterBenchmark("loadLimit", loadLimit)->UseManualTime();
    RegisterBenchmark("twoStreams", twoStreams)->Arg(largest)->UseManualTime();
    // A line from each end at the least.
    buildLengthsFrom(RegisterBenchmark("byteStreams", byteStreams<true>), 128);
    // Where the test hints: in the last level of cache and beyond it.
    RegisterBenchmark("byteStreams unhinted", byteStreams<false>)
        ->Arg(std::int64_t{4} << 20)
        ->Arg(largest)
        ->UseManualTime();
    registerCopies(usualBuilds, [](auto* b) { buildLengthsFrom(b, 0); });
#endif
}

}  // namespace

namespace {

// Discards what is written to it.
class NullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// The display the library would give (console, JSON or CSV, as
// --benchmark_format says), with each run counted on standard error as it
// ends, so that a long run is not silent: "palindrome_bench: 37 of 1059:
// isPalindrome/1024/manual_time". The count is the number of benchmarks the
// filter matched, which the library returns from a first call whose
// display declines to start the runs, times the repetitions each run
// reports.
class WithProgress : public benchmark::BenchmarkReporter {
public:
    explicit WithProgress(benchmark::BenchmarkReporter* display) : display_(display) {}

    // Matches the benchmarks and runs none: a call of
    // RunSpecifiedBenchmarks with this display returns their number. What
    // the library writes meanwhile (the names, for --benchmark_list_tests;
    // a filter's error) is dropped, to be written by the call that runs.
    void countOnly()
    {
        counting_ = true;
        SetOutputStream(&nowhere_);
        SetErrorStream(&nowhere_);
    }

    void runAll(std::size_t benchmarks)
    {
        counting_ = false;
        benchmarks_ = benchmarks;
        SetOutputStream(&std::cout);
        SetErrorStream(&std::cerr);
    }

    bool ReportContext(const Context& context) override
    {
        return !counting_ && display_->ReportContext(context);
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        display_->ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) {
                ++done_;
                std::cerr << "palindrome_bench: " << done_ << " of "
                          << benchmarks_ * static_cast<std::size_t>(
                                               std::max<std::int64_t>(run.repetitions, 1))
                          << ": " << run.benchmark_name() << std::endl;
            }
        }
    }

    void Finalize() override
    {
        if (!counting_) {
            display_->Finalize();
        }
    }

private:
    benchmark::BenchmarkReporter* display_;
    NullBuffer discarded_;
    std::ostream nowhere_{&discarded_};
    bool counting_ = false;
    std::size_t benchmarks_ = 0;
    std::size_t done_ = 0;
};

}  // namespace

// The machine, named in the results beside what the library records of it.
int main(int argc, char** argv)
{
    benchmark::AddCustomContext("cpu_model", cpuInfo("model name"));
    benchmark::AddCustomContext("cpu_family", cpuInfo("cpu family"));
    benchmark::AddCustomContext("cpu_model_number", cpuInfo("model"));
    benchmark::AddCustomContext("cpu_vendor", cpuInfo("vendor_id"));
    registerBenchmarks();
    // Each benchmark's samples take 0.05 s unless the command line says
    // otherwise, as a later flag does: at the library's own half second a
    // run of them all would take a quarter of an hour.
    std::string shortRun = "--benchmark_min_time=0.05";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, shortRun.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    // The benchmark's own flag, which the library has left in place.
    const std::string disagree = "--clock_estimates_disagree";
    const auto last = std::remove(args.begin() + 1, args.begin() + count, disagree);
    clockEstimatesDisagree = last != args.begin() + count;
    count = static_cast<int>(last - args.begin());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    WithProgress display(benchmark::CreateDefaultDisplayReporter());
    display.countOnly();
    const std::size_t benchmarks = benchmark::RunSpecifiedBenchmarks(&display);
    display.runAll(benchmarks);
    primeCanary();
    benchmark::RunSpecifiedBenchmarks(&display);
    benchmark::Shutdown();
    return 0;
}
