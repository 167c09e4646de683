// Every word of the word lists installed on this system, checked against
// the plain reference. Compiled optimised: a few MiB of words then take
// seconds, not tens of them, under qemu-user. What it tests comes built as
// this build builds it, in palindrome_as_built.

#include "palindrome.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The word lists installed where Debian's packages put them, such as
// wamerican's american-english: each file once, through the links to it,
// and none of the README files beside them.
std::vector<std::filesystem::path> installedWordLists()
{
    namespace fs = std::filesystem;
    std::set<fs::path> lists;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(PALINDROME_WORD_LISTS, error)) {
        if (entry.is_regular_file() && entry.path().filename().string().rfind("README", 0) != 0) {
            lists.insert(fs::canonical(entry.path()));
        }
    }
    return {lists.begin(), lists.end()};
}

// What checking every word of a list found: how many words there were and
// how many palindromes among them, and what went wrong, if anything.
struct Checked {
    std::size_t words = 0;
    std::size_t palindromes = 0;
    std::string fault;
};

// Each word of the list, one a line, on its whole range and without its
// first and last byte, up to the first whose verdict is not the
// reference's.
Checked checkEveryWord(const std::filesystem::path& list)
{
    Checked checked;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(list, error);
    if (error) {
        checked.fault = error.message();
        return checked;
    }
    // Read whole, and each word copied into one string: a list of a few MiB
    // then costs little under qemu-user too.
    std::string text(static_cast<std::size_t>(size), '\0');
    std::ifstream in(list, std::ios::binary);
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
        checked.fault = "could not be read";
        return checked;
    }
    std::string word;
    for (std::size_t at = 0; at < text.size(); ++checked.words) {
        std::size_t newline = at;
        while (newline < text.size() && text[newline] != '\n') {
            ++newline;
        }
        word.assign(text, at, newline - at);
        at = newline + 1;
        const int last = static_cast<int>(word.size()) - 1;
        const bool whole = readsTheSameReversed(word, 0, last);
        const bool inside = readsTheSameReversed(word, 1, last - 1);
        if (isPalindrome(word, 0, last) != whole) {
            checked.fault = "\"" + word + "\" is " + (whole ? "" : "not ") +
                            "a palindrome, and isPalindrome says otherwise";
            return checked;
        }
        if (isPalindrome(word, 1, last - 1) != inside) {
            checked.fault = "\"" + word + "\" less its first and last byte is " +
                            (inside ? "" : "not ") +
                            "a palindrome, and isPalindrome says otherwise";
            return checked;
        }
        checked.palindromes += whole ? 1U : 0U;
    }
    return checked;
}

TEST(IsPalindromeOnWordLists, AgreesWithTheReferenceOnEveryWordAndItsInside)
{
    const std::vector<std::filesystem::path> lists = installedWordLists();
    if (lists.empty()) {
        GTEST_SKIP() << "no word list in " << PALINDROME_WORD_LISTS << " (Debian: wamerican)";
    }
    for (const std::filesystem::path& list : lists) {
        const Checked checked = checkEveryWord(list);
        EXPECT_EQ(checked.fault, "") << list;
        // A list read as empty has not been checked.
        EXPECT_GT(checked.words, 0U) << list << " holds no words";
        std::cout << list.string() << ": " << checked.words << " words, " << checked.palindromes
                  << " of them palindromes\n";
    }
}

}  // namespace
