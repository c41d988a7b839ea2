/*
 * Checks the state chunk codec. appendStateChunk writes a StateRecord as little-endian words after
 * a four-byte magic. decodeStateChunk reads it back from a start offset and reports Complete,
 * Foreign or Damaged. Each test encodes one sample record, then patches words with putU32At or
 * cuts the buffer with resize to reach one branch of the decoder. The offsets the tests rely on
 * are: version at 4, accent at 8, width at 12, name length at 20 and name bytes from 24. After the
 * name come the modified flag, the value count, the 8-byte values and a trailer of 4-byte words
 * whose length depends on the version.
 */
#include "StateChunk.h"

#include "ChunkBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <ostream>

using namespace orvantadelay::plugin;

namespace {

StateRecord sampleState()
{
    StateRecord s;
    s.accent = 2;
    s.editorWidth = 1500;
    s.editorHeight = 684;
    s.presetName = "Dub!";
    s.modified = true;
    for (int i = 0; i < kStateValueCount; ++i)
        s.values[static_cast<std::size_t>(i)] = 0.25 * i - 1.0;
    s.hostBypass = 1;
    s.inputMode = 2;
    s.factory = true;
    return s;
}

Bytes encode(const StateRecord& s)
{
    Bytes out;
    appendStateChunk(out, s);
    return out;
}

DecodedState decode(const Bytes& b, std::int64_t start = 0)
{
    return decodeStateChunk(b.data(), static_cast<std::int64_t>(b.size()), start);
}

TEST(StateChunk, LayoutOfAVersion3Chunk)
{
    const Bytes b = encode(sampleState());
    // The chunk is 24 header bytes, plus 4 name bytes, plus 8 for the modified flag and count,
    // plus 144 for 18 values, plus a 20-byte trailer: 200 in all. That is 196 plus the name
    // length.
    ASSERT_EQ(b.size(), 196u + 4u);
    EXPECT_EQ(0, std::memcmp(b.data(), "1SVO", 4));
    EXPECT_EQ(b[4], 3);
    EXPECT_EQ(b[8], 2);
    EXPECT_EQ(b[12] | (b[13] << 8), 1500);
    EXPECT_EQ(b[20], 4);
    EXPECT_EQ(0, std::memcmp(b.data() + 24, "Dub!", 4));
    EXPECT_EQ(b[28], 1);  // modified
    EXPECT_EQ(b[32], 18); // count
    // The trailer starts at 180, right after the values. Its five words put the input mode and
    // factory flag between bypass words.
    const std::size_t end = 36 + 8 * 18;
    EXPECT_EQ(b[end], 1);      // bypass
    EXPECT_EQ(b[end + 4], 2);  // input mode
    EXPECT_EQ(b[end + 8], 1);  // bypass
    EXPECT_EQ(b[end + 12], 1); // factory
    EXPECT_EQ(b[end + 16], 1); // bypass, the last word
}

TEST(StateChunk, RoundTripRestoresEveryFieldAndPointsAtTheLastBypassWord)
{
    const StateRecord s = sampleState();
    const Bytes b = encode(s);
    const DecodedState d = decode(b);
    ASSERT_EQ(d.kind, DecodedState::Kind::Complete);
    EXPECT_EQ(d.version, 3);
    EXPECT_EQ(d.accent, s.accent);
    EXPECT_EQ(d.editorWidth, s.editorWidth);
    EXPECT_EQ(d.editorHeight, s.editorHeight);
    EXPECT_EQ(d.presetName, s.presetName);
    EXPECT_TRUE(d.modified);
    EXPECT_EQ(d.valueCount, 18);
    EXPECT_EQ(d.values, s.values);
    EXPECT_TRUE(d.hasInputMode);
    EXPECT_EQ(d.inputMode, 2);
    EXPECT_TRUE(d.factory);
    // 196 is 180 + 16, the offset of the fifth trailer word. The reported position is the last
    // bypass word, not the end of the buffer.
    EXPECT_EQ(d.bypassPosition, 196);
}

TEST(StateChunk, ReadsFromAStartPosition)
{
    Bytes b {9, 9, 9};
    appendStateChunk(b, sampleState());
    const DecodedState d = decode(b, 3);
    ASSERT_EQ(d.kind, DecodedState::Kind::Complete);
    // The position is absolute in the buffer, not relative to the start, so the 3 leading bytes
    // move it from 196 to 199.
    EXPECT_EQ(d.bypassPosition, 199);
}

TEST(StateChunk, NameEndsAtItsFirstNul)
{
    StateRecord s;
    s.presetName = std::string("ab\0d", 4);
    Bytes b = encode(s);
    EXPECT_EQ(b.size(), 196u + 2u); // the writer stops at the NUL
    s.presetName = "abcd";
    b = encode(s);
    // On the read side, a NUL inside the stored name bytes cuts the decoded name even though the
    // length word still says 4.
    b[24 + 2] = 0;
    EXPECT_EQ(decode(b).presetName, "ab");
}

// A version-2 chunk: no factory flag, its second bypass word is the last.
Bytes version2Chunk()
{
    // Builds the version-2 shape from a version-3 chunk. It rewrites the version word to 2 and
    // drops the last 8 bytes, the factory word and the final bypass word.
    Bytes b = encode(sampleState());
    putU32At(b, 4, 2);
    b.resize(b.size() - 8);
    return b;
}

TEST(StateChunk, Version2ReturnsTheSecondBypassWordAndNoFactoryFlag)
{
    const Bytes b = version2Chunk();
    ASSERT_EQ(b.size(), 188u + 4u);
    const DecodedState d = decode(b);
    ASSERT_EQ(d.kind, DecodedState::Kind::Complete);
    // 36 + 144 + 8 = 188, the third trailer word, which is the last one a version-2 chunk has.
    EXPECT_EQ(d.bypassPosition, 36 + 8 * 18 + 8);
    EXPECT_FALSE(d.factory);
    EXPECT_TRUE(d.hasInputMode);
    EXPECT_EQ(d.inputMode, 2);
}

TEST(StateChunk, Versions0And1EndAfterTheValuesAndKeepTheInputMode)
{
    for (std::uint32_t version : {0u, 1u}) {
        Bytes b = encode(sampleState());
        putU32At(b, 4, version);
        const DecodedState d = decode(b);
        ASSERT_EQ(d.kind, DecodedState::Kind::Complete);
        // The trailer bytes are still in the buffer, but versions 0 and 1 stop reading at the end
        // of the values, offset 180.
        EXPECT_EQ(d.bypassPosition, 36 + 8 * 18);
        EXPECT_FALSE(d.hasInputMode);
        EXPECT_FALSE(d.factory);
    }
}

TEST(StateChunk, LaterVersionsReadAsThreeAndNegativeOnesAsZero)
{
    Bytes b = encode(sampleState());
    // A version above 3 is clamped to 3 and read with the full version-3 trailer.
    putU32At(b, 4, 7);
    EXPECT_EQ(decode(b).version, 3);
    EXPECT_EQ(decode(b).bypassPosition, 196);
    // Read as a signed 32-bit word, 0x80000000 is negative and is clamped to version 0, so no
    // input mode is read.
    putU32At(b, 4, 0x80000000u);
    EXPECT_EQ(decode(b).version, 0);
    EXPECT_FALSE(decode(b).hasInputMode);
}

TEST(StateChunk, CountsOtherThan18)
{
    Bytes b = encode(sampleState());
    // The count word sits at 32, after the 4-byte name and the modified word. With 17 values they
    // end at 172, and the version-3 trailer is read from there: 172 + 16 = 188.
    putU32At(b, 28 + 4, 17);
    DecodedState d = decode(b);
    ASSERT_EQ(d.kind, DecodedState::Kind::Complete);
    EXPECT_EQ(d.valueCount, 17);
    EXPECT_EQ(d.bypassPosition, 36 + 8 * 17 + 16);

    // 20 values present: the first 18 are read, two skipped.
    StateRecord s = sampleState();
    b = encode(s);
    const std::size_t valuesEnd = 36 + 8 * 18;
    // Sixteen filler bytes stand in for values 19 and 20. Only 18 are kept, the extra two are
    // skipped, and the trailer is found 16 bytes later, at 212.
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(valuesEnd), 16, 0x7F);
    putU32At(b, 32, 20);
    d = decode(b);
    ASSERT_EQ(d.kind, DecodedState::Kind::Complete);
    EXPECT_EQ(d.valueCount, 18);
    EXPECT_EQ(d.values, s.values);
    EXPECT_EQ(d.bypassPosition, static_cast<std::int64_t>(valuesEnd + 16 + 16));
}

