// hold: another program holding a file, as the road needs one: the running
// game (its archives open, sharing reading only), a virus scanner (sharing
// reading, writing and deletion, so that only a rename over the file
// fails), a program that shares nothing, or a scanner that opens the file
// the moment it appears and shares all but its removal.
//
//   hold PATH game|scanner|alone RELEASE
//   hold PATH pounce RELEASE
//
// The first form opens PATH, prints "held", and keeps it open until the file
// RELEASE exists (polled every 50 ms; at most five minutes). pounce prints
// "watching", then tries every millisecond to open PATH (reading, sharing
// reading and writing but not deletion); each time it gets the file it
// holds it until RELEASE exists or for six seconds, whichever comes first,
// and when RELEASE exists it prints how many times it got the file and how
// many times the file was there but refused to it, and ends.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

bool Released(const char* release) { return GetFileAttributesA(release) != INVALID_FILE_ATTRIBUTES; }

int Pounce(const char* path, const char* release) {
    std::printf("watching\n");
    std::fflush(stdout);
    unsigned got = 0, refused = 0;
    for (int waited = 0; waited < 300000 && !Released(release); ++waited) {
        const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) ++refused;
            Sleep(1);
            continue;
        }
        ++got;
        LARGE_INTEGER size{};
        GetFileSizeEx(file, &size);
        std::printf("got it (%lld bytes)\n", static_cast<long long>(size.QuadPart));
        std::fflush(stdout);
        for (int held = 0; held < 6000 && !Released(release); held += 50) Sleep(50);
        CloseHandle(file);
    }
    std::printf("got %u times, refused %u times\n", got, refused);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::printf("usage: hold PATH game|scanner|alone|pounce RELEASE\n");
        return 2;
    }
    const char* how = argv[2];
    if (std::strcmp(how, "pounce") == 0) return Pounce(argv[1], argv[3]);
    DWORD share = 0;
    if (std::strcmp(how, "game") == 0)
        share = FILE_SHARE_READ;
    else if (std::strcmp(how, "scanner") == 0)
        share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    else if (std::strcmp(how, "alone") != 0) {
        std::printf("usage: hold PATH game|scanner|alone|pounce RELEASE\n");
        return 2;
    }
    const HANDLE file = CreateFileA(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("cannot open %s (%lu)\n", argv[1], GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    for (int waited = 0; waited < 300000 && !Released(argv[3]); waited += 50) Sleep(50);
    CloseHandle(file);
    return 0;
}
