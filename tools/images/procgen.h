// Small deterministic building blocks for the data-file generators: a seeded random
// generator, integer hashing, wrap-around gradient noise and an RGB(A) image buffer.
// Nothing here reads the clock or the C library's rand(), so every run makes the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace procgen {

// splitmix64: tiny, well mixed, and fully defined by its seed.
struct Rng {
  uint64_t state;
  explicit Rng(uint64_t seed) : state(seed) {}
  uint64_t next();
  double uniform();                          // [0, 1)
  double range(double lo, double hi);        // [lo, hi)
  int below(int n);                          // 0 .. n-1
};

uint32_t hash(uint32_t a, uint32_t b, uint32_t c);
double hashUnit(uint32_t a, uint32_t b, uint32_t c);  // [0, 1)

// Gradient noise on a lattice that repeats every periodX x periodY cells, so a texture
// sampled over one period wraps around without a seam. Result roughly in [-1, 1].
double periodicNoise(double x, double y, int periodX, int periodY, uint32_t seed);

// Sum of octaves of periodicNoise over texture coordinates u, v in [0, 1): octave o has
// periodX << o by periodY << o cells, so every octave repeats exactly once per texture.
double periodicFbm(double u, double v, int periodX, int periodY, int octaves, double gain,
                   uint32_t seed);

// Three-dimensional gradient noise (not periodic), for features on a sphere.
double noise3(double x, double y, double z, uint32_t seed);
double fbm3(double x, double y, double z, int octaves, double gain, uint32_t seed);

double clamp01(double x);
double smoothstep(double e0, double e1, double x);
double mix(double a, double b, double t);
uint8_t toByte(double v);  // 0..255 value, rounded and clamped

struct Image {
  int width = 0;
  int height = 0;
  int channels = 3;             // 3: RGB, 4: RGBA
  std::vector<uint8_t> pixels;  // rows top to bottom

  Image(int w, int h, int c) : width(w), height(h), channels(c), pixels(size_t(w) * h * c, 0) {}
  uint8_t* at(int x, int y) { return &pixels[(size_t(y) * width + x) * channels]; }
  const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * width + x) * channels]; }
};

// Writes an 8-bit RGB or RGBA PNG through libpng. Returns false (with a message on
// standard error) when the file cannot be written.
bool writePng(const std::string& path, const Image& image);

// Creates a directory and its parents; true when it exists afterwards.
bool makeDirectories(const std::string& path);

}  // namespace procgen
