// The scene's process-wide record: the handles and counters that the scene start-up, the
// frame and the ambient sound share. Everything is null or 0 at program start.
#pragma once

namespace irr {
class IrrlichtDevice;
namespace video { class IVideoDriver; }
namespace scene { class ISceneManager; class ICameraSceneNode; class ISceneNode; }
namespace gui { class IGUIFont; }
}
namespace irrklang { class ISoundEngine; class ISound; }

struct SceneState {
    irr::IrrlichtDevice* device = nullptr;
    irr::video::IVideoDriver* driver = nullptr;
    irr::scene::ISceneManager* sceneManager = nullptr;
    irr::scene::ICameraSceneNode* camera = nullptr;
    irr::scene::ISceneNode* soundEmitter = nullptr;
    irr::gui::IGUIFont* font = nullptr;
    irrklang::ISoundEngine* soundEngine = nullptr;
    irrklang::ISound* music = nullptr;
    irrklang::ISound* effect = nullptr;
    int effectCountdown = 0;
    int effectCount = 0;
};

extern SceneState sceneState;
