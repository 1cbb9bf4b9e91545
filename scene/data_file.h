// Guards between the data directory and the engine's loaders: a data file is read whole
// into memory only when it is a plain, readable file of sane size, and a text .x model is
// handed to the engine only when every count and index in it is one the engine's loader
// can take without crashing, hanging or allocating without bound.
#pragma once

#include <cstddef>
#include <string>

namespace irr {
namespace io { class IFileSystem; }
namespace scene { class IAnimatedMesh; class ISceneManager; }
}

// From here on every file the engine opens (images, models, the model's textures) is read
// whole through readDataFile first. One that is there but refused (a directory, a pipe,
// which would block the start-up, a symlink loop, an unreadable or oversized file) reaches
// the engine's loaders as an empty file, which they turn down as they do a missing one.
void guardDataFiles(irr::io::IFileSystem* fileSystem);

// Reads the file at `path` into `bytes`. False, with `bytes` empty, when the path is
// missing, not a regular file (a directory, a device, a pipe, a symlink loop), unreadable,
// empty or larger than `maxBytes`.
bool readDataFile(const char* path, std::size_t maxBytes, std::string& bytes);

// True when the engine's .x loader can read `size` bytes at `data` as they are: a text .x
// file (binary and compressed ones are refused) whose counts fit what the file holds,
// whose face, normal, weight and material indices stay in range, and whose frames,
// joints, meshes and materials stay within small limits. The last byte must be
// whitespace: the loader reads one byte past a number or a string.
bool xModelIsSafeToLoad(const char* data, std::size_t size);
// The same check with its verdict: null when the model is safe to load, else a short
// phrase naming the check that refused it ("a face index past the vertices").
const char* xModelRefusal(const char* data, std::size_t size);

// Reads the text .x model at `path` and checks it, leaving in `bytes` what the engine is
// to be given. Null when it may be loaded, else why not: "not a readable data file" when
// reading it whole is refused, or the model check's refusal.
const char* readCheckedModel(const char* path, std::string& bytes);

// Loads the text .x model at `path` (relative to the working directory) through the two
// checks above, into the scene manager's mesh cache under that name. Null when the file
// is missing or refused, as for a file the engine cannot load.
irr::scene::IAnimatedMesh* loadCheckedModel(irr::scene::ISceneManager* sceneManager,
                                            const char* path);
