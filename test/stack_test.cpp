// Built without optimisation, so a recursion stays a recursion: a range far
// deeper than a small stack can hold frames for must still get its verdict.

#include "owned.h"
#include "palindrome.h"
#include "set_up.h"
#include "tuning.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace {

// The stack the calls get: 64 KiB, or the least a thread may have where the
// C library asks for more (arm64's glibc refuses less than 128 KiB).
std::size_t smallStack()
{
    const long least = sysconf(_SC_THREAD_STACK_MIN);
    return std::max(std::size_t{64} * 1024, least > 0 ? static_cast<std::size_t>(least) : 0);
}

// What a recursive isPalindrome would need for a range of length bytes, at
// the least. Each call keeps a return address and the caller's frame
// pointer, 16 bytes, on x86-64 (call, push) and on AArch64 (x29 and x30,
// with sp 16-byte aligned) alike, before any argument or local is spilled,
// as -O0 spills them all. Even a recursion that compared a whole round of
// pairs a call would need a call of those 16 bytes for each round.
constexpr std::size_t leastFrame = 16;
std::size_t recursionNeeds(std::size_t length)
{
    return length / 2 / pairsPerRound() * leastFrame;
}

struct Call {
    const std::string* w;
    int start;
    int end;
    bool verdict;
};

// Thread attributes for a stack of smallStack() bytes; destroyed when they
// go out of scope.
class SmallStackAttributes {
public:
    SmallStackAttributes()
    {
        check(pthread_attr_setstacksize(attributes_.get(), smallStack()),
              "pthread_attr_setstacksize");
    }

    [[nodiscard]] const pthread_attr_t* get() const { return attributes_.get(); }

    // The size the thread will get, as the C library took it.
    [[nodiscard]] std::size_t stackSize() const
    {
        std::size_t size = 0;
        check(pthread_attr_getstacksize(attributes_.get(), &size), "pthread_attr_getstacksize");
        return size;
    }

private:
    Owned<pthread_attr_t> attributes_{pthread_attr_init, "pthread_attr_init", pthread_attr_destroy,
                                      "pthread_attr_destroy"};
};

// Runs isPalindrome on a thread of its own with a small stack; an overflow
// ends the whole test program with SIGSEGV. A set-up call that fails
// throws, and the test fails with its name and reason; so does a stack
// that could hold a recursion over the range, which would prove nothing.
bool isPalindromeOnSmallStack(const std::string& w, int start, int end)
{
    Call call{&w, start, end, false};
    const SmallStackAttributes attributes;
    const std::size_t length = static_cast<std::size_t>(end) - static_cast<std::size_t>(start) + 1;
    if (attributes.stackSize() >= recursionNeeds(length)) {
        throw std::runtime_error("a stack of " + std::to_string(attributes.stackSize()) +
                                 " bytes could hold a recursion over " + std::to_string(length) +
                                 " bytes");
    }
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

// A hundred million bytes: a recursion would need 100 MB of stack at the
// least, some 760 times the 128 KiB of arm64's least thread stack.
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
