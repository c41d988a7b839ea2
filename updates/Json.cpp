/*
 * Parses one JSON document into a tree of Value objects with a strict recursive-descent Reader,
 * and writes byte strings back as JSON string literals. document() calls parse(), which looks at
 * the first byte and hands off to the object, array, string, literal or number reader. Each reader
 * advances the shared pos and returns false at the first byte the grammar rejects; document() then
 * allows only whitespace after the value. Any value nested past kMaxDepth fails the whole parse.
 * Numbers are converted with from_chars, and string() turns escapes, including surrogate pairs,
 * into UTF-8.
 */
#include "Json.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace velmorandi::json {
namespace {

// Containers nested deeper than this hold nothing: bounds the recursion.
constexpr int kMaxDepth = 8;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// from_chars reports overflow and underflow without a value; the grammar wants
// infinity or zero there. The magnitude's decimal exponent tells which.
double outOfRangeValue(const std::string& digits)
{
    // Runs only on text that number() has already validated, so it can assume digits, one optional
    // point and one optional exponent.
    const bool negative = !digits.empty() && digits[0] == '-';
    std::size_t i = negative ? 1 : 0;
    bool seenNonZero = false;
    bool afterPoint = false;
    long long integerDigits = 0;
    long long fractionZeros = 0;
    // Counts integer digits from the first non-zero one, and the zeros that follow the point
    // before any non-zero digit.
    for (; i < digits.size() && digits[i] != 'e' && digits[i] != 'E'; ++i) {
        char c = digits[i];
        if (c == '.') {
            afterPoint = true;
            continue;
        }
        if (!afterPoint) {
            if (seenNonZero || c != '0') {
                seenNonZero = true;
                ++integerDigits;
            }
        } else if (!seenNonZero) {
            if (c == '0')
                ++fractionZeros;
            else
                seenNonZero = true;
        }
    }
    // Decimal position of the first non-zero digit relative to the point.
    const long long leadingExponent = integerDigits > 0 ? integerDigits : -fractionZeros;
    // Stops accumulating at a billion so an absurdly long exponent cannot overflow long long; the
    // result is still far past any double's range.
    long long exponent = 0;
    bool exponentNegative = false;
    if (i < digits.size()) {
        ++i;
        if (i < digits.size() && (digits[i] == '+' || digits[i] == '-'))
            exponentNegative = digits[i++] == '-';
        for (; i < digits.size(); ++i)
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (digits[i] - '0');
    }
    // Examples: "1e400" gives 1 + 400 = 401, so infinity; "0.001e-400" gives -2 - 400 = -402, so
    // zero. The sign comes back from the leading minus.
    const long long magnitude = leadingExponent + (exponentNegative ? -exponent : exponent);
    const double value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
}

} // namespace

