// Stored states as a host hands them back, hostile or damaged ones included,
// through the real bundle: a refused restore changes nothing a host can see,
// and an accepted one saves back to bytes that restore to themselves.
#include "LoadedInstance.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>

namespace {

using namespace Steinberg;
namespace Vst = Steinberg::Vst;
using Bytes = std::vector<char>;

// The number of doubles a chunk stores. Host IDs 0 to 17 map onto them, and the host bypass ID
// stands apart.
constexpr int kValueCount = 18;
constexpr Vst::ParamID kHostBypassId = 65536;
constexpr int kBypass = 0, kTimeL = 1, kFeedback = 7, kMix = 17;

// Appends v as four bytes, least significant first.
void putU32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<char>(v >> (8 * i)));
}

// Appends the double's bit pattern as eight little-endian bytes, whatever the machine's byte
// order.
void putF64(Bytes& b, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<char>(bits >> (8 * i)));
}

// Reads four little-endian bytes at pos as a signed 32-bit value. Passing each char through
// unsigned char keeps sign extension out of the high bits.
std::int32_t i32At(const Bytes& b, size_t pos)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[pos + static_cast<size_t>(i)])) << (8 * i);
    return static_cast<std::int32_t>(v);
}

// The fields of one stored chunk, written the way a host keeps them.
struct Chunk {
    std::uint32_t version = 3;
    std::uint32_t accent = 5;
    std::int32_t width = 1000, height = 456;
    std::string name;
    std::uint32_t modified = 0;
    std::map<int, double> values; // the others at their defaults
    // Written as is, so a chunk can claim more or fewer values than 18. Indices past 17 are
    // written as 0.
    int count = kValueCount;
    std::uint32_t bypass = 0;
    std::int32_t inputMode = 0;
    std::uint32_t factory = 0;

    // Version-3 layout up to the chunk's last bypass word (no word appended after it).
    Bytes bytes() const
    {
        // Layout: magic at 0, version at 4, accent at 8, width at 12, height at 16, name length at
        // 20, then the name, modified, count, the doubles and five words. With an empty name the
        // values start at 32.
        Bytes b {'1', 'S', 'V', 'O'};
        putU32(b, version);
        putU32(b, accent);
        putU32(b, static_cast<std::uint32_t>(width));
        putU32(b, static_cast<std::uint32_t>(height));
        putU32(b, static_cast<std::uint32_t>(name.size()));
        b.insert(b.end(), name.begin(), name.end());
        putU32(b, modified);
        putU32(b, static_cast<std::uint32_t>(count));
        for (int i = 0; i < count; ++i)
            putF64(b, values.count(i) ? values.at(i) : defaultValue(i));
        // The bypass word appears three times, so a cut after any of them gives the shorter
        // layouts. Version 2 ends after the second one (valuesEnd + 12), and version 1 keeps only
        // the first (valuesEnd + 4).
        for (std::uint32_t word : {bypass, static_cast<std::uint32_t>(inputMode), bypass, factory, bypass})
            putU32(b, word);
        return b;
    }
    // 32 is the 24 bytes before the name plus modified and count. With the name "Tape" and 18
    // values this is 32 + 4 + 144 = 180.
    size_t valuesEnd() const { return 32 + name.size() + 8 * static_cast<size_t>(count); }

    static double defaultValue(int i)
    {
        // Plain defaults in ID order, for example Feedback (7) at 30 and Mix (17) at 100.
        static const double defaults[kValueCount] = {0, 500, 500, 13, 13, 1, 1, 30, 0, 0, 20, 20000, 100, 0, 0, 0, 400, 100};
        return i < kValueCount ? defaults[i] : 0.0;
    }
};

// Takes b by value and resizes it. A smaller size cuts the copy, a larger one pads it with zero
// bytes.
Bytes cut(Bytes b, size_t size)
{
    b.resize(size);
    return b;
}

// count copies of one double with no header, as a foreign chunk.
Bytes plainValues(int count, double value)
{
    Bytes b;
    for (int i = 0; i < count; ++i)
        putF64(b, value);
    return b;
}

// Every field differs from the Chunk defaults, so a restore followed by a save shows each one.
Chunk customised()
{
    Chunk c;
    c.accent = 3;
    c.width = 1500;
    c.height = 684;
    c.name = "Tape";
    c.modified = 1;
    c.values = {{kTimeL, 275.5}, {kFeedback, 55}, {kMix, 35}};
    c.bypass = 1;
    c.inputMode = 2;
    c.factory = 1;
    return c;
}

struct StoredCase {
    const char* what;
    std::function<Bytes()> bytes;
    // Whether SetState must return kResultOk for these bytes.
    bool accepted;
};

// gtest prints a failing case by its description instead of its bytes.
void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.what; }

