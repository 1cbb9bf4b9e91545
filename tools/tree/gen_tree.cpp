// Writes the tree model and its textures into <data dir>/models: tree1.x, tree_bark.png,
// tree_leaves.png.   usage: lunmere_gen_tree DATA_DIR [--stats]
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/images/procgen.h"
#include "tools/tree/tree_model.h"
#include "tools/tree/tree_textures.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--stats") != 0)) {
    std::fprintf(stderr, "usage: %s DATA_DIR [--stats]\n", argv[0]);
    return 2;
  }
  std::string dir = std::string(argv[1]) + "/models";
  if (!procgen::makeDirectories(dir)) {
    std::fprintf(stderr, "cannot create %s\n", dir.c_str());
    return 1;
  }
  treemodel::TreeStats stats;
  std::string x = treemodel::makeTreeX("tree_bark.png", "tree_leaves.png", &stats);
  std::string path = dir + "/tree1.x";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(x.data(), 1, x.size(), file) != x.size() || std::fclose(file) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  if (argc == 3)
    std::printf("tree1.x: %d vertices, %d triangles (bark %d, leaves %d), %d bones, height %.2f\n",
                stats.vertices, stats.triangles, stats.barkTriangles, stats.leafTriangles,
                stats.bones, stats.height);
  bool ok = procgen::writePng(dir + "/tree_bark.png", treetextures::makeBark()) &&
            procgen::writePng(dir + "/tree_leaves.png", treetextures::makeLeaves());
  return ok ? 0 : 1;
}
