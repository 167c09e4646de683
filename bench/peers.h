#ifndef PALINDROME_BENCH_PEERS_H
#define PALINDROME_BENCH_PEERS_H

// The usual ways of writing the same test in C++, each linked at every
// place within a cache line that a function can take here.

#include "measure.h"

#include <array>

namespace peers {

// Four copies each, after pads of 0, 16, 32 and 48 bytes.
using Copies = std::array<measure::Copy, 4>;
extern const Copies equalCopies;         // std::equal against reverse iterators
extern const Copies copyReversedCopies;  // a reversed copy compared with the range
extern const Copies recursiveCopies;     // the definition, word for word
extern const Copies indexLoopCopies;     // for (; s < e; ++s, --e) if (w[s] != w[e]) ...
// The first pair compared and nothing more: a floor, whose verdicts are
// wrong wherever only an inner pair differs.
extern const Copies firstPairOnlyCopies;

}  // namespace peers

#endif
