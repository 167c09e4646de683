// The floor for a whole run: a static program that only write(2)s the same
// 25 bytes, with no C++ runtime to start.

#include <unistd.h>

int main()
{
    constexpr char line[] = "racecar is a palindrome.\n";
    return write(STDOUT_FILENO, line, sizeof line - 1) == sizeof line - 1 ? 0 : 1;
}
