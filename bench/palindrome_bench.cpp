// isPalindrome against the usual ways of writing the same test in C++, and
// as the usual builds compile it, in bytes per second and per core cycle,
// beside the limits of the core and of its memory measured in the same run,
// and with a canary of the core's speed beside each sample.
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
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The peers are kept out of line, as isPalindrome is, so that none gains by
// being inlined into the benchmark loop.

// The idiomatic peer: the first half against the second, reversed.
[[gnu::noinline]] bool equalReversed(const std::string& w, int start, int end)
{
    if (start >= end) {
        return true;
    }
    const auto first = w.begin() + start;
    const auto last = w.begin() + end + 1;
    return std::equal(first, first + (end - start + 1) / 2, std::make_reverse_iterator(last));
}

// What scripting languages teach: reverse a copy, compare the two.
[[gnu::noinline]] bool copyReversed(const std::string& w, int start, int end)
{
    if (start >= end) {
        return true;
    }
    const std::string range(w, static_cast<std::size_t>(start),
                            static_cast<std::size_t>(end - start + 1));
    return std::string(range.rbegin(), range.rend()) == range;
}

// The definition, word for word. Whether it stays a recursion is the
// compiler's choice: an optimising build turns the tail call into a jump.
// NOLINTNEXTLINE(misc-no-recursion): the recursion is what is measured
[[gnu::noinline]] bool recursive(const std::string& w, int start, int end)
{
    if (start >= end) {
        return true;
    }
    if (w[static_cast<std::size_t>(start)] != w[static_cast<std::size_t>(end)]) {
        return false;
    }
    return recursive(w, start + 1, end - 1);
}

// The core's clock. The steady clock, like rdtsc, ticks at a fixed rate,
// the core's own clock moves with load and boost, and a virtual machine may
// show no cycle counter; so the clock is measured beside each measurement,
// with chains of dependent instructions of known latency. Some cores fold
// chains of additions of a constant in the renamer, so the additions take
// their addend from a register, and a chain of multiplications (3 cycles
// each) checks them: where the two disagree, neither is trusted.
struct Clock {
    double additions = 0;        // cycles per second that the additions imply
    double multiplications = 0;  // and the multiplications
};

constexpr double clockTolerance = 0.05;

