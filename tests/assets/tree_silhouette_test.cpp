// The scene's tree against the full-detail tree it is made from (lunmere_gen_tree --full):
// both drawn by the engine's OpenGL driver as the scene draws them (alpha-tested), from
// several sides and at several poses of the sway, must cover the same pixels. The trees
// stand as dark outlines in fog, so the outline is what must not change. Runs under
// tests/with_xvfb.sh.
#include <gtest/gtest.h>
#include <irrlicht.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace irr;

namespace {

const int kSize = 256;
const video::SColor kBackground(255, 255, 255, 255);

// One view of a model: which pixels the tree covers.
using Mask = std::vector<bool>;

struct View {
  float yaw;
  s32 frame;
};

class Renderer {
 public:
  Renderer() {
    device = createDevice(video::EDT_OPENGL, core::dimension2du(kSize, kSize), 24);
    if (!device) return;
    driver = device->getVideoDriver();
    device->getLogger()->setLogLevel(ELL_WARNING);
    smgr = device->getSceneManager();
    // Slightly from below, as the scene's camera sees the groves.
    target = driver->addRenderTargetTexture(core::dimension2du(kSize, kSize), "silhouette",
                                            video::ECF_A8R8G8B8);
    smgr->addCameraSceneNode(nullptr, core::vector3df(0, 3, -19), core::vector3df(0, 6.5f, 0));
  }
  ~Renderer() {
    if (!device) return;
    device->closeDevice();
    device->run();
    device->drop();
  }

  scene::IAnimatedMeshSceneNode* add(const std::string& model) {
    scene::IAnimatedMesh* mesh = smgr->getMesh(model.c_str());
    if (!mesh) return nullptr;
    scene::IAnimatedMeshSceneNode* tree = smgr->addAnimatedMeshSceneNode(mesh);
    for (u32 m = 0; m < tree->getMaterialCount(); ++m) {
      tree->getMaterial(m).MaterialType = video::EMT_TRANSPARENT_ALPHA_CHANNEL_REF;
      tree->getMaterial(m).Lighting = false;
    }
    tree->setAnimationSpeed(0);
    tree->setVisible(false);
    return tree;
  }

  Mask draw(scene::IAnimatedMeshSceneNode* tree, View view) {
    tree->setVisible(true);
    tree->setRotation(core::vector3df(0, view.yaw, 0));
    tree->setCurrentFrame(f32(view.frame));
    Mask mask;
    // Drawn into a texture and read back from it.
    if (device->run()) {
      driver->beginScene(true, true, kBackground);
      driver->setRenderTarget(target, true, true, kBackground);
      smgr->drawAll();
      driver->setRenderTarget(nullptr, false, false);
      driver->endScene();
    }
    tree->setVisible(false);
    const u8* texels = static_cast<const u8*>(target->lock(video::ETLM_READ_ONLY));
    if (!texels) return mask;
    const u32 pitch = target->getPitch();
    const u32 bytes = video::IImage::getBitsPerPixelFromFormat(target->getColorFormat()) / 8;
    for (u32 y = 0; y < kSize; ++y)
      for (u32 x = 0; x < kSize; ++x) {
        video::SColor c;
        c.setData(texels + y * pitch + x * bytes, target->getColorFormat());
        mask.push_back(c.getRed() < 200 || c.getGreen() < 200 || c.getBlue() < 200);
      }
    target->unlock();
    return mask;
  }

  IrrlichtDevice* device = nullptr;
  scene::ISceneManager* smgr = nullptr;
  video::IVideoDriver* driver = nullptr;
  video::ITexture* target = nullptr;
};

double intersectionOverUnion(const Mask& a, const Mask& b) {
  size_t both = 0, either = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    both += a[i] && b[i];
    either += a[i] || b[i];
  }
  return either ? double(both) / double(either) : 0.0;
}

size_t covered(const Mask& m) {
  size_t n = 0;
  for (bool b : m) n += b;
  return n;
}

std::string makeFullTree() {
  char dir[] = "/tmp/lunmere-fulltree-XXXXXX";
  if (!mkdtemp(dir)) return "";
  std::string command = std::string(LUNMERE_GEN_TREE) + " " + dir + " --full";
  if (std::system(command.c_str()) != 0) return "";
  return dir;
}

}  // namespace

TEST(TreeSilhouette, SceneTreeKeepsTheFullTreesOutlineThroughTheSway) {
  std::string fullDir = makeFullTree();
  ASSERT_FALSE(fullDir.empty());
  Renderer r;
  ASSERT_NE(r.device, nullptr);
  scene::IAnimatedMeshSceneNode* full = r.add(fullDir + "/models/tree1.x");
  scene::IAnimatedMeshSceneNode* light = r.add(std::string(LUNMERE_TEST_DATA_DIR) + "/models/tree1.x");
  ASSERT_NE(full, nullptr);
  ASSERT_NE(light, nullptr);

  // Three sides (the scene turns its trees by 0 to 119 degrees) and four poses of the sway.
  std::vector<View> views;
  for (float yaw : {0.0f, 50.0f, 100.0f})
    for (s32 frame : {0, 15, 30, 45}) views.push_back({yaw, frame});
  double sum = 0, worst = 1;
  for (const View& v : views) {
    Mask a = r.draw(full, v), b = r.draw(light, v);
    ASSERT_EQ(a.size(), size_t(kSize * kSize));
    ASSERT_GT(covered(a), size_t(kSize * kSize / 25)) << "the full tree is not in the picture";
    double iou = intersectionOverUnion(a, b);
    sum += iou;
    worst = std::min(worst, iou);
    EXPECT_GT(iou, 0.75) << "yaw " << v.yaw << ", frame " << v.frame;
    // Neither thinner nor fuller overall.
    EXPECT_NEAR(double(covered(b)) / double(covered(a)), 1.0, 0.15) << "yaw " << v.yaw << ", frame " << v.frame;
  }
  EXPECT_GT(sum / double(views.size()), 0.82) << "worst " << worst;

  // The measure tells outlines apart: the full tree turned by 40 degrees against itself
  // falls below the bound above.
  double turned = intersectionOverUnion(r.draw(full, {0, 0}), r.draw(full, {40, 0}));
  EXPECT_LT(turned, 0.75);
  std::printf("outline overlap: mean %.3f, worst %.3f; full tree turned by 40 degrees %.3f\n",
              sum / double(views.size()), worst, turned);
  EXPECT_EQ(0, std::system(("rm -rf " + fullDir).c_str()));
}
