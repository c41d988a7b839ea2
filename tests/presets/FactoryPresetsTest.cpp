/*
 * Checks the two built-in presets. factoryPresets must turn kFactoryPresetTexts into version-2
 * state chunks whose fields, down to the exact bits of the 18 values, match kExpected. Writing
 * each one back through writePreset must reproduce its stored text byte for byte. ChunkReader
 * moves forward only, so the first test's reads must follow the chunk's field order.
 */
#include "FactoryPresets.h"
#include "PresetFormat.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using orvantadelay::offline::factoryPresets;
using orvantadelay::offline::kFactoryPresetTexts;
using orvantadelay::offline::kPresetFormat;

// Little-endian reader over a state chunk.
class ChunkReader {
public:
    explicit ChunkReader(const std::vector<uint8_t>& bytes) : bytes(bytes) {}

    // Four bytes are assembled lowest first. i32 reuses them and only changes how the bits are
    // read.
    uint32_t u32() { return static_cast<uint32_t>(take(4)); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    double f64()
    {
        const uint64_t bits = take(8);
        double value;
        // The 64 bits are copied, not converted, so the double is exactly what was stored.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string text(std::size_t length)
    {
        EXPECT_LE(offset + length, bytes.size());
        std::string result(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + length));
        offset += length;
        return result;
    }
    std::size_t position() const { return offset; }

private:
    // Reading stops at the end of the buffer, leaving the missing high bytes 0. A short chunk then
    // shows up as wrong values and a wrong position.
    uint64_t take(std::size_t count)
    {
        uint64_t value = 0;
        for (std::size_t i = 0; i < count && offset < bytes.size(); ++i)
            value |= uint64_t(bytes[offset++]) << (8 * i);
        return value;
    }

    const std::vector<uint8_t>& bytes;
    std::size_t offset = 0;
};

struct FactoryChunk {
    std::string name;
    std::size_t size;
    std::array<double, 18> values;
};

// The sizes follow 188 plus the name length: 188 + 13 = 201 and 188 + 19 = 207.
const FactoryChunk kExpected[] = {
    {"Ping and pong", 201,
     {0, 782.0, 500.0000000000001, 7, 13, 1, 1, 14.967077522514991, 1, 4.302003926967093, 432.80312154832836,
      5761.122526941207, 170.75991533673294, 0, 0, 2.020408007042514, 399.9999999999999, 100.0}},
    {"Warm and wide delay", 207,
     {0, 782.0, 500.0000000000001, 13, 13, 1, 1, 27.106649434621357, 0, 12.001982620810388, 179.7070940229647,
      4500.000000000001, 122.48705363920654, 49.82457483318665, 0, 3.29320626172158, 399.9999999999999, 100.0}},
};

TEST(FactoryPresets, TwoVersion2ChunksWithTheirExactValuesInNameOrder)
{
    const auto& presets = factoryPresets();
    ASSERT_EQ(presets.size(), 2u);
    for (std::size_t p = 0; p < 2; ++p) {
        const FactoryChunk& expected = kExpected[p];
        const auto& preset = presets[p];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(preset.name, expected.name);
        EXPECT_TRUE(preset.path.empty());
        ASSERT_EQ(preset.state.size(), expected.size);

        ChunkReader chunk(preset.state);
        EXPECT_EQ(chunk.text(4), "1SVO");
        EXPECT_EQ(chunk.u32(), 2u);    // version
        EXPECT_EQ(chunk.u32(), 5u);    // accent: DAW color
        EXPECT_EQ(chunk.i32(), 1000);  // editor width
        EXPECT_EQ(chunk.i32(), 456);   // editor height
        const int32_t nameLength = chunk.i32();
        ASSERT_EQ(nameLength, static_cast<int32_t>(expected.name.size()));
        EXPECT_EQ(chunk.text(static_cast<std::size_t>(nameLength)), expected.name);
        EXPECT_EQ(chunk.u32(), 0u);  // modified
        EXPECT_EQ(chunk.i32(), 18);  // value count
        for (std::size_t i = 0; i < 18; ++i)
            EXPECT_EQ(chunk.f64(), expected.values[i]) << "value " << i; // bit-exact, not near
        EXPECT_EQ(chunk.u32(), 0u); // bypass
        EXPECT_EQ(chunk.i32(), 0);  // input mode
        EXPECT_EQ(chunk.u32(), 0u); // bypass
        // The reader must end exactly at the chunk size, so nothing follows the last bypass word.
        EXPECT_EQ(chunk.position(), expected.size);
    }
    // A second call returns the same object, so the list is built once.
    EXPECT_EQ(&factoryPresets(), &presets);
}

TEST(FactoryPresets, TextsAreUnpaddedAndRewriteToTheSameLines)
{
    // Both chunk sizes, 201 and 207, divide by 3, giving 268 and 276 characters with no padding.
    const std::size_t base64Lengths[] = {268, 276};
    testsupport::TempFolder folder;
    std::size_t count = 0;
    for (const char* const* text = kFactoryPresetTexts; *text; ++text, ++count) {
        ASSERT_LT(count, 2u);
        const std::string original = *text;
        const auto stateLine = original.find("\nstate=");
        ASSERT_NE(stateLine, std::string::npos);
        // The text after "\nstate=" is taken without its last character.
        const std::string base64 = original.substr(stateLine + 7, original.size() - stateLine - 8);
        EXPECT_EQ(base64.size(), base64Lengths[count]);
        EXPECT_EQ(base64.find('='), std::string::npos);

        const auto& preset = factoryPresets()[count];
        std::string error;
        ASSERT_TRUE(velmorandi::presets::writePreset(kPresetFormat, folder.path(), preset.name, preset.state, error))
            << error;
        // The written file is named after the preset with the .ovdpreset extension and must equal
        // the built-in text.
        EXPECT_EQ(testsupport::readText(folder / (preset.name + ".ovdpreset")), original);
    }
    EXPECT_EQ(count, 2u);
}

} // namespace
