#ifndef PALINDROME_TEST_BY_CASE_NAME_H
#define PALINDROME_TEST_BY_CASE_NAME_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// A case of a table-driven test: its name names the test, and is what a
// failure prints of it. Each table's Case derives from this, name first:
// Case{"SomeName", ...}.
struct NamedCase {
    std::string name;
};

inline std::ostream& operator<<(std::ostream& os, const NamedCase& c)
{
    return os << c.name;
}

// Names each instance of a table-driven test after the name in its case.
struct ByCaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};

#endif
