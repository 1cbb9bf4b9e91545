// The image check reads only the PNG signature and the header chunk, which PNG requires
// to come first: libpng checks everything after it, but the engine sizes its image from
// the header before libpng has read a single row.
#include "data/image_check.h"

#include <cstdint>
#include <cstring>

namespace {

const unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// The header chunk: its length (13), its type, width, height and five one-byte fields,
// and its CRC.
const std::size_t headerEnd = 8 + 4 + 4 + 13 + 4;
const std::uint32_t maxSide = 16384;

std::uint32_t bigEndian32(const char* bytes)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) |
           (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
}

} // namespace

const char* imageRefusal(const char* data, std::size_t size)
{
    if (size < sizeof pngSignature || std::memcmp(data, pngSignature, sizeof pngSignature) != 0)
        return "not a PNG image";
    if (size < headerEnd || bigEndian32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return "a PNG image without its header";
    const std::uint32_t width = bigEndian32(data + 16);
    const std::uint32_t height = bigEndian32(data + 20);
    if (width == 0 || height == 0)
        return "an image without pixels";
    if (width > maxSide || height > maxSide)
        return "an image too large";
    return nullptr;
}
