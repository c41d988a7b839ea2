#pragma once

#include "WDL_String.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

namespace iplug {

// A growable byte buffer for state chunks. Values are stored little-endian
// whatever the machine, so chunks move between machines unchanged.
class IByteChunk {
public:
    // Appends the value; returns the new size, or 0 when the buffer could not
    // grow (it is then left empty, so a half-written chunk never escapes).
    template <class T>
    int Put(const T* value)
    {
        static_assert(std::is_arithmetic_v<T>, "only plain numbers are stored");
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, value, sizeof(T));
        toLittleEndian(bytes, sizeof(T));
        return PutBytes(bytes, static_cast<int>(sizeof(T)));
    }

    // Reads a value at startPos; returns the position after it, or -1 when it
    // does not fit inside the buffer (the value is then left untouched).
    template <class T>
    int Get(T* value, int startPos) const
    {
        static_assert(std::is_arithmetic_v<T>, "only plain numbers are stored");
        unsigned char bytes[sizeof(T)];
        int next = GetBytes(bytes, static_cast<int>(sizeof(T)), startPos);
        if (next < 0)
            return -1;
        toLittleEndian(bytes, sizeof(T));
        std::memcpy(value, bytes, sizeof(T));
        return next;
    }

    int PutBytes(const void* data, int size)
    {
        if (size < 0 || (size > 0 && !data))
            return Size();
        if (static_cast<long long>(Size()) + size > INT_MAX) {
            Clear();
            return 0;
        }
        try {
            const auto* bytes = static_cast<const unsigned char*>(data);
            buffer.insert(buffer.end(), bytes, bytes + size);
        } catch (const std::bad_alloc&) {
            Clear();
            return 0;
        }
        return Size();
    }

    int GetBytes(void* data, int size, int startPos) const
    {
        if (startPos < 0 || size < 0 || static_cast<long long>(startPos) + size > Size())
            return -1;
        if (size > 0)
            std::memcpy(data, buffer.data() + startPos, static_cast<size_t>(size));
        return startPos + size;
    }

    // A string as a 32-bit byte count followed by its bytes (no terminator).
    int PutStr(const char* text)
    {
        const char* s = text ? text : "";
        size_t length = std::strlen(s);
        if (length > static_cast<size_t>(INT_MAX)) {
            Clear();
            return 0;
        }
        int32_t n = static_cast<int32_t>(length);
        if (Put(&n) == 0)
            return 0;
        return PutBytes(s, n);
    }

    int GetStr(WDL_String& text, int startPos) const
    {
        int32_t n = 0;
        int pos = Get(&n, startPos);
        if (pos < 0 || n < 0 || static_cast<long long>(pos) + n > Size())
            return -1;
        // The stored bytes are not terminated: read exactly n of them.
        text.Set(reinterpret_cast<const char*>(buffer.data() + pos), n);
        return pos + n;
    }

    int Size() const { return static_cast<int>(buffer.size()); }
    // Returns the new size; a failed growth leaves the buffer empty.
    int Resize(int newSize)
    {
        try {
            buffer.resize(newSize > 0 ? static_cast<size_t>(newSize) : 0);
        } catch (const std::bad_alloc&) {
            Clear();
        }
        return Size();
    }
    void Clear()
    {
        buffer.clear();
        buffer.shrink_to_fit();
    }
    unsigned char* GetData() { return buffer.empty() ? nullptr : buffer.data(); }
    const unsigned char* GetData() const { return buffer.empty() ? nullptr : buffer.data(); }
    bool IsEqual(const IByteChunk& other) const { return buffer == other.buffer; }

private:
    static void toLittleEndian(unsigned char* bytes, size_t size)
    {
        if constexpr (std::endian::native == std::endian::big) {
            for (size_t i = 0; i < size / 2; ++i)
                std::swap(bytes[i], bytes[size - 1 - i]);
        } else {
            (void)bytes;
            (void)size;
        }
    }

    std::vector<unsigned char> buffer;
};

} // namespace iplug
