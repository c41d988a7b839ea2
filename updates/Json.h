#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmorandi::json {

// One parsed JSON value. Only the field that matches `kind` is meaningful.
// Object members keep document order and duplicates; lookups take the first.
struct Value {
    enum class Kind : int { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<Value> array;
    std::vector<std::pair<std::string, Value>> object;

    // The text of the first member named `key` when this is an Object and that
    // member is a String; nothing otherwise (a later String member is ignored).
    std::optional<std::string> string(const std::string& key) const;
};

// `s` as a JSON string literal, quotes included; reads back byte for byte.
std::string quote(const std::string& s);

namespace detail {

// Strict recursive-descent reader over bytes; made for one document, used once.
// The text must outlive the reader.
struct Reader {
    const std::string* text = nullptr;
    std::size_t pos = 0;

    // The whole text as exactly one value, or nothing.
    std::optional<Value> document();

    bool parse(Value& out, int depth);
    bool string(std::string& out);
    bool hex4(unsigned& out);
    static void appendUtf8(std::string& out, unsigned codePoint);

private:
    bool atEnd() const { return pos >= text->size(); }
    char current() const { return (*text)[pos]; }
    void skipWhitespace();
    bool literal(const char* word);
    bool number(Value& out);
};

} // namespace detail
} // namespace velmorandi::json
