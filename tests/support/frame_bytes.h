// DLE frames as byte vectors, for tests that build answers and requests.
#pragma once

#include <cstdint>
#include <vector>

#include "wire/dle_frame.h"

namespace scanwire::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Frame(const wire::CommandBytes& command, const Bytes& data) {
    Bytes out(wire::MinFrameLength + data.size());
    out.resize(wire::BuildDleFrame(command, data, out));
    return out;
}

inline Bytes Stuffed(const Bytes& unstuffed) {
    Bytes out(unstuffed.size() * 2);
    out.resize(wire::StuffDleFrame(unstuffed, out));
    return out;
}

}  // namespace scanwire::testing
