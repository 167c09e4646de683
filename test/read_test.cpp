// Which bytes a call reads. Under valgrind, every byte the call must not
// read is marked inaccessible for memcheck, so reading one is an error
// memcheck counts. Under qemu-user, where valgrind cannot run, the load
// recorder (a plugin of qemu's, in load_recorder/) tells which bytes of the
// string the call loaded. Run bare, the same calls check their verdicts
// only: memcheck or the recorder alone sees the reads.

#include "by_case_name.h"
#include "load_recorder/client.h"
#include "pair_sweep.h"
#include "palindrome.h"
#include "palindrome_among.h"
#include "set_up.h"
#include "tuning.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iostream>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Without valgrind's header the program still checks its verdicts, and its
// run for the reads reports itself skipped. The build says which.
#if PALINDROME_HAVE_MEMCHECK_H
#include <valgrind/memcheck.h>
#else
#define RUNNING_ON_VALGRIND 0
#define VALGRIND_COUNT_ERRORS 0U
#define VALGRIND_MAKE_MEM_NOACCESS(address, size) ((void)(address), (void)(size))
#define VALGRIND_MAKE_MEM_DEFINED(address, size) ((void)(address), (void)(size))
#endif

namespace {

LoadRecorder& loadRecorder()
{
    static LoadRecorder recorder;
    return recorder;
}

// The runs as offsets from the range's start, the first few, or "none".
std::string describe(const Runs& runs, int start)
{
    constexpr std::size_t named = 4;
    std::string text;
    for (std::size_t i = 0; i < runs.size() && i < named; ++i) {
        const auto offset = [&](std::size_t byte) {
            return std::to_string(static_cast<long>(byte) - start);
        };
        text += (i == 0 ? "" : ", ") + offset(runs[i].first) + " to " + offset(runs[i].second - 1);
    }
    if (runs.size() > named) {
        text += " and " + std::to_string(runs.size() - named) + " runs more";
    }
    return runs.empty() ? "none" : text;
}

// What is wrong with the bytes of w that a call loaded, as the recorder
// saw them, when it must load exactly the `compared` outermost pairs of
// w[start..end]: where it loads fewer, the recorder is not seeing its loads.
std::string faultOfLoads(const Runs& loaded, int start, int end, std::size_t compared)
{
    const auto first = static_cast<std::size_t>(start);
    const std::size_t past = static_cast<std::size_t>(end) + 1;
    Runs compares;
    if (compared > 0 && first + compared == past - compared) {
        compares = {{first, past}};
    } else if (compared > 0) {
        compares = {{first, first + compared}, {past - compared, past}};
    }
    if (loaded == compares) {
        return "";
    }
    return "loads bytes " + describe(loaded, start) +
           " from the range's start, where it compares " + describe(compares, start) + "; ";
}

// Bytes of the string on either side of the range: wide enough that a read
// a whole round outside the range still lands on one, and odd, so that the
// range starts off a word boundary.
std::size_t guard()
{
    return pairsPerRound() + 3;
}

// What is wrong with a call on w[start..end] that must read only its
// `compared` outermost pairs and answer `palindrome`, each fault ending in
// "; ", or nothing. Every other byte of w is marked inaccessible for the
// call, and accessible again after it; the recorder watches all of w.
std::string faultOfCall(const std::string& w, int start, int end, std::size_t compared,
                        bool palindrome)
{
    const auto before = VALGRIND_COUNT_ERRORS;
    VALGRIND_MAKE_MEM_NOACCESS(w.data(), w.size());
    if (compared > 0) {
        VALGRIND_MAKE_MEM_DEFINED(&w[static_cast<std::size_t>(start)], compared);
        VALGRIND_MAKE_MEM_DEFINED(&w[static_cast<std::size_t>(end) + 1 - compared], compared);
    }
    loadRecorder().watch(w.data(), w.size());
    const bool verdict = isPalindrome(w, start, end);
    const Runs loaded = loadRecorder().loaded();
    VALGRIND_MAKE_MEM_DEFINED(w.data(), w.size());
    std::string fault = loadRecorder().present() ? faultOfLoads(loaded, start, end, compared) : "";
    if (RUNNING_ON_VALGRIND != 0) {
        const unsigned forbiddenReads = VALGRIND_COUNT_ERRORS - before;
        if (forbiddenReads != 0) {
            fault += std::to_string(forbiddenReads) + " reads of bytes outside the " +
                     std::to_string(compared) + " outermost pairs; ";
        }
    }
    if (verdict != palindrome) {
        fault += verdict ? "a palindrome; " : "not a palindrome; ";
    }
    return fault;
}

// What is wrong with the calls on the palindrome of `length` bytes at
// w[first], and on it with each of `pairs` in turn the one that differs.
// Together with the verdicts this shows too that every pair up to the one
// that differs is compared: a call that skipped one could not tell the
// range where it alone differs from the palindrome.
std::string faultsOfThePalindromeAndWherePairsDiffer(std::string& w, std::size_t first,
                                                     std::size_t length,
                                                     const std::vector<std::size_t>& pairs)
{
    const int start = static_cast<int>(first);
    const int end = static_cast<int>(first + length) - 1;
    std::string faults = faultOfCall(w, start, end, length / 2, true);
    if (!faults.empty()) {
        faults = "in the palindrome: " + faults;
    }
    return faults + faultsWherePairsDiffer(w, first, length, pairs, [&](std::size_t pair) {
               return faultOfCall(w, start, end, pair + 1, false);
           });
}

// For each length, the palindrome, and each pair in turn the one that
// differs, guard() bytes into the string.
class IsPalindromeReads : public testing::TestWithParam<std::size_t> {};

TEST_P(IsPalindromeReads, OnlyThePairsUpToTheFirstThatDiffers)
{
    const std::size_t length = GetParam();
    std::string w = palindromeAmong(guard(), length, guard());
    EXPECT_EQ(faultsOfThePalindromeAndWherePairsDiffer(w, guard(), length, everyPair(length)), "");
}

// A range's first byte at each offset from a cache line, or from a block's
// bytes where a block is longer: the blocks then start at each offset too,
// and so their back ends, which lie length bytes on.
std::size_t alignments()
{
    constexpr std::size_t cacheLine = 64;
    return std::max(cacheLine, pairsPerBlock());
}

// The same at every alignment of the range's first byte: each pair in turn
// the one that differs, or where eachPair is false, the palindrome alone,
// whose every pair is read.
struct AlignedCase : NamedCase {
    std::size_t length;
    bool eachPair;
};

class IsPalindromeReadsAtEveryAlignment : public testing::TestWithParam<AlignedCase> {};

TEST_P(IsPalindromeReadsAtEveryAlignment, OnlyThePairsUpToTheFirstThatDiffers)
{
    const AlignedCase& c = GetParam();
    const std::size_t modulus = alignments();
    std::string w(guard() + modulus - 1 + c.length + guard(), outsideByte);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the address is what is aligned
    const auto address = reinterpret_cast<std::uintptr_t>(w.data());
    const std::vector<std::size_t> differing =
        c.eachPair ? everyPair(c.length) : std::vector<std::size_t>{};
    constexpr int named = 4;
    int failed = 0;
    for (std::size_t alignment = 0; alignment < modulus && failed < named; ++alignment) {
        const std::size_t first =
            guard() + (alignment + modulus - (address + guard()) % modulus) % modulus;
        placePalindrome(w, first, c.length);
        const std::string faults =
            faultsOfThePalindromeAndWherePairsDiffer(w, first, c.length, differing);
        EXPECT_EQ(faults, "") << "with the range's first byte " << alignment
                              << " bytes past a multiple of " << modulus;
        failed += faults.empty() ? 0 : 1;
    }
}

std::string bytes(const testing::TestParamInfo<std::size_t>& length)
{
    return std::to_string(length.param) + "Bytes";
}

// Odd and even lengths of the given numbers of pairs.
std::vector<std::size_t> oddAndEven(const std::vector<std::size_t>& pairs)
{
    std::vector<std::size_t> lengths;
    for (const std::size_t p : pairs) {
        lengths.push_back(2 * p);
        lengths.push_back(2 * p + 1);
    }
    return lengths;
}

// Every length, odd and even, through three blocks, a round and the
// longest tail after it: whatever length routes a range pair by pair, to
// its blocks, its rounds or its last pairs, below three blocks, each side
// of it is here, as is every tail after the rounds and after the blocks;
// and past the ranges that go pair by pair, were they tuned longer.
std::vector<std::size_t> everyLengthThroughThreeBlocksARoundAndATail()
{
    const std::size_t pairs =
        std::max(3 * pairsPerBlock(), pairsGonePlainly()) + 2 * pairsPerRound() - 1;
    std::vector<std::size_t> lengths(2 * pairs + 2);
    std::iota(lengths.begin(), lengths.end(), std::size_t{0});
    return lengths;
}

INSTANTIATE_TEST_SUITE_P(EveryLength, IsPalindromeReads,
                         testing::ValuesIn(everyLengthThroughThreeBlocksARoundAndATail()), bytes);

// One to three blocks and a few bytes either way, and two blocks with
// rounds and a tail after them. Each pair differs in turn at one block and
// after the rounds; at two and three blocks the palindrome alone is read,
// since their ends lie at the same offsets from a cache line as one
// block's, and their pairs differing one by one would treble the test's
// time under qemu's load recorder.
std::vector<AlignedCase> rangesAroundWholeBlocks()
{
    const std::size_t b = pairsPerBlock();
    const std::size_t r = pairsPerRound();
    std::vector<AlignedCase> cases;
    const auto add = [&](std::size_t length, bool eachPair) {
        cases.push_back(
            AlignedCase{{std::to_string(length) + "Bytes" + (eachPair ? "" : "OfAPalindrome")},
                        length,
                        eachPair});
    };
    constexpr std::size_t few = 3;
    for (std::size_t blocks = 1; blocks <= 3; ++blocks) {
        for (std::size_t length = 2 * blocks * b - few; length <= 2 * blocks * b + few; ++length) {
            add(length, blocks == 1);
        }
    }
    add(2 * (2 * b + r + r / 2 + 1) + 1, true);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AroundWholeBlocks, IsPalindromeReadsAtEveryAlignment,
                         testing::ValuesIn(rangesAroundWholeBlocks()), ByCaseName());

// Four to six blocks, odd and even: after the rounds no tail, one of more
// than half a round, and the longest, after a block less a pair.
std::vector<std::size_t> lengthsOfSeveralBlocks()
{
    const std::size_t b = pairsPerBlock();
    const std::size_t first = b;
    const std::size_t r = pairsPerRound();
    return oddAndEven({first + 3 * b, first + 4 * b + r + r / 2 + 1, first + 5 * b + b - 1});
}

INSTANTIATE_TEST_SUITE_P(SeveralBlocks, IsPalindromeReads,
                         testing::ValuesIn(lengthsOfSeveralBlocks()), bytes);

TEST(IsPalindromeReadsNothing, ForARangeThatStartsPastTheString)
{
    EXPECT_EQ(faultOfCall("abc", 5, 2, 0, true), "");
}

// The program's own call: on a word short enough that the string holds it
// inside itself, here on the stack.
TEST(IsPalindromeReadsItsPairsOnly, OfTheProgramsWordHeldInsideItsString)
{
    const std::string w = "racecar";
    EXPECT_EQ(faultOfCall(w, 0, 6, 3, true), "");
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
        if (address != 0 && mapped != wanted) {
            // Given back, since a constructor that throws runs no destructor:
            // the misplacement is the error.
            // cppcheck-suppress doubleFree
            static_cast<void>(munmap(mapped, size_));
            throw std::runtime_error("mmap put the page elsewhere than asked");
        }
        start_ = static_cast<char*>(mapped);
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

struct LoadCase : NamedCase {
    std::uintptr_t address;  // of the page; 0 where the system puts it
    std::size_t width;
};

class LoadRecorderSeesTheGuest : public testing::TestWithParam<LoadCase> {};

// The recorder itself, where it sees the reads: loads of each width up to
// 8 bytes across both edges of a window, in a page wherever the system maps
// it and in one above 2 GiB, where a 32-bit guest's addresses reach the
// recorder sign-extended. What it reports must be exactly the bytes of the
// window that the loads covered. The window, in the page, starts and ends
// off every width's alignment.
// Loads of `width` bytes, each on its own alignment: one that starts a
// byte before the window, one inside, one that ends a byte past it, and one
// on each side outside it.
TEST_P(LoadRecorderSeesTheGuest, ReportsExactlyTheBytesEachLoadCovers)
{
    const LoadCase& c = GetParam();
    if (!loadRecorder().present()) {
        GTEST_SKIP() << "the load recorder is checked where it sees the reads, under qemu-user";
    }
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

std::vector<LoadCase> loadCases()
{
    // Above 2 GiB, and below 3 GiB, which every other 32-bit Linux process
    // has.
    constexpr std::uintptr_t high = highMemory + 0x20000000;
    std::vector<LoadCase> all;
    for (const std::size_t width : {1U, 2U, 4U, 8U}) {
        all.push_back(LoadCase{{"LoadsOf" + std::to_string(width) + "Bytes"}, 0, width});
        all.push_back(
            LoadCase{{"LoadsOf" + std::to_string(width) + "BytesAbove2GiB"}, high, width});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Widths, LoadRecorderSeesTheGuest, testing::ValuesIn(loadCases()),
                         ByCaseName());

}  // namespace

// --reads=memcheck, --reads=load-recorder: the run is for the reads, as
// that tool sees them, and fails where the tool is not there to see them:
// the build found it, so a run without it must not pass for one that was
// checked. --reads: the build found neither, and the run reports itself
// skipped. Bare, the run checks the verdicts, and says whether the reads
// are checked too.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const std::string mode = argc == 2 ? argv[1] : "";
    const bool underMemcheck = RUNNING_ON_VALGRIND != 0;
    bool recorded = false;
    try {
        recorded = loadRecorder().present();
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    const char* required = nullptr;
    bool seen = underMemcheck || recorded;
    if (mode == "--reads=memcheck") {
        required = "valgrind's memcheck";
        seen = underMemcheck;
    } else if (mode == "--reads=load-recorder") {
        required = "qemu's load recorder";
        seen = recorded;
    } else if (argc > 2 || (argc == 2 && mode != "--reads")) {
        std::cerr << "usage: " << argv[0]
                  << " [GoogleTest options] [--reads | --reads=memcheck | --reads=load-recorder]\n";
        return 2;
    }
    if (required != nullptr && !seen) {
        std::cerr << "the reads are to be checked by " << required
                  << ", which does not see this run: its checks would pass unchecked\n";
        return 1;
    }
    if (!seen) {
        const char* const why =
            "the reads are checked only under valgrind's memcheck or qemu's load recorder";
        if (mode == "--reads") {
            std::cout << "skipped: " << why << "\n";
            return 77;
        }
        std::cout << "Verdicts checked; " << why << "\n";
    }
    return RUN_ALL_TESTS();
}