// Seconds that a chain of instructions takes.
template <class Chain>
double timed(Chain chain)
{
    const auto start = std::chrono::steady_clock::now();
    chain();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// Each chain's quickest of five runs, the two kinds taking turns: a
// neighbour on the machine can only slow a run down.
Clock measureClock()
{
    constexpr int rounds = 5'000;  // of 100 instructions: 0.5 and 1.5 million cycles
    std::uint64_t addend = 1;
    std::uint64_t factor = 3;
    benchmark::DoNotOptimize(addend);
    benchmark::DoNotOptimize(factor);
    const auto additionChain = [&] {
        std::uint64_t chain = 0;
        for (int i = 0; i < rounds; ++i) {
            asm volatile(".rept 100\n\taddq %1, %0\n\t.endr" : "+r"(chain) : "r"(addend));
        }
    };
    const auto multiplicationChain = [&] {
        std::uint64_t chain = 1;
        for (int i = 0; i < rounds; ++i) {
            asm volatile(".rept 100\n\timulq %1, %0\n\t.endr" : "+r"(chain) : "r"(factor));
        }
    };
    double additions = std::numeric_limits<double>::infinity();
    double multiplications = std::numeric_limits<double>::infinity();
    for (int run = 0; run < 5; ++run) {
        additions = std::min(additions, timed(additionChain));
        multiplications = std::min(multiplications, timed(multiplicationChain));
    }
    return {rounds * 100.0 / additions, rounds * 300.0 / multiplications};
}

// Independent byte loads from one cache line, loadsPerCall of them: the
// core issues them as fast as it can issue loads at all.
alignas(64) const std::array<char, 32> lineOfBytes{};
constexpr int loadsPerCall = 128;  // enough that a loop's own test costs nothing
void independentLoads()
{
    asm volatile(
        ".rept 4\n.irp k,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,"
        "26,27,28,29,30,31\n\tmovzbl \\k(%0), %%eax\n\t.endr\n.endr"
        :
        : "r"(lineOfBytes.data())
        : "eax");
}

// How many byte loads a second the core issues right now: a short burst of
// the loads loadLimit times. Taken just before and just after each timed
// loop, it tells a sample taken while the core ran at full speed from one
// taken while something slowed it: a neighbour on the core, a lower clock,
// a host that took the core away.
double canaryRate()
{
    constexpr int rounds = 1'024;  // some 50,000 cycles
    const auto burst = [](int n) {
        for (int i = 0; i < n; ++i) {
            independentLoads();
        }
    };
    burst(16);  // the line and its page at hand, so that only the core is timed
    return rounds * double{loadsPerCall} / timed([&] { burst(rounds); });
}

// Set by --clock_estimates_disagree, which halves the multiplications'
// estimate of the clock: for the test that a run survives a clock it cannot
// trust.
bool clockEstimatesDisagree = false;

// Times the benchmark loop, and reports the bytes handled per second and,
// where the two clock estimates agree, per core cycle, with the clock taken
// as the mean of its rate just before and just after the loop.
//
// Every run reports the same counters, whatever the clock check gave: the
// CSV reporter takes its columns from the first run it gets, and the
// statistics over repetitions take their counters from the first
// repetition, so a counter that only some runs report aborts the one and
// crashes the other. Where the estimates disagree, the repetition keeps its
// time and bytes per second (the steady clock measured those), its
// per-cycle figures are 0, clock_agreed is 0 and the label says why. No
// run ends in an error: an error in a first trial would fix the number of
// iterations of every later repetition at that trial's.
class Measured {
public:
    explicit Measured(benchmark::State& state)
        : state_(state),
          before_(measureClock()),
          canaryBefore_(canaryRate()),
          start_(std::chrono::steady_clock::now())
    {
    }
    Measured(const Measured&) = delete;
    Measured& operator=(const Measured&) = delete;
    Measured(Measured&&) = delete;
    Measured& operator=(Measured&&) = delete;
    ~Measured() = default;

    // Call right after the loop.
    void report(double bytesPerIteration)
    {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start_;
        const double canaryAfter = canaryRate();
        const Clock after = measureClock();
        const double additions = (before_.additions + after.additions) / 2;
        double multiplications = (before_.multiplications + after.multiplications) / 2;
        if (clockEstimatesDisagree) {
            multiplications /= 2;
        }
        const double bytes = static_cast<double>(state_.iterations()) * bytesPerIteration;
        state_.SetBytesProcessed(static_cast<std::int64_t>(bytes));
        // The slower of the two bursts, in billions of loads a second.
        state_.counters["canary"] = std::min(canaryBefore_, canaryAfter) / 1e9;
        const bool agreed = std::abs(additions / multiplications - 1) <= clockTolerance;
        const double clock = agreed ? (additions + multiplications) / 2 : 0;
        state_.counters["clock_agreed"] = agreed ? 1 : 0;
        state_.counters["core_GHz"] = clock / 1e9;
        state_.counters["bytes_per_cycle"] = agreed ? bytes / (clock * took.count()) : 0;
        if (!agreed) {
            state_.SetLabel("no per-cycle figure: the clock estimates disagree (additions " +
                            gigahertz(additions) + " against multiplications " +
                            gigahertz(multiplications) + ")");
        }
    }

private:
    static std::string gigahertz(double rate)
    {
        std::ostringstream text;
        text << std::fixed << std::setprecision(2) << rate / 1e9 << " GHz";
        return text.str();
    }

    benchmark::State& state_;
    Clock before_;
    double canaryBefore_;
    std::chrono::steady_clock::time_point start_;
};

// A palindrome of n bytes that is not one repeated byte.
std::string palindromeOf(std::int64_t n)
{
    std::string w(static_cast<std::size_t>(n), '\0');
    for (std::size_t i = 0; i < w.size() / 2; ++i) {
        w[i] = w[w.size() - 1 - i] = static_cast<char>('a' + i % 26);
    }
    return w;
}

template <bool (*test)(const std::string&, int, int)>
void wholePalindrome(benchmark::State& state)
{
    const std::string w = palindromeOf(state.range(0));
    const int n = static_cast<int>(w.size());
    Measured measured(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(test(w, 0, n - 1));
    }
    measured.report(static_cast<double>(n));
}

// The first pair differs: the cost must not depend on the length.
template <bool (*test)(const std::string&, int, int)>
void firstPairDiffers(benchmark::State& state)
{
    std::string w = palindromeOf(state.range(0));
    w.back() = '!';
    const int n = static_cast<int>(w.size());
    Measured measured(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(test(w, 0, n - 1));
    }
    measured.report(2);  // the pair it reads
}

// The limit of any test that reads each pair only once the pair before it
// matched: a pair is two byte loads, so a range goes no faster than one byte
// per load the core can issue in a cycle. Independent byte loads from the
// L1 cache measure that rate; as each loads a byte, its bytes per cycle are
// its loads per cycle.
void loadLimit(benchmark::State& state)
{
    Measured measured(state);
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the loop's own variable
    for (auto _ : state) {
        independentLoads();
    }
    measured.report(loadsPerCall);  // a byte a load
}

// Byte loads alone, as the test reads a range: a line of 64 bytes from each
// end in turn, front and back alternating, the two streams meeting in the
// middle, with no compare between them. Where this runs below the load
// limit, the caches are what hold a test of that size back, not its code.
void byteStreams(benchmark::State& state)
{
    const std::string w = palindromeOf(state.range(0));
    const std::size_t lines = w.size() / 2 / 64;
    Measured measured(state);
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the loop's own variable
    for (auto _ : state) {
        const char* front = w.data();
        const char* back = w.data() + w.size() - 1;
        for (std::size_t line = 0; line < lines; ++line, front += 64, back -= 64) {
            asm volatile(
                ".irp k,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,"
                "28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,"
                "55,56,57,58,59,60,61,62,63\n\tmovzbl \\k(%0), %%eax\n\tmovzbl -\\k(%1), "
                "%%edx\n\t.endr"
                :
                : "r"(front), "r"(back)
                : "eax", "edx");
        }
    }
    measured.report(static_cast<double>(lines * 128));
}

// The limit of the memory: the two halves of a range read as two streams,
// one upwards from the start and one downwards from the end, as a test
// meeting in the middle reads them, but eight bytes a load, so that the
// core's loads are no limit.
void twoStreams(benchmark::State& state)
{
    const std::string w = palindromeOf(state.range(0));
    const std::size_t words = w.size() / 2 / sizeof(std::uint64_t);
    const char* up = w.data();
    const char* down = w.data() + w.size() - sizeof(std::uint64_t);
    Measured measured(state);
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the loop's own variable
    for (auto _ : state) {
        std::uint64_t sumUp = 0;
        std::uint64_t sumDown = 0;
        for (std::size_t i = 0; i < words; ++i) {
            std::uint64_t a = 0;
            std::uint64_t b = 0;
            std::memcpy(&a, up + i * sizeof a, sizeof a);
            std::memcpy(&b, down - i * sizeof b, sizeof b);
            sumUp += a;
            sumDown += b;
        }
        benchmark::DoNotOptimize(sumUp);
        benchmark::DoNotOptimize(sumDown);
    }
    measured.report(static_cast<double>(words * 2 * sizeof(std::uint64_t)));
}

constexpr std::int64_t smallest = 16;
constexpr std::int64_t largest = std::int64_t{256} << 20;
constexpr std::int64_t inCache = std::int64_t{64} << 10;
// Deeper recursion than this can overflow the stack in a build that keeps the frames.
constexpr std::int64_t deepestRecursion = std::int64_t{64} << 10;

// Every length from the smallest to the largest, four times apart, and
// around the length where the prefetch hints start (4,224 bytes).
void allLengths(benchmark::internal::Benchmark* b)
{
    b->RangeMultiplier(4)->Range(smallest, largest)->Arg(4'224)->Arg(8'192)->UseRealTime();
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

// The usual builds, each copy linked after a pad of its own, at the sizes
// where placement showed most and far beyond the caches. The build system
// lists them as USUAL_BUILD(symbol, "label", pad).
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): the list is generated
#define USUAL_BUILD(symbol, label, pad) bool symbol(const std::string& w, int start, int end);
#include "usual_builds.inc"
#undef USUAL_BUILD

namespace {

struct UsualBuild {
    void (*measure)(benchmark::State&);
    bool (*test)(const std::string&, int, int);
    const char* label;
};

const std::array usualBuilds{
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): the list is generated
#define USUAL_BUILD(symbol, label, pad) UsualBuild{wholePalindrome<symbol>, symbol, label},
#include "usual_builds.inc"
#undef USUAL_BUILD
};

// Each copy under its label and the place, within a 64-byte line, where the
// linker put it: "g++ -O2 @16". A copy aligned more strictly than its pad
// lands where another one is already, and is measured once.
void registerUsualBuilds()
{
    std::vector<std::string> names;
    for (const UsualBuild& build : usualBuilds) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): its address is what is asked
        const auto address = reinterpret_cast<std::uintptr_t>(build.test);
        std::string name = std::string(build.label) + " @" + std::to_string(address % 64);
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            continue;
        }