TEST(StateChunk, ShortTrailerFallsBackToTheEndOfTheValues)
{
    Bytes b = encode(sampleState());
    // Cut at 184, only the first bypass word is left. The decoder gives up on the input mode and
    // falls back to the end of the values.
    b.resize(36 + 8 * 18 + 4); // version 3 without input mode
    const DecodedState d = decode(b);
    ASSERT_EQ(d.kind, DecodedState::Kind::Complete);
    EXPECT_FALSE(d.hasInputMode);
    EXPECT_EQ(d.bypassPosition, 36 + 8 * 18);

    b = encode(sampleState());
    // Cut at 192, three trailer words remain: bypass, input mode, bypass. The input mode is read,
    // the factory flag is not, and the position is 188.
    b.resize(36 + 8 * 18 + 12); // version 3 without the factory word
    EXPECT_TRUE(decode(b).hasInputMode);
    EXPECT_FALSE(decode(b).factory);
    EXPECT_EQ(decode(b).bypassPosition, 36 + 8 * 18 + 8);
}

TEST(StateChunk, ForeignDataIsNotOurs)
{
    // 144 bytes of plain doubles have no magic. They, a buffer shorter than the magic, an empty
    // buffer and a negative start are all Foreign rather than Damaged.
    std::vector<double> plain(18, 0.5);
    Bytes b(plain.size() * 8);
    std::memcpy(b.data(), plain.data(), b.size());
    EXPECT_EQ(decode(b).kind, DecodedState::Kind::Foreign);
    EXPECT_EQ(decode(Bytes {'1', 'S', 'V'}).kind, DecodedState::Kind::Foreign);
    EXPECT_EQ(decode(Bytes {}).kind, DecodedState::Kind::Foreign);
    EXPECT_EQ(decode(encode(sampleState()), -1).kind, DecodedState::Kind::Foreign);
}

