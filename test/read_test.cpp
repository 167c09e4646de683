// Which bytes a call reads. Every byte the call must not read is marked
// inaccessible for memcheck, so reading one is an error memcheck counts.

#include "by_case_name.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include <valgrind/memcheck.h>

bool isPalindrome(const std::string& w, int start, int end);

namespace {

struct Case {
    const char* name;
    std::string w;
    int start;
    int end;
    // '#' under each byte the call may read, '.' under each it must not.
    std::string mayRead;
    bool palindrome;
};

std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.name;
}

void mark(const std::string& w, const std::string& mayRead, bool accessible)
{
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (mayRead.at(i) == '.') {
            if (accessible) {
                VALGRIND_MAKE_MEM_DEFINED(&w[i], 1);
            } else {
                VALGRIND_MAKE_MEM_NOACCESS(&w[i], 1);
            }
        }
    }
}

class IsPalindromeReads : public testing::TestWithParam<Case> {};

TEST_P(IsPalindromeReads, OnlyTheBytesOfThePairsItCompares)
{
    const Case& c = GetParam();
    ASSERT_EQ(c.mayRead.size(), c.w.size());
    const auto before = VALGRIND_COUNT_ERRORS;
    mark(c.w, c.mayRead, false);
    const bool verdict = isPalindrome(c.w, c.start, c.end);
    mark(c.w, c.mayRead, true);
    EXPECT_EQ(VALGRIND_COUNT_ERRORS - before, 0U) << "reads of bytes marked '.' in " << c.mayRead;
    EXPECT_EQ(verdict, c.palindrome);
}

// The 40-byte strings take two rounds of eight pairs and a tail of four: a
// first difference at each edge of a round and in the tail.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, IsPalindromeReads,
    testing::Values(
        Case{"NothingOutsideASubRange", "xyabayx", 2, 4, "..#.#..", true},
        Case{"NotTheMiddleOfAnOddRange", "racecar", 0, 6, "###.###", true},
        Case{"NothingForAnEmptyRange", "abc", 1, 0, "...", true},
        Case{"NothingForAOneCharacterRange", "abc", 1, 1, "...", true},
        Case{"NothingForAReversedRange", "abc", 5, 2, "...", true},
        Case{"NothingAfterTheFirstPairDiffers",
             "abcdefghijklmnopqrsttsrqponmlkjihgfedcbX", 0, 39,
             "#......................................#", false},
        Case{"NothingAfterTheSecondPairDiffers",
             "abcdefghijklmnopqrsttsrqponmlkjihgfedcXa", 0, 39,
             "##....................................##", false},
        Case{"NothingAfterTheLastPairOfARoundDiffers",
             "abcdefghijklmnopqrsttsrqponmlkjiXgfedcba", 0, 39,
             "########........................########", false},
        Case{"NothingAfterTheFirstPairOfTheNextRoundDiffers",
             "abcdefghijklmnopqrsttsrqponmlkjXhgfedcba", 0, 39,
             "#########......................#########", false},
        Case{"NothingAfterATailPairDiffers",
             "abcdefghijklmnopqrsttsXqponmlkjihgfedcba", 0, 39,
             "##################....##################", false},
        Case{"NotTheMiddleOfALongOddRange",
             "abcdefghijklmnopqrstUtsrqponmlkjihgfedcba", 0, 40,
             "####################.####################", true},
        Case{"NothingOutsideALongSubRange",
             "--abcdefghijklmnopqrsttsrqponmlkjihgfedcba++", 2, 41,
             "..########################################..", true}),
    ByCaseName());
// clang-format on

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
