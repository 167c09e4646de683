// isPalindrome against the usual ways of writing the same test in C++, and
// as the usual builds compile it, in bytes per second and per core cycle,
// beside the limits of the core and of its memory measured in the same run.
// The clock and the loads are measured with x86-64 instructions.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

bool isPalindrome(const std::string& w, int start, int end);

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

// Times the benchmark loop, and reports the bytes handled per second and,
// where the two clock estimates agree, per core cycle, with the clock taken
// as the mean of its rate just before and just after the loop.
class Measured {
public:
    explicit Measured(benchmark::State& state)
        : state_(state), before_(measureClock()), start_(std::chrono::steady_clock::now())
    {
    }
    Measured(const Measured&) = delete;
    Measured& operator=(const Measured&) = delete;
    Measured(Measured&&) = delete;
    Measured& operator=(Measured&&) = delete;
    ~Measured() = default;

    // Call right after the loop.
    void report(double bytesPerIteration, const char* perCycle = "bytes_per_cycle")
    {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start_;
        const Clock after = measureClock();
        const double additions = (before_.additions + after.additions) / 2;
        const double multiplications = (before_.multiplications + after.multiplications) / 2;
        const double bytes = static_cast<double>(state_.iterations()) * bytesPerIteration;
        state_.SetBytesProcessed(static_cast<std::int64_t>(bytes));
        if (std::abs(additions / multiplications - 1) > clockTolerance) {
            error_ = "the clock estimates disagree: additions give " +
                     std::to_string(additions / 1e9) + " GHz, multiplications " +
                     std::to_string(multiplications / 1e9) + " GHz: no per-cycle figure";
            state_.SkipWithError(error_.c_str());
            return;
        }
        const double clock = (additions + multiplications) / 2;
        state_.counters["core_GHz"] = clock / 1e9;
        state_.counters[perCycle] = bytes / (clock * took.count());
    }

private:
    benchmark::State& state_;
    Clock before_;
    std::chrono::steady_clock::time_point start_;
    std::string error_;  // outlives the run, whatever SkipWithError keeps of it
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
    for (auto _ : state) {
        benchmark::DoNotOptimize(test(w, 0, n - 1));
    }
}

// The limit of any test that reads each pair only once the pair before it
// matched: a pair is two byte loads, so a range goes no faster than one byte
// per load the core can issue in a cycle. Independent byte loads from the
// L1 cache measure that rate; it is reported as loads per cycle.
void loadLimit(benchmark::State& state)
{
    constexpr int loads = 128;  // enough that the loop's own test costs nothing
    alignas(64) static const std::array<char, 32> bytes{};
    Measured measured(state);
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the loop's own variable
    for (auto _ : state) {
        asm volatile(
            ".rept 4\n.irp k,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,"
            "26,27,28,29,30,31\n\tmovzbl \\k(%0), %%eax\n\t.endr\n.endr"
            :
            : "r"(bytes.data())
            : "eax");
    }
    measured.report(loads, "loads_per_cycle");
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

// Every length from the smallest to the largest, four times apart.
void allLengths(benchmark::internal::Benchmark* b)
{
    b->RangeMultiplier(4)->Range(smallest, largest)->UseRealTime();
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

BENCHMARK(wholePalindrome<isPalindrome>)->Name("isPalindrome")->Apply(allLengths);
BENCHMARK(wholePalindrome<equalReversed>)->Name("std::equal")->Apply(allLengths);
BENCHMARK(wholePalindrome<copyReversed>)->Name("copyReversed")->Apply(allLengths);
BENCHMARK(wholePalindrome<recursive>)
    ->Name("recursive")
    ->RangeMultiplier(4)
    ->Range(smallest, deepestRecursion)
    ->UseRealTime();
BENCHMARK(firstPairDiffers<isPalindrome>)
    ->Name("isPalindrome/firstPairDiffers")
    ->RangeMultiplier(64)
    ->Range(smallest, largest);
BENCHMARK(loadLimit)->UseRealTime();
BENCHMARK(twoStreams)->Arg(largest)->UseRealTime();

// The usual builds, isPalindrome_<compiler>_<level>_<copy>, each copy at a
// place of its own in this program, in the cache and far beyond it. The
// build system lists them as USUAL_BUILD(symbol, name).
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): the list is generated
#define USUAL_BUILD(symbol, name)                          \
    bool symbol(const std::string& w, int start, int end); \
    BENCHMARK(wholePalindrome<symbol>)->Name(name)->Arg(inCache)->Arg(largest)->UseRealTime();
#include "usual_builds.inc"
#undef USUAL_BUILD

// The machine, named in the results beside what the library records of it.
int main(int argc, char** argv)
{
    benchmark::AddCustomContext("cpu_model", cpuInfo("model name"));
    benchmark::AddCustomContext("cpu_family", cpuInfo("cpu family"));
    benchmark::AddCustomContext("cpu_model_number", cpuInfo("model"));
    benchmark::AddCustomContext("cpu_vendor", cpuInfo("vendor_id"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
