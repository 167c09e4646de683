#ifndef PALINDROME_TEST_BY_CASE_NAME_H
#define PALINDROME_TEST_BY_CASE_NAME_H

#include <gtest/gtest.h>

#include <string>

// Names each instance of a table-driven test after the name in its case.
struct ByCaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};

#endif
