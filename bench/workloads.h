#ifndef PALINDROME_BENCH_WORKLOADS_H
#define PALINDROME_BENCH_WORKLOADS_H

// What callers bring: many short ranges, of every length, mostly not
// palindromes, each call unlike the last. Each workload is a pool of
// strings, each tested on its whole range, in working sets of at most
// 4,096 strings, which stay in the second-level cache; each set is shuffled
// again before every pass over it, outside the timed part, so that the
// branch predictor cannot learn the order of the calls. The pools: the
// words of Debian's wamerican list, and mixes made here of lowercase
// letters, with lengths uniform in 1-32 or 1-256 bytes, 0%, 10% or 100%
// palindromes, and a non-palindrome's first unequal pair at the first pair
// in 95% of them or at any pair alike.

#include "measure.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace workloads {

// Strings a working set of words holds: some 140 KiB with their objects.
// A set must stay in the second-level cache, 512 KiB on the smallest core
// on record (Zen 3): 200,000 strings would measure the memory, not the test.
constexpr std::size_t setSize = 4'096;

// The working sets of a pool of that many strings: consecutive slices, of
// at most setSize strings each and all of nearly one size.
struct Slice {
    std::size_t begin;
    std::size_t end;
};
std::vector<Slice> setsOf(std::size_t strings);

// SplitMix64: cheap enough that the shuffles before every pass do not
// stretch the run much; drawn below a bound by a multiply, whose bias,
// under one part in a million for these bounds, no shuffle here can show.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = state_ += 0x9e3779b97f4a7c15U;
        z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9U;
        z = (z ^ (z >> 27U)) * 0x94d049bb133111ebU;
        return z ^ (z >> 31U);
    }

    std::size_t below(std::size_t bound)
    {
        return static_cast<std::size_t>(((next() >> 32U) * bound) >> 32U);
    }

private:
    std::uint64_t state_;
};

// One sample's passes over a pool of strings: passesPerSet over each of
// its working sets in turn, each set shuffled again just before, so that
// no two passes call in one order; pass(first, count, set) makes the calls
// and times them, the shuffle outside its time.
void forEachPass(std::vector<std::string>& strings, const std::vector<Slice>& sets,
                 int passesPerSet, Random& random,
                 const std::function<void(const std::string*, std::size_t, std::size_t)>& pass);

// The lines of a word list, but empty ones; none where it cannot be read.
std::vector<std::string> wordsIn(const std::string& path);

// A mix of `strings` strings of lowercase letters, in an order of its
// seed, one working set: exactly palindromePercent of them palindromes, 1
// to `longest` bytes long; the others at least 2 bytes long, since one
// byte reads the same both ways, their first unequal pair the first pair
// in firstPairPercent of them and any pair alike in the rest. A sample
// makes passesPerSet passes over the set.
struct Mix {
    const char* name;
    std::size_t strings;
    std::size_t longest;
    int palindromePercent;
    int firstPairPercent;
    int passesPerSet;
};
extern const std::array<Mix, 10> mixes;
std::vector<std::string> mixOf(const Mix& mix, std::uint64_t seed);

// A test a workload calls, under the name it is registered with ("g++ -O2
// @16"); a floor's verdicts are held to the first pair alone, the others'
// to the whole range.
struct Callee {
    measure::Test test;
    std::string name;
    bool floor;
};

// Where the word list is read from unless --word_list=PATH says otherwise.
extern const char* const wordList;

// Registers every workload for every callee, as "workload/<workload>/<callee>",
// the words read from wordsAt. Without words there, each of their runs
// reports an error that says they were skipped, and why: "skipped, no words
// in PATH", which no test's own mark of a skip ("skipped: ") can match.
void registerAll(const std::vector<Callee>& callees, const std::string& wordsAt);

}  // namespace workloads

#endif
