#ifndef PALINDROME_TEST_TUNING_H
#define PALINDROME_TEST_TUNING_H

#include "palindrome.h"

#include <cstddef>

// The loop's tuning as the tests count with it: unsigned, and read when a
// test runs, so that a retuned loop is tested at its own boundaries.

inline std::size_t pairsGonePlainly()
{
    return static_cast<std::size_t>(plainPairs);
}

inline std::size_t pairsPerRound()
{
    return static_cast<std::size_t>(roundPairs);
}

inline std::size_t pairsPerBlock()
{
    return static_cast<std::size_t>(block);
}

#endif
