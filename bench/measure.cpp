/*
 * Builds the benchmarks' input strings on first request and keeps them in one map for later calls.
 */
#include "measure.h"

#include <map>
#include <utility>

namespace measure {

const std::string& rangeOf(std::int64_t n, bool firstPairDiffers)
{
    // Insertion leaves a map's other elements in place, so references returned earlier stay valid.
    static std::map<std::pair<std::int64_t, bool>, std::string> made;
    std::string& w = made[{n, firstPairDiffers}];
    if (w.empty()) {
        w.assign(static_cast<std::size_t>(n), '\0');
        for (std::size_t i = 0; i < w.size() / 2; ++i) {
            w[i] = w[w.size() - 1 - i] = static_cast<char>('a' + i % 26);
        }
        if (n >= piecesFrom) {
            // At 4 MiB, the 2 Mi pairs make eight pieces but seven marks: the last piece ends at
            // the middle, unmarked.
            for (auto end = static_cast<std::size_t>(piecePairs); end < w.size() / 2;
                 end += static_cast<std::size_t>(piecePairs)) {
                w[end - 1] = '!';
            }
        }
        if (firstPairDiffers) {
            w.back() = '!';
        }
    }
    return w;
}

int rangeStart()
{
    int start = 0;
    benchmark::DoNotOptimize(start);
    return start;
}

}  // namespace measure
