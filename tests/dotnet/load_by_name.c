/* Loads "scanwire" by name, as the C# binding's DllImport does, after
 * loading the file named on the command line by its path (as the binding's
 * locator does), if any; says which file the system loader took and whether
 * it is Scanwire's native library. Exit status 0 when it is. */
#include <stdio.h>
#include <windows.h>

int main(int argc, char** argv) {
    if (argc > 1 && !LoadLibraryExA(argv[1], NULL, LOAD_WITH_ALTERED_SEARCH_PATH)) {
        printf("LoadLibraryEx(%s) failed: error %lu\n", argv[1], GetLastError());
        return 3;
    }
    HMODULE module = LoadLibraryA("scanwire");
    if (!module) {
        printf("LoadLibrary(scanwire) failed: error %lu\n", GetLastError());
        return 2;
    }
    char path[MAX_PATH] = "";
    GetModuleFileNameA(module, path, sizeof path);
    int ours = GetProcAddress(module, "OpenDevice") != NULL;
    printf("%s, %s\n", path, ours ? "with OpenDevice" : "without OpenDevice");
    return ours ? 0 : 1;
}
