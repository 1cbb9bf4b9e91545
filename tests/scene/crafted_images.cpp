/*
 * Builds the crafted image files in memory for the image-guard tests and the tool that writes them
 * out. Small big-endian writers and chunk() put PNG files together chunk by chunk, using zlib for
 * the CRCs and the deflated pixel data. hugeBmp writes a little-endian BMP header instead. The
 * images table pairs each case name with its expected verdict, its loaded size and a maker that
 * builds the bytes only when it is called. Refused cases expect a size of 0x0, because the engine
 * then loads no image.
 */
#include "crafted_images.h"

#include <zlib.h>

#include <cstdint>

namespace {

// Writes most significant byte first, the order PNG uses for lengths, sizes and CRCs.
void put32(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xff);
}

// Writes least significant byte first over the lowest `bytes` bytes, as BMP headers are stored;
// with 2 only the low 16 bits are written.
void putLittle(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// The CRC covers the four type bytes and the data but not the length, so a chunk reads as length,
// type, data, CRC.
void chunk(std::string& out, const char* type, const std::string& data)
{
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = type + data;
    out += typed;
    put32(out, static_cast<std::uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

// Makes a zlib stream at level 9; compressBound leaves room for the worst case, and the resize
// trims to the size compress2 reports.
std::string deflated(const std::string& raw)
{
    uLongf size = compressBound(raw.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size,
              reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
    out.resize(size);
    return out;
}

enum ColourType { grey = 0, rgb = 2, palette = 3, rgba = 6 };

std::string header(std::uint32_t width, std::uint32_t height, int depth, ColourType type)
{
    std::string ihdr;
    put32(ihdr, width);
    put32(ihdr, height);
    ihdr += static_cast<char>(depth);
    ihdr += static_cast<char>(type);
    ihdr += std::string(3, '\0');   // deflate, adaptive filters, no interlace
    return ihdr;
}

const char signature[] = "\x89PNG\r\n\x1a\n";

// A whole PNG of the given size, every pixel zero; `extra` goes before the pixel data.
std::string png(std::uint32_t width, std::uint32_t height, int depth, ColourType type,
                const std::string& extra = "")
{
    // Samples per pixel, indexed by colour type: grey 1, rgb 3, palette 1, grey-alpha 2, rgba 4;
    // the zeros sit at unused type numbers. For a 4-wide 8-bit rgba image a row is (4*4*8+7)/8 =
    // 16 bytes, and at depth 16 it is 32.
    static const int channels[] = {1, 0, 3, 1, 2, 0, 4};
    const std::size_t rowBytes = (std::size_t(width) * channels[type] * depth + 7) / 8;
    std::string out(signature, 8);
    chunk(out, "IHDR", header(width, height, depth, type));
    if (type == palette)
        chunk(out, "PLTE", std::string("\x10\x20\x30\xf0\xe0\xd0", 6));
    out += extra;
    // Each row starts with a filter-type byte, so 4x4 rgba needs (16+1)*4 = 68 zero bytes; filter
    // 0 over zero samples gives all-zero pixels.
    chunk(out, "IDAT", deflated(std::string((rowBytes + 1) * height, '\0')));
    chunk(out, "IEND", "");
    return out;
}

// The header of a huge image and a few rows of pixel data: a file of about 2 kB.
std::string hugePng(std::uint32_t width, std::uint32_t height, ColourType type)
{
    std::string out(signature, 8);
    chunk(out, "IHDR", header(width, height, 8, type));
    // Two million zero bytes deflate to a few kilobytes, far fewer bytes than the declared rows
    // need, so the file stays small whatever size the header claims.
    chunk(out, "IDAT", deflated(std::string(2000000, '\0')));
    chunk(out, "IEND", "");
    return out;
}

// A 32-bit BMP header of a huge image, which the engine's BMP loader takes by its content.
std::string hugeBmp(std::uint32_t width, std::uint32_t height)
{
    std::string out = "BM";
    // 54 is the 14-byte file header plus the 40-byte info header; the 1024 zero bytes appended at
    // the end are all the pixel data there is.
    putLittle(out, 54 + 1024, 4);   // file size as declared
    putLittle(out, 0, 4);
    putLittle(out, 54, 4);          // pixel data offset
    putLittle(out, 40, 4);          // info header size
    putLittle(out, width, 4);
    putLittle(out, height, 4);
    putLittle(out, 1, 2);           // planes
    putLittle(out, 32, 2);          // bits per pixel
    putLittle(out, 0, 4);           // no compression
    putLittle(out, 0, 4);
    putLittle(out, 2835, 4);
    putLittle(out, 2835, 4);
    putLittle(out, 0, 4);
    putLittle(out, 0, 4);
    return out + std::string(1024, '\0');
}

std::string textChunk(std::size_t bytes)
{
    std::string out;
    // The keyword, its zero separator, then `bytes` filler characters; 4u << 20 makes 4 MiB of
    // text.
    chunk(out, "tEXt", "Comment" + std::string(1, '\0') + std::string(bytes, 'x'));
    return out;
}

const char* const tooLarge = "an image too large";

const std::vector<CraftedImage> images = {
    {"png_rgba_65536x16384", tooLarge, 0, 0, [] { return hugePng(65536, 16384, rgba); }},
    {"png_rgb_65537x16384", tooLarge, 0, 0, [] { return hugePng(65537, 16384, rgb); }},
    {"png_rgb_65536x21846", tooLarge, 0, 0, [] { return hugePng(65536, 21846, rgb); }},
    {"png_16385x1", tooLarge, 0, 0, [] { return hugePng(16385, 1, rgba); }},
    {"bmp_65536x16384", "not a PNG image", 0, 0, [] { return hugeBmp(65536, 16384); }},
    {"bmp_65537x16384", "not a PNG image", 0, 0, [] { return hugeBmp(65537, 16384); }},
    {"png_header_cut", "a PNG image without its header", 0, 0,
     [] { return png(4, 4, 8, rgba).substr(0, 20); }},
    {"png_16_bit", nullptr, 4, 4, [] { return png(4, 4, 16, rgba); }},
    {"png_palette", nullptr, 4, 4, [] { return png(4, 4, 8, palette); }},
    {"png_1x1", nullptr, 1, 1, [] { return png(1, 1, 8, grey); }},
    {"png_16384x16384", nullptr, 16384, 16384, [] { return png(16384, 16384, 8, grey); }},
    {"png_large_text", nullptr, 2, 2, [] { return png(2, 2, 8, rgba, textChunk(4u << 20)); }},
};

} // namespace

// The table holds makers rather than bytes, so listing the cases builds no file.
const std::vector<CraftedImage>& craftedImages() { return images; }
