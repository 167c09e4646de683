#include "palindrome.h"
#include "by_case_name.h"
#include "reference.h"
#include "tuning.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace std::string_literals;

struct Case : NamedCase {
    std::string w;
    int start;
    int end;
    bool palindrome;
};

class IsPalindrome : public testing::TestWithParam<Case> {};

TEST_P(IsPalindrome, GivesTheVerdictForTheRange)
{
    const Case& c = GetParam();
    EXPECT_EQ(isPalindrome(c.w, c.start, c.end), c.palindrome)
        << "range " << c.start << " to " << c.end << " of a " << c.w.size() << "-byte string";
}

// Short ranges, as written.
std::vector<Case> shortRanges()
{
    // clang-format off
    return {
        Case{{"EmptyStringIsAPalindrome"}, "", 0, -1, true},
        Case{{"OneCharacterIsAPalindrome"}, "x", 0, 0, true},
        Case{{"RacecarIsAPalindrome"}, "racecar", 0, 6, true},
        Case{{"EvenLengthPalindrome"}, "abba", 0, 3, true},
        Case{{"SecondPairDiffers"}, "abca", 0, 3, false},
        Case{{"TwoDifferentCharacters"}, "ab", 0, 1, false},
        Case{{"CaseIsSignificant"}, "Racecar", 0, 6, false},
        Case{{"SpacesCountAsCharacters"}, "never odd or even", 0, 16, false},
        Case{{"SubRangeIsTestedAlone"}, "xabay", 1, 3, true},
        Case{{"WholeStringAroundAPalindromicMiddle"}, "xabay", 0, 4, false},
        Case{{"ReversedRangeIsEmpty"}, "abc", 5, 2, true},
        Case{{"OnePositionOfAnEmptyStringIsAPalindrome"}, "", 0, 0, true},
        Case{{"OnePositionOutsideTheStringIsAPalindrome"}, "abc", 5, 5, true},
        Case{{"ReversedRangeAtTheLimitsOfIntIsEmpty"}, "abc", INT_MAX, INT_MIN, true},
        Case{{"HighBytesCompareExactly"}, "\x80\xff\xe9\xff\x80", 0, 4, true},
        Case{{"HighBytesThatDifferInTheTopBit"}, "\x80\x00"s, 0, 1, false},
        Case{{"MultiByteCharacterIsComparedBytewise"}, "\xc3\xa9\xc3\xa9", 0, 3, false},
        Case{{"EmbeddedNulIsAnOrdinaryByte"}, "a\0b\0a"s, 0, 4, true},
        Case{{"EmbeddedNulDiffersFromOtherBytes"}, "ab\0a"s, 0, 3, false}};
    // clang-format on
}

// Ranges of two rounds and a tail of more than half a round, in letters:
// the palindrome, odd and even, and the even one with one byte changed in
// the first pair, the last of a round, the second round, the tail and the
// innermost pair, and with a letter's case changed.
std::vector<Case> longRanges()
{
    const std::size_t r = pairsPerRound();
    const std::size_t pairs = 2 * r + r / 2 + 1;
    std::string half;
    for (std::size_t pair = 0; pair < pairs; ++pair) {
        half += static_cast<char>('a' + pair % 26);
    }
    const std::string even = half + std::string(half.rbegin(), half.rend());
    const std::string odd = half + '|' + std::string(half.rbegin(), half.rend());
    const int last = static_cast<int>(even.size()) - 1;
    const auto differingIn = [&](const std::string& name, std::size_t pair) {
        std::string w = even;
        w[w.size() - 1 - pair] = 'X';
        return Case{{name}, w, 0, last, false};
    };
    std::string upper = even;
    upper[3] = static_cast<char>(upper[3] - 'a' + 'A');
    return {Case{{"LongOddPalindrome"}, odd, 0, last + 1, true},
            Case{{"LongEvenPalindrome"}, even, 0, last, true},
            differingIn("LongRangeDiffersInTheFirstPair", 0),
            differingIn("LongRangeDiffersInTheLastPairOfARound", r - 1),
            differingIn("LongRangeDiffersInTheSecondRound", r + r / 2),
            differingIn("LongRangeDiffersInTheTail", pairs - 2),
            differingIn("LongRangeDiffersInTheMiddlePair", pairs - 1),
            Case{{"LongRangeDiffersOnlyInCase"}, upper, 0, last, false},
            Case{{"LongSubRange"}, "--" + even + "++", 2, last + 2, true}};
}

