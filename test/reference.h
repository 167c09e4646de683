#ifndef PALINDROME_TEST_REFERENCE_H
#define PALINDROME_TEST_REFERENCE_H

#include <cstddef>
#include <string>

// The plain reference that verdicts are checked against: each of the
// `length` bytes at `first` equal to its mirror, as std::equal over reverse
// iterators would tell, written out so that an unoptimised build calls
// nothing a byte.
inline bool readsTheSameReversed(const char* first, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        if (first[i] != first[length - 1 - i]) {
            return false;
        }
    }
    return true;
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
