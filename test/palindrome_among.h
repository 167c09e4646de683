#ifndef PALINDROME_TEST_PALINDROME_AMONG_H
#define PALINDROME_TEST_PALINDROME_AMONG_H

#include <cstddef>
#include <string>

// The bytes around a range, and the middle byte of an odd-length one: no
// pair holds either, so a call that compares one of them with a pair's byte
// gets the wrong verdict.
constexpr char outsideByte = '-';
constexpr char middleByte = '|';

// The byte that both ends of pair `pair` hold: every byte value but the two
// above, 251 of them, a prime, in turn. Only pairs a multiple of 251 apart
// hold the same bytes, so a call that compares a byte with any but its own
// mirror, a byte or a round or a block astray, compares unequal ones.
inline char pairByte(std::size_t pair)
{
    constexpr std::size_t period = 251;
    static_assert(outsideByte < middleByte,
                  "each taken byte is passed over in turn, the lower first");
    auto byte = static_cast<unsigned char>(pair % period);
    if (byte >= static_cast<unsigned char>(outsideByte)) {
        ++byte;
    }
    if (byte >= static_cast<unsigned char>(middleByte)) {
        ++byte;
    }
    return static_cast<char>(byte);
}

// Writes the palindrome of `length` bytes over w[first..], each pair of
// pairByte, and the rest of w as outsideByte.
inline void placePalindrome(std::string& w, std::size_t first, std::size_t length)
{
    w.assign(w.size(), outsideByte);
    const std::size_t last = first + length - 1;
    for (std::size_t pair = 0; pair < length / 2; ++pair) {
        w[first + pair] = w[last - pair] = pairByte(pair);
    }
    if (length % 2 == 1) {
        w[first + length / 2] = middleByte;
    }
}

// A palindrome of `length` bytes, with `before` bytes ahead of it and
// `after` behind it.
inline std::string palindromeAmong(std::size_t before, std::size_t length, std::size_t after)
{
    std::string w(before + length + after, outsideByte);
    placePalindrome(w, before, length);
    return w;
}

#endif
