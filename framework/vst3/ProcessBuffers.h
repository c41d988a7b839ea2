#pragma once

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

namespace iplug::vst3 {

// Hands the plug-in's audio hook double buffers for every channel of its widest
// configuration, whatever the host connected and whichever sample size it uses.
// Unconnected inputs read silence, unconnected outputs write to scratch, and
// 32-bit audio is converted through scratch. Allocates only in Allocate.
class ProcessBuffers {
public:
    // Host's setup thread.
    void Allocate(int nInputs, int nOutputs, int maxFrames)
    {
        maxFrames = std::max(1, maxFrames);
        inScratch.assign(static_cast<size_t>(nInputs), std::vector<double>(static_cast<size_t>(maxFrames), 0.0));
        outScratch.assign(static_cast<size_t>(nOutputs), std::vector<double>(static_cast<size_t>(maxFrames), 0.0));
        inPtrs.assign(static_cast<size_t>(nInputs), nullptr);
        outPtrs.assign(static_cast<size_t>(nOutputs), nullptr);
        capacity = maxFrames;
    }
    int Capacity() const { return capacity; }

    // Audio thread: points the hook's buffers at frames [offset, offset + nFrames)
    // of the host's channels (null arrays or channels count as unconnected).
    template <class Sample>
    void Prepare(Sample** hostIn, int nHostIn, Sample** hostOut, int nHostOut, int offset, int nFrames)
    {
        const size_t bytes = sizeof(double) * static_cast<size_t>(nFrames);
        for (size_t c = 0; c < inPtrs.size(); ++c) {
            Sample* src = connected(hostIn, nHostIn, c) ? hostIn[c] + offset : nullptr;
            if constexpr (std::is_same_v<Sample, double>) {
                if (src) {
                    inPtrs[c] = src;
                    continue;
                }
            }
            double* dst = inScratch[c].data();
            if (src)
                std::copy(src, src + nFrames, dst);
            else
                std::memset(dst, 0, bytes); // silence, rewritten each time in case the hook wrote to it
            inPtrs[c] = dst;
        }
        for (size_t c = 0; c < outPtrs.size(); ++c) {
            if constexpr (std::is_same_v<Sample, double>) {
                if (connected(hostOut, nHostOut, c)) {
                    outPtrs[c] = hostOut[c] + offset;
                    continue;
                }
            }
            outPtrs[c] = outScratch[c].data();
        }
    }

    // Audio thread: moves 32-bit results from scratch to the host's channels.
    template <class Sample>
    void Finish(Sample** hostOut, int nHostOut, int offset, int nFrames)
    {
        if constexpr (!std::is_same_v<Sample, double>) {
            for (size_t c = 0; c < outPtrs.size(); ++c) {
                if (!connected(hostOut, nHostOut, c))
                    continue;
                const double* src = outScratch[c].data();
                Sample* dst = hostOut[c] + offset;
                for (int i = 0; i < nFrames; ++i)
                    dst[i] = static_cast<Sample>(src[i]);
            }
        } else {
            (void)hostOut;
            (void)nHostOut;
            (void)offset;
            (void)nFrames;
        }
    }

    double** Inputs() { return inPtrs.data(); }
    double** Outputs() { return outPtrs.data(); }

private:
    template <class Sample>
    static bool connected(Sample** channels, int n, size_t c)
    {
        return channels && static_cast<int>(c) < n && channels[c];
    }

    std::vector<std::vector<double>> inScratch, outScratch;
    std::vector<double*> inPtrs, outPtrs;
    int capacity = 0;
};

} // namespace iplug::vst3
