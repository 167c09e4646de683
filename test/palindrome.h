#ifndef PALINDROME_TEST_PALINDROME_H
#define PALINDROME_TEST_PALINDROME_H

// What the tests and the benchmark call of main.cpp, declared once: the
// test, the entry point as the copies built for them rename it, and the
// loop's tuning, from which the tests derive their lengths and boundaries.

#include <cstddef>
#include <string>

bool isPalindrome(const std::string& w, int start, int end);
int palindromeMain();

extern const std::ptrdiff_t plainPairs;
extern const std::ptrdiff_t roundPairs;
extern const std::ptrdiff_t block;

#endif
