// Writes the sky images into <data dir>/map: top.png, left.png, cloud1.png, cloud2.png,
// stars.png and moon1.png.   usage: lunmere_gen_images DATA_DIR
#include <cstdio>
#include <string>

#include "tools/images/procgen.h"
#include "tools/images/sky_images.h"

// Returns 2 on a wrong argument count, 1 when the map directory cannot be made or any image fails
// to write, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DATA_DIR\n", argv[0]);
    return 2;
  }
  std::string dir = std::string(argv[1]) + "/map";
  if (!procgen::makeDirectories(dir)) {
    std::fprintf(stderr, "cannot create %s\n", dir.c_str());
    return 1;
  }
  // The && chain stops at the first failed write, so later images are left unwritten; writePng has
  // already printed why.
  bool ok = procgen::writePng(dir + "/top.png", skyimages::makeSkyTop()) &&
            procgen::writePng(dir + "/left.png", skyimages::makeSkySide()) &&
            procgen::writePng(dir + "/cloud1.png", skyimages::makeClouds(1)) &&
            procgen::writePng(dir + "/cloud2.png", skyimages::makeClouds(2)) &&
            procgen::writePng(dir + "/stars.png", skyimages::makeStars()) &&
            procgen::writePng(dir + "/moon1.png", skyimages::makeMoon());
  return ok ? 0 : 1;
}
