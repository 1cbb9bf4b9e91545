// Reading a data file whole, and handing a checked model to the engine from memory, so
// the engine loads exactly the bytes that were checked.
#include "data/data_file.h"
#include "data/image_check.h"
#include "data/x_model_check.h"

#include <irrlicht.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// The saver's tree is under 0.2 MB; this leaves room for a richer model while bounding
// what a damaged one can make the loader allocate.
const std::size_t maxModelBytes = 4u << 20;
// The largest image the saver ships is well under 1 MB.
const std::size_t maxImageBytes = 16u << 20;

// An archive in front of the engine's own file opening, which the engine goes through for
// the images only (the model comes from memory, see loadCheckedModel). Files that do not
// exist are left to the engine, which reports them missing.
class GuardedDataFiles : public irr::io::IFileArchive {
public:
    explicit GuardedDataFiles(irr::io::IFileSystem* fileSystem)
        : fileSystem(fileSystem), noFiles(fileSystem->createEmptyFileList("", false, false))
    {
    }
    ~GuardedDataFiles() override { noFiles->drop(); }

    irr::io::IReadFile* createAndOpenFile(const irr::io::path& filename) override
    {
        std::error_code error;
        const std::filesystem::file_status status =
            std::filesystem::status(filename.c_str(), error);
        if (status.type() == std::filesystem::file_type::not_found)
            return nullptr;
        std::string bytes;
        if (readCheckedImage(filename.c_str(), bytes))
            return fileSystem->createMemoryReadFile(&nothing, 0, filename, false);
        irr::c8* copy = new irr::c8[bytes.size()];
        bytes.copy(copy, bytes.size());
        return fileSystem->createMemoryReadFile(copy, static_cast<irr::s32>(bytes.size()),
                                                filename, true);
    }
    irr::io::IReadFile* createAndOpenFile(irr::u32) override { return nullptr; }
    const irr::io::IFileList* getFileList() const override { return noFiles; }

private:
    irr::io::IFileSystem* fileSystem;
    irr::io::IFileList* noFiles;
    irr::c8 nothing = 0;
};

} // namespace

void guardDataFiles(irr::io::IFileSystem* fileSystem)
{
    // The file system takes over this reference (it does not grab an added archive) and
    // drops it when it ends.
    fileSystem->addFileArchive(new GuardedDataFiles(fileSystem));
}

bool readDataFile(const char* path, std::size_t maxBytes, std::string& bytes)
{
    bytes.clear();
    std::error_code error;
    // status() follows symbolic links; a loop or a dangling link is an error here.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status))
        return false;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size == 0 || size > maxBytes)
        return false;

    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    // One byte more than measured, so a file that changed since is seen and refused.
    bytes.resize(static_cast<std::size_t>(size) + 1);
    const std::size_t got = std::fread(&bytes[0], 1, bytes.size(), file);
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError || got != size) {
        bytes.clear();
        return false;
    }
    bytes.resize(got);
    return true;
}

const char* readCheckedImage(const char* path, std::string& bytes)
{
    if (!readDataFile(path, maxImageBytes, bytes))
        return "not a readable data file";
    if (const char* refusal = imageRefusal(bytes.data(), bytes.size())) {
        bytes.clear();
        return refusal;
    }
    return nullptr;
}

const char* readCheckedModel(const char* path, std::string& bytes)
{
    if (!readDataFile(path, maxModelBytes, bytes))
        return "not a readable data file";
    // A trailing newline changes nothing for the loader and keeps its reads in the buffer.
    bytes += '\n';
    return xModelRefusal(bytes.data(), bytes.size());
}

irr::scene::IAnimatedMesh* loadCheckedModel(irr::scene::ISceneManager* sceneManager,
                                            const char* path)
{
    std::string bytes;
    if (readCheckedModel(path, bytes))
        return nullptr;

    irr::io::IReadFile* file = sceneManager->getFileSystem()->createMemoryReadFile(
        &bytes[0], static_cast<irr::s32>(bytes.size()), path, false);
    if (!file)
        return nullptr;
    irr::scene::IAnimatedMesh* mesh = sceneManager->getMesh(file);
    file->drop();
    return mesh;
}
