// What every fuzzer shares: reading its input a byte at a time, and stopping
// with a named failure that libFuzzer records as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <span>
#include <vector>

namespace scanwire::fuzz {

inline void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// Hands out the input's bytes in order; 0 once they are used up, so every
// input, however short, is a whole program of steps.
class InputBytes {
public:
    explicit InputBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool Empty() const { return at_ >= bytes_.size(); }
    std::uint8_t Next() { return Empty() ? 0 : bytes_[at_++]; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// A descriptor at the input's start: a 16-bit little-endian length, capped
// at what an input of `size` bytes holds after it, then that many bytes,
// copied to a vector of its own exact size so a read one past its end is
// caught.
inline std::vector<std::uint8_t> TakeDescriptor(InputBytes& input, std::size_t size) {
    std::size_t length = input.Next();
    length |= std::size_t{input.Next()} << 8;
    length = std::min(length, size >= 2 ? size - 2 : 0);
    std::vector<std::uint8_t> descriptor;
    for (std::size_t i = 0; i < length; ++i) descriptor.push_back(input.Next());
    return descriptor;
}

}  // namespace scanwire::fuzz