std::vector<Case> ranges()
{
    std::vector<Case> all = shortRanges();
    const std::vector<Case> longOnes = longRanges();
    all.insert(all.end(), longOnes.begin(), longOnes.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(Ranges, IsPalindrome, testing::ValuesIn(ranges()), ByCaseName());

std::string referenceVerdict(const std::string& w, int start, int end)
{
    return readsTheSameReversed(w, start, end) ? "palindrome" : "not";
}

TEST(IsPalindromeAgainstReference, AgreesOnRandomStringsAndRanges)
{
    // Few symbols, NUL and high bytes among them, and ranges often mirrored
    // on purpose, so that both verdicts are common. The strings are cut
    // from a pool of random symbols, which is quicker than drawing each
    // byte of each string.
    const std::string alphabet = "ab\0\x80\xff"s;
    std::mt19937 rng(20261218);  // NOLINT(cert-msc32-c,cert-msc51-cpp): reproducible on failure
    std::uniform_int_distribution<std::size_t> symbol(0, alphabet.size() - 1);
    // Half the strings through two rounds and a tail of half a round, half
    // through four blocks and two rounds, which put the ranges' ends at
    // every alignment, and their lengths past any threshold of the loop
    // below four blocks.
    const std::size_t r = pairsPerRound();
    std::uniform_int_distribution<std::size_t> shortLength(0, 2 * (2 * r + r / 2));
    std::uniform_int_distribution<std::size_t> longLength(0, 2 * (4 * pairsPerBlock() + 2 * r) + 1);
    std::string pool(std::size_t{1} << 16, '\0');
    std::generate(pool.begin(), pool.end(), [&] { return alphabet[symbol(rng)]; });
    std::bernoulli_distribution coin(0.5);

    int palindromes = 0;
    for (int i = 0; i < 100000; ++i) {
        const std::size_t size = coin(rng) ? shortLength(rng) : longLength(rng);
        std::string w = pool.substr(
            std::uniform_int_distribution<std::size_t>(0, pool.size() - size)(rng), size);
        const int n = static_cast<int>(w.size());
        const int start = std::uniform_int_distribution<int>(0, n)(rng);
        const int end = std::uniform_int_distribution<int>(start - 1, n - 1)(rng);
        if (coin(rng)) {
            std::copy(w.begin() + start, w.begin() + (start + end + 1) / 2,
                      std::make_reverse_iterator(w.begin() + end + 1));
            if (start < end && coin(rng)) {
                const int at = std::uniform_int_distribution<int>(start, end)(rng);
                w[static_cast<std::size_t>(at)] = alphabet[symbol(rng)];
            }
        }
        const std::string expected = referenceVerdict(w, start, end);
        ASSERT_EQ(isPalindrome(w, start, end) ? "palindrome" : "not", expected)
            << "case " << i << ": range " << start << " to " << end << " of a " << n
            << "-byte string";
        palindromes += expected == "palindrome" ? 1 : 0;
    }
    EXPECT_GT(palindromes, 20000);
    EXPECT_LT(palindromes, 80000);
}

// The word lists installed where Debian's packages put them, such as
// wamerican's american-english: each file once, through the links to it,
// and none of the README files beside them.
std::vector<std::filesystem::path> installedWordLists()
{
    namespace fs = std::filesystem;
    std::set<fs::path> lists;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(PALINDROME_WORD_LISTS, error)) {
        if (entry.is_regular_file() && entry.path().filename().string().rfind("README", 0) != 0) {
            lists.insert(fs::canonical(entry.path()));
        }
    }
    return {lists.begin(), lists.end()};
}

// What checking every word of a list found: how many words there were and
// how many palindromes among them, and what went wrong, if anything.
struct Checked {
    std::size_t words = 0;
    std::size_t palindromes = 0;
    std::string fault;
};

// Each word of the list, one a line, on its whole range and without its
// first and last byte, up to the first whose verdict is not the
// reference's.
Checked checkEveryWord(const std::filesystem::path& list)
{
    Checked checked;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(list, error);
    if (error) {
        checked.fault = error.message();
        return checked;
    }
    // Read whole, and each word copied into one string: a list of a few MiB
    // then costs a second or two under qemu-user too.
    std::string text(static_cast<std::size_t>(size), '\0');
    std::ifstream in(list, std::ios::binary);
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
        checked.fault = "could not be read";
        return checked;
    }
    std::string word;
    for (std::size_t at = 0; at < text.size(); ++checked.words) {
        std::size_t newline = at;
        while (newline < text.size() && text[newline] != '\n') {
            ++newline;
        }
        word.assign(text, at, newline - at);
        at = newline + 1;
        const int last = static_cast<int>(word.size()) - 1;
        const bool whole = readsTheSameReversed(word, 0, last);
        const bool inside = readsTheSameReversed(word, 1, last - 1);
        if (isPalindrome(word, 0, last) != whole) {
            checked.fault = "\"" + word + "\" is " + (whole ? "" : "not ") +
                            "a palindrome, and isPalindrome says otherwise";
            return checked;
        }
        if (isPalindrome(word, 1, last - 1) != inside) {
            checked.fault = "\"" + word + "\" less its first and last byte is " +
                            (inside ? "" : "not ") +
                            "a palindrome, and isPalindrome says otherwise";
            return checked;
        }
        checked.palindromes += whole ? 1U : 0U;
    }
    return checked;
}

