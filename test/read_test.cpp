// Which bytes a call reads. Every byte the call must not read is marked
// inaccessible for memcheck, so reading one is an error memcheck counts.
// Run bare, the same calls check their verdicts only: memcheck alone sees
// the reads.

#include "pair_sweep.h"
#include "palindrome.h"
#include "palindrome_among.h"
#include "tuning.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iostream>
#include <numeric>
#include <string>
#include <vector>

// Without valgrind's header the program still checks its verdicts, and its
// run for the reads reports itself skipped. The build says which.
#if PALINDROME_HAVE_MEMCHECK_H
#include <valgrind/memcheck.h>
#else
#define RUNNING_ON_VALGRIND 0
#define VALGRIND_COUNT_ERRORS 0U
#define VALGRIND_MAKE_MEM_NOACCESS(address, size) ((void)(address), (void)(size))
#define VALGRIND_MAKE_MEM_DEFINED(address, size) ((void)(address), (void)(size))
#endif

namespace {

// Bytes of the string on either side of the range: wide enough that a read
// a whole round outside the range still lands on one, and odd, so that the
// range starts off a word boundary.
std::size_t guard()
{
    return pairsPerRound() + 3;
}

// What is wrong with a call on w[start..end] that must read only its
// `compared` outermost pairs and answer `palindrome`, each fault ending in
// "; ", or nothing. Every other byte of w is marked inaccessible for the
// call, and accessible again after it.
std::string faultOfCall(const std::string& w, int start, int end, std::size_t compared,
                        bool palindrome)
{
    const auto before = VALGRIND_COUNT_ERRORS;
    VALGRIND_MAKE_MEM_NOACCESS(w.data(), w.size());
    if (compared > 0) {
        VALGRIND_MAKE_MEM_DEFINED(&w[static_cast<std::size_t>(start)], compared);
        VALGRIND_MAKE_MEM_DEFINED(&w[static_cast<std::size_t>(end) + 1 - compared], compared);
    }
    const bool verdict = isPalindrome(w, start, end);
    VALGRIND_MAKE_MEM_DEFINED(w.data(), w.size());
    std::string fault;
    if (RUNNING_ON_VALGRIND != 0) {
        const unsigned forbiddenReads = VALGRIND_COUNT_ERRORS - before;
        if (forbiddenReads != 0) {
            fault += std::to_string(forbiddenReads) + " reads of bytes outside the " +
                     std::to_string(compared) + " outermost pairs; ";
        }
    }
    if (verdict != palindrome) {
        fault += verdict ? "a palindrome; " : "not a palindrome; ";
    }
    return fault;
}

// For each length, the palindrome, and each pair in turn the one that
// differs. Together with the verdicts this shows too that every pair up to
// the one that differs is compared: a call that skipped one could not tell
// the range where it alone differs from the palindrome.
class IsPalindromeReads : public testing::TestWithParam<std::size_t> {};

TEST_P(IsPalindromeReads, OnlyThePairsUpToTheFirstThatDiffers)
{
    const std::size_t length = GetParam();
    std::string w = palindromeAmong(guard(), length, guard());
    const int start = static_cast<int>(guard());
    const int end = static_cast<int>(guard() + length) - 1;
    EXPECT_EQ(faultOfCall(w, start, end, length / 2, true), "") << "in the palindrome";
    EXPECT_EQ(faultsWherePairsDiffer(
                  w, guard(), length, everyPair(length),
                  [&](std::size_t pair) { return faultOfCall(w, start, end, pair + 1, false); }),
              "");
}

std::string bytes(const testing::TestParamInfo<std::size_t>& length)
{
    return std::to_string(length.param) + "Bytes";
}

// Odd and even lengths of the given numbers of pairs.
std::vector<std::size_t> oddAndEven(const std::vector<std::size_t>& pairs)
{
    std::vector<std::size_t> lengths;
    for (const std::size_t p : pairs) {
        lengths.push_back(2 * p);
        lengths.push_back(2 * p + 1);
    }
    return lengths;
}

// Three rounds and every tail after them, for odd and even lengths alike:
// every length through the odd one of four rounds less a pair.
std::vector<std::size_t> everyLengthThroughThreeRoundsAndATail()
{
    std::vector<std::size_t> lengths(2 * (4 * pairsPerRound() - 1) + 2);
    std::iota(lengths.begin(), lengths.end(), std::size_t{0});
    return lengths;
}

INSTANTIATE_TEST_SUITE_P(EveryLength, IsPalindromeReads,
                         testing::ValuesIn(everyLengthThroughThreeRoundsAndATail()), bytes);

// Long ranges go through blocks while at least a block of pairs is left;
// the rounds and the tail take the rest. Lengths on either side of a first
// and a second block, odd and even, and one with a round short of a block
// left over.
std::vector<std::size_t> lengthsAroundTheBlocks()
{
    const std::size_t first = pairsPerBlock();
    const std::size_t b = pairsPerBlock();
    return {2 * (first - 1) + 1,     2 * first,
            2 * first + 1,           2 * (first + 1),
            2 * (first + b - 1) + 1, 2 * (first + b),
            2 * (first + b + 1) + 1, 2 * (first + 2 * b - pairsPerRound()) + 1};
}

INSTANTIATE_TEST_SUITE_P(AroundTheBlocks, IsPalindromeReads,
                         testing::ValuesIn(lengthsAroundTheBlocks()), bytes);

// Four to six blocks, odd and even: after the rounds no tail, one of more
// than half a round, and the longest, after a block less a pair.
std::vector<std::size_t> lengthsOfSeveralBlocks()
{
    const std::size_t b = pairsPerBlock();
    const std::size_t first = b;
    const std::size_t r = pairsPerRound();
    return oddAndEven({first + 3 * b, first + 4 * b + r + r / 2 + 1, first + 5 * b + b - 1});
}

INSTANTIATE_TEST_SUITE_P(SeveralBlocks, IsPalindromeReads,
                         testing::ValuesIn(lengthsOfSeveralBlocks()), bytes);

TEST(IsPalindromeReadsNothing, ForARangeThatStartsPastTheString)
{
    EXPECT_EQ(faultOfCall("abc", 5, 2, 0, true), "");
}

}  // namespace

// --reads: the run is for the reads, and without memcheck it is skipped.
// Bare and without it, the run checks the verdicts and says so.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const bool forReads = argc == 2 && std::string(argv[1]) == "--reads";
    if (argc > 1 && !forReads) {
        std::cerr << "usage: " << argv[0] << " [GoogleTest options] [--reads]\n";
        return 2;
    }
    if (RUNNING_ON_VALGRIND == 0) {
        if (forReads) {
            std::cout << "skipped: the reads are checked only under valgrind's memcheck\n";
            return 77;
        }
        std::cout << "Verdicts checked; the reads are checked only under valgrind's memcheck\n";
    }
    return RUN_ALL_TESTS();
}
