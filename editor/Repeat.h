#pragma once

// One echo as the repeats worker reports it and the repeats display draws it.
// The repeats model owns the record; until it is part of the engine this header
// carries the same fields for the display.
#if __has_include("RepeatsModel.h")
#include "RepeatsModel.h"
#else
#include <cstdint>
#include <limits>

namespace orvantadelay::dsp {

struct Repeat {
    double time = 0.0;      // seconds after the input
    std::uint8_t channel = 0; // 0 left, 1 right
    std::int32_t index = 0; // repeat number from 1
    double levelDb = 0.0;
    double upperHz = std::numeric_limits<double>::infinity();
    double lowerHz = 0.0;
};

} // namespace orvantadelay::dsp
#endif
