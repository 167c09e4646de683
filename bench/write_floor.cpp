// The floor for a whole run: a static program that only write(2)s the same
// 25 bytes, with no C++ runtime to start.

#include <unistd.h>

#include <string_view>

int main()
{
    constexpr std::string_view line = "racecar is a palindrome.\n";
    return write(STDOUT_FILENO, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0
                                                                                               : 1;
}
