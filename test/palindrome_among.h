#ifndef PALINDROME_TEST_PALINDROME_AMONG_H
#define PALINDROME_TEST_PALINDROME_AMONG_H

#include <cstddef>
#include <string>

// A palindrome of `length` bytes, with `before` bytes ahead of it and
// `after` behind it, in which neighbouring pairs hold different bytes, so
// that a call that compares the wrong bytes gets the wrong verdict. Only
// pairs a multiple of 61 apart, a prime, hold the same bytes: a call that
// strays by a round or a block still compares unequal ones.
inline std::string palindromeAmong(std::size_t before, std::size_t length, std::size_t after)
{
    constexpr std::size_t period = 61;
    std::string w(before + length + after, '-');
    const std::size_t first = before;
    const std::size_t last = before + length - 1;
    for (std::size_t pair = 0; pair < length / 2; ++pair) {
        w[first + pair] = w[last - pair] = static_cast<char>('0' + pair % period);
    }
    if (length % 2 == 1) {
        w[first + length / 2] = '|';
    }
    return w;
}

#endif
