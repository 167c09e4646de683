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

TEST(IsPalindromeOnWordLists, AgreesWithTheReferenceOnEveryWordAndItsInside)
{
    const std::vector<std::filesystem::path> lists = installedWordLists();
    if (lists.empty()) {
        GTEST_SKIP() << "no word list in " << PALINDROME_WORD_LISTS << " (Debian: wamerican)";
    }
    for (const std::filesystem::path& list : lists) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(list, error);
        ASSERT_FALSE(error) << list << ": " << error.message();
        // Read whole, and each word copied into one string: a list of a few
        // MiB then costs little under qemu-user too.
        std::string text(static_cast<std::size_t>(size), '\0');
        std::ifstream in(list, std::ios::binary);
        ASSERT_TRUE(in.read(text.data(), static_cast<std::streamsize>(text.size())))
            << "reading " << list << " failed";
        std::size_t words = 0;
        std::size_t palindromes = 0;
        std::string word;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t newline = at;
            while (newline < text.size() && text[newline] != '\n') {
                ++newline;
            }
            word.assign(text, at, newline - at);
            at = newline + 1;
            const int last = static_cast<int>(word.size()) - 1;
            const bool whole = readsTheSameReversed(word, 0, last);
            if (isPalindrome(word, 0, last) != whole ||
                isPalindrome(word, 1, last - 1) != readsTheSameReversed(word, 1, last - 1)) {
                EXPECT_EQ(isPalindrome(word, 0, last), whole)
                    << "the word \"" << word << "\" of " << list;
                EXPECT_EQ(isPalindrome(word, 1, last - 1), readsTheSameReversed(word, 1, last - 1))
                    << "the word \"" << word << "\" of " << list << " less its first and last byte";
                return;
            }
            ++words;
            palindromes += whole ? 1U : 0U;
        }
        // A list read as empty has not been checked.
        EXPECT_GT(words, 0U) << list << " holds no words";
        std::cout << list.string() << ": " << words << " words, " << palindromes
                  << " of them palindromes\n";
    }
}

}  // namespace
