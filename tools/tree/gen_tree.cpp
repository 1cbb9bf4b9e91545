// Writes the tree model and its texture into <data dir>/models: tree1.x, tree_leaves.png.
// --full writes the full-detail tree instead (the reference the scene's model is tested
// against), with tree_bark.png beside it.   usage: lunmere_gen_tree DATA_DIR [--stats] [--full]
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/images/procgen.h"
#include "tools/tree/tree_model.h"
#include "tools/tree/tree_textures.h"

int main(int argc, char** argv) {
  bool printStats = false, full = false, usage = argc < 2;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--stats") == 0)
      printStats = true;
    else if (std::strcmp(argv[i], "--full") == 0)
      full = true;
    else
      usage = true;
  }
  if (usage) {
    std::fprintf(stderr, "usage: %s DATA_DIR [--stats] [--full]\n", argv[0]);
    return 2;
  }
  std::string dir = std::string(argv[1]) + "/models";
  if (!procgen::makeDirectories(dir)) {
    std::fprintf(stderr, "cannot create %s\n", dir.c_str());
    return 1;
  }
  treemodel::TreeModel model = treemodel::makeTree(
      full ? treemodel::Detail::kFull : treemodel::Detail::kLight, "tree_bark.png", "tree_leaves.png");
  std::string path = dir + "/tree1.x";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(model.x.data(), 1, model.x.size(), file) != model.x.size() ||
      std::fclose(file) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  const treemodel::TreeStats& s = model.stats;
  if (printStats)
    std::printf("tree1.x: %d vertices, %d skin weights, %d triangles (bark %d, leaves %d), "
                "%d bones, height %.2f\n",
                s.vertices, s.weights, s.triangles, s.barkTriangles, s.leafTriangles, s.bones,
                s.height);
  // The scene's tree carries its bark inside the leaf atlas; only the full tree has a
  // bark texture of its own.
  bool ok = (!full || procgen::writePng(dir + "/tree_bark.png", treetextures::makeBark())) &&
            procgen::writePng(dir + "/tree_leaves.png", model.leaves);
  return ok ? 0 : 1;
}
