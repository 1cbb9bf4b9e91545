/*
 * Implements the deterministic helpers: splitmix64 random numbers, integer hashing of lattice
 * points, periodic 2-D and plain 3-D gradient noise with fractal sums over them, small scalar
 * helpers, and PNG and directory output. Each noise call hashes the integer corners of its cell to
 * gradients and blends their dot products, so equal seeds and coordinates always give equal
 * values. The fractal sums call the noise once per octave with a seed offset per octave.
 */
#include "tools/images/procgen.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

namespace procgen {

// Advances the state by the golden-ratio increment, then mixes a copy with two xor-shift-multiply
// rounds.
uint64_t Rng::next() {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Keeps the top 53 bits and scales by 2^-53, so every value is exact in a double and lies in [0,
// 1).
double Rng::uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

double Rng::range(double lo, double hi) { return lo + (hi - lo) * uniform(); }

int Rng::below(int n) { return int(uniform() * n); }

uint32_t hash(uint32_t a, uint32_t b, uint32_t c) {
  uint32_t h = a * 0x8DA6B343u ^ b * 0xD8163841u ^ c * 0xCB1AB31Fu;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

// The top 24 bits over 2^24 give [0, 1) in steps of 2^-24.
double hashUnit(uint32_t a, uint32_t b, uint32_t c) { return (hash(a, b, c) >> 8) * (1.0 / 16777216.0); }

// Quintic 6t^5 - 15t^4 + 10t^3: 0 at 0 and 1 at 1, with zero first and second derivatives at both
// ends, so neighbouring cells join smoothly.
static double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// Modulo that stays in [0, period) for negative i: wrap(-1, 4) gives -1 + 4 = 3.
static int wrap(int i, int period) {
  int r = i % period;
  return r < 0 ? r + period : r;
}

static double gradientDot(int ix, int iy, double dx, double dy, uint32_t seed) {
  double angle = hashUnit(uint32_t(ix), uint32_t(iy), seed) * 6.283185307179586;
  return std::cos(angle) * dx + std::sin(angle) * dy;
}

double periodicNoise(double x, double y, int periodX, int periodY, uint32_t seed) {
  double fx = std::floor(x), fy = std::floor(y);
  int x0 = int(fx), y0 = int(fy);
  double dx = x - fx, dy = y - fy;
  // Corner indices wrap, so the cell at x0 = periodX - 1 takes its right-hand gradients from
  // column 0 and the noise repeats every period.
  int ax = wrap(x0, periodX), bx = wrap(x0 + 1, periodX);
  int ay = wrap(y0, periodY), by = wrap(y0 + 1, periodY);
  double n00 = gradientDot(ax, ay, dx, dy, seed);
  double n10 = gradientDot(bx, ay, dx - 1, dy, seed);
  double n01 = gradientDot(ax, by, dx, dy - 1, seed);
  double n11 = gradientDot(bx, by, dx - 1, dy - 1, seed);
  double u = fade(dx), v = fade(dy);
  // Scaled so that the result spans roughly [-1, 1].
  return 1.4142 * mix(mix(n00, n10, u), mix(n01, n11, u), v);
}

double periodicFbm(double u, double v, int periodX, int periodY, int octaves, double gain,
                   uint32_t seed) {
  double sum = 0, amplitude = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    // Period and frequency double together: with periodX 3, octave 2 samples u * 12 on a 12-cell
    // lattice, which still spans u in [0, 1) exactly once.
    int px = periodX << o, py = periodY << o;
    sum += amplitude * periodicNoise(u * px, v * py, px, py, seed + uint32_t(o) * 7919u);
    norm += amplitude;
    amplitude *= gain;
  }
  return sum / norm;
}

static double gradientDot3(int ix, int iy, int iz, double dx, double dy, double dz, uint32_t seed) {
  // A unit vector from two hashed angles.
  uint32_t h = hash(uint32_t(ix), uint32_t(iy) ^ (uint32_t(iz) * 0x9E3779B1u), seed);
  // The low 16 bits give z in [-1, 1] and the high 16 bits an angle; r = sqrt(1 - z*z) puts the
  // gradient on the unit sphere.
  double z = (h & 0xFFFF) / 32767.5 - 1.0;
  double phi = (h >> 16) / 65536.0 * 6.283185307179586;
  double r = std::sqrt(std::fmax(0.0, 1 - z * z));
  return r * std::cos(phi) * dx + r * std::sin(phi) * dy + z * dz;
}

double noise3(double x, double y, double z, uint32_t seed) {
  double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
  int x0 = int(fx), y0 = int(fy), z0 = int(fz);
  double dx = x - fx, dy = y - fy, dz = z - fz;
  double u = fade(dx), v = fade(dy), w = fade(dz);
  double c[2][2][2];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k)
        c[i][j][k] = gradientDot3(x0 + i, y0 + j, z0 + k, dx - i, dy - j, dz - k, seed);
  double x00 = mix(c[0][0][0], c[1][0][0], u), x10 = mix(c[0][1][0], c[1][1][0], u);
  double x01 = mix(c[0][0][1], c[1][0][1], u), x11 = mix(c[0][1][1], c[1][1][1], u);
  return 1.5 * mix(mix(x00, x10, v), mix(x01, x11, v), w);
}

double fbm3(double x, double y, double z, int octaves, double gain, uint32_t seed) {
  double sum = 0, amplitude = 1, norm = 0, f = 1;
  for (int o = 0; o < octaves; ++o) {
    sum += amplitude * noise3(x * f, y * f, z * f, seed + uint32_t(o) * 104729u);
    norm += amplitude;
    amplitude *= gain;
    f *= 2.0;
  }
  return sum / norm;
}

double clamp01(double x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

double smoothstep(double e0, double e1, double x) {
  double t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

uint8_t toByte(double v) {
  // Written as !(v > 0) so that NaN also maps to 0.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return uint8_t(v + 0.5);
}

bool writePng(const std::string& path, const Image& image) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng longjmps back here on any later error, so this branch also frees the structs and closes
  // the file.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    std::fprintf(stderr, "libpng failed on %s\n", path.c_str());
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
               image.channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y)
    png_write_row(png, const_cast<png_bytep>(image.at(0, y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

bool makeDirectories(const std::string& path) {
  // Creates each prefix that ends before a slash, then the whole path; starting at 1 skips the
  // leading slash of an absolute path. EEXIST is accepted because it may already exist, and the
  // final stat checks it is really a directory.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(0, i);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace procgen
