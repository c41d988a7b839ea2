/*
 * Checks toBase64 and fromBase64. Encoding is tested against the standard vectors and against
 * every byte value at lengths covering each remainder. Decoding is tested against a table of cases
 * where only strict, padded, standard-alphabet text is accepted. fromBase64 reports acceptance in
 * its return value and writes the bytes into the vector it is given.
 */
#include "Base64.h"

#include <gtest/gtest.h>

namespace {

using velmorandi::presets::fromBase64;
using velmorandi::presets::toBase64;

std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(Base64, EncodesRfc4648Vectors)
{
    EXPECT_EQ(toBase64(bytes("")), "");
    EXPECT_EQ(toBase64(bytes("f")), "Zg==");
    EXPECT_EQ(toBase64(bytes("fo")), "Zm8=");
    EXPECT_EQ(toBase64(bytes("foo")), "Zm9v");
    EXPECT_EQ(toBase64(bytes("foob")), "Zm9vYg==");
    EXPECT_EQ(toBase64(bytes("fooba")), "Zm9vYmE=");
    EXPECT_EQ(toBase64(bytes("foobar")), "Zm9vYmFy");
    // These bytes give a text made only of '+' and '/', the two non-alphanumeric symbols of the
    // standard alphabet.
    EXPECT_EQ(toBase64({0xFB, 0xFF, 0xBF}), "+/+/");
}

TEST(Base64, RoundTripsEveryByteValueAtEveryRemainder)
{
    std::vector<uint8_t> all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<uint8_t>(i));
    // 253 to 256 leave remainders 1, 2, 0 and 1 after division by 3, so every padding case meets
    // all 256 byte values.
    for (std::size_t length : {253u, 254u, 255u, 256u}) {
        const std::vector<uint8_t> input(all.begin(), all.begin() + static_cast<long>(length));
        const std::string text = toBase64(input);
        // The padded length is 4 per started group of 3, so 253 bytes give 4 × 85 = 340
        // characters.
        EXPECT_EQ(text.size(), 4 * ((length + 2) / 3));
        std::vector<uint8_t> decoded;
        ASSERT_TRUE(fromBase64(text, decoded));
        EXPECT_EQ(decoded, input);
    }
}

struct DecodeCase {
    const char* text;
    bool accepted;
    const char* decoded; // when accepted
};

// Test names stay printable ASCII.
std::ostream& operator<<(std::ostream& out, const DecodeCase& c)
{
    out << '"';
    for (const char* p = c.text; *p; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte == '\n')
            out << "\\n";
        else if (byte < 0x20 || byte >= 0x7F)
            out << "\\x" << std::hex << int(byte) << std::dec;
        else
            out << *p;
    }
    return out << '"';
}

class Base64Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Base64Decode, AcceptsOnlyStrictBase64)
{
    const DecodeCase& c = GetParam();
    // The output starts non-empty, so an accepted decode, including the empty text, must replace
    // its contents rather than append.
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_EQ(fromBase64(c.text, out), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(out, bytes(c.decoded));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Base64Decode,
    testing::Values(DecodeCase{"", true, ""},
                    DecodeCase{"Zm9vYmFy", true, "foobar"},
                    DecodeCase{"Zm9vYg==", true, "foob"},
                    DecodeCase{"Zm9vYmE=", true, "fooba"},
                    DecodeCase{"Zh==", true, "f"},  // leftover padding bits are not checked
                    DecodeCase{"Zm9=", true, "fo"}, // likewise
                    DecodeCase{"Zm9vY", false, ""},
                    DecodeCase{"Zm9", false, ""},
                    DecodeCase{"Zm9v Yg==", false, ""},
                    DecodeCase{"Zm9v\nYmFy", false, ""},
                    DecodeCase{"Zm9vYmFy\n", false, ""},
                    DecodeCase{"Zg==Zm9v", false, ""}, // padding before the last group
                    DecodeCase{"Zm=v", false, ""},     // "=" only in the third place
                    DecodeCase{"Z===", false, ""},
                    DecodeCase{"====", false, ""},
                    DecodeCase{"Zm9-", false, ""}, // URL-safe alphabet is foreign here
                    DecodeCase{"Zm9_", false, ""},
                    DecodeCase{"Zm9\xC3", false, ""}));

} // namespace
