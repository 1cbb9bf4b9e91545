// Guards between the data directory and the engine's loaders: a data file is read whole
// into memory only when it is a plain, readable file of sane size; an image is handed to
// the engine only when the image check (image_check.h) takes it, and a text .x model only
// when the model check (x_model_check.h) finds every count and index in it one the
// engine's loader can take without crashing, hanging or allocating without bound.
#pragma once

#include <cstddef>
#include <string>

namespace irr {
namespace io { class IFileSystem; }
namespace scene { class IAnimatedMesh; class ISceneManager; }
}

// From here on every file the engine opens by name (the images, the model's textures among
// them) goes through readCheckedImage first. One that is there but refused (a directory, a
// pipe, which would block the start-up, a symlink loop, an unreadable or oversized file,
// anything but a PNG of sane size) reaches the engine's loaders as an empty file, which
// they turn down as they do a missing one.
void guardDataFiles(irr::io::IFileSystem* fileSystem);

// Reads the file at `path` into `bytes`. False, with `bytes` empty, when the path is
// missing, not a regular file (a directory, a device, a pipe, a symlink loop), unreadable,
// empty or larger than `maxBytes`.
bool readDataFile(const char* path, std::size_t maxBytes, std::string& bytes);

// Reads the image at `path` and checks it (image_check.h), leaving in `bytes` what the
// engine is to be given. Null when it may be loaded, else why not: "not a readable data
// file" when reading it whole is refused, or the image check's refusal.
const char* readCheckedImage(const char* path, std::string& bytes);

// Reads the text .x model at `path` and checks it, leaving in `bytes` what the engine is
// to be given. Null when it may be loaded, else why not: "not a readable data file" when
// reading it whole is refused, or the model check's refusal.
const char* readCheckedModel(const char* path, std::string& bytes);

// Loads the text .x model at `path` (relative to the working directory) through
// readCheckedModel, into the scene manager's mesh cache under that name. Null when the file
// is missing or refused, as for a file the engine cannot load.
irr::scene::IAnimatedMesh* loadCheckedModel(irr::scene::ISceneManager* sceneManager,
                                            const char* path);
