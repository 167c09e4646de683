#ifndef PALINDROME_TEST_SET_UP_H
#define PALINDROME_TEST_SET_UP_H

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

// A test's set-up calls, checked: a step that failed must never pass for
// one that took effect.

// Throws for a call that failed, so that the test stops there and fails
// with the call's name and reason. error is what the call returned: 0, or
// an error number, as the posix_spawn and pthread calls return.
inline void check(int error, const std::string& call)
{
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), call);
    }
}

// The same for a call that returns -1 and sets errno.
template <class Result>
void checkErrno(Result result, const std::string& call)
{
    if (result == -1) {
        check(errno, call);
    }
}

// For a call in a destructor, which must not throw: the test fails and
// goes on.
inline void expectSucceeded(int error, const char* call)
{
    if (error != 0) {
        ADD_FAILURE() << call << ": " << std::generic_category().message(error);
    }
}

#endif