// "a name cut short" -> "ANameCutShort", as CTest lists the case.
std::string caseName(const testing::TestParamInfo<StoredCase>& info)
{
    // Keeps letters and digits and capitalises the first one after any other character. So "an
    // editor size that needs fitting (1494 x 684)" becomes "AnEditorSizeThatNeedsFitting1494X684".
    std::string name;
    bool upper = true;
    for (const char* p = info.param.what; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

class StateRestore : public LoadedInstance {
protected:
    Bytes state() const
    {
        Bytes b;
        EXPECT_TRUE(plugin->GetState(b));
        return b;
    }
    // The controller's normalized values for IDs 0 to 17, then the host bypass: 19 entries in that
    // order.
    std::vector<double> hostValues() const
    {
        std::vector<double> v;
        for (Vst::ParamID id = 0; id < kValueCount; ++id)
            v.push_back(plugin->Controller()->getParamNormalized(id));
        v.push_back(plugin->Controller()->getParamNormalized(kHostBypassId));
        return v;
    }
};

// Gives each instance the loaded plug-in plus one StoredCase.
class StoredState : public StateRestore, public testing::WithParamInterface<StoredCase> {};

TEST_P(StoredState, IsRefusedWithoutAChangeOrRestoresToAFixedPoint)
{
    // Something other than the defaults everywhere, so any stray change shows.
    Chunk before;
    before.accent = 1;
    before.width = 1200;
    before.height = 547;
    before.name = "Mine";
    before.modified = 1;
    before.values = {{kTimeL, 333}, {kFeedback, 12.5}, {kMix, 60}}; // Bypass off
    before.bypass = 1;
    before.inputMode = 1;
    // Restored through SetState so that every field, host bypass included, is off its default
    // before the case is applied.
    ASSERT_EQ(plugin->SetState(before.bytes()), kResultOk);
    const Bytes stateBefore = state();
    const std::vector<double> valuesBefore = hostValues();

    // A refused case must leave both the saved bytes and the controller's values as they were. An
    // accepted one is saved, restored from that save, and must save the same bytes again. The
    // first save may differ from the input, as a fitted editor size does.
    const tresult result = plugin->SetState(GetParam().bytes());
    if (!GetParam().accepted) {
        EXPECT_NE(result, kResultOk);
        EXPECT_EQ(state(), stateBefore);
        EXPECT_EQ(hostValues(), valuesBefore);
        return;
    }
    ASSERT_EQ(result, kResultOk);
    const Bytes saved = state();
    const std::vector<double> values = hostValues();
    ASSERT_EQ(plugin->SetState(saved), kResultOk);
    EXPECT_EQ(state(), saved);
    EXPECT_EQ(hostValues(), values);
}

INSTANTIATE_TEST_SUITE_P(Chunks, StoredState,
    testing::Values(
        // Refused: each would once have applied some or all of itself first.
        StoredCase {"one double 1.0 (foreign)", [] { return plainValues(1, 1.0); }, false},
        StoredCase {"18 doubles without the bypass word (foreign)", [] { return plainValues(18, 1.0); }, false},
        StoredCase {"version 3 without its last bypass word",
            [] { return cut(customised().bytes(), customised().bytes().size() - 4); }, false},
        StoredCase {"version 2 without its second bypass word",
            [] {
                Chunk c = customised();
                c.version = 2;
                // valuesEnd + 8 keeps bypass and input mode but drops the second bypass word a
                // version-2 chunk needs.
                return cut(c.bytes(), c.valuesEnd() + 8);
            },
            false},
        StoredCase {"version 1 ending right after its values",
            [] {
                Chunk c = customised();
                c.version = 1;
                // Nothing follows the values, although version 1 needs one word there.
                return cut(c.bytes(), c.valuesEnd());
            },
            false},
        StoredCase {"a name cut short", [] { return cut(customised().bytes(), 24 + 2); }, false},
        StoredCase {"values stopping after ten", [] { return cut(customised().bytes(), 32 + 4 + 8 * 10); }, false},
        StoredCase {"an empty stream", [] { return Bytes {}; }, false},
        StoredCase {"more than any state of ours",
            [] {
                Bytes b = customised().bytes();
                // 5 << 20 appends 5 MiB of zero bytes after the chunk.
                b.resize(b.size() + (5 << 20));
                return b;
            },
            false},
        // Accepted: each saves back to bytes that restore to themselves.
        StoredCase {"version 3", [] { return customised().bytes(); }, true},
        StoredCase {"an editor size that needs fitting (1494 x 684)",
            [] {
                Chunk c = customised();
                c.width = 1494;
                c.height = 684;
                return c.bytes();
            },
            true},
        StoredCase {"an editor size beyond the limits",
            [] {
                Chunk c = customised();
                c.width = 4000;
                c.height = 1824;
                return c.bytes();
            },
            true},
        StoredCase {"version 2",
            [] {
                Chunk c = customised();
                c.version = 2;
                // valuesEnd + 12 keeps bypass, input mode and the second bypass word.
                return cut(c.bytes(), c.valuesEnd() + 12);
            },
            true},
        StoredCase {"version 1 with the word after its values",
            [] {
                Chunk c = customised();
                c.version = 1;
                // valuesEnd + 4 keeps only the first bypass word.
                return cut(c.bytes(), c.valuesEnd() + 4);
            },
            true},
        StoredCase {"18 doubles and a bypass word (foreign)", [] { return plainValues(19, 1.0); }, true},
        StoredCase {"a name with a NUL inside",
            [] {
                Chunk c = customised();
                // The length-5 constructor keeps the embedded NUL, so the name length written is
                // 5.
                c.name = std::string("Ta\0pe", 5);
                return c.bytes();
            },
            true},
        StoredCase {"twenty values",
            [] {
                Chunk c = customised();
                // The two values past the 18 known ones are written as 0.
                c.count = 20;
                return c.bytes();
            },
            true},
        StoredCase {"accent and input mode out of range",
            [] {
                Chunk c = customised();
                // Accent 9 is beyond the six-row accent table.
                c.accent = 9;
                c.inputMode = 7;
                return c.bytes();
            },
            true}),
    caseName);

// The size a host once saved as 1494 x 684 fits to 1493 x 681 and stays there.
TEST_F(StateRestore, AFittedEditorSizeIsWhatSavesBack)
{
    Chunk c = customised();
    c.width = 1494;
    c.height = 684;
    ASSERT_EQ(plugin->SetState(c.bytes()), kResultOk);
    const Bytes saved = state();
    // Width sits at offset 12 of the saved chunk and height at 16.
    EXPECT_EQ(i32At(saved, 12), 1493);
    EXPECT_EQ(i32At(saved, 16), 681);
}

} // namespace
