#include "peers.h"

#include "peer_bodies.h"

#include <cstddef>
#include <string>

namespace peers {
namespace {

using measure::Test;

// The peers, written once each and placed below as the usual builds are.
// Each takes the copy it is compiled into as self, which only the
// recursion calls.

// The idiomatic peer: the first half against the second, reversed.
template <Test self>
[[gnu::always_inline]] inline bool equalReversed(const std::string& w, int start, int end)
{
    return peer_bodies::equalReversed(w, start, end);
}

// What scripting languages teach: reverse a copy, compare the two.
template <Test self>
[[gnu::always_inline]] inline bool copyReversed(const std::string& w, int start, int end)
{
    if (start >= end) {
        return true;
    }
    const std::string range(w, static_cast<std::size_t>(start),
                            static_cast<std::size_t>(end - start + 1));
    return std::string(range.rbegin(), range.rend()) == range;
}

// The definition, word for word. Whether it stays a recursion is the
// compiler's choice: an optimising build turns the tail call into a jump,
// and so into the index loop.
template <Test self>
// NOLINTNEXTLINE(misc-no-recursion): the recursion is what is measured
[[gnu::always_inline]] inline bool recursive(const std::string& w, int start, int end)
{
    if (start >= end) {
        return true;
    }
    if (w[static_cast<std::size_t>(start)] != w[static_cast<std::size_t>(end)]) {
        return false;
    }
    return self(w, start + 1, end - 1);
}

// The plain index loop, as callers write it.
template <Test self>
[[gnu::always_inline]] inline bool indexLoop(const std::string& w, int start, int end)
{
    return peer_bodies::indexLoop(w, start, end);
}

// The first pair alone: what a call costs at the least, since every test
// must read it. Its verdict is wrong wherever only an inner pair differs, so
// it is a floor under the peers, not one of them.
template <Test self>
[[gnu::always_inline]] inline bool firstPairOnly(const std::string& w, int start, int end)
{
    return start >= end || w[static_cast<std::size_t>(start)] == w[static_cast<std::size_t>(end)];
}

// Each peer is kept out of line, as isPalindrome is, so that none gains by
// being inlined into the benchmark loop, and linked at each place within a
// 64-byte line that a function can take here (every compiler here aligns
// functions to 16 bytes), as cmake/UsualBuilds.cmake links the usual
// builds: a copy where the linker happened to put it can run at half the
// speed of another. Each copy has a section of its own, which begins with a
// pad of its own; the assembler lays a section out in the order it is
// given, and the compiler emits top-level asm before its functions. The
// names registered below are read off each copy's address, so a copy that
// lands elsewhere is still named where it runs.
// NOLINTBEGIN(cppcoreguidelines-macro-usage,bugprone-macro-parentheses): copies by place
#define PEER_AT(peer, pad)                                                                      \
    asm(".pushsection .text." #peer "_at" #pad ",\"ax\",@progbits\n\t.p2align 6\n\t.fill " #pad \
        ", 1, 0xcc\n\t.popsection");                                                            \
    [[gnu::noinline, gnu::section(".text." #peer "_at" #pad)]] bool peer##_at##pad(             \
        const std::string& w, int start, int end)                                               \
    {                                                                                           \
        return peer<peer##_at##pad>(w, start, end);                                             \
    }
#define PEER_COPIES(peer) PEER_AT(peer, 0) PEER_AT(peer, 16) PEER_AT(peer, 32) PEER_AT(peer, 48)
PEER_COPIES(equalReversed)
PEER_COPIES(copyReversed)
PEER_COPIES(indexLoop)
PEER_COPIES(firstPairOnly)
// NOLINTNEXTLINE(misc-no-recursion): the recursion is what is measured
PEER_COPIES(recursive)
#undef PEER_COPIES
#undef PEER_AT
// NOLINTEND(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)

}  // namespace

// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): the copies are named by the macros above
#define PEER_COPY_LIST(peer, label)                                                   \
    Copies                                                                            \
    {                                                                                 \
        measure::Copy{measure::wholePalindrome<peer##_at0>, peer##_at0, label},       \
            measure::Copy{measure::wholePalindrome<peer##_at16>, peer##_at16, label}, \
            measure::Copy{measure::wholePalindrome<peer##_at32>, peer##_at32, label}, \
            measure::Copy                                                             \
        {                                                                             \
            measure::wholePalindrome<peer##_at48>, peer##_at48, label                 \
        }                                                                             \
    }
const Copies equalCopies = PEER_COPY_LIST(equalReversed, "std::equal");
const Copies copyReversedCopies = PEER_COPY_LIST(copyReversed, "copyReversed");
const Copies recursiveCopies = PEER_COPY_LIST(recursive, "recursive");
const Copies indexLoopCopies = PEER_COPY_LIST(indexLoop, "index loop");
const Copies firstPairOnlyCopies = PEER_COPY_LIST(firstPairOnly, "first pair only (floor)");
#undef PEER_COPY_LIST

}  // namespace peers
