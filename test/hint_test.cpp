// The prefetch hints of long ranges, seen without valgrind, which cannot see
// them. This test's builds of main.cpp turn every hint into a call to
// recordHint (hint_recorder.h), defined here: it records each hint and can
// change the hinted byte at the very moment of the hint.
//
// Whatever their number and order, the hints keep the loop's promise: each
// asks to read, to be kept in every cache level, and points into the range,
// on one side of the middle, at a byte not yet compared: changing the
// hinted byte of a palindrome when the hint is given must then change the
// verdict. A range long enough for a hinted block gets hints at both ends.

#include "hint_recorder.h"
#include "pair_sweep.h"
#include "palindrome.h"
#include "palindrome_among.h"
#include "tuning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A hint as given: its position in the string, or none for one outside it,
// and the builtin's two other arguments.
struct Hint {
    std::optional<std::size_t> position;
    int write;
    int locality;
};
using Hints = std::vector<Hint>;

// The call under watch: its string, the hints so far, and which hint, if
// any, has its byte changed when it is given.
struct Watch {
    std::string* w = nullptr;
    Hints hints;
    std::optional<std::size_t> changeAtHint;
    std::optional<std::size_t> changed;
};
Watch watch;

}  // namespace

void recordHint(const void* address, int write, int locality)
{
    std::optional<std::size_t> position;
    if (watch.w != nullptr) {
        const char* first = watch.w->data();
        const char* last = first + watch.w->size();
        const auto* p = static_cast<const char*>(address);
        // std::less orders any two addresses, in the string or not; only a
        // byte found inside it is ever written.
        if (!std::less<>{}(p, first) && std::less<>{}(p, last)) {
            position = static_cast<std::size_t>(p - first);
        }
    }
    if (position && watch.changeAtHint == watch.hints.size()) {
        char& byte = (*watch.w)[*position];
        byte = static_cast<char>(byte ^ 1);
        watch.changed = position;
    }
    watch.hints.push_back(Hint{position, write, locality});
}