// Stops at the first member with a matching name, even when that member is not a String.
std::optional<std::string> Value::string(const std::string& key) const
{
    if (kind != Kind::Object)
        return std::nullopt;
    for (const auto& [name, value] : object) {
        if (name == key) {
            if (value.kind == Kind::String)
                return value.text;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string quote(const std::string& s)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (char c : s) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 0x0F];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

namespace detail {

// Fails on anything after the value except whitespace, so "1 2" or "{}x" gives nothing.
std::optional<Value> Reader::document()
{
    Value value;
    if (!parse(value, 0))
        return std::nullopt;
    skipWhitespace();
    if (!atEnd())
        return std::nullopt;
    return value;
}

// Skips only the four JSON whitespace bytes; a form feed or a non-breaking space stops it.
void Reader::skipWhitespace()
{
    while (!atEnd()) {
        char c = current();
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return;
        ++pos;
    }
}

// parse() has not consumed the first letter, so the whole word is checked here. "tru" fails, while
// "trueX" succeeds here and fails later in the caller.
bool Reader::literal(const char* word)
{
    for (; *word; ++word) {
        if (atEnd() || current() != *word)
            return false;
        ++pos;
    }
    return true;
}

// Each call fills a freshly constructed Value, so null needs no assignment and false keeps
// boolean's default.
bool Reader::parse(Value& out, int depth)
{
    // The top level is depth 0, so a container at depth 8 can only be empty; any element inside it
    // would sit at depth 9.
    if (depth > kMaxDepth)
        return false;
    skipWhitespace();
    if (atEnd())
        return false;
    switch (current()) {
    case '{':
        out.kind = Value::Kind::Object;
        ++pos;
        skipWhitespace();
        if (!atEnd() && current() == '}') {
            ++pos;
            return true;
        }
        // Duplicate keys are all kept in order. A trailing comma such as {"a":1,} fails because
        // string() meets '}'.
        for (;;) {
            skipWhitespace();
            std::string key;
            if (!string(key))
                return false;
            skipWhitespace();
            if (atEnd() || (*text)[pos++] != ':')
                return false;
            Value member;
            if (!parse(member, depth + 1))
                return false;
            out.object.emplace_back(std::move(key), std::move(member));
            skipWhitespace();
            if (atEnd())
                return false;
            char next = (*text)[pos++];
            if (next == '}')
                return true;
            if (next != ',')
                return false;
        }
    // A trailing comma in [1,] fails because ']' falls through to number(), which rejects it.
    case '[':
        out.kind = Value::Kind::Array;
        ++pos;
        skipWhitespace();
        if (!atEnd() && current() == ']') {
            ++pos;
            return true;
        }
        for (;;) {
            Value element;
            if (!parse(element, depth + 1))
                return false;
            out.array.push_back(std::move(element));
            skipWhitespace();
            if (atEnd())
                return false;
            char next = (*text)[pos++];
            if (next == ']')
                return true;
            if (next != ',')
                return false;
        }
    case '"':
        out.kind = Value::Kind::String;
        return string(out.text);
    case 't':
        out.kind = Value::Kind::Bool;
        out.boolean = true;
        return literal("true");
    case 'f':
        out.kind = Value::Kind::Bool;
        return literal("false");
    case 'n':
        return literal("null");
    // Any other byte goes to number(), which rejects it unless it is a minus sign or a digit.
    default:
        return number(out);
    }
}

// parse() has already made sure pos is not at the end, so current() is valid on entry.
bool Reader::number(Value& out)
{
    const std::size_t start = pos;
    if (current() == '-') {
        ++pos;
        if (atEnd())
            return false;
    }
    if (atEnd() || !isDigit(current()))
        return false;
    // A leading zero ends the integer part, so in "01" only "0" is read and the caller then fails
    // on '1'.
    if (current() == '0') {
        ++pos;
    } else {
        while (!atEnd() && isDigit(current()))
            ++pos;
    }
    if (!atEnd() && current() == '.') {
        ++pos;
        if (atEnd() || !isDigit(current()))
            return false;
        while (!atEnd() && isDigit(current()))
            ++pos;
    }
    if (!atEnd() && (current() == 'e' || current() == 'E')) {
        ++pos;
        if (!atEnd() && (current() == '+' || current() == '-'))
            ++pos;
        if (atEnd() || !isDigit(current()))
            return false;
        while (!atEnd() && isDigit(current()))
            ++pos;
    }
    out.kind = Value::Kind::Number;
    // from_chars ignores the process locale, so a comma-decimal host reads the same.
    const char* first = text->data() + start;
    const char* last = text->data() + pos;
    double value = 0.0;
    // The span has already matched the JSON number grammar, so any error other than out-of-range,
    // or a short read, is treated as failure.
    auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        value = outOfRangeValue(std::string(first, last));
    else if (result.ec != std::errc() || result.ptr != last)
        return false;
    out.number = value;
    return true;
}

// Raw control bytes inside the quotes are rejected. Other bytes, including unvalidated high bytes,
// are copied verbatim.
bool Reader::string(std::string& out)
{
    if (atEnd() || current() != '"')
        return false;
    ++pos;
    for (;;) {
        if (atEnd())
            return false;
        const char c = (*text)[pos++];
        if (c == '"')
            return true;
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (atEnd())
            return false;
        switch ((*text)[pos++]) {
        case '"': out += '"'; break;
        case '/': out += '/'; break;
        case '\\': out += '\\'; break;
        case 'b': out += '\x08'; break;
        case 'f': out += '\x0C'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            unsigned codePoint = 0;
            if (!hex4(codePoint))
                return false;
            if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
                if (text->size() - pos < 2 || (*text)[pos] != '\\' || (*text)[pos + 1] != 'u')
                    return false;
                pos += 2;
                unsigned low = 0;
                if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                    return false;
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
            } else if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) {
                return false;
            }
            appendUtf8(out, codePoint);
            break;
        }
        default:
            return false;
        }
    }
}

// Accepts hex digits in either case. A failure can leave pos part-way through the four digits,
// which is harmless because the whole parse then fails.
bool Reader::hex4(unsigned& out)
{
    if (text->size() - pos < 4)
        return false;
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = (*text)[pos];
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        value = value * 16 + digit;
        ++pos;
    }
    out = value;
    return true;
}

// Encodes 1 to 4 bytes by range. For example, 0xE9 becomes 0xC3 0xA9. The surrogate arithmetic
// caps input at 0x10FFFF, so four bytes always suffice.
void Reader::appendUtf8(std::string& out, unsigned codePoint)
{
    auto put = [&out](unsigned byte) { out += static_cast<char>(byte); };
    if (codePoint < 0x80) {
        put(codePoint);
    } else if (codePoint < 0x800) {
        put(0xC0 | (codePoint >> 6));
        put(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        put(0xE0 | (codePoint >> 12));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    } else {
        put(0xF0 | (codePoint >> 18));
        put(0x80 | ((codePoint >> 12) & 0x3F));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    }
}

} // namespace detail
} // namespace velmorandi::json
