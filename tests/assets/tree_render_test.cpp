// Draws the generated tree in a real window with each of the engine's drivers that the
// saver and its tests use, takes a screenshot of the X screen, and checks the picture: the
// tree is there, the leaf cards are cut out by their alpha (sky shows through the crown),
// and no part comes out untextured white. Runs under tests/with_xvfb.sh.
#include <gtest/gtest.h>
#include <irrlicht.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/assets/png_read.h"

using namespace irr;

namespace {

const video::SColor kBackground(255, 90, 100, 120);

bool isBackground(const uint8_t* p) {
  return std::abs(p[0] - 90) <= 3 && std::abs(p[1] - 100) <= 3 && std::abs(p[2] - 120) <= 3;
}

struct Picture {
  RgbaImage image;
  int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1, treePixels = 0, whitePixels = 0;
};

bool drawTreeAndTakeScreenshot(video::E_DRIVER_TYPE type, const std::string& out) {
  IrrlichtDevice* device = createDevice(type, core::dimension2du(1280, 720), 24);
  if (!device) return false;
  device->getLogger()->setLogLevel(ELL_WARNING);
  scene::ISceneManager* smgr = device->getSceneManager();
  video::IVideoDriver* driver = device->getVideoDriver();
  scene::IAnimatedMesh* mesh = smgr->getMesh("models/tree1.x");
  scene::IAnimatedMeshSceneNode* tree = mesh ? smgr->addAnimatedMeshSceneNode(mesh) : nullptr;
  if (tree) {
    // As the scene draws it, unlit so that the texture colours reach the screen as they are.
    for (u32 m = 0; m < tree->getMaterialCount(); ++m) {
      tree->getMaterial(m).MaterialType = video::EMT_TRANSPARENT_ALPHA_CHANNEL_REF;
      tree->getMaterial(m).Lighting = false;
    }
    tree->setAnimationSpeed(0);
  }
  smgr->addCameraSceneNode(nullptr, core::vector3df(-20, 6.5f, 0), core::vector3df(0, 6.5f, 0));
  bool ok = tree != nullptr;
  for (int frame = 0; frame < 20 && device->run(); ++frame) {
    driver->beginScene(true, true, kBackground);
    smgr->drawAll();
    driver->endScene();
  }
  if (ok) ok = std::system(("import -window root " + out).c_str()) == 0;
  device->closeDevice();
  device->run();
  device->drop();
  return ok;
}

Picture analyse(const std::string& path) {
  Picture picture;
  EXPECT_TRUE(readPng(path, &picture.image));
  const RgbaImage& im = picture.image;
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) {
      const uint8_t* p = im.at(x, y);
      if (isBackground(p)) continue;
      ++picture.treePixels;
      picture.minX = std::min(picture.minX, x), picture.maxX = std::max(picture.maxX, x);
      picture.minY = std::min(picture.minY, y), picture.maxY = std::max(picture.maxY, y);
      if (p[0] > 150 && p[1] > 150 && p[2] > 150) ++picture.whitePixels;
    }
  return picture;
}

class TreePicture : public ::testing::TestWithParam<video::E_DRIVER_TYPE> {};

}  // namespace

TEST_P(TreePicture, ShowsATexturedTreeWithCutOutLeaves) {
  char shot[] = "/tmp/lunmere-tree-XXXXXX.png";
  int fd = mkstemps(shot, 4);
  ASSERT_GE(fd, 0);
  close(fd);
  char oldDir[4096];
  ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
  ASSERT_EQ(chdir(LUNMERE_TEST_DATA_DIR), 0);
  bool drawn = drawTreeAndTakeScreenshot(GetParam(), shot);
  ASSERT_EQ(chdir(oldDir), 0);
  ASSERT_TRUE(drawn);
  Picture p = analyse(shot);
  unlink(shot);

  // The tree stands in the middle of the screen, about half the screen high.
  ASSERT_GT(p.treePixels, 20000);
  int height = p.maxY - p.minY + 1, width = p.maxX - p.minX + 1;
  EXPECT_GT(height, 250);
  EXPECT_LT(height, 500);
  EXPECT_NEAR((p.minX + p.maxX) / 2.0, 640, 120);
  // Textured everywhere: nothing drawn plain white.
  EXPECT_EQ(p.whitePixels, 0);
  // The crown is made of cut-out leaves, not solid cards: the background shows through.
  int crownBottom = p.minY + height / 2, holes = 0, area = 0;
  for (int y = p.minY; y < crownBottom; ++y)
    for (int x = p.minX; x <= p.maxX; ++x, ++area) holes += isBackground(p.image.at(x, y));
  EXPECT_GT(holes, area / 10) << width << "x" << height;
  EXPECT_LT(holes, area * 7 / 10);
}

INSTANTIATE_TEST_SUITE_P(Drivers, TreePicture,
                         ::testing::Values(video::EDT_OPENGL, video::EDT_BURNINGSVIDEO),
                         [](const ::testing::TestParamInfo<video::E_DRIVER_TYPE>& info) {
                           return std::string(info.param == video::EDT_OPENGL ? "OpenGL" : "Software");
                         });
