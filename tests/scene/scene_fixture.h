// A null-driver device wired into sceneState, and small data directories for it.
#pragma once

#include "scene/scene.h"

#include <irrlicht.h>

#include <string>

// Makes a fresh directory under the system's temporary folder and returns its path.
std::string makeTempDirectory();

// A data directory with every image the sky and moon load and the fixture tree model.
std::string completeDataDirectory();

// A data directory where every image and the model are present but unreadable.
std::string corruptDataDirectory();

struct NullScene {
    irr::IrrlichtDevice* device = nullptr;
    irr::scene::ISceneManager* scene = nullptr;
    irr::video::IVideoDriver* driver = nullptr;
    std::string previousDirectory;

    // Starts a null-driver device with the working directory at dataDirectory until the
    // scene ends.
    explicit NullScene(const std::string& dataDirectory);
    ~NullScene();
    NullScene(const NullScene&) = delete;
    NullScene& operator=(const NullScene&) = delete;
};
