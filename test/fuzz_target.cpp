// A differential fuzz target: isPalindrome against the plain reference, on
// a range made from each input and placed at the alignment the input asks
// for. Built with AddressSanitizer, every byte of the string outside the
// range is poisoned for the call, as finely as its 8-byte granules allow:
// all bytes after the range, and those before it but for the ones that
// share a granule with its first byte. Under libFuzzer (clang's
// -fsanitize=fuzzer) coverage guides the inputs; elsewhere fuzz_driver.cpp
// feeds it inputs of its own seeded generator. A wrong verdict aborts with
// the range and both verdicts, as libFuzzer takes a crash.
//
// An input: its first byte is the range's offset from a 64-byte boundary
// (mod 64), its second the range's shape: bit 0 set, the front half is
// mirrored onto the back, which makes a palindrome; bit 1 set too, one byte
// of it is then changed, at the offset of the third and fourth bytes (mod
// the range's length). The rest is the range's bytes.

#include "palindrome.h"
#include "reference.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <string>

// AddressSanitizer's interface, where this build has it: clang says so by
// __has_feature, g++ by __SANITIZE_ADDRESS__.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#elif defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif
#ifndef ASAN_POISON_MEMORY_REGION
// NOLINTBEGIN(cppcoreguidelines-macro-usage): they stand in for the interface's macros
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
// NOLINTEND(cppcoreguidelines-macro-usage)
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t header = 4;
    constexpr std::size_t alignments = 64;
    constexpr std::size_t guard = 8;
    if (size < header) {
        return 0;
    }
    const std::size_t alignment = data[0] % alignments;
    const bool mirrored = (data[1] & 1U) != 0;
    const bool changed = mirrored && (data[1] & 2U) != 0;
    const std::size_t changedAt = data[2] | (std::size_t{data[3]} << 8U);
    const std::size_t length = size - header;

    std::string w(guard + alignments - 1 + length + guard, '-');
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the address is what is aligned
    const auto address = reinterpret_cast<std::uintptr_t>(w.data());
    const std::size_t start =
        guard + (alignment + alignments - (address + guard) % alignments) % alignments;
    std::copy(data + header, data + size, w.begin() + static_cast<std::ptrdiff_t>(start));
    char* const first = &w[start];
    if (mirrored) {
        std::copy(first, first + length / 2, std::make_reverse_iterator(first + length));
    }
    if (changed && length > 0) {
        first[changedAt % length] = static_cast<char>(first[changedAt % length] ^ 1);
    }
    const bool expected = readsTheSameReversed(first, length);

    const int end = static_cast<int>(start + length) - 1;
    ASAN_POISON_MEMORY_REGION(w.data(), start);
    ASAN_POISON_MEMORY_REGION(first + length, w.size() + 1 - start - length);
    const bool verdict = isPalindrome(w, static_cast<int>(start), end);
    ASAN_UNPOISON_MEMORY_REGION(w.data(), w.size() + 1);

    if (verdict != expected) {
        std::cerr << "isPalindrome says " << (verdict ? "a palindrome" : "not a palindrome")
                  << " of the " << length << "-byte range at " << alignment << " bytes past a "
                  << alignments << "-byte boundary: " << std::hex << std::setfill('0');
        for (std::size_t i = 0; i < length; ++i) {
            std::cerr << std::setw(2) << unsigned{static_cast<unsigned char>(first[i])};
        }
        std::cerr << std::endl;
        std::abort();
    }
    return 0;
}
