// isPalindrome against the usual ways of writing the same test in C++.

#include <benchmark/benchmark.h>

#include <algorithm>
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
    for (auto _ : state) {
        benchmark::DoNotOptimize(test(w, 0, n - 1));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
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

constexpr std::int64_t smallest = 16;
constexpr std::int64_t largest = std::int64_t{256} << 20;
// Deeper recursion than this can overflow the stack in a build that keeps the frames.
constexpr std::int64_t deepestRecursion = std::int64_t{64} << 10;

}  // namespace

BENCHMARK(wholePalindrome<isPalindrome>)
    ->Name("isPalindrome")
    ->RangeMultiplier(4)
    ->Range(smallest, largest);
BENCHMARK(wholePalindrome<equalReversed>)
    ->Name("std::equal")
    ->RangeMultiplier(4)
    ->Range(smallest, largest);
BENCHMARK(wholePalindrome<copyReversed>)
    ->Name("copyReversed")
    ->RangeMultiplier(4)
    ->Range(smallest, largest);
BENCHMARK(wholePalindrome<recursive>)
    ->Name("recursive")
    ->RangeMultiplier(4)
    ->Range(smallest, deepestRecursion);
BENCHMARK(firstPairDiffers<isPalindrome>)
    ->Name("isPalindrome/firstPairDiffers")
    ->RangeMultiplier(64)
    ->Range(smallest, largest);

BENCHMARK_MAIN();
