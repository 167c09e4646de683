// palindrome: tells whether the word "racecar" reads the same both ways.

#include <cassert>
#include <cerrno>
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
    // Four pairs per round: one range check serves four comparisons, which
    // is where a plain pair loop spends much of its time. Each pair is still
    // read only once the pair before it matched.
    while (back - front >= 7) {
        if (front[0] != back[0] || front[1] != back[-1] || front[2] != back[-2] ||
            front[3] != back[-3]) {
            return false;
        }
        front += 4;
        back -= 4;
    }
    for (; front < back; ++front, --back) {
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
