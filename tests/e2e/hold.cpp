// hold: another program holding a file, as the road needs one: the running
// game (its archives open, sharing reading only) or a virus scanner (sharing
// reading, writing and deletion, so that only a rename over the file fails).
//
//   hold PATH game|scanner RELEASE
//
// Opens PATH, prints "held", and keeps it open until the file RELEASE
// exists (polled every 50 ms; at most five minutes).
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[2], "game") != 0 && std::strcmp(argv[2], "scanner") != 0)) {
        std::printf("usage: hold PATH game|scanner RELEASE\n");
        return 2;
    }
    const DWORD share = std::strcmp(argv[2], "game") == 0 ? FILE_SHARE_READ
                                                          : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE file = CreateFileA(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("cannot open %s (%lu)\n", argv[1], GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    for (int waited = 0; waited < 300000 && GetFileAttributesA(argv[3]) == INVALID_FILE_ATTRIBUTES; waited += 50)
        Sleep(50);
    CloseHandle(file);
    return 0;
}
