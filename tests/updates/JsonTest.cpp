/*
 * Tests the JSON reader and the quote writer. They cover which documents parse and to which kind,
 * which are refused, how string escapes become bytes, duplicate members, rounding of numbers,
 * independence from the process locale, and that quote output reads back to the same bytes.
 * Parsing goes straight through detail::Reader, whose document() yields nothing for a refused
 * text.
 */
#include "Json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <string>
#include <unistd.h>

using velmorandi::json::quote;
using velmorandi::json::Value;
using Kind = velmorandi::json::Value::Kind;

namespace {

std::optional<Value> read(const std::string& text)
{
    // The reader holds a pointer to the text and a start offset of 0, so the text must outlive it.
    velmorandi::json::detail::Reader reader{&text, 0};
    return reader.document();
}

// Builds raw strings from numeric byte values, including bytes above 0x7F.
std::string bytes(std::initializer_list<unsigned char> list)
{
    return std::string(list.begin(), list.end());
}

struct Accept {
    std::string text;
    Kind kind;
};

class JsonAccepts : public testing::TestWithParam<Accept> {};

TEST_P(JsonAccepts, ParsesAsItsKind)
{
    auto value = read(GetParam().text);
    ASSERT_TRUE(value) << GetParam().text;
    EXPECT_EQ(value->kind, GetParam().kind);
}

// Eight nested containers around a value parse, and so do nine nested empty arrays, while nine
// containers around a value are refused in the list below.
INSTANTIATE_TEST_SUITE_P(Documents, JsonAccepts, testing::Values(
    Accept{"{}", Kind::Object}, Accept{"[]", Kind::Array},
    Accept{" \t\r\n{\"a\" : [ 1 , true , false , null ] }\n", Kind::Object},
    Accept{"0", Kind::Number}, Accept{"-0", Kind::Number}, Accept{"1.5e3", Kind::Number},
    Accept{"2E-2", Kind::Number}, Accept{"-1e+2", Kind::Number}, Accept{"1e999", Kind::Number},
    Accept{"\"\"", Kind::String}, Accept{"true", Kind::Bool}, Accept{"null", Kind::Null},
    Accept{"[[[[[[[[1]]]]]]]]", Kind::Array}, Accept{"[[[[[[[[[]]]]]]]]]", Kind::Array},
    Accept{"{\"a\":{\"b\":{\"c\":{\"d\":{\"e\":{\"f\":{\"g\":{\"h\":1}}}}}}}}", Kind::Object}));

class JsonRefuses : public testing::TestWithParam<std::string> {};

TEST_P(JsonRefuses, YieldsNothing)
{
    EXPECT_FALSE(read(GetParam())) << GetParam();
}

// Refused inputs include trailing commas, missing colons or separators, non-string keys, text
// after the document, a leading zero or an incomplete number, misspelled or capitalised literals,
// nesting that is too deep, unterminated strings, a raw tab or newline inside a string, lone or
// unpaired surrogate escapes, bad hex digits, unknown escapes and a text that ends inside an
// escape.
INSTANTIATE_TEST_SUITE_P(Documents, JsonRefuses, testing::Values(
    "", "  \n", "{\"a\":1,}", "{\"a\" 1}", "{1:2}", "[1,]", "[1 2]", "{}x", "{}{}", "[", "{\"a\":1",
    "01", "-", "+1", ".5", "1.", "1e", "1e+", "-a", "truex", "nullnull", "tru", "fals", "nul", "True",
    "[[[[[[[[[1]]]]]]]]]", "{\"a\":{\"b\":{\"c\":{\"d\":{\"e\":{\"f\":{\"g\":{\"h\":{\"i\":1}}}}}}}}}",
    "\"abc", "\"a\tb\"", "\"a\nb\"", "\"\\ud83d\"", "\"\\ud83dx\"", "\"\\ud83d\\n\"", "\"\\ud83d\\u0041\"",
    "\"\\ude00\"", "\"\\u12G4\"", "\"\\U0041\"", "\"\\x\"", "\"\\u12\"", "\"\\"));

struct StringCase {
    std::string literal;
    std::string bytes;
};

class JsonStrings : public testing::TestWithParam<StringCase> {};

TEST_P(JsonStrings, ResolveEscapesToBytes)
{
    auto value = read(GetParam().literal);
    ASSERT_TRUE(value) << GetParam().literal;
    ASSERT_EQ(value->kind, Kind::String);
    EXPECT_EQ(value->text, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Escapes, JsonStrings, testing::Values(
    StringCase{"\"\\u00e9\"", bytes({0xC3, 0xA9})},
    StringCase{"\"\\ud83d\\ude00\"", bytes({0xF0, 0x9F, 0x98, 0x80})},
    StringCase{"\"\\u004A\\u004a\"", "JJ"},
    StringCase{"\"\\u20AC\"", bytes({0xE2, 0x82, 0xAC})},
    StringCase{"\"\\u0000\"", std::string(1, '\0')},
    StringCase{"\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"", "\"/\\\b\f\n\r\t"},
    StringCase{"\"" + bytes({0xC3, 0xA9, 0xFF, 0x7F}) + "\"", bytes({0xC3, 0xA9, 0xFF, 0x7F})}));

TEST(JsonValue, KeepsDuplicateMembersAndLooksUpTheFirst)
{
    auto value = read("{\"k\":1,\"k\":\"two\",\"s\":\"x\",\"s\":\"y\"}");
    ASSERT_TRUE(value);
    ASSERT_EQ(value->object.size(), 4u);
    EXPECT_EQ(value->object[0].first, "k");
    EXPECT_EQ(value->object[0].second.kind, Kind::Number);
    EXPECT_EQ(value->object[1].second.text, "two");
    // The first "k" is a number, so string() gives nothing rather than falling through to the
    // later string member of the same name.
    EXPECT_FALSE(value->string("k"));
    EXPECT_EQ(value->string("s"), "x");
    EXPECT_FALSE(value->string("missing"));
    EXPECT_FALSE(read("[\"x\"]")->string("0"));
}

TEST(JsonValue, ReadsNumbersToTheNearestDouble)
{
    EXPECT_EQ(read("1.5e3")->number, 1500.0);
    EXPECT_EQ(read("2E-2")->number, 0.02);
    EXPECT_EQ(read("-1e+2")->number, -100.0);
    EXPECT_EQ(read("0.1")->number, 0.1);
    // 2^53 + 1 lies halfway between two doubles and rounds to the even one, 2^53.
    EXPECT_EQ(read("9007199254740993")->number, 9007199254740992.0);
    EXPECT_TRUE(std::signbit(read("-0")->number));
    EXPECT_EQ(read("1e999")->number, INFINITY);
    EXPECT_EQ(read("-1e999")->number, -INFINITY);
    // An exponent too large for any integer type still ends in infinity, and very negative
    // exponents end in zero even after a large mantissa. The smallest subnormal reads back
    // exactly.
    EXPECT_EQ(read("0.0000001e999999999999999999")->number, INFINITY);
    EXPECT_EQ(read("1e-999")->number, 0.0);
    EXPECT_EQ(read("123456e-999")->number, 0.0);
    EXPECT_EQ(read("4.9406564584124654e-324")->number, 4.9406564584124654e-324);
}

// A host may switch the process to a comma-decimal locale; numbers must read the same.
// Uses an installed comma locale, else compiles one into a temporary folder.
class CommaLocale : public testing::Test {
protected:
    void SetUp() override
    {
        // The returned name is copied into a string because a later setlocale call may overwrite
        // it.
        savedC = std::setlocale(LC_NUMERIC, nullptr);
        // The C++ global locale gets a comma decimal point in every case. locale::global returns
        // the old locale, which is kept for TearDown.
        savedCpp = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
            if (std::setlocale(LC_NUMERIC, name))
                return;
        folder = std::filesystem::temp_directory_path() / ("comma-locale-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        const std::string command = "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        // If localedef fails, only the C++ locale is switched, and the test reports this.
        if (std::system(command.c_str()) != 0)
            return;
        const char* previous = std::getenv("LOCPATH");
        // LOCPATH is saved before it is pointed at the compiled locale, so TearDown can restore or
        // unset it.
        savedLocPath = previous ? std::optional<std::string>(previous) : std::nullopt;
        setenv("LOCPATH", folder.c_str(), 1);
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    }
    void TearDown() override
    {
        std::setlocale(LC_NUMERIC, savedC.c_str());
        std::locale::global(savedCpp);
        if (savedLocPath)
            setenv("LOCPATH", savedLocPath->c_str(), 1);
        else
            unsetenv("LOCPATH");
        // folder stays empty when an installed locale was found, so nothing is removed then.
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    struct CommaPunct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };

    std::string savedC;
    std::locale savedCpp;
    std::filesystem::path folder;
    std::optional<std::string> savedLocPath;
};

TEST_F(CommaLocale, NumbersIgnoreTheProcessLocale)
{
    // Checks whether the C locale really uses a comma, since SetUp cannot promise it.
    const bool commaC = *std::localeconv()->decimal_point == ',';
    EXPECT_EQ(read("1.5")->number, 1.5);
    EXPECT_EQ(read("-2.25e1")->number, -22.5);
    // The comma form is refused, so the reader follows JSON's own number grammar and not the
    // locale's.
    EXPECT_FALSE(read("1,5"));
    if (!commaC)
        GTEST_LOG_(INFO) << "no comma-decimal C locale could be made; checked the C++ global locale only";
}

TEST(JsonQuote, WritesTheShortestReadableForm)
{
    const std::string input = std::string("a\"b\\\t") + '\x01' + "/";
    EXPECT_EQ(quote(input), "\"a\\\"b\\\\\\t\\u0001/\"");
    EXPECT_EQ(quote(std::string("\x08\x0C\x1F\n\r", 5)), "\"\\u0008\\u000c\\u001f\\n\\r\"");
    // Bytes 0x7F and above are written unchanged.
    EXPECT_EQ(quote(bytes({0x7F, 0xC3, 0xA9, 0xFF})), "\"" + bytes({0x7F, 0xC3, 0xA9, 0xFF}) + "\"");
}

TEST(JsonQuote, ReadsBackEveryByte)
{
    std::string all;
    // All 256 byte values, NUL included, must survive quote and then read.
    for (int byte = 0; byte < 256; ++byte)
        all += static_cast<char>(byte);
    auto value = read(quote(all));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text, all);
}

} // namespace
