#pragma once

#include "OrvantaDelay.h"

#include <gtest/gtest.h>

// One instance made the way the factory makes it, released through its reference count.
class PlugFixture : public testing::Test {
protected:
    void SetUp() override { plug = static_cast<OrvantaDelay*>(iplug::MakePlug(iplug::InstanceInfo{})); }
    void TearDown() override { plug->release(); }

    double value(int idx) const { return plug->GetParam(idx)->Value(); }
    std::string text(int idx, double v) const
    {
        WDL_String display;
        plug->GetParam(idx)->GetDisplay(v, false, display);
        return display.Get();
    }

    OrvantaDelay* plug = nullptr;
};
