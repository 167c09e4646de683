// A peer as a usual build compiles it, beside that build's isPalindrome:
// PEER_FUNCTION names the copy, and PEER_EQUAL_REVERSED makes it std::equal
// over reverse iterators rather than the index loop. One function an
// object, so that each copy can be linked at a place of its own.

#include "peer_bodies.h"

#include <string>

bool PEER_FUNCTION(const std::string& w, int start, int end);

bool PEER_FUNCTION(const std::string& w, int start, int end)
{
#ifdef PEER_EQUAL_REVERSED
    return peer_bodies::equalReversed(w, start, end);
#else
    return peer_bodies::indexLoop(w, start, end);
#endif
}
