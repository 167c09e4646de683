// Which bytes a call reads. Every byte the call must not read is marked
// inaccessible for memcheck, so reading one is an error memcheck counts.

#include "by_case_name.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include <valgrind/memcheck.h>

bool isPalindrome(const std::string& w, int start, int end);

namespace {

// Bytes of the string on either side of the range: wide enough that a read
// a whole round outside the range still lands on one.
constexpr std::size_t guard = 8;

// The pairs are compared in rounds of eight; three rounds and every tail
// after them, for odd and even lengths alike.
constexpr int longest = 3 * 16 + 15;

// A range of `length` bytes between guards, a palindrome but for pair
// number `differs` (1 is the outermost pair), or for none when it is 0.
struct Case : NamedCase {
    int length;
    int differs;
};

std::vector<Case> everyLengthAndFirstDifference()
{
    std::vector<Case> cases;
    for (int length = 0; length <= longest; ++length) {
        const std::string prefix = std::to_string(length) + "Bytes_";
        cases.push_back({{prefix + "AllPairsMatch"}, length, 0});
        for (int pair = 1; pair <= length / 2; ++pair) {
            cases.push_back({{prefix + "Pair" + std::to_string(pair) + "Differs"}, length, pair});
        }
    }
    return cases;
}

// The string a case calls for, the range in it, and what the call may read:
// '#' under each byte of the pairs up to and including the first that
// differs, '.' under the rest (the guards, the pairs after it, the middle
// byte of an odd length). Each pair has a byte of its own, so that a call
// that compares the wrong bytes gets the wrong verdict.
struct Range {
    std::string w;
    int start;
    int end;
    std::string mayRead;
    bool palindrome;
};

Range rangeFor(const Case& c)
{
    const auto length = static_cast<std::size_t>(c.length);
    const auto pairs = length / 2;
    const auto differs = static_cast<std::size_t>(c.differs);
    const auto compared = differs == 0 ? pairs : differs;
    const std::size_t first = guard;
    const std::size_t last = guard + length - 1;
    Range r{std::string(guard + length + guard, '-'), static_cast<int>(first),
            static_cast<int>(last), std::string(guard + length + guard, '.'), differs == 0};
    if (length % 2 == 1) {
        r.w[first + pairs] = '|';
    }
    for (std::size_t pair = 0; pair < pairs; ++pair) {
        r.w[first + pair] = r.w[last - pair] = static_cast<char>('0' + pair);
        if (pair + 1 == differs) {
            r.w[last - pair] = 'x';
        }
        if (pair < compared) {
            r.mayRead[first + pair] = r.mayRead[last - pair] = '#';
        }
    }
    return r;
}

// Marks each byte of w under a '.' in mayRead inaccessible.
void forbid(const std::string& w, const std::string& mayRead)
{
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (mayRead.at(i) == '.') {
            VALGRIND_MAKE_MEM_NOACCESS(&w[i], 1);
        }
    }
}

// Marks all of w accessible again, as it was.
void allow(const std::string& w)
{
    VALGRIND_MAKE_MEM_DEFINED(w.data(), w.size());
}

// Whether a call read only what mayRead allows, and what it answered.
void expectReadsAndVerdict(const std::string& w, int start, int end, const std::string& mayRead,
                           bool palindrome)
{
    ASSERT_EQ(mayRead.size(), w.size());
    const auto before = VALGRIND_COUNT_ERRORS;
    forbid(w, mayRead);
    const bool verdict = isPalindrome(w, start, end);
    allow(w);
    const unsigned forbiddenReads = VALGRIND_COUNT_ERRORS - before;
    EXPECT_EQ(forbiddenReads, 0U) << "reads of bytes marked '.' in\n  " << w << "\n  " << mayRead;
    EXPECT_EQ(verdict, palindrome) << "for range " << start << " to " << end << " of " << w;
}

// Together with the verdicts, the table shows that every pair up to the
// first that differs is compared: a call that skipped one could not tell
// the case where it alone differs from the palindrome.
class IsPalindromeReads : public testing::TestWithParam<Case> {};

TEST_P(IsPalindromeReads, OnlyThePairsUpToTheFirstThatDiffers)
{
    const Range r = rangeFor(GetParam());
    expectReadsAndVerdict(r.w, r.start, r.end, r.mayRead, r.palindrome);
}

INSTANTIATE_TEST_SUITE_P(EveryShape, IsPalindromeReads,
                         testing::ValuesIn(everyLengthAndFirstDifference()), ByCaseName());

TEST(IsPalindromeReadsNothing, ForARangeThatStartsPastTheString)
{
    expectReadsAndVerdict("abc", 5, 2, "...", true);
}

}  // namespace

int main(int argc, char** argv)
{
    if (RUNNING_ON_VALGRIND == 0) {
        std::cerr << "skipped: these tests only mean something under valgrind's memcheck\n";
        return 77;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