TEST(IsPalindromeOnWordLists, AgreesWithTheReferenceOnEveryWordAndItsInside)
{
    const std::vector<std::filesystem::path> lists = installedWordLists();
    if (lists.empty()) {
        GTEST_SKIP() << "no word list in " << PALINDROME_WORD_LISTS << " (Debian: wamerican)";
    }
    for (const std::filesystem::path& list : lists) {
        const Checked checked = checkEveryWord(list);
        EXPECT_EQ(checked.fault, "") << list;
        // A list read as empty has not been checked.
        EXPECT_GT(checked.words, 0U) << list << " holds no words";
        std::cout << list.string() << ": " << checked.words << " words, " << checked.palindromes
                  << " of them palindromes\n";
    }
}

// GoogleTest (1.12 here) keeps what a dying call writes in a file it makes
// in a fixed /tmp, whatever TMPDIR says.
class IsPalindromeDeathTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (access("/tmp", W_OK) != 0) {
            GTEST_SKIP() << "/tmp is not writable, and GoogleTest's death tests need it";
        }
    }
};

TEST_F(IsPalindromeDeathTest, StopsOnAPositionOutsideTheString)
{
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are off in this build";
#else
    const std::string w = "abc";
    EXPECT_DEATH(isPalindrome(w, 0, 3), "Assertion");
    EXPECT_DEATH(isPalindrome(w, -1, 2), "Assertion");
#endif
}

// Runs main with standard output and standard error captured.
class Main : public testing::Test {
protected:
    void SetUp() override
    {
        savedOut_ = std::cout.rdbuf(out_.rdbuf());
        savedErr_ = std::cerr.rdbuf(err_.rdbuf());
    }
    void TearDown() override
    {
        std::cout.rdbuf(savedOut_);
        std::cerr.rdbuf(savedErr_);
        std::cout.clear();
    }

    std::ostringstream out_;
    std::ostringstream err_;

private:
    std::streambuf* savedOut_ = nullptr;
    std::streambuf* savedErr_ = nullptr;
};

TEST_F(Main, PrintsTheVerdictLineAndSucceeds)
{
    EXPECT_EQ(palindromeMain(), 0);
    EXPECT_EQ(out_.str(), "racecar is a palindrome.\n");
    EXPECT_EQ(err_.str(), "");
}

TEST_F(Main, ReportsAFailedWriteAndFails)
{
    std::cout.rdbuf(nullptr);  // every write now fails, with no system error
    EXPECT_EQ(palindromeMain(), 1);
    EXPECT_EQ(err_.str(), "palindrome: write error\n");
}

TEST_F(Main, IgnoresAnErrnoLeftFromBeforeItRan)
{
    std::cout.rdbuf(nullptr);  // fails with no system error, as above
    errno = EIO;
    EXPECT_EQ(palindromeMain(), 1);
    EXPECT_EQ(err_.str(), "palindrome: write error\n");
}

}  // namespace
