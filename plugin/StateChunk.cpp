/*
 * Encodes and decodes the plug-in's state as a little-endian byte chunk. appendStateChunk writes
 * each field through the put helpers. decodeStateChunk reads the fields back through Reader and
 * checks each span with has before reading it. The decoder returns Foreign when the magic is
 * absent and Damaged when the header, name or values are cut short. Otherwise it returns Complete,
 * with the position of the bypass word that follows the fields it used. Fields after the values
 * depend on the version: version 2 adds input mode, and version 3 also adds the factory flag.
 */
#include "StateChunk.h"

#include <cstring>

namespace orvantadelay::plugin {

namespace {

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // Writes the least significant byte first, so 0x01020304 becomes the bytes 04 03 02 01;
    // Reader::u32 rebuilds it in the same order.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void putI32(std::vector<std::uint8_t>& out, std::int32_t v) { putU32(out, static_cast<std::uint32_t>(v)); }

void putF64(std::vector<std::uint8_t>& out, double v)
{
    std::uint64_t bits;
    // Copies the bit pattern of the double so that it can be shifted out as an integer, byte for
    // byte, like putU32.
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// Reads only within [0, size); callers check the bounds first.
class Reader {
public:
    Reader(const std::uint8_t* data, std::int64_t size) : data(data), size(size) {}

    // Written as pos <= size - bytes, not pos + bytes <= size, so the sum is never formed. With
    // size 30, pos 24 and 8 bytes, 24 <= 22 fails, and the read is refused.
    bool has(std::int64_t pos, std::int64_t bytes) const { return pos >= 0 && bytes >= 0 && pos <= size - bytes; }

    std::uint32_t u32(std::int64_t pos) const
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t {data[pos + i]} << (8 * i);
        return v;
    }
    std::int32_t i32(std::int64_t pos) const { return static_cast<std::int32_t>(u32(pos)); }
    double f64(std::int64_t pos) const
    {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= std::uint64_t {data[pos + i]} << (8 * i);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

private:
    const std::uint8_t* data;
    std::int64_t size;
};

DecodedState damaged()
{
    DecodedState state;
    state.kind = DecodedState::Kind::Damaged;
    return state;
}

} // namespace

void appendStateChunk(std::vector<std::uint8_t>& out, const StateRecord& state)
{
    // The field order here must match the offsets decodeStateChunk reads. The count written is
    // always kStateValueCount, because values is an array of that fixed length.
    putU32(out, kStateMagic);
    putU32(out, kStateVersion);
    putU32(out, state.accent);
    putI32(out, state.editorWidth);
    putI32(out, state.editorHeight);
    // The name ends at its first NUL, as a C string would.
    const std::size_t nameLength = std::strlen(state.presetName.c_str());
    putI32(out, static_cast<std::int32_t>(nameLength));
    out.insert(out.end(), state.presetName.begin(), state.presetName.begin() + static_cast<std::ptrdiff_t>(nameLength));
    putU32(out, state.modified ? 1 : 0);
    putI32(out, kStateValueCount);
    for (double v : state.values)
        putF64(out, v);
    // The bypass words land at the end of the values plus 0, 8 and 16. A version-3 reader reports
    // the last one as bypassPosition, and a version-2 reader reports the second.
    putU32(out, state.hostBypass);
    putI32(out, state.inputMode);
    putU32(out, state.hostBypass);
    putU32(out, state.factory ? 1 : 0);
    putU32(out, state.hostBypass);
}

DecodedState decodeStateChunk(const std::uint8_t* data, std::int64_t size, std::int64_t start)
{
    const Reader in(data, size);
    // Without the magic, the default DecodedState is returned, whose kind is Foreign.
    if (!in.has(start, 4) || in.u32(start) != kStateMagic)
        return {};

    // The fixed header is 24 bytes: magic, version, accent, width, height and name length, 4 bytes
    // each.
    if (!in.has(start, 24))
        return damaged();
    DecodedState state;
    const auto version = static_cast<std::int32_t>(in.u32(start + 4));
    // Clamps the version to 0..3, so a chunk marked version 7 is read with the version-3 layout.
    state.version = version < 0 ? 0 : (version > 3 ? 3 : version);
    state.accent = in.u32(start + 8);
    state.editorWidth = in.i32(start + 12);
    state.editorHeight = in.i32(start + 16);
    const std::int32_t nameLength = in.i32(start + 20);
    if (nameLength < 0 || !in.has(start + 24, nameLength))
        return damaged();
    const auto* name = reinterpret_cast<const char*>(data + start + 24);
    // strnlen stops at the first NUL within the stored span, which matches the writer cutting the
    // name at its first NUL.
    state.presetName.assign(name, strnlen(name, static_cast<std::size_t>(nameLength)));

    const std::int64_t q = start + 24 + nameLength;
    if (!in.has(q, 8))
        return damaged();
    state.modified = in.u32(q) != 0;
    const std::int32_t count = in.i32(q + 4);
    const std::int64_t valuesStart = q + 8;
    // count times 8 is formed in 64 bits, so even a count of 2147483647 gives a span that has()
    // can reject without wrapping.
    if (count < 0 || !in.has(valuesStart, std::int64_t {count} * 8))
        return damaged();
    // Values beyond 18 are not stored, but the position computed below still skips all count of
    // them.
    state.valueCount = count < kStateValueCount ? count : kStateValueCount;
    for (int i = 0; i < state.valueCount; ++i)
        state.values[static_cast<std::size_t>(i)] = in.f64(valuesStart + 8 * std::int64_t {i});

    const std::int64_t end = valuesStart + 8 * std::int64_t {count};
    state.bypassPosition = end;
    // A version-2 or later chunk that ends right after its values is still Complete, just without
    // input mode.
    if (state.version >= 2 && in.has(end, 8)) {
        state.hasInputMode = true;
        state.inputMode = in.i32(end + 4);
        state.bypassPosition = end + 8;
        // After the clamp, a version other than 2 here can only be 3.
        if (state.version != 2 && in.has(end, 16)) {
            state.factory = in.u32(end + 12) != 0;
            state.bypassPosition = end + 16;
        }
    }
    state.kind = DecodedState::Kind::Complete;
    return state;
}

} // namespace orvantadelay::plugin