#ifndef __clang_analyzer__  // as in registerBenchmarks below
        benchmark::RegisterBenchmark(name.c_str(), build.measure)
            ->Arg(1'024)
            ->Arg(4'096)
            ->Arg(inCache)
            ->Arg(largest)
            ->UseRealTime();
#endif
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
    RegisterBenchmark("isPalindrome", wholePalindrome<isPalindrome>)->Apply(allLengths);
    RegisterBenchmark("std::equal", wholePalindrome<equalReversed>)->Apply(allLengths);
    RegisterBenchmark("copyReversed", wholePalindrome<copyReversed>)
        ->RangeMultiplier(4)
        ->Range(smallest, largest)
        ->UseRealTime();
    RegisterBenchmark("recursive", wholePalindrome<recursive>)
        ->RangeMultiplier(4)
        ->Range(smallest, deepestRecursion)
        ->UseRealTime();
    RegisterBenchmark("isPalindrome/firstPairDiffers", firstPairDiffers<isPalindrome>)
        ->RangeMultiplier(64)
        ->Range(smallest, largest);
    RegisterBenchmark("loadLimit", loadLimit)->UseRealTime();
    RegisterBenchmark("twoStreams", twoStreams)->Arg(largest)->UseRealTime();
    RegisterBenchmark("byteStreams", byteStreams)
        ->Arg(1'024)
        ->Arg(4'096)
        ->Arg(16'384)
        ->Arg(inCache)
        ->Arg(largest)
        ->UseRealTime();
    registerUsualBuilds();
#endif
}

}  // namespace

// The machine, named in the results beside what the library records of it.
int main(int argc, char** argv)
{
    benchmark::AddCustomContext("cpu_model", cpuInfo("model name"));
    benchmark::AddCustomContext("cpu_family", cpuInfo("cpu family"));
    benchmark::AddCustomContext("cpu_model_number", cpuInfo("model"));
    benchmark::AddCustomContext("cpu_vendor", cpuInfo("vendor_id"));
    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    // The benchmark's own flag, which the library has left in place.
    const std::string disagree = "--clock_estimates_disagree";
    auto* const last = std::remove(argv + 1, argv + argc, disagree);
    clockEstimatesDisagree = last != argv + argc;
    argc = static_cast<int>(last - argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
