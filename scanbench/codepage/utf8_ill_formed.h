// How much of ill-formed UTF-8 one replacement character stands for.
#pragma once

#include <cstddef>
#include <span>

namespace scanbench::codepage {

// The length of the maximal subpart at the start of `bytes`: the longest
// start of a well-formed sequence found there, or 1 where none starts. One
// U+FFFD replaces it, so a sequence cut off at the end of a message is one
// character, as Unicode recommends. `bytes` is not empty.
std::size_t Utf8MaximalSubpart(std::span<const char> bytes);

}  // namespace scanbench::codepage
