#ifndef PALINDROME_BENCH_WORKLOADS_H
#define PALINDROME_BENCH_WORKLOADS_H

// What callers bring: many short ranges, of every length, mostly not
// palindromes, each call unlike the last. Each workload is a pool of
// strings, each tested on its whole range, in working sets of some 4,096
// strings, which stay in the second-level cache; each set is shuffled
// again before every pass over it, outside the timed part, so that the
// branch predictor cannot learn the order of the calls. The pools: the
// words of Debian's wamerican list, and mixes made here of lowercase
// letters, with lengths uniform in 1-32 or 1-256 bytes, 0%, 10% or 100%
// palindromes, and a non-palindrome's first unequal pair at the first pair
// in 95% of them or at any pair alike.

#include "measure.h"

#include <string>
#include <vector>

namespace workloads {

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
