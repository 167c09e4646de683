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
bool isPalindrome(const std::string& w, int start, int end)
{
    if (start >= end) {
        return true;
    }
    assert(start >= 0 && static_cast<std::size_t>(end) < w.size());

    const char* front = w.data() + start;
    const char* back = w.data() + end;
    std::ptrdiff_t pairs = (std::ptrdiff_t{end} - start + 1) / 2;
    // Pairs go in rounds of eight, so that one loop test serves eight
    // comparisons: a plain pair loop spends much of its time on that test.
    // Within a round each pair is still read only once the one before it
    // matched, which rules out wider loads.
    constexpr std::ptrdiff_t round = 8;
    for (; pairs >= round; pairs -= round, front += round, back -= round) {
        for (std::ptrdiff_t k = 0; k < round; ++k) {
            if (front[k] != back[-k]) {
                return false;
            }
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
        std::cerr << "palindrome: write error";
        if (error != 0) {
            std::cerr << ": " << std::generic_category().message(error);
        }
        std::cerr << '\n';
        return 1;
    }
    return 0;
}
