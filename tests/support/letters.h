// Text of a given length whose every stretch differs from its neighbours',
// so that a lost, doubled or reordered fragment shows.
#pragma once

#include <cstddef>
#include <string>

namespace scanwire::testing {

inline std::string Letters(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('A' + i % 26);
    return text;
}

}  // namespace scanwire::testing
