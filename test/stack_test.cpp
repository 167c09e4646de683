// Built without optimisation, so a recursion stays a recursion: a range far
// deeper than a small stack can hold frames for must still get its verdict.

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <system_error>

bool isPalindrome(const std::string& w, int start, int end);

namespace {

constexpr std::size_t smallStack = std::size_t{64} * 1024;

struct Call {
    const std::string* w;
    int start;
    int end;
    bool verdict;
};

// Runs isPalindrome on a thread of its own with a 64 KiB stack; an overflow
// ends the whole test program with SIGSEGV.
bool isPalindromeOnSmallStack(const std::string& w, int start, int end)
{
    Call call{&w, start, end, false};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    EXPECT_EQ(pthread_attr_setstacksize(&attributes, smallStack), 0);
    pthread_t thread{};
    const int created = pthread_create(
        &thread, &attributes,
        [](void* arg) -> void* {
            auto* c = static_cast<Call*>(arg);
            c->verdict = isPalindrome(*c->w, c->start, c->end);
            return nullptr;
        },
        &call);
    pthread_attr_destroy(&attributes);
    if (created != 0) {
        ADD_FAILURE() << "pthread_create: " << std::generic_category().message(created);
        return false;
    }
    pthread_join(thread, nullptr);
    return call.verdict;
}

class SmallStack : public testing::Test {
protected:
    static constexpr int length = 100'000'000;
    std::string w = std::string(static_cast<std::size_t>(length), 'a');
};

TEST_F(SmallStack, HoldsAHundredMillionCharacterPalindrome)
{
    EXPECT_TRUE(isPalindromeOnSmallStack(w, 0, length - 1));
}

TEST_F(SmallStack, HoldsANearPalindromeWhoseMiddlePairDiffers)
{
    w[length / 2] = 'b';
    EXPECT_FALSE(isPalindromeOnSmallStack(w, 0, length - 1));
}

}  // namespace
