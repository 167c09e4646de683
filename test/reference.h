#ifndef PALINDROME_TEST_REFERENCE_H
#define PALINDROME_TEST_REFERENCE_H

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>

// The plain reference that verdicts are checked against: the `length`
// bytes at `first` equal to themselves reversed.
inline bool readsTheSameReversed(const char* first, std::size_t length)
{
    return std::equal(first, first + length, std::make_reverse_iterator(first + length));
}

// The same for w[start..end], both ends inclusive; an empty or reversed
// range reads the same.
inline bool readsTheSameReversed(const std::string& w, int start, int end)
{
    if (start >= end) {
        return true;
    }
    return readsTheSameReversed(w.data() + start, static_cast<std::size_t>(end - start) + 1);
}

#endif
