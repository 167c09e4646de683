// palindrome: tells whether the word "racecar" reads the same both ways.

#include <cassert>
#include <cerrno>
#include <cstddef>
#include <iostream>
#include <string>
#include <system_error>

// The loop's tuning, at namespace scope so that the tests derive their
// lengths and boundaries from it rather than from copies of its values.
// Pairs go in rounds of roundPairs; long ranges in blocks of `block` pairs,
// a cache line from each end, each block hinting at the lines hintAhead
// bytes on while at least hintAhead + block pairs are left.
extern const std::ptrdiff_t roundPairs = 8;
extern const std::ptrdiff_t block = 64;
extern const std::ptrdiff_t hintAhead = 2048;

// True when w[start..end], both ends inclusive, reads the same forwards and
// backwards. Pairs are compared from the outside in and the first unequal
// pair ends the test, so no byte past it, no middle byte of an odd-length
// range and no byte outside the range is ever read. An empty or reversed
// range (start >= end) reads nothing and is a palindrome.
bool isPalindrome(const std::string& w, int start, int end)
{
    if (start >= end) {
        return true;
    }
    assert(start >= 0 && static_cast<std::size_t>(end) < w.size());

    const char* front = w.data() + start;
    const char* back = w.data() + end;
    std::ptrdiff_t pairs = (std::ptrdiff_t{end} - start + 1) / 2;
    // Eight pairs written out, so that one loop test serves eight comparisons
    // whatever the compiler and its level: a plain pair loop spends much of
    // its time on that test, and an inner loop of eight is unrolled by some
    // builds only. The || reads each pair only once the one before it
    // matched, which rules out wider loads. Both lambdas are inlined by
    // force: clang 19 and 22 would otherwise leave two of a block's rounds
    // as calls.
    static_assert(roundPairs == 8, "roundDiffers compares eight pairs");
    const auto roundDiffers = [](const char* f, const char* b) __attribute__((always_inline))
    {
        return f[0] != b[0] || f[1] != b[-1] || f[2] != b[-2] || f[3] != b[-3] || f[4] != b[-4] ||
               f[5] != b[-5] || f[6] != b[-6] || f[7] != b[-7];
    };
    // The block's eight rounds are written out as well: kept as a loop, as
    // g++ -O2 keeps it, each round costs a loop test and a taken branch.
    static_assert(block == 8 * roundPairs, "blockDiffers compares eight rounds");
    const auto blockDiffers = [&roundDiffers](const char* f, const char* b)
        __attribute__((always_inline))
    {
        return roundDiffers(f, b) || roundDiffers(f + 8, b - 8) || roundDiffers(f + 16, b - 16) ||
               roundDiffers(f + 24, b - 24) || roundDiffers(f + 32, b - 32) ||
               roundDiffers(f + 40, b - 40) || roundDiffers(f + 48, b - 48) ||
               roundDiffers(f + 56, b - 56);
    };
    // Beyond the caches the hardware prefetchers fall behind two streams that
    // meet in the middle, and the loop waits on memory half the time. So each
    // block hints at the line hintAhead bytes on at each end: a hint to read,
    // to be kept in every cache level (the builtin's 0 and 3). A hint reads no
    // value and cannot fault, and it is only ever given for bytes of the range
    // not yet compared, on its own side of the middle: the loop runs only
    // while at least hintAhead + block pairs are left.
    for (; pairs >= hintAhead + block; pairs -= block, front += block, back -= block) {
        __builtin_prefetch(front + hintAhead, 0, 3);
        __builtin_prefetch(back - hintAhead, 0, 3);
        if (blockDiffers(front, back)) {
            return false;
        }
    }
    for (; pairs >= roundPairs; pairs -= roundPairs, front += roundPairs, back -= roundPairs) {
        if (roundDiffers(front, back)) {
            return false;
        }
    }
    for (; pairs > 0; --pairs, ++front, --back) {
        if (*front != *back) {
            return false;
        }
    }
    return true;
}

int main()
{
    const std::string w = "racecar";
    const int n = static_cast<int>(w.size());

    errno = 0;
    std::cout << w << (isPalindrome(w, 0, n - 1) ? " is a palindrome." : " is not a palindrome.")
              << std::endl;

    // A verdict that never arrived must not look like success to a script.
    if (!std::cout) {
        const int error = errno;
        std::string diagnostic = "palindrome: write error";
        if (error != 0) {
            diagnostic += ": " + std::generic_category().message(error);
        }
        diagnostic += '\n';
        // One insertion into the unbuffered standard error is one write(2),
        // so the line cannot interleave with another writer's.
        std::cerr << diagnostic;
        return 1;
    }
    return 0;
}
