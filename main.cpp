// palindrome: tells whether the word "racecar" reads the same both ways.

#include <cassert>
#include <cerrno>
#include <cstddef>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>

// The loop's tuning, at namespace scope so that the tests derive their
// lengths and boundaries from it rather than from copies of its values.
// Ranges of fewer than plainPairs pairs go pair by pair; longer ones in
// rounds of roundPairs, and those of a block or more in blocks of `block`
// pairs, a cache line from each end. Ranges of two blocks or more go to
// their blocks before their first pair is looked at.
extern const std::ptrdiff_t plainPairs = 32;
extern const std::ptrdiff_t roundPairs = 8;
extern const std::ptrdiff_t block = 64;

// The condition is expected to be false, or true. Macros, since clang drops
// an expectation made in a function of its own once it inlines that
// function.
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage)
#define UNLIKELY(condition) (__builtin_expect(static_cast<long>(condition), 0) != 0)
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage)
#define LIKELY(condition) (__builtin_expect(static_cast<long>(condition), 1) != 0)

namespace {

// A pair is a byte load and a compare with the other byte, fused with its
// branch. Some cores issue such pairs back to back slower than the loads
// allow, so an instruction that is not a load goes between them: a nop in
// the rounds, and in the blocks the padding that starts each pair on a
// 16-byte boundary, which also keeps every pair's branch off the 32-byte
// boundaries that the jumps' padding would otherwise fill with prefixes.
// The asm keeps each in its place among the loads.
enum class Spacing { none, nop, aligned };

template <Spacing spacing>
inline bool __attribute__((always_inline)) pairDiffers(const char* f, const char* b)
{
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (spacing == Spacing::nop) {
        asm volatile("nop" ::: "memory");
    } else if constexpr (spacing == Spacing::aligned) {
        asm volatile(".p2align 4" ::: "memory");
    }
#endif
    // Every pair is expected to match, which keeps the code that returns
    // false off the path of the matching pairs: they then take no branch
    // but their loop's own.
    return UNLIKELY(*f != *b);
}

// A round's or a block's pairs written out, so that one loop test serves
// them all whatever the compiler and its level: a plain pair loop spends
// much of its time on that test. The || reads each pair only once the one
// before it matched, which rules out wider loads. Everything here is
// inlined by force: some clang versions would leave part of a block as
// calls.
//
// A round of the loop of rounds has its loop test and pointer steps after
// its last pair, which space out its first, and a nop before every other
// pair after that.
constexpr Spacing spacingInARound(std::size_t pair)
{
    return pair % 2 == 0 && pair > 0 ? Spacing::nop : Spacing::none;
}

template <std::size_t... i>
inline bool __attribute__((always_inline))
roundDiffers(const char* f, const char* b, std::index_sequence<i...> /*pairs*/)
{
    return (pairDiffers<spacingInARound(i)>(f + i, b - i) || ...);
}

template <std::size_t... i>
inline bool __attribute__((always_inline))
blockDiffers(const char* f, const char* b, std::index_sequence<i...> /*pairs*/)
{
    return (pairDiffers<Spacing::aligned>(f + i, b - i) || ...);
}

// The pairs of a range of plainPairs or more, from its first: blocks, then
// rounds, then the pairs left. Inlined, to save long ranges a jump, and laid
// out away from the short ranges' path by the expectation it is called
// under.
inline bool __attribute__((always_inline))
longRangeIsPalindrome(const char* front, const char* back)
{
    // The length halves as an unsigned number, in one shift; the pairs
    // left are counted unsigned too: counted signed, clang tests the
    // rounds' loop with more instructions.
    std::size_t pairs = static_cast<std::size_t>(back - front + 1) / 2;
    constexpr auto blockPairs = static_cast<std::size_t>(block);
    constexpr auto pairsOfARound = static_cast<std::size_t>(roundPairs);
    // Ranges of a block or more are laid out away from the path of the
    // shorter ones, which then run straight into their rounds.
    if (UNLIKELY(pairs >= blockPairs)) {
        for (; pairs >= blockPairs; pairs -= blockPairs, front += block, back -= block) {
            if (UNLIKELY(blockDiffers(front, back, std::make_index_sequence<blockPairs>{}))) {
                return false;
            }
        }
        // A range of whole blocks is done here, without the tests of the
        // rounds and the last pairs. Expected so, or g++ -O3 leaves the
        // rounds for the return through a jump more.
        if (LIKELY(pairs == 0)) {
            return true;
        }
    }
    for (; pairs >= pairsOfARound;
         pairs -= pairsOfARound, front += roundPairs, back -= roundPairs) {
        if (roundDiffers(front, back, std::make_index_sequence<pairsOfARound>{})) {
            return false;
        }
    }
    for (; pairs > 0; --pairs, ++front, --back) {
        if (pairDiffers<Spacing::none>(front, back)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// True when w[start..end], both ends inclusive, reads the same forwards and
// backwards. Pairs are compared from the outside in and the first unequal
// pair ends the test, so no byte past it, no middle byte of an odd-length
// range and no byte outside the range is ever read. An empty or reversed
// range (start >= end) reads nothing and is a palindrome.
bool isPalindrome(const std::string& w, int start, int end)
{
    if (UNLIKELY(start >= end)) {
        return true;
    }
    assert(start >= 0 && static_cast<std::size_t>(end) < w.size());

    // Most words differ at their first pair, so it is compared before the
    // length is looked at, and its false verdict is the path that falls
    // through: a call on such a word takes no branch but its return. A range
    // of two blocks or more, far longer than any word, goes straight to its
    // blocks instead: the jumps on the way through the first pair's compare
    // would cost it a cycle, and a length that callers' words never reach
    // is a branch they never mispredict.
    const char* const data = w.data();
    // A range's bytes after its first, which cannot overflow: end is above
    // start, and both are positions of w.
    const std::ptrdiff_t after = std::ptrdiff_t{end} - start;
    if (LIKELY(after < 2 * (2 * block) - 1)) {
        if (LIKELY(data[start] != data[end])) {
            return false;
        }
        if (LIKELY(after < 2 * plainPairs - 1)) {
            // The rest go pair by pair, two pairs an iteration. Words come
            // in every length, and rounds would route each on its length, a
            // branch that mispredicts whenever a length is unlike the last
            // one. Two pairs an iteration take half the loop's jumps back,
            // which also keeps a short palindrome's time from depending on
            // where the loop lands. Counted by index: the same loop over
            // pointers took some ten cycles more a call on short
            // palindromes.
            for (++start, --end; start < end; start += 2, end -= 2) {
                if (data[start] != data[end]) {
                    return false;
                }
                if (start + 1 >= end - 1) {
                    return true;
                }
                if (data[start + 1] != data[end - 1]) {
                    return false;
                }
            }
            return true;
        }
    }
    // Long ranges start again at their first pair, which keeps their blocks
    // lined up with the range's ends.
    return longRangeIsPalindrome(data + start, data + end);
}

int main()
{
    const std::string w = "racecar";
    const int n = static_cast<int>(w.size());

    // The line goes out in one insertion and the flush of std::endl: one
    // write(2), which a reader sharing the output never sees in pieces.
    const std::string line =
        w + (isPalindrome(w, 0, n - 1) ? " is a palindrome." : " is not a palindrome.");
    errno = 0;
    std::cout << line << std::endl;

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
