/*
 * A minimal `IPlugVST3` plug-in for the wrapper tests. It has a Gain and a Tap parameter, allows
 * the layouts 1-1, 1-2 and 2-2, and processes with a fixed gain of 0.5. Its hooks count calls and
 * record parameter changes in public fields that the tests read after each host call.
 * `throwFromHooks` makes the processing and editor-update hooks throw.
 */
#pragma once

#include "IPlugVST3.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

// A small plug-in for the framework's own tests: two parameters, a gain of 0.5
// in ProcessBlock, and a record of every hook call.
class TestPlug : public iplug::IPlugVST3 {
public:
    struct Change {
        int idx;
        iplug::EParamSource source;
        int offset;
    };

    TestPlug() : IPlugVST3(iplug::InstanceInfo{}, makeConfig())
    {
        GetParam(0)->InitDouble("Gain", 0.0, -10.0, 10.0, 0.1, "dB");
        GetParam(1)->InitBool("Tap", false);
        // The reserved capacity bounds `changes`, so `OnParamChange` never reallocates; later
        // changes beyond 64 are dropped.
        changes.reserve(64);
    }
    static iplug::Config makeConfig()
    {
        iplug::Config c;
        c.nParams = 2;
        c.channelIOStr = "1-1 1-2 2-2";
        c.pluginName = "Test";
        return c;
    }

    void OnParamChange(int idx, iplug::EParamSource source, int offset) override
    {
        if (changes.size() < changes.capacity())
            changes.push_back({idx, source, offset});
    }
    void ProcessBlock(double** inputs, double** outputs, int nFrames) override
    {
        if (throwFromHooks)
            throw std::bad_alloc();
        ++blocks;
        lastIn = NInChansConnected();
        lastOut = NOutChansConnected();
        // Always two channels each way: the framework must supply silent or scratch buffers for
        // any that are not connected.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < nFrames; ++i)
                outputs[c][i] = inputs[c][i] * 0.5;
    }
    void OnReset() override { ++resets; }
    void OnIdle() override { ++idles; }
    void SendParameterValueFromDelegate(int, double, bool) override
    {
        if (throwFromHooks)
            throw std::bad_alloc();
        ++controlUpdates;
    }

    std::vector<Change> changes;
    bool throwFromHooks = false; // the hooks fail as if memory ran out
    int blocks = 0, lastIn = -1, lastOut = -1, resets = 0, idles = 0, controlUpdates = 0;
};
