// Answers the Windows tests' questions about the run-time and about Lunmere.scr:
//   probe rand             the first three numbers of rand() after srand(1)
//   probe resources FILE   how many string tables FILE has, whether icon group 108 is
//                          there, the version's product version
//   probe manifest FILE    FILE's application manifest, as it is stored
//   probe child HWND       the first child window of HWND: class, title, client size
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int printRandomNumbers()
{
    srand(1);
    const int a = rand(), b = rand(), c = rand();
    std::printf("%d %d %d\n", a, b, c);
    return 0;
}

void printProductVersion(const char* file)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(file, &ignored);
    char* data = size ? static_cast<char*>(std::malloc(size)) : nullptr;
    void* value = nullptr;
    UINT length = 0;
    if (data && GetFileVersionInfoA(file, 0, size, data) &&
        VerQueryValueA(data, "\\StringFileInfo\\040904B0\\ProductVersion", &value, &length))
        std::printf("version: %s\n", static_cast<const char*>(value));
    else
        std::printf("version: none\n");
    std::free(data);
}

BOOL CALLBACK countResource(HMODULE, LPCSTR, LPSTR, LONG_PTR count)
{
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

int printResources(const char* file)
{
    HMODULE module = LoadLibraryExA(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        std::printf("cannot load %s\n", file);
        return 1;
    }
    int tables = 0;
    EnumResourceNamesA(module, RT_STRING, countResource, reinterpret_cast<LONG_PTR>(&tables));
    std::printf("string tables: %d\n", tables);
    std::printf("icon 108: %s\n", FindResourceA(module, MAKEINTRESOURCEA(108), RT_GROUP_ICON) ? "yes" : "no");
    FreeLibrary(module);
    printProductVersion(file);
    return 0;
}

int printManifest(const char* file)
{
    HMODULE module = LoadLibraryExA(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HRSRC resource = module ? FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)) : nullptr;
    HGLOBAL data = resource ? LoadResource(module, resource) : nullptr;
    if (!data) {
        std::printf("no manifest\n");
        return 1;
    }
    std::fwrite(LockResource(data), 1, SizeofResource(module, resource), stdout);
    FreeLibrary(module);
    return 0;
}

int printFirstChild(const char* number)
{
    HWND parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(number, nullptr, 10)));
    HWND child = FindWindowExA(parent, nullptr, nullptr, nullptr);
    if (!child) {
        std::printf("no child\n");
        return 1;
    }
    char className[128] = "", title[128] = "";
    GetClassNameA(child, className, sizeof className);
    GetWindowTextA(child, title, sizeof title);
    RECT client = {0, 0, 0, 0};
    GetClientRect(child, &client);
    std::printf("%s|%s|%ldx%ld|%s\n", className, title, client.right, client.bottom,
                IsWindowVisible(child) ? "visible" : "hidden");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "rand") == 0)
        return printRandomNumbers();
    if (argc == 3 && std::strcmp(argv[1], "resources") == 0)
        return printResources(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "manifest") == 0)
        return printManifest(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "child") == 0)
        return printFirstChild(argv[2]);
    std::fprintf(stderr, "usage: probe rand | resources FILE | manifest FILE | child HWND\n");
    return 2;
}
