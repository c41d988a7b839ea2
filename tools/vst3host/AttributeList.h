/*
 * Serves as a test host's attribute list. Integer and string reads come from the public maps the
 * caller fills; every other call fails with kResultFalse, and no interfaces are offered. Reference
 * counting is a no-op, with addRef and release always returning 1, so the owner alone decides the
 * object's lifetime. The object must therefore outlive any plug-in call that holds it.
 */
#pragma once

#include "pluginterfaces/vst/ivstattributes.h"

#include <algorithm>
#include <map>
#include <string>

namespace vst3host {

// A host's attribute list with just the calls a channel-context listener
// uses: the track's name, index and colour as the host tells them.
class AttributeList : public Steinberg::Vst::IAttributeList {
public:
    // Keyed by the attribute ID's text; a lookup with the plug-in's const char* ID builds a
    // std::string key.
    std::map<std::string, Steinberg::int64> ints;
    std::map<std::string, std::u16string> strings;
    // Writes are refused; values only ever come from the maps.
    Steinberg::tresult PLUGIN_API setInt(AttrID, Steinberg::int64) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API getInt(AttrID id, Steinberg::int64& v) override
    {
        // A missing key returns kResultFalse and leaves v untouched.
        auto it = ints.find(id);
        if (it == ints.end())
            return Steinberg::kResultFalse;
        v = it->second;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API setFloat(AttrID, double) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API getFloat(AttrID, double&) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API setString(AttrID, const Steinberg::Vst::TChar*) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API getString(AttrID id, Steinberg::Vst::TChar* out, Steinberg::uint32 bytes) override
    {
        auto it = strings.find(id);
        const size_t room = bytes / sizeof(Steinberg::Vst::TChar); // units, the terminator among them
        if (it == strings.end() || !out || room == 0)
            return Steinberg::kResultFalse;
        // Long strings are cut to fit: 10 bytes of two-byte units give a room of 5, so "Drums Bus"
        // becomes "Drum" plus the terminator.
        size_t n = std::min(it->second.size(), room - 1);
        std::copy_n(it->second.data(), n, out);
        out[n] = 0;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API setBinary(AttrID, const void*, Steinberg::uint32) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API getBinary(AttrID, const void*&, Steinberg::uint32&) override { return Steinberg::kResultFalse; }
    // Answers no interface, not even FUnknown, and clears obj.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

} // namespace vst3host
