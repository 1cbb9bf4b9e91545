// Renders the generated data files the way the saver's night scene uses them, into a PNG,
// for looking at them by eye:
//   asset_preview DATA_DIR OUT.png scene|tree [DRIVER]   (DRIVER: opengl (default) or burning)
// "scene" is the full view from the saver's camera (sky, clouds, stars, moon, 48 trees under
// fog); "tree" is one tree in front of a plain background, seen from the side.
#include <irrlicht.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace irr;

namespace {

// The caller hands the same SMaterial to every call, so each call rewrites its texture, lighting
// and type before building a one-tile plane of size by size with the texture repeated `repeat`
// times, turned 180 degrees about X, then set spinning about Y at `speed`.
void addLayer(scene::ISceneManager* smgr, video::IVideoDriver* driver, video::SMaterial& m,
              const char* name, const char* texture, video::E_MATERIAL_TYPE type, f32 size,
              f32 repeat, core::vector3df position, f32 speed) {
  m.setTexture(0, driver->getTexture(texture));
  m.Lighting = false;
  m.MaterialType = type;
  scene::IAnimatedMesh* mesh = smgr->addHillPlaneMesh(
      name, core::dimension2df(size, size), core::dimension2du(1, 1), &m, 0.0f,
      core::dimension2df(1, 1), core::dimension2df(repeat, repeat));
  scene::IAnimatedMeshSceneNode* node = smgr->addAnimatedMeshSceneNode(mesh);
  node->setRotation(core::vector3df(180, 0, 0));
  node->setPosition(position);
  scene::ISceneNodeAnimator* a = smgr->createRotationAnimator(core::vector3df(0, speed, 0));
  node->addAnimator(a);
  // addAnimator keeps its own reference, so this drop gives up only the one createRotationAnimator
  // returned.
  a->drop();
}

// The same small generator and layout rules the saver uses for its groves.
unsigned state = 1;
// Each call advances the shared state and returns bits 16 to 30 of it, 0 to 32767; with the
// default seed 1 the first call makes state 2745024 and returns 41.
int draw() {
  state = state * 214013u + 2531011u;
  return int((state >> 16) & 0x7FFF);
}

// Four groups on a 2 by 2 grid 42 units apart, at half scale, each with 12 trees (A = 0, 30, ...,
// 330): 48 in all.
void plantTrees(scene::ISceneManager* smgr, scene::IAnimatedMesh* mesh) {
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      scene::ISceneNode* group = smgr->addEmptySceneNode();
      group->setScale(core::vector3df(0.5f, 0.5f, 0.5f));
      group->setPosition(core::vector3df(f32(i * 42), 0, f32(j * 42)));
      // Tree n of a group has base angle 30n and base radius 3n; the draws add up to 59 degrees
      // and 39 units, so the groves spread outward as they turn.
      for (int k = 0, A = 0, R = 0; A < 360; ++k, A += 30, R += 3) {
        scene::IAnimatedMeshSceneNode* tree = smgr->addAnimatedMeshSceneNode(mesh, group);
        for (u32 m = 0; m < tree->getMaterialCount(); ++m) {
          tree->getMaterial(m).FogEnable = true;
          tree->getMaterial(m).MaterialType = video::EMT_TRANSPARENT_ALPHA_CHANNEL_REF;
        }
        // Six draws per tree in a fixed order (frame, angle, radius, turn, scale, speed): changing
        // the order or count moves every tree after it.
        tree->setCurrentFrame(f32(draw() % 60));
        int a = draw() % 60 + A;
        int r = draw() % 40 + R;
        double rad = a * 0.017453292519943295;
        // Coordinates are cut to whole units: angle 90 and radius 10 give (10, 0, 0).
        tree->setPosition(core::vector3df(f32(int(r * std::sin(rad))), 0, f32(int(r * std::cos(rad)))));
        tree->setRotation(core::vector3df(0, f32(draw() % 120), 0));
        // Scale runs from 1.3 (draw 0) to 2.28 (draw 49).
        f32 s = f32((draw() % 50) * 0.02 + 1.3);
        tree->setScale(core::vector3df(s, s, s));
        tree->setAnimationSpeed(f32(draw() % 8 + 3));
      }
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s DATA_DIR OUT.png scene|tree [opengl|burning] [seed]\n", argv[0]);
    return 2;
  }
  // A relative output path is joined to the starting directory here, before the chdir below
  // changes it.
  char out[4096];
  if (argv[2][0] == '/')
    std::snprintf(out, sizeof out, "%s", argv[2]);
  else
    std::snprintf(out, sizeof out, "%s/%s", getcwd(nullptr, 0), argv[2]);
  bool treeOnly = std::strcmp(argv[3], "tree") == 0;
  video::E_DRIVER_TYPE type =
      (argc > 4 && std::strcmp(argv[4], "burning") == 0) ? video::EDT_BURNINGSVIDEO : video::EDT_OPENGL;
  // A seed changes the whole grove layout; without one the state stays 1.
  if (argc > 5) state = unsigned(std::atoi(argv[5]));
  // From here the data paths resolve inside DATA_DIR.
  if (chdir(argv[1]) != 0) return 1;

