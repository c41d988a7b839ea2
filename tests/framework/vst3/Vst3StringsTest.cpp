#include "Vst3Strings.h"

#include <gtest/gtest.h>

namespace {

using iplug::vst3::CopyToTChar;

std::u16string copied(const char* utf8, size_t capacity)
{
    std::u16string out(capacity, u'#');
    CopyToTChar(reinterpret_cast<Steinberg::char16*>(out.data()), capacity, utf8);
    return out.substr(0, out.find(u'\0'));
}

TEST(Vst3StringsTest, CopiesIntoAFixedArrayTerminatedAndNeverSplitsAPair)
{
    EXPECT_EQ(copied("Gain \xc3\xa9", 128), u"Gain \u00e9");
    EXPECT_EQ(copied("Delay", 4), u"Del");
    // U+1F3B8 takes two units: with room for only one it is left out whole.
    EXPECT_EQ(copied("a\xf0\x9f\x8e\xb8", 3), u"a");
    EXPECT_EQ(copied("a\xf0\x9f\x8e\xb8", 4), u"a\U0001F3B8");
    // Malformed bytes become U+FFFD; the byte after a broken sequence starts anew.
    EXPECT_EQ(copied("\xff" "b\xc3(", 16), u"\uFFFDb\uFFFD(");
    EXPECT_EQ(copied(nullptr, 8), u"");
    EXPECT_EQ(iplug::vst3::Utf8ToUtf16("x\xf0\x9f\x8e\xb8"), u"x\U0001F3B8");
}

} // namespace