// Our magic with the rest cut short or invalid: the reader must not guess.
class DamagedChunk : public ::testing::TestWithParam<Damage> {};

// With the magic intact, every cut or bad field must give Damaged, never a partly filled Complete.
TEST_P(DamagedChunk, IsReportedAsDamaged)
{
    Bytes b = encode(sampleState());
    GetParam().apply(b);
    EXPECT_EQ(decode(b).kind, DecodedState::Kind::Damaged);
}

// The cut lengths land inside the name-length word (23), inside the name (26) and inside the
// modified word (30). The last case leaves only 10 of the 18 values.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedChunk,
    ::testing::Values(Damage {"header cut", [](Bytes& b) { b.resize(23); }},
        Damage {"name cut", [](Bytes& b) { b.resize(26); }},
        Damage {"count missing", [](Bytes& b) { b.resize(30); }},
        Damage {"negative name length", [](Bytes& b) { putU32At(b, 20, 0xFFFFFFFFu); }},
        Damage {"name length near 2^31", [](Bytes& b) { putU32At(b, 20, 0x7FFFFFF0u); }},
        Damage {"negative count", [](Bytes& b) { putU32At(b, 32, 0xFFFFFFFFu); }},
        Damage {"count far past the end", [](Bytes& b) { putU32At(b, 32, 0x7FFFFFFFu); }},
        Damage {"values stop after 10", [](Bytes& b) { b.resize(36 + 8 * 10); }}));

TEST(StateChunk, NameLengthNearTheTopOfTheRangeNeverReadsOutOfBounds)
{
    // With 32-bit arithmetic p + 24 + N wraps negative and passes "q <= size".
    Bytes b = encode(sampleState());
    // Each value is within 36 of 2^31 - 1, so adding the header and field offsets crosses 2^31.
    // For example, 0x7FFFFFE8 + 24 = 0x80000000.
    for (std::uint32_t n : {0x7FFFFFFFu, 0x7FFFFFE8u, 0x7FFFFFDCu}) {
        putU32At(b, 20, n);
        EXPECT_EQ(decode(b).kind, DecodedState::Kind::Damaged) << n;
    }
}

} // namespace
