// A call neither copies its string nor allocates, whatever the range: each
// part of the loop is reached, and the verdict is checked with the count.
// The count sees what the build leaves in: the dev build compiles the
// program unoptimised (-O0), so an allocation there is made and counted;
// an optimising build may elide a new and delete that it can pair.

#include "by_case_name.h"
#include "palindrome.h"
#include "palindrome_among.h"
#include "tuning.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {
std::atomic<long> allocations{0};
}  // namespace

// Every allocation of the test program passes through here, so a copy of
// the string or any other allocation inside a call is counted.
//
// The replacements are kept out of line. Inlined into a caller, say a
// string's constructor or destructor, they would let g++ see memory from
// operator new reach std::free, or memory from std::malloc reach operator
// delete, and warn (-Wmismatched-new-delete; an error with -Werror under
// the -O2 -flto flags distributions build with, or at -O3). Called, each
// matches: operator new with operator delete, and malloc with free inside.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): the allocator beneath new
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);  // NOLINT(cppcoreguidelines-no-malloc)
}

[[gnu::noinline]] void operator delete(void* p, std::size_t /*size*/) noexcept
{
    std::free(p);  // NOLINT(cppcoreguidelines-no-malloc)
}

namespace {

struct Case : NamedCase {
    std::size_t pairs;
    bool odd;
    bool palindrome;  // else the innermost pair differs, and every pair is compared
};

class IsPalindromeMemory : public testing::TestWithParam<Case> {};

TEST_P(IsPalindromeMemory, NeitherCopiesNorAllocates)
{
    const Case& c = GetParam();
    const std::size_t length = 2 * c.pairs + (c.odd ? 1 : 0);
    std::string w = palindromeAmong(1, length, 1);
    if (!c.palindrome) {
        char& innermost = w[1 + length - 1 - (c.pairs - 1)];
        innermost = static_cast<char>(innermost ^ 1);
    }
    const int start = 1;
    const int end = static_cast<int>(length);  // start + length - 1

    const long before = allocations.load();
    const bool verdict = isPalindrome(w, start, end);
    const long during = allocations.load() - before;

    EXPECT_EQ(verdict, c.palindrome);
    EXPECT_EQ(during, 0) << "allocations during the call";
}

// Each range odd and even, a palindrome and not: a few pairs, the longest
// tail alone, rounds and a tail, blocks and what follows them, and a
// range of 2 MiB.
std::vector<Case> ranges()
{
    const std::size_t r = pairsPerRound();
    const std::vector<std::pair<std::string, std::size_t>> sizes{
        {"Short", 2},
        {"TailOnly", r - 1},
        {"Rounds", 3 * r + r / 2 + 1},
        {"Blocks", 3 * pairsPerBlock() + r + r / 2 + 1},
        {"Long", std::size_t{1} << 20}};
    std::vector<Case> cases{Case{{"Empty"}, 0, false, true}, Case{{"OneByte"}, 0, true, true}};
    for (const auto& [name, pairs] : sizes) {
        for (const bool odd : {false, true}) {
            for (const bool palindrome : {true, false}) {
                const std::string caseName =
                    name + (odd ? "Odd" : "Even") + (palindrome ? "Palindrome" : "Not");
                cases.push_back(Case{{caseName}, pairs, odd, palindrome});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Ranges, IsPalindromeMemory, testing::ValuesIn(ranges()), ByCaseName());

}  // namespace