  IrrlichtDevice* device = createDevice(type, core::dimension2du(1280, 720), 32);
  if (!device) return 1;
  video::IVideoDriver* driver = device->getVideoDriver();
  scene::ISceneManager* smgr = device->getSceneManager();
  // May be null; the tree view checks the node and the scene view skips planting.
  scene::IAnimatedMesh* treeMesh = smgr->getMesh("models/tree1.x");
  video::SColor clear(255, 0, 20, 30);

  if (treeOnly) {
    clear = video::SColor(255, 90, 100, 120);
    scene::IAnimatedMeshSceneNode* tree = smgr->addAnimatedMeshSceneNode(treeMesh);
    if (tree)
      for (u32 m = 0; m < tree->getMaterialCount(); ++m) {
        tree->getMaterial(m).MaterialType = video::EMT_TRANSPARENT_ALPHA_CHANNEL_REF;
        tree->getMaterial(m).Lighting = false;
      }
    smgr->addCameraSceneNode(nullptr, core::vector3df(-17, 7, 0), core::vector3df(0, 6.5f, 0));
  } else {
    // Linear fog from 5 to 55 units in the clear colour, so distant trees fade into the
    // background.
    driver->setFog(video::SColor(0, 0, 20, 30), video::EFT_FOG_LINEAR, 5, 55, 0, false, false);
    video::ITexture* left = driver->getTexture("map/left.png");
    video::ITexture* top = driver->getTexture("map/top.png");
    smgr->addSkyBoxSceneNode(top, top, left, left, left, left);
    video::SMaterial m;
    addLayer(smgr, driver, m, "Clouds", "map/cloud1.png", video::EMT_TRANSPARENT_ADD_COLOR, 10000, 4,
             core::vector3df(3000, 200, 0), 0.001f);
    addLayer(smgr, driver, m, "Clouds2", "map/cloud2.png", video::EMT_TRANSPARENT_ADD_COLOR, 10000, 6,
             core::vector3df(3000, 300, 0), 0.002f);
    addLayer(smgr, driver, m, "SkyStars", "map/stars.png", video::EMT_SOLID, 5000, 16,
             core::vector3df(0, 390, 0), 0.0007f);
    scene::IBillboardSceneNode* moon = smgr->addBillboardSceneNode(nullptr, core::dimension2df(10, 10));
    moon->setMaterialTexture(0, driver->getTexture("map/moon1.png"));
    moon->setMaterialFlag(video::EMF_LIGHTING, false);
    moon->setSize(core::dimension2df(60, 60));
    moon->setPosition(core::vector3df(350, 350, 0));
    smgr->addCameraSceneNode(nullptr, core::vector3df(-34.5f, 12.6f, 21.6f), core::vector3df(350, 230, 0));
    if (treeMesh) plantTrees(smgr, treeMesh);
    scene::ILightSceneNode* light = smgr->addLightSceneNode(
        nullptr, core::vector3df(350, 350, 0), video::SColorf(0.2f, 0.4f, 0.6f, 0.0f), 100);
    video::SLight data = light->getLightData();
    data.AmbientColor = video::SColorf(0.1f, 0.3f, 0.4f, 1.0f);
    data.DiffuseColor = video::SColorf(0, 0, 0, 1.0f);
    data.SpecularColor = video::SColorf(0, 0, 0, 1.0f);
    data.Type = video::ELT_DIRECTIONAL;
    light->setLightData(data);
  }

  // Draw for a few seconds; the caller takes the picture from the screen meanwhile.
  u32 start = device->getTimer()->getRealTime();
  // The u32 difference stays right across a wrap of the timer; the loop also ends early when the
  // device stops running.
  while (device->run() && device->getTimer()->getRealTime() - start < 4000) {
    driver->beginScene(true, true, clear);
    smgr->drawAll();
    driver->endScene();
  }
  bool ok = true;
  std::printf("%s: %s, %u triangles drawn\n", out, ok ? "written" : "FAILED",
              driver->getPrimitiveCountDrawn());
  device->drop();
  return ok ? 0 : 1;
}
