// Which bytes a call reads. Every byte the call must not read is marked
// inaccessible for memcheck, so reading one is an error memcheck counts.

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include <valgrind/memcheck.h>

bool isPalindrome(const std::string& w, int start, int end);

namespace {

// Bytes of the string on either side of the range: wide enough that a read
// a whole round outside the range still lands on one.
constexpr std::size_t guard = 8;

// The pairs are compared in rounds of eight; three rounds and every tail
// after them, for odd and even lengths alike.
constexpr std::size_t longest = 3 * 16 + 15;

// What rangeFor(length, differs) makes: a range of `length` bytes between
// guards, a palindrome but for pair number `differs` (1 is the outermost
// pair), or for none when it is 0, and what a call may read: '#' under each byte of the pairs up to
// and including the one that differs, '.' under the rest (the guards, the pairs after it, the
// middle byte of an odd length). Each pair has a byte of its own, so that a call that compares the
// wrong bytes gets the wrong verdict.
struct Range {
    std::string w;
    int start;
    int end;
    std::string mayRead;
    bool palindrome;
};

Range rangeFor(std::size_t length, std::size_t differs)
{
    const auto pairs = length / 2;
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

// For each length, each pair in turn is the one that differs, and then
// none. Together with the verdicts this shows too that every pair up to the
// one that differs is compared: a call that skipped one could not tell the
// range where it alone differs from the palindrome.
class IsPalindromeReads : public testing::TestWithParam<std::size_t> {};

TEST_P(IsPalindromeReads, OnlyThePairsUpToTheFirstThatDiffers)
{
    const std::size_t length = GetParam();
    for (std::size_t differs = 0; differs <= length / 2; ++differs) {
        SCOPED_TRACE(differs == 0 ? "no pair differs"
                                  : "pair " + std::to_string(differs) + " differs");
        const Range r = rangeFor(length, differs);
        expectReadsAndVerdict(r.w, r.start, r.end, r.mayRead, r.palindrome);
    }
}

std::string bytes(const testing::TestParamInfo<std::size_t>& length)
{
    return std::to_string(length.param) + "Bytes";
}

INSTANTIATE_TEST_SUITE_P(EveryLength, IsPalindromeReads,
                         testing::Range<std::size_t>(0, longest + 1), bytes);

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
