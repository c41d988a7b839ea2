#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

// Raw chunk bytes and the ways the chunk tests damage them.
using Bytes = std::vector<std::uint8_t>;

inline void putU32At(Bytes& b, std::size_t pos, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[pos + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

struct Damage {
    const char* what;
    std::function<void(Bytes&)> apply;
};

inline void PrintTo(const Damage& d, std::ostream* os) { *os << d.what; }
