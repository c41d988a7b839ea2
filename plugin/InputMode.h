#pragma once

// How the audio routine treats the input channels; stored in the state chunk.
enum class InputMode : int {
    Auto = 0,     // the input detector decides; one connected input is always mono
    Stereo = 1,
    LeftOnly = 2, // the left input alone feeds both delay lines
};
