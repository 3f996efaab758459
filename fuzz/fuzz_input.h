// What every fuzzer shares: reading its input a byte at a time, and stopping
// with a named failure that libFuzzer records as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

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

}  // namespace scanwire::fuzz
