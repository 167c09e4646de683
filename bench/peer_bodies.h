#ifndef PALINDROME_BENCH_PEER_BODIES_H
#define PALINDROME_BENCH_PEER_BODIES_H

// The peers that callers write, as one body each: the benchmark's own
// copies (peers.cpp) and those each usual build compiles (usual_peers.cpp)
// are made of these.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>

namespace peer_bodies {

// The idiomatic peer: the first half against the second, reversed.
[[gnu::always_inline]] inline bool equalReversed(const std::string& w, int start, int end)
{
    if (start >= end) {
        return true;
    }
    const auto first = w.begin() + start;
    const auto last = w.begin() + end + 1;
    return std::equal(first, first + (end - start + 1) / 2, std::make_reverse_iterator(last));
}

// The plain index loop, as callers write it: the first compare decides most
// calls on words, and its branch is the one the predictor learns.
[[gnu::always_inline]] inline bool indexLoop(const std::string& w, int start, int end)
{
    for (; start < end; ++start, --end) {
        if (w[static_cast<std::size_t>(start)] != w[static_cast<std::size_t>(end)]) {
            return false;
        }
    }
    return true;
}

}  // namespace peer_bodies

#endif
