#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

bool isPalindrome(const std::string& w, int start, int end);

namespace {
std::atomic<long> allocations{0};
}  // namespace

// Every allocation of the test program passes through here, so a copy of
// the string or any other allocation inside a call is counted.
//
// The replacements are kept out of line. Inlined into a caller, say a
// string's constructor or destructor, they would let g++ see memory from
// operator new reach std::free, or memory from std::malloc reach operator
// delete, and warn (-Wmismatched-new-delete; an error with -Werror under
// the -O2 -flto flags distributions build with, or at -O3). Called, each
// matches: operator new with operator delete, and malloc with free inside.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): the allocator beneath new
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);  // NOLINT(cppcoreguidelines-no-malloc)
}

[[gnu::noinline]] void operator delete(void* p, std::size_t /*size*/) noexcept
{
    std::free(p);  // NOLINT(cppcoreguidelines-no-malloc)
}

namespace {

TEST(IsPalindromeMemory, NeitherCopiesNorAllocates)
{
    // 1 MiB of 'a' on either side of one 'b'.
    std::string w((std::size_t{1} << 21) + 1, 'a');
    const int n = static_cast<int>(w.size());
    w[w.size() / 2] = 'b';

    const long before = allocations.load();
    const bool whole = isPalindrome(w, 0, n - 1);
    const bool upperHalf = isPalindrome(w, n / 2 + 1, n - 1);
    const bool differsInTheMiddle = isPalindrome(w, 1, n - 1);
    const long during = allocations.load() - before;

    EXPECT_TRUE(whole);
    EXPECT_TRUE(upperHalf);
    EXPECT_FALSE(differsInTheMiddle);
    EXPECT_EQ(during, 0) << "allocations during the calls";
}

}  // namespace
