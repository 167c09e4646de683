// The load recorder as a cross build's read tests meet it: this program is
// built for the target and run under qemu-user with the recorder, and makes
// loads of each width up to 8 bytes across both edges of a window, in a
// page wherever the system maps it and in one above 2 GiB, where a 32-bit
// guest's addresses reach the recorder sign-extended. What the recorder
// reports must be exactly the bytes of the window that the loads covered.

#include "../by_case_name.h"
#include "client.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

LoadRecorder& loadRecorder()
{
    static LoadRecorder recorder;
    return recorder;
}

// A page of its own, unmapped again at the end: where the system puts it,
// or at `address`, or the test stops.
class Page {
public:
    explicit Page(std::uintptr_t address) : size_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)))
    {
        // The page is asked for at this address.
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
        void* const wanted = reinterpret_cast<void*>(address);
        const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (address != 0 ? MAP_FIXED_NOREPLACE : 0);
        // An anonymous mapping takes -1 for its file, as POSIX asks of it.
        // cppcheck-suppress invalidFunctionArg
        void* const mapped = mmap(wanted, size_, PROT_READ | PROT_WRITE, flags, -1, 0);
        if (mapped == MAP_FAILED) {
            checkErrno(-1, "mmap");
        }
        start_ = static_cast<char*>(mapped);
        if (address != 0 && mapped != wanted) {
            throw std::runtime_error("mmap put the page elsewhere than asked");
        }
    }
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
    Page(Page&&) = delete;
    Page& operator=(Page&&) = delete;
    ~Page() { expectSucceeded(munmap(start_, size_) == 0 ? 0 : errno, "munmap"); }

    [[nodiscard]] char* start() const { return start_; }

private:
    std::size_t size_;
    char* start_ = nullptr;
};

// One load of a T, as one instruction where the target loads a T in one;
// where it takes two, as a 32-bit target does an 8-byte load, the two cover
// the same bytes.
template <class T>
void load(const char* at)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): a load of that width
    static_cast<void>(*reinterpret_cast<const volatile T*>(at));
}

// Where a 32-bit guest's addresses have their top bit set.
constexpr std::uintptr_t highMemory = 0x80000000;

struct Case : NamedCase {
    std::uintptr_t address;  // of the page; 0 where the system puts it
    std::size_t width;
};

class LoadRecorderSeesTheGuest : public testing::TestWithParam<Case> {};

// The window, in the page, starts and ends off every width's alignment.
// Loads of `width` bytes, each on its own alignment: one that starts a
// byte before the window, one inside, one that ends a byte past it, and one
// on each side outside it.
TEST_P(LoadRecorderSeesTheGuest, ReportsExactlyTheBytesEachLoadCovers)
{
    const Case& c = GetParam();
#if defined(__mips__) && !defined(__mips64)
    if (c.address >= highMemory) {
        GTEST_SKIP() << "a 32-bit MIPS process has no memory above 2 GiB, where the kernel's is";
    }
#endif
    const Page page(c.address);
    const char* const base = page.start();
    const std::size_t windowStart = 65;
    const std::size_t windowPast = 191;
    const std::vector<std::size_t> loads{64, 64 + c.width, 192 - c.width, 32, 200};

    loadRecorder().watch(base + windowStart, windowPast - windowStart);
    for (const std::size_t at : loads) {
        switch (c.width) {
        case 1:
            load<std::uint8_t>(base + at);
            break;
        case 2:
            load<std::uint16_t>(base + at);
            break;
        case 4:
            load<std::uint32_t>(base + at);
            break;
        default:
            load<std::uint64_t>(base + at);
            break;
        }
    }
    const Runs loaded = loadRecorder().loaded();

    std::vector<bool> covered(windowPast - windowStart, false);
    for (const std::size_t at : loads) {
        for (std::size_t byte = at; byte < at + c.width; ++byte) {
            if (byte >= windowStart && byte < windowPast) {
                covered[byte - windowStart] = true;
            }
        }
    }
    Runs expected;
    for (std::size_t first = 0; first < covered.size(); ++first) {
        if (covered[first] && (first == 0 || !covered[first - 1])) {
            std::size_t past = first;
            while (past < covered.size() && covered[past]) {
                ++past;
            }
            expected.emplace_back(first, past);
        }
    }
    EXPECT_EQ(loaded, expected);
}

std::vector<Case> cases()
{
    // Above 2 GiB, and below 3 GiB, which every other 32-bit Linux process
    // has.
    constexpr std::uintptr_t high = highMemory + 0x20000000;
    std::vector<Case> all;
    for (const std::size_t width : {1U, 2U, 4U, 8U}) {
        all.push_back(Case{{"LoadsOf" + std::to_string(width) + "Bytes"}, 0, width});
        all.push_back(Case{{"LoadsOf" + std::to_string(width) + "BytesAbove2GiB"}, high, width});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Widths, LoadRecorderSeesTheGuest, testing::ValuesIn(cases()),
                         ByCaseName());

}  // namespace

// Run only under qemu with the recorder: without it nothing is checked, and
// the run fails.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    try {
        if (!loadRecorder().present()) {
            std::cerr << "the load recorder does not see this run: run it under qemu-user with "
                         "-plugin load_recorder.so\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return RUN_ALL_TESTS();
}
