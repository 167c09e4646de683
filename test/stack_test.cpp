// Built without optimisation, so a recursion stays a recursion: a range far
// deeper than a small stack can hold frames for must still get its verdict.

#include "set_up.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>

bool isPalindrome(const std::string& w, int start, int end);

namespace {

constexpr std::size_t smallStack = std::size_t{64} * 1024;

struct Call {
    const std::string* w;
    int start;
    int end;
    bool verdict;
};

// Thread attributes for a stack of smallStack bytes; destroyed when they
// go out of scope.
class SmallStackAttributes {
public:
    SmallStackAttributes()
    {
        check(pthread_attr_init(&attributes_), "pthread_attr_init");
        const int sized = pthread_attr_setstacksize(&attributes_, smallStack);
        if (sized != 0) {
            expectSucceeded(pthread_attr_destroy(&attributes_), "pthread_attr_destroy");
            check(sized, "pthread_attr_setstacksize");
        }
    }
    ~SmallStackAttributes()
    {
        expectSucceeded(pthread_attr_destroy(&attributes_), "pthread_attr_destroy");
    }
    SmallStackAttributes(const SmallStackAttributes&) = delete;
    SmallStackAttributes& operator=(const SmallStackAttributes&) = delete;
    SmallStackAttributes(SmallStackAttributes&&) = delete;
    SmallStackAttributes& operator=(SmallStackAttributes&&) = delete;

    [[nodiscard]] const pthread_attr_t* get() const { return &attributes_; }

private:
    pthread_attr_t attributes_{};
};

// Runs isPalindrome on a thread of its own with a 64 KiB stack; an overflow
// ends the whole test program with SIGSEGV. A set-up call that fails
// throws, and the test fails with its name and reason.
bool isPalindromeOnSmallStack(const std::string& w, int start, int end)
{
    Call call{&w, start, end, false};
    const SmallStackAttributes attributes;
    pthread_t thread{};
    check(pthread_create(
              &thread, attributes.get(),
              [](void* arg) -> void* {
                  auto* c = static_cast<Call*>(arg);
                  c->verdict = isPalindrome(*c->w, c->start, c->end);
                  return nullptr;
              },
              &call),
          "pthread_create");
    check(pthread_join(thread, nullptr), "pthread_join");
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
