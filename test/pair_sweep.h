#ifndef PALINDROME_TEST_PAIR_SWEEP_H
#define PALINDROME_TEST_PAIR_SWEEP_H

#include <cstddef>
#include <numeric>
#include <string>
#include <vector>

// The pairs of a range count from the outside in: pair 0 is its first byte
// and its last.

// Every pair of a range of `length` bytes.
inline std::vector<std::size_t> everyPair(std::size_t length)
{
    std::vector<std::size_t> pairs(length / 2);
    std::iota(pairs.begin(), pairs.end(), std::size_t{0});
    return pairs;
}

// The palindrome of `length` bytes at w[first] with each of `pairs` in turn
// the one pair that differs: its back byte is changed for the call that
// faultOf(pair) makes, and put back after. Returns what faultOf found wrong
// with each call, each fault ending in "; ", or nothing. Only the first few
// faults are named, so that a broken build's thousands stay readable; one
// check of them all, rather than an assertion a call, keeps memcheck's runs
// short.
template <class FaultOf>
std::string faultsWherePairsDiffer(std::string& w, std::size_t first, std::size_t length,
                                   const std::vector<std::size_t>& pairs, FaultOf faultOf)
{
    constexpr std::size_t named = 10;
    std::size_t found = 0;
    std::string faults;
    for (const std::size_t pair : pairs) {
        char& back = w[first + length - 1 - pair];
        back = static_cast<char>(back ^ 1);
        const std::string fault = faultOf(pair);
        back = static_cast<char>(back ^ 1);
        if (!fault.empty() && ++found <= named) {
            faults += "pair " + std::to_string(pair) + " differs: " + fault;
        }
    }
    if (found > named) {
        faults += "and " + std::to_string(found - named) + " pairs more";
    }
    return faults;
}

#endif
