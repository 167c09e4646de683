// isPalindrome against the usual ways of writing the same test in C++, and
// as the usual builds compile it, in bytes per second and per core cycle.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <iterator>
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

// The definition, word for word. Each call is a frame unless the compiler
// turns the tail call into a jump.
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

// Core cycles per second, from a chain of dependent additions, one cycle
// each. The steady clock, like rdtsc, ticks at a fixed rate; the core's own
// clock moves with load and boost, and this virtual machine shows no cycle
// counter, so the clock is measured beside each measurement instead.
double coreCyclesPerSecond()
{
    constexpr int rounds = 20'000;  // of 100 additions: about a millisecond
    std::uint64_t chain = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        asm volatile(".rept 100\n\taddq $1, %0\n\t.endr" : "+r"(chain));
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return rounds * 100.0 / took.count();
}

// Reports the bytes handled per second and per core cycle, with the clock
// taken as the mean of its rate just before and just after the timed loop.
void reportBytes(benchmark::State& state, double bytesPerIteration, double clockBefore)
{
    const double clock = (clockBefore + coreCyclesPerSecond()) / 2;
    const double bytes = static_cast<double>(state.iterations()) * bytesPerIteration;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["bytes_per_cycle"] =
        benchmark::Counter(bytes / clock, benchmark::Counter::kIsRate);
}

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
    const double clock = coreCyclesPerSecond();
    for (auto _ : state) {
        benchmark::DoNotOptimize(test(w, 0, n - 1));
    }
    reportBytes(state, static_cast<double>(n), clock);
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
// L1 cache measure that rate; it is reported as bytes per cycle.
void loadLimit(benchmark::State& state)
{
    constexpr int loads = 32;
    alignas(64) static const std::array<char, loads> bytes{};
    const double clock = coreCyclesPerSecond();
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the loop's own variable
    for (auto _ : state) {
        asm volatile(
            ".irp k,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,"
            "28,29,30,31\n\tmovzbl \\k(%0), %%eax\n\t.endr"
            :
            : "r"(bytes.data())
            : "eax");
    }
    reportBytes(state, loads, clock);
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

// The usual builds, isPalindrome_<compiler>_<level>_<copy>, each copy at a
// place of its own in this program, in the cache and far beyond it. The
// build system lists them as USUAL_BUILD(symbol, name).
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): the list is generated
#define USUAL_BUILD(symbol, name)                          \
    bool symbol(const std::string& w, int start, int end); \
    BENCHMARK(wholePalindrome<symbol>)->Name(name)->Arg(inCache)->Arg(largest)->UseRealTime();
#include "usual_builds.inc"
#undef USUAL_BUILD

BENCHMARK_MAIN();
