// palindrome: tells whether the word "racecar" reads the same both ways.

#include <cassert>
#include <cerrno>
#include <cstddef>
#include <iostream>
#include <string>
#include <system_error>

// True when w[start..end], both ends inclusive, reads the same forwards and
// backwards. Pairs are compared from the outside in and the first unequal
// pair ends the test, so no byte past it, no middle byte of an odd-length
// range and no byte outside the range is ever read. An empty or reversed
// range (start >= end) reads nothing and is a palindrome.
//
// The function starts on a 64-byte boundary, so that its loop sits the same
// way in the instruction cache wherever the linker puts it: its speed
// otherwise changes with the code that happens to come before it.
[[gnu::aligned(64)]] bool isPalindrome(const std::string& w, int start, int end)
{
    if (start >= end) {
        return true;
    }
    assert(start >= 0 && static_cast<std::size_t>(end) < w.size());

    const char* front = w.data() + start;
    const char* back = w.data() + end;
    std::ptrdiff_t pairs = (std::ptrdiff_t{end} - start + 1) / 2;
    // Rounds of eight pairs, written out, so that one loop test serves eight
    // comparisons whatever the compiler and its level: a plain pair loop
    // spends much of its time on that test, and an inner loop of eight is
    // unrolled by some builds only. The || reads each pair only once the
    // one before it matched, which rules out wider loads.
    for (; pairs >= 8; pairs -= 8, front += 8, back -= 8) {
        if (front[0] != back[0] || front[1] != back[-1] || front[2] != back[-2] ||
            front[3] != back[-3] || front[4] != back[-4] || front[5] != back[-5] ||
            front[6] != back[-6] || front[7] != back[-7]) {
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
