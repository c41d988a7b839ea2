#pragma once

#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// The small growable string the framework's interfaces pass around.
class WDL_String {
public:
    WDL_String() = default;
    explicit WDL_String(const char* text) { Set(text); }

    void Set(const char* text) { value.assign(text ? text : ""); }
    // Reads at most maxLength bytes (up to a NUL), so the text need not be
    // terminated; a negative maxLength reads the whole C string.
    void Set(const char* text, int maxLength)
    {
        if (!text) {
            value.clear();
            return;
        }
        value.assign(text, maxLength < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(maxLength)));
    }
    void Append(const char* text) { value.append(text ? text : ""); }
    void SetFormatted(int maxLength, const char* format, ...) __attribute__((format(printf, 3, 4)))
    {
        if (maxLength <= 0) {
            value.clear();
            return;
        }
        std::string buffer(static_cast<size_t>(maxLength) + 1, '\0');
        va_list args;
        va_start(args, format);
        int written = std::vsnprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        buffer.resize(written < 0 ? 0 : std::min(static_cast<size_t>(written), static_cast<size_t>(maxLength)));
        value = std::move(buffer);
    }
    const char* Get() const { return value.c_str(); }
    int GetLength() const { return static_cast<int>(value.size()); }
    bool operator==(const WDL_String& other) const { return value == other.value; }

private:
    std::string value;
};
