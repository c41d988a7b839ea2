/*
 * Checks IByteChunk's binary buffer. Put appends a value and returns the new size, with the lowest
 * byte stored first. Get reads from a given position and returns the next position, or -1 without
 * touching the output. Strings round trip through PutStr and GetStr. A growth that fails leaves
 * the chunk empty.
 */
#include "IByteChunk.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace {

using iplug::IByteChunk;

TEST(IByteChunkTest, StoresLittleEndianAndReadsBackWithPositions)
{
    IByteChunk chunk;
    // Four distinct bytes show the order: bytes[0] holds the lowest (0x0D) and bytes[3] the
    // highest (0x0A).
    uint32_t magic = 0x0A0B0C0D;
    double value = -1.5;
    EXPECT_EQ(chunk.Put(&magic), 4);
    EXPECT_EQ(chunk.Put(&value), 12);
    const unsigned char* bytes = chunk.GetData();
    EXPECT_EQ(bytes[0], 0x0D);
    EXPECT_EQ(bytes[3], 0x0A);

    uint32_t m = 0;
    double v = 0.0;
    // The position returned by each Get is fed straight into the next one, so values are read in
    // the order they were put.
    int pos = chunk.Get(&m, 0);
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(chunk.Get(&v, pos), 12);
    EXPECT_EQ(m, magic);
    EXPECT_EQ(v, value);
}

TEST(IByteChunkTest, ReadsPastTheEndOrFromANegativePositionFail)
{
    IByteChunk chunk;
    int32_t x = 7;
    chunk.Put(&x);
    int32_t out = 99;
    // The chunk holds 4 bytes. Reading 4 bytes from position 1 or 4, or from -1, fails, and out
    // keeps its 99.
    EXPECT_EQ(chunk.Get(&out, 1), -1);
    EXPECT_EQ(chunk.Get(&out, 4), -1);
    EXPECT_EQ(chunk.Get(&out, -1), -1);
    EXPECT_EQ(out, 99);
    double d = 0.0;
    // A double needs 8 bytes and only 4 are stored.
    EXPECT_EQ(chunk.Get(&d, 0), -1);
}

TEST(IByteChunkTest, StringsRoundTripAndATruncatedStringFails)
{
    IByteChunk chunk;
    chunk.PutStr("Tape");
    // "Tape" takes 8 bytes in all, 4 more than its characters.
    EXPECT_EQ(chunk.Size(), 8);
    WDL_String s;
    EXPECT_EQ(chunk.GetStr(s, 0), 8);
    EXPECT_STREQ(s.Get(), "Tape");
    // Cutting the chunk to 6 bytes leaves it shorter than the stored string needs.
    chunk.Resize(6);
    EXPECT_EQ(chunk.GetStr(s, 0), -1);
}

TEST(IByteChunkTest, AFailedGrowthLeavesItEmpty)
{
    IByteChunk chunk;
    int32_t x = 1;
    chunk.Put(&x);
    char byte = 0;
    // Growing by INT_MAX bytes fails, so PutBytes returns 0 and the 4 bytes already stored are
    // gone as well.
    EXPECT_EQ(chunk.PutBytes(&byte, INT_MAX), 0);
    EXPECT_EQ(chunk.Size(), 0);
}

} // namespace
