// Registry operations in a process of their own, for the registry tests.
//   set KEY NAME NUMBER     REG_DWORD, saved when the key is closed
//   setsz KEY NAME TEXT     REG_SZ
//   keep KEY NAME NUMBER    REG_DWORD, key left open (saved at exit)
//   get KEY NAME            prints NAME=number, NAME="text" or NAME missing
//   repeat N ...            runs the operations after it N times
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HKEY Create(const char* path)
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) != ERROR_SUCCESS) {
        std::printf("cannot create %s\n", path);
        std::exit(1);
    }
    return key;
}

int Run(int argc, char** argv, int i)
{
    while (i < argc) {
        const std::string op = argv[i];
        if (op == "repeat" && i + 1 < argc) {
            const int n = std::atoi(argv[i + 1]);
            for (int k = 0; k < n; ++k)
                Run(argc, argv, i + 2);
            return argc;
        }
        if (i + 2 >= argc)
            return std::printf("bad arguments\n"), 2;
        HKEY key = Create(argv[i + 1]);
        const char* name = argv[i + 2];
        if (op == "get") {
            BYTE data[256];
            DWORD size = sizeof data, type = 0;
            if (RegQueryValueExA(key, name, NULL, &type, data, &size) != ERROR_SUCCESS)
                std::printf("%s missing\n", name);
            else if (type == REG_DWORD)
                std::printf("%s=%u\n", name, *reinterpret_cast<DWORD*>(data));
            else
                std::printf("%s=\"%s\"\n", name, reinterpret_cast<char*>(data));
            RegCloseKey(key);
            i += 3;
            continue;
        }
        if (i + 3 >= argc)
            return std::printf("bad arguments\n"), 2;
        if (op == "setsz") {
            RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(argv[i + 3]),
                           DWORD(std::strlen(argv[i + 3]) + 1));
        } else {
            const DWORD value = DWORD(std::strtoul(argv[i + 3], nullptr, 0));
            RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        }
        if (op != "keep")
            RegCloseKey(key);
        i += 4;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv, 1); }
