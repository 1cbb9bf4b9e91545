// The double's loadable libraries and registry: the legacy family's services, scripted by
// the test. Libraries are found by name, case-insensitively; a library is "loaded in the
// process" while its reference count is above 0.
#include "platform/double/double_state.h"

#include <cstring>

namespace platform_double {

namespace {

// Returned for GetModuleHandleA(nullptr). No library record carries it, so FreeLibrary and
// GetProcAddress fail on it.
const uintptr_t moduleOfProgram = 0x400000;

Library* libraryByName(const char* name)
{
    // Names are compared upper-cased, so "kernel32.dll" and "KERNEL32.DLL" find the same library.
    std::string key = upperCase(name ? name : "");
    for (Library& library : world().libraries)
        if (library.name == key)
            return &library;
    return nullptr;
}

Library* libraryByHandle(HMODULE module)
{
    for (Library& library : world().libraries)
        if (library.handle == module && module)
            return &library;
    return nullptr;
}

// Returns a reference into the vector; a later push_back may move the elements, so callers use the
// result at once.
Library& addOrFindLibrary(const char* name)
{
    if (Library* existing = libraryByName(name))
        return *existing;
    World& w = world();
    Library library;
    library.name = upperCase(name);
    // The handle follows from the count: the first library gets 0x70010000, the second 0x70020000.
    // Libraries are never removed, so handles stay unique.
    library.handle = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x70000000u + 0x10000u * (w.libraries.size() + 1)));
    w.libraries.push_back(library);
    return w.libraries.back();
}

RegistryKey* openKey(HKEY key)
{
    uintptr_t index = reinterpret_cast<uintptr_t>(key);
    World& w = world();
    if (index == 0 || index > w.openKeys.size() || w.openKeys[index - 1].empty())
        return nullptr;
    auto it = w.registry.find(w.openKeys[index - 1]);
    return it == w.registry.end() ? nullptr : &it->second;
}

} // namespace

void addLibrary(const char* name, const char* procName, FARPROC proc)
{
    // Adding a procedure to an existing library keeps its handle and references; the same procName
    // replaces the old pointer.
    addOrFindLibrary(name).procs[procName] = proc;
}

void addLibraryWithoutProc(const char* name) { addOrFindLibrary(name); }

void markLibraryLoaded(const char* name)
{
    // Loaded by someone else in the process: found by GetModuleHandleA, not counted.
    ++addOrFindLibrary(name).references;
}

int loadedLibraryCount() { return world().loadedLibraries; }

void setRegistryValue(const char* key, const char* value, DWORD type, const void* data,
                      DWORD size)
{
    RegistryKey& entry = world().registry[upperCase(key)];
    // Setting a value brings back a key that setRegistryKeyMissing had marked missing.
    entry.missing = false;
    RegistryValue& stored = entry.values[upperCase(value)];
    stored.type = type;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    stored.data.assign(bytes, bytes + size);
}

void setRegistryKeyMissing(const char* key)
{
    // The key stays in the map, flagged, so RegOpenKeyExA answers ERROR_FILE_NOT_FOUND for it.
    RegistryKey& entry = world().registry[upperCase(key)];
    entry.missing = true;
    entry.values.clear();
}

int openRegistryKeyCount()
{
    int count = 0;
    // Closed handles keep their slot as an empty string, so this counts only open ones.
    for (const std::string& key : world().openKeys)
        count += !key.empty();
    return count;
}

} // namespace platform_double

using namespace platform_double;

HMODULE GetModuleHandleA(LPCSTR moduleName)
{
    record("GetModuleHandleA", nullptr, {}, moduleName ? moduleName : "");
    if (!moduleName)
        return reinterpret_cast<HMODULE>(moduleOfProgram);
    Library* library = libraryByName(moduleName);
    // A library added without markLibraryLoaded or LoadLibraryA has no references and is not
    // found.
    return library && library->references > 0 ? library->handle : nullptr;
}

