// The callers' workloads as the benchmark makes them: each mix holds what
// its name says and stays in the second-level cache, a word list is read
// whole, and a pool is cut into working sets of at most 4,096 strings.

#include "workloads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

bool readsTheSameBothWays(const std::string& w)
{
    return std::equal(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(w.size() / 2), w.rbegin());
}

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
TEST(Workloads, EachMixHoldsWhatItsNameSays)
{
    const std::regex named("^1-([0-9]+) B, ([0-9]+)%(, (first pair 95%|any pair))?$");
    for (const workloads::Mix& mix : workloads::mixes) {
        SCOPED_TRACE(mix.name);
        std::cmatch name;
        ASSERT_TRUE(std::regex_match(mix.name, name, named));
        EXPECT_EQ(std::stoul(name[1]), mix.longest);
        EXPECT_EQ(std::stoi(name[2]), mix.palindromePercent);
        EXPECT_EQ(name[4] == "first pair 95%" ? 95 : 0, mix.firstPairPercent);
        EXPECT_EQ(name[3].matched, mix.palindromePercent < 100);

        const std::vector<std::string> strings = workloads::mixOf(mix, 7);
        ASSERT_EQ(strings.size(), mix.strings);
        std::size_t palindromes = 0;
        std::size_t others = 0;
        std::size_t atTheFirstPair = 0;
        std::size_t atTheMiddlePair = 0;
        std::size_t longest = 0;
        for (const std::string& w : strings) {
            ASSERT_FALSE(w.empty());
            ASSERT_LE(w.size(), mix.longest);
            EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; })) << w;
            longest = std::max(longest, w.size());
            if (readsTheSameBothWays(w)) {
                ++palindromes;
                continue;
            }
            ++others;
            const std::size_t pair = firstUnequalPair(w);
            atTheFirstPair += pair == 0 ? 1U : 0U;
            atTheMiddlePair += w.size() >= 4 && pair == w.size() / 2 - 1 ? 1U : 0U;
        }
        EXPECT_EQ(palindromes, (mix.strings * static_cast<std::size_t>(mix.palindromePercent) + 50) / 100);
        EXPECT_GE(longest, mix.longest - mix.longest / 8) << "lengths uniform up to the longest";
        if (others > 0) {
            const double first = static_cast<double>(atTheFirstPair) / static_cast<double>(others);
            if (mix.firstPairPercent == 95) {
                EXPECT_GT(first, 0.93);
                EXPECT_LT(first, 0.99);
            } else {
                EXPECT_LT(first, 0.35) << "any pair alike, not mostly the first";
                EXPECT_GT(atTheMiddlePair, 0U) << "any pair, the innermost too";
            }
        }
    }
}

// What a working set takes in memory: each string's object and, beyond
// what it holds in place, its heap block.
TEST(Workloads, EachMixStaysInTheSmallestSecondLevelCacheOnRecord)
{
    constexpr std::size_t zen3SecondLevel = std::size_t{512} << 10;
    for (const workloads::Mix& mix : workloads::mixes) {
        std::size_t bytes = 0;
        for (const std::string& w : workloads::mixOf(mix, 7)) {
            bytes += sizeof w + (w.capacity() > 15 ? w.capacity() + 1 : 0);
        }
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
    EXPECT_EQ(workloads::wordsIn(path), (std::vector<std::string>{"racecar", "A's", "caf\xc3\xa9", "last"}));
    std::remove(path.c_str());
    EXPECT_TRUE(workloads::wordsIn(path).empty());
}

TEST(Workloads, CutsAPoolIntoSetsOfAtMost4096StringsOfNearlyOneSize)
{
    for (const std::size_t strings : {std::size_t{1}, std::size_t{4'096}, std::size_t{4'097}, std::size_t{104'334}}) {
        SCOPED_TRACE(strings);
        const std::vector<workloads::Slice> sets = workloads::setsOf(strings);
        ASSERT_FALSE(sets.empty());
        EXPECT_EQ(sets.front().begin, 0U);
        EXPECT_EQ(sets.back().end, strings);
        std::size_t smallest = strings;
        std::size_t largest = 0;
        for (std::size_t k = 0; k < sets.size(); ++k) {
            if (k > 0) {
                EXPECT_EQ(sets[k].begin, sets[k - 1].end);
            }
            smallest = std::min(smallest, sets[k].end - sets[k].begin);
            largest = std::max(largest, sets[k].end - sets[k].begin);
        }
        EXPECT_LE(largest, 4'096U);
        EXPECT_LE(largest - smallest, 1U);
    }
}

}  // namespace

namespace {

// Each pass calls every string of its set once, in an order unlike the
// pass before: a predictor that learned one pass's order has learned
// nothing of the next.
TEST(Workloads, ShufflesEachSetAgainBeforeEveryPass)
{
    std::vector<std::string> strings;
    for (int i = 0; i < 300; ++i) {
        strings.push_back(std::to_string(i));
    }
    const std::vector<workloads::Slice> sets{{0, 100}, {100, 300}};
    std::vector<std::vector<std::string>> passes;
    std::vector<std::size_t> setOfPass;
    workloads::Random random(5);
    for (int sample = 0; sample < 2; ++sample) {
        workloads::forEachPass(strings, sets, 3, random,
                               [&](const std::string* first, std::size_t count, std::size_t set) {
                                   passes.emplace_back(first, first + count);
                                   setOfPass.push_back(set);
                               });
    }
    ASSERT_EQ(setOfPass, (std::vector<std::size_t>{0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1}));
    std::vector<std::vector<std::vector<std::string>>> seen(sets.size());
    for (std::size_t p = 0; p < passes.size(); ++p) {
        const workloads::Slice& set = sets[setOfPass[p]];
        std::vector<std::string> sorted = passes[p];
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::string> whole;
        for (std::size_t i = set.begin; i < set.end; ++i) {
            whole.push_back(std::to_string(i));
        }
        std::sort(whole.begin(), whole.end());
        EXPECT_EQ(sorted, whole) << "pass " << p << " calls its set's strings once each";
        for (const std::vector<std::string>& earlier : seen[setOfPass[p]]) {
            EXPECT_NE(passes[p], earlier) << "pass " << p << " repeats an order";
        }
        seen[setOfPass[p]].push_back(passes[p]);
    }
}

}  // namespace
