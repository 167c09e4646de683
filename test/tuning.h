#ifndef PALINDROME_TEST_TUNING_H
#define PALINDROME_TEST_TUNING_H

#include "palindrome.h"

#include <cstddef>

// The loop's tuning as the tests count with it: unsigned, and read when a
// test runs, so that a retuned loop is tested at its own boundaries.

inline std::size_t pairsPerRound()
{
    return static_cast<std::size_t>(roundPairs);
}

inline std::size_t pairsPerBlock()
{
    return static_cast<std::size_t>(block);
}

// How far ahead of each end a hint points, in bytes.
inline std::size_t hintDistance()
{
    return static_cast<std::size_t>(hintAhead);
}

// The fewest pairs a range holds for the loop to take a hinted block: the
// block itself and the hints' distance beyond it.
inline std::size_t pairsForAHintedBlock()
{
    return hintDistance() + pairsPerBlock();
}

#endif
