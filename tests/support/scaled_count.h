// How many messages, rounds or reports a test drives through a scanner.
// Under Wine every pipe operation is a round trip through wineserver
// (a few thousand messages a second), so Windows builds run a tenth of
// the Linux counts: the same paths, fewer times.
#pragma once

#include <algorithm>

namespace scanwire::testing {

constexpr int ScaledCount(int count) {
#if defined(_WIN32)
    return std::max(1, count / 10);
#else
    return count;
#endif
}

}  // namespace scanwire::testing