HMODULE LoadLibraryA(LPCSTR fileName)
{
    record("LoadLibraryA", nullptr, {}, fileName ? fileName : "");
    Library* library = libraryByName(fileName);
    if (!library)
        return nullptr;
    ++library->references;
    ++world().loadedLibraries;
    return library->handle;
}

BOOL FreeLibrary(HMODULE module)
{
    record("FreeLibrary", nullptr, {reinterpret_cast<intptr_t>(module)});
    Library* library = libraryByHandle(module);
    // An unknown handle or a library already at zero changes nothing and returns FALSE.
    if (!library || library->references <= 0)
        return FALSE;
    --library->references;
    --world().loadedLibraries;
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    record("GetProcAddress", nullptr, {reinterpret_cast<intptr_t>(module)}, procName ? procName : "");
    Library* library = libraryByHandle(module);
    if (!library || library->references <= 0 || !procName)
        return nullptr;
    // Procedure names are matched exactly, case included, unlike library names.
    auto it = library->procs.find(procName);
    return it == library->procs.end() ? nullptr : it->second;
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, HKEY* result)
{
    record("RegOpenKeyExA", nullptr,
           {reinterpret_cast<intptr_t>(key), static_cast<intptr_t>(options), static_cast<intptr_t>(desired)},
           subKey ? subKey : "");
    World& w = world();
    std::string name = upperCase(subKey ? subKey : "");
    auto it = w.registry.find(name);
    // Only HKEY_CURRENT_USER opens anything, and subKey is looked up as a whole upper-cased path.
    if (key != HKEY_CURRENT_USER || it == w.registry.end() || it->second.missing)
        return ERROR_FILE_NOT_FOUND;
    w.openKeys.push_back(name);
    *result = reinterpret_cast<HKEY>(static_cast<uintptr_t>(w.openKeys.size()));
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                         LPBYTE data, LPDWORD dataSize)
{
    record("RegQueryValueExA", nullptr,
           {reinterpret_cast<intptr_t>(reserved), reinterpret_cast<intptr_t>(type),
            static_cast<intptr_t>(dataSize ? *dataSize : 0)},
           valueName ? valueName : "");
    RegistryKey* entry = openKey(key);
    if (!entry)
        return 6L;   // ERROR_INVALID_HANDLE
    auto it = entry->values.find(upperCase(valueName ? valueName : ""));
    if (it == entry->values.end())
        return ERROR_FILE_NOT_FOUND;
    // Checked only after the value is found, so a missing value still reports
    // ERROR_FILE_NOT_FOUND.
    if (data && !dataSize)
        return 87L;  // ERROR_INVALID_PARAMETER
    const RegistryValue& value = it->second;
    DWORD size = static_cast<DWORD>(value.data.size());
    if (type)
        *type = value.type;
    // With no buffer the call is a size query: it reports the size and succeeds.
    if (!data) {
        if (dataSize)
            *dataSize = size;
        return ERROR_SUCCESS;
    }
    // For a stored 8 bytes and a 4-byte buffer, *dataSize becomes 8 and the buffer is untouched.
    if (*dataSize < size) {
        *dataSize = size;
        return ERROR_MORE_DATA;   // nothing is copied
    }
    if (size)
        std::memcpy(data, value.data.data(), size);
    *dataSize = size;
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key)
{
    record("RegCloseKey", nullptr, {reinterpret_cast<intptr_t>(key)});
    uintptr_t index = reinterpret_cast<uintptr_t>(key);
    World& w = world();
    // Closing a handle twice returns ERROR_INVALID_HANDLE (6) the second time.
    if (index == 0 || index > w.openKeys.size() || w.openKeys[index - 1].empty())
        return 6L;
    // The slot is cleared, not erased, so other handles keep their indices and indices are never
    // reused.
    w.openKeys[index - 1].clear();
    return ERROR_SUCCESS;
}
