// The callers' workloads as the benchmark makes them: each mix holds what
// its name says and stays in the second-level cache, a word list is read
// whole, and a pool is cut into working sets of at most 4,096 strings.

#include "reference.h"
#include "workloads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

namespace {

// The first pair, counted from the ends, whose bytes differ.
std::size_t firstUnequalPair(const std::string& w)
{
    std::size_t pair = 0;
    while (w[pair] == w[w.size() - 1 - pair]) {
        ++pair;
    }
    return pair;
}

// A mix's name, "1-32 B, 10%, first pair 95%", is what the tables show of it.
void expectNamedForWhatItHolds(const workloads::Mix& mix)
{
    const std::regex named("^1-([0-9]+) B, ([0-9]+)%(, (first pair 95%|any pair))?$");
    std::cmatch name;
    ASSERT_TRUE(std::regex_match(mix.name, name, named));
    EXPECT_EQ(std::stoul(name[1]), mix.longest);
    EXPECT_EQ(std::stoi(name[2]), mix.palindromePercent);
    EXPECT_EQ(name[4] == "first pair 95%" ? 95 : 0, mix.firstPairPercent);
    EXPECT_EQ(name[3].matched, mix.palindromePercent < 100);
}

// What a mix's strings hold, counted.
struct Held {
    std::size_t strings = 0;
    std::size_t longest = 0;
    std::size_t outOfRange = 0;  // empty, too long, or not of lowercase letters
    std::size_t palindromes = 0;
    std::size_t others = 0;
    std::size_t atTheFirstPair = 0;   // of the others, unequal at the first pair
    std::size_t atTheMiddlePair = 0;  // and of those of 4 bytes or more, only at the innermost
};

Held heldIn(const std::vector<std::string>& strings, std::size_t longest)
{
    Held held;
    held.strings = strings.size();
    for (const std::string& w : strings) {
        const bool letters =
            std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        held.outOfRange += w.empty() || w.size() > longest || !letters ? 1U : 0U;
        held.longest = std::max(held.longest, w.size());
        if (readsTheSameReversed(w.data(), w.size())) {
            ++held.palindromes;
            continue;
        }
        ++held.others;
        const std::size_t pair = firstUnequalPair(w);
        held.atTheFirstPair += pair == 0 ? 1U : 0U;
        held.atTheMiddlePair += w.size() >= 4 && pair == w.size() / 2 - 1 ? 1U : 0U;
    }
    return held;
}

void expectLengthsAndPalindromes(const workloads::Mix& mix, const Held& held)
{
    EXPECT_EQ(held.strings, mix.strings);
    EXPECT_EQ(held.outOfRange, 0U);
    EXPECT_GE(held.longest, mix.longest - mix.longest / 8) << "lengths uniform up to the longest";
    EXPECT_EQ(held.palindromes,
              (mix.strings * static_cast<std::size_t>(mix.palindromePercent) + 50) / 100);
}

void expectFirstUnequalPairs(const workloads::Mix& mix, const Held& held)
{
    if (held.others == 0) {
        return;
    }
    // 95% at the first pair, and of the rest some there by chance; or any
    // pair alike, the innermost too.
    const bool mostlyFirst = mix.firstPairPercent == 95;
    const double first =
        static_cast<double>(held.atTheFirstPair) / static_cast<double>(held.others);
    EXPECT_GE(first, mostlyFirst ? 0.93 : 0.0);
    EXPECT_LE(first, mostlyFirst ? 0.99 : 0.35);
    EXPECT_TRUE(mostlyFirst || held.atTheMiddlePair > 0) << "any pair, the innermost too";
}

TEST(Workloads, EachMixHoldsWhatItsNameSays)
{
    for (const workloads::Mix& mix : workloads::mixes) {
        SCOPED_TRACE(mix.name);
        expectNamedForWhatItHolds(mix);
        const Held held = heldIn(workloads::mixOf(mix, 7), mix.longest);
        expectLengthsAndPalindromes(mix, held);
        expectFirstUnequalPairs(mix, held);
    }
}

// What a working set takes in memory: each string's object and, beyond
// what it holds in place, its heap block.
TEST(Workloads, EachMixStaysInTheSmallestSecondLevelCacheOnRecord)
{
    constexpr std::size_t zen3SecondLevel = std::size_t{512} << 10;
    for (const workloads::Mix& mix : workloads::mixes) {
        const std::vector<std::string> strings = workloads::mixOf(mix, 7);
        const std::size_t bytes = std::accumulate(
            strings.begin(), strings.end(), std::size_t{0},
            [](std::size_t sum, const std::string& w) {
                return sum + sizeof(std::string) + (w.capacity() > 15 ? w.capacity() + 1 : 0);
            });
        EXPECT_LT(bytes, zen3SecondLevel * 3 / 4) << mix.name;
    }
}

TEST(Workloads, ReadsEveryWordOfAListAndNoEmptyLine)
{
    const std::string path = ::testing::TempDir() + "bench_workloads_words";
    {
        std::ofstream list(path);
        list << "racecar\n\nA's\ncaf\xc3\xa9\nlast";
    }
    EXPECT_EQ(workloads::wordsIn(path),
              (std::vector<std::string>{"racecar", "A's", "caf\xc3\xa9", "last"}));
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_TRUE(workloads::wordsIn(path).empty());
}

// Consecutive slices from the first string to the last, and the sizes of
// the smallest and the largest.
struct Cut {
    bool consecutive = true;
    std::size_t smallest = 0;
    std::size_t largest = 0;
};

Cut cutOf(const std::vector<workloads::Slice>& sets, std::size_t strings)
{
    Cut cut;
    cut.smallest = strings;
    std::size_t next = 0;
    for (const workloads::Slice& set : sets) {
        cut.consecutive = cut.consecutive && set.begin == next && set.end > set.begin;
        next = set.end;
        cut.smallest = std::min(cut.smallest, set.end - set.begin);
        cut.largest = std::max(cut.largest, set.end - set.begin);
    }
    cut.consecutive = cut.consecutive && next == strings;
    return cut;
}

TEST(Workloads, CutsAPoolIntoSetsOfAtMost4096StringsOfNearlyOneSize)
{
    for (const std::size_t strings :
         {std::size_t{1}, std::size_t{4'096}, std::size_t{4'097}, std::size_t{104'334}}) {
        const Cut cut = cutOf(workloads::setsOf(strings), strings);
        EXPECT_TRUE(cut.consecutive) << strings;
        EXPECT_LE(cut.largest, 4'096U) << strings;
        EXPECT_LE(cut.largest - cut.smallest, 1U) << strings;
    }
}

// Each pass calls every string of its set once, in an order unlike the
// passes before: a predictor that learned one pass's order has learned
// nothing of the next.
std::vector<std::string> numbered(std::size_t from, std::size_t to)
{
    std::vector<std::string> strings;
    strings.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
        strings.push_back(std::to_string(i));
    }
    std::sort(strings.begin(), strings.end());
    return strings;
}

struct Pass {
    std::size_t set;
    std::vector<std::string> order;
};

TEST(Workloads, ShufflesEachSetAgainBeforeEveryPass)
{
    std::vector<std::string> strings = numbered(0, 300);
    const std::vector<workloads::Slice> sets{{0, 100}, {100, 300}};
    const std::vector<std::vector<std::string>> held{{strings.begin(), strings.begin() + 100},
                                                     {strings.begin() + 100, strings.end()}};
    std::vector<Pass> passes;
    workloads::Random random(5);
    for (int sample = 0; sample < 2; ++sample) {
        workloads::forEachPass(
            strings, sets, 3, random,
            [&passes](const std::string* first, std::size_t count, std::size_t set) {
                passes.push_back({set, {first, first + count}});
            });
    }
    std::vector<std::size_t> setOfPass(passes.size());
    std::transform(passes.begin(), passes.end(), setOfPass.begin(),
                   [](const Pass& pass) { return pass.set; });
    ASSERT_EQ(setOfPass, (std::vector<std::size_t>{0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1}));
    for (auto pass = passes.begin(); pass != passes.end(); ++pass) {
        std::vector<std::string> called = pass->order;
        std::sort(called.begin(), called.end());
        EXPECT_EQ(called, held[pass->set])
            << "pass " << pass - passes.begin() << " calls its set once each";
        EXPECT_TRUE(std::none_of(passes.begin(), pass,
                                 [&pass](const Pass& earlier) {
                                     return earlier.set == pass->set &&
                                            earlier.order == pass->order;
                                 }))
            << "pass " << pass - passes.begin() << " repeats an order";
    }
}

}  // namespace
