#pragma once

#include <array>

namespace orvantadelay::dsp {

// One tempo-synchronised delay length: its display name and its length in quarter notes.
struct NoteValue {
    const char* name;
    double quarterNotes;
};

// The divisions the Note selectors offer, shortest first. "T" is a triplet (2/3 of
// the plain value), "D" a dotted one (3/2 of it).
inline constexpr std::array<NoteValue, 19> kNoteValues {{
    {"1/64T", 1.0 / 24.0},
    {"1/64", 1.0 / 16.0},
    {"1/32T", 1.0 / 12.0},
    {"1/64D", 3.0 / 32.0},
    {"1/32", 1.0 / 8.0},
    {"1/16T", 1.0 / 6.0},
    {"1/32D", 3.0 / 16.0},
    {"1/16", 1.0 / 4.0},
    {"1/8T", 1.0 / 3.0},
    {"1/16D", 3.0 / 8.0},
    {"1/8", 1.0 / 2.0},
    {"1/4T", 2.0 / 3.0},
    {"1/8D", 3.0 / 4.0},
    {"1/4", 1.0},
    {"1/2T", 4.0 / 3.0},
    {"1/4D", 3.0 / 2.0},
    {"1/2", 2.0},
    {"1/2D", 3.0},
    {"Whole", 4.0},
}};

} // namespace orvantadelay::dsp