namespace {

struct Call {
    bool verdict;
    Hints hints;
    bool changedAByte;
};

// isPalindrome(w, start, end) with its hints recorded; with changeAtHint,
// the byte of that hint is changed as it is given, and put back after.
Call callWatched(std::string& w, std::size_t start, std::size_t length,
                 std::optional<std::size_t> changeAtHint = std::nullopt)
{
    watch = Watch{&w, {}, changeAtHint, std::nullopt};
    const bool verdict =
        isPalindrome(w, static_cast<int>(start), static_cast<int>(start + length) - 1);
    Call call{verdict, std::move(watch.hints), watch.changed.has_value()};
    if (watch.changed) {
        char& byte = w[*watch.changed];
        byte = static_cast<char>(byte ^ 1);
    }
    watch = Watch{};
    return call;
}

// Where a hint lies in the range of `length` bytes from `start`, told by
// its position alone.
enum class Side { Front, Back, Neither };

Side sideOf(const Hint& hint, std::size_t start, std::size_t length)
{
    if (!hint.position || *hint.position < start || *hint.position >= start + length) {
        return Side::Neither;
    }
    const std::size_t offset = *hint.position - start;
    if (offset < length / 2) {
        return Side::Front;
    }
    return offset >= length - length / 2 ? Side::Back : Side::Neither;
}

// What is wrong with one hint of a call on the `length` bytes from
// `start`, or nothing.
std::string faultOf(const Hint& hint, std::size_t start, std::size_t length)
{
    std::string fault;
    if (hint.write != 0) {
        fault += "asks to write; ";
    }
    if (hint.locality != 3) {
        fault += "has locality " + std::to_string(hint.locality) + ", not 3; ";
    }
    if (!hint.position) {
        return fault + "lies outside the string; ";
    }
    const std::size_t at = *hint.position;
    if (at < start || at >= start + length) {
        return fault + "lies outside the range, at " + std::to_string(at) + "; ";
    }
    if (sideOf(hint, start, length) == Side::Neither) {
        fault += "lies on the middle byte, which is never compared; ";
    }
    return fault;
}

std::string nameOf(const Hints& hints, std::size_t hint, std::size_t start)
{
    std::string name = "hint " + std::to_string(hint);
    if (hints[hint].position && *hints[hint].position >= start) {
        name += " (at offset " + std::to_string(*hints[hint].position - start) + ")";
    }
    return name;
}

std::string faultsOf(const Hints& hints, std::size_t start, std::size_t length)
{
    std::string faults;
    for (std::size_t i = 0; i < hints.size(); ++i) {
        const std::string fault = faultOf(hints[i], start, length);
        if (!fault.empty()) {
            faults += nameOf(hints, i, start) + " " + fault;
        }
    }
    return faults;
}

// Where a range lies in its string: bytes before and after it. Wider than a
// hint's distance, so that a hint that strays from the range still lands
// in the string and is seen where it lands; and none, so that one that
// strays leaves the string.
struct Placing {
    std::size_t before;
    std::size_t after;
};

std::vector<Placing> placings()
{
    const std::size_t wide = hintDistance() + 4 * pairsPerBlock();
    return {
        {0, 0}, {1, wide}, {pairsPerRound() - 1, pairsPerBlock() - 1}, {wide, 0}, {wide + 1, wide}};
}

// Changes the byte of each hint of a palindrome in turn, as the hint is
// given: the verdict must change with it.
void expectEachHintAhead(std::string& w, std::size_t start, std::size_t length, const Hints& hints)
{
    for (std::size_t hint = 0; hint < hints.size(); ++hint) {
        if (!hints[hint].position) {
            continue;  // outside the string, and reported as such
        }
        const Call changed = callWatched(w, start, length, hint);
        EXPECT_TRUE(changed.changedAByte) << nameOf(hints, hint, start) << " was not given again";
        EXPECT_FALSE(changed.verdict)
            << "changing the byte of " << nameOf(hints, hint, start)
            << " as it was given left the verdict a palindrome: that byte had been compared "
               "already, or is not compared at all";
    }
}

// The pairs made to differ, one at a time: one in each round, at another
// of its pairs from one round to the next, and the innermost pair.
std::vector<std::size_t> pairsThatDiffer(std::size_t length)
{
    const std::size_t pairs = length / 2;
    const std::size_t r = pairsPerRound();
    std::vector<std::size_t> differ;
    for (std::size_t round = 0; round * r < pairs; ++round) {
        const std::size_t pair = round * r + round % r;
        if (pair < pairs) {
            differ.push_back(pair);
        }
    }
    if (pairs > 0 && (differ.empty() || differ.back() != pairs - 1)) {
        differ.push_back(pairs - 1);
    }
    return differ;
}

class PrefetchHints : public testing::TestWithParam<std::size_t> {};

// The palindrome's hints, and those given before the call stops where a
// pair differs.
TEST_P(PrefetchHints, AreReadHintsAheadInTheRange)
{
    const std::size_t length = GetParam();
    for (const Placing& placing : placings()) {
        SCOPED_TRACE(std::to_string(placing.before) + " bytes before the range, " +
                     std::to_string(placing.after) + " after it");
        std::string w = palindromeAmong(placing.before, length, placing.after);
        const std::size_t start = placing.before;

        const Call whole = callWatched(w, start, length);
        EXPECT_TRUE(whole.verdict);
        EXPECT_EQ(faultsOf(whole.hints, start, length), "") << "in the palindrome";
        expectEachHintAhead(w, start, length, whole.hints);

        EXPECT_EQ(faultsWherePairsDiffer(w, start, length, pairsThatDiffer(length),
                                         [&](std::size_t /*pair*/) {
                                             const Call differs = callWatched(w, start, length);
                                             return (differs.verdict ? "a palindrome; " : "") +
                                                    faultsOf(differs.hints, start, length);
                                         }),
                  "");
    }
}

std::string bytes(const testing::TestParamInfo<std::size_t>& length)
{
    return std::to_string(length.param) + "Bytes";
}

// Odd and even lengths: short ones that hold a block and two, lengths
// about half the hints' distance and about the distance itself, on either
// side of the first block and the second, and a few blocks on.
std::vector<std::size_t> lengthsAroundTheBlocks()
{
    const std::size_t f = pairsForAHintedBlock();
    const std::size_t b = pairsPerBlock();
    const std::size_t r = pairsPerRound();
    const std::size_t half = hintDistance() / 2 + b;
    const std::size_t d = hintDistance();
    // clang-format off
    const std::vector<std::size_t> aroundTheBlocks{
        b, 2 * b,
        half - 1, half, d - 1, d, d + 1,
        f - 1, f, f + 1, f + b - 1, f + b, f + b + 1,
        f + 3 * b, f + 3 * b + 4 * r + r / 2 + 1, f + 5 * b + b - 1};
    // clang-format on
    std::vector<std::size_t> lengths;
    for (const std::size_t pairs : aroundTheBlocks) {
        lengths.push_back(2 * pairs);
        lengths.push_back(2 * pairs + 1);
    }
    // Lengths that a tuning makes alike are tested once.
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    return lengths;
}

INSTANTIATE_TEST_SUITE_P(AroundTheBlocks, PrefetchHints,
                         testing::ValuesIn(lengthsAroundTheBlocks()), bytes);

// Without this, a build whose hints never reached the recorder would pass
// the test above on no hints at all.
class PrefetchHintsOfALongPalindrome : public testing::TestWithParam<std::size_t> {};

TEST_P(PrefetchHintsOfALongPalindrome, ReachBothEnds)
{
    const std::size_t length = GetParam();
    std::string w = palindromeAmong(5, length, 5);
    const Call call = callWatched(w, 5, length);
    EXPECT_TRUE(call.verdict);
    const auto on = [&](Side side) {
        return std::count_if(call.hints.begin(), call.hints.end(),
                             [&](const Hint& hint) { return sideOf(hint, 5, length) == side; });
    };
    EXPECT_GT(on(Side::Front), 0) << "hints on the front end's side of the middle";
    EXPECT_GT(on(Side::Back), 0) << "hints on the back end's side of the middle";
}

// The lengths above that hold a hinted block.
std::vector<std::size_t> longLengths()
{
    std::vector<std::size_t> lengths = lengthsAroundTheBlocks();
    lengths.erase(
        std::remove_if(lengths.begin(), lengths.end(),
                       [](std::size_t length) { return length / 2 < pairsForAHintedBlock(); }),
        lengths.end());
    return lengths;
}

INSTANTIATE_TEST_SUITE_P(HintedBlocks, PrefetchHintsOfALongPalindrome,
                         testing::ValuesIn(longLengths()), bytes);

}  // namespace
