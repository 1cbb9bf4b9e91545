// Writes the Windows icon of the saver (lunmere.ico): a pale crescent moon over a night
// sky with a dark treeline, at 16x16, 32x32 and 48x48, 32-bit colour with alpha.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Pixel { uint8_t b, g, r, a; };

void put16(std::vector<uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, unsigned value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// The picture at (x, y) in a size x size square, y down.
Pixel iconPixel(int x, int y, int size)
{
    const double u = (x + 0.5) / size, v = (y + 0.5) / size;
    // Rounded square of night sky, lighter towards the horizon.
    const double corner = 0.18;
    const double cx = std::fmax(std::fabs(u - 0.5) - (0.5 - corner), 0.0);
    const double cy = std::fmax(std::fabs(v - 0.5) - (0.5 - corner), 0.0);
    if (std::sqrt(cx * cx + cy * cy) > corner)
        return {0, 0, 0, 0};
    Pixel p = {static_cast<uint8_t>(70 + 60 * v), static_cast<uint8_t>(30 + 40 * v),
               static_cast<uint8_t>(10 + 20 * v), 255};
    // Crescent: a disc less a shifted disc.
    const double mx = u - 0.62, my = v - 0.34;
    const double sx = u - 0.53, sy = v - 0.29;
    if (mx * mx + my * my < 0.045 && sx * sx + sy * sy > 0.036)
        p = {200, 240, 250, 255};
    // Treeline: a row of pointed crowns.
    const double crown = 0.78 - 0.16 * std::fabs(std::fmod(u * 5.0, 1.0) - 0.5) * 2.0;
    if (v > crown || v > 0.9)
        p = {30, 45, 12, 255};
    return p;
}

// One icon image: BITMAPINFOHEADER (height doubled for the mask), bottom-up BGRA rows,
// then the AND mask (all zero: the alpha channel decides), rows padded to 32 bits.
std::vector<uint8_t> iconImage(int size)
{
    std::vector<uint8_t> out;
    put32(out, 40);
    put32(out, static_cast<unsigned>(size));
    put32(out, static_cast<unsigned>(size * 2));
    put16(out, 1);
    put16(out, 32);
    for (int i = 0; i < 6; ++i)
        put32(out, 0);
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x) {
            const Pixel p = iconPixel(x, y, size);
            out.insert(out.end(), {p.b, p.g, p.r, p.a});
        }
    const int maskRow = ((size + 31) / 32) * 4;
    out.insert(out.end(), static_cast<size_t>(maskRow * size), 0);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.ico>\n", argv[0]);
        return 2;
    }
    const int sizes[] = {16, 32, 48};
    std::vector<std::vector<uint8_t>> images;
    for (int size : sizes)
        images.push_back(iconImage(size));

    std::vector<uint8_t> out;
    put16(out, 0);
    put16(out, 1);   // icon
    put16(out, static_cast<unsigned>(images.size()));
    unsigned offset = 6 + 16 * static_cast<unsigned>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        out.push_back(static_cast<uint8_t>(sizes[i]));
        out.push_back(static_cast<uint8_t>(sizes[i]));
        out.push_back(0);   // no palette
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, static_cast<unsigned>(images[i].size()));
        put32(out, offset);
        offset += static_cast<unsigned>(images[i].size());
    }
    for (const auto& image : images)
        out.insert(out.end(), image.begin(), image.end());

    FILE* file = std::fopen(argv[1], "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file)) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
