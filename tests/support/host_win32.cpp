/*
 * Windows versions of the test host helpers: the temporary base folder, file attributes set
 * through SetFileAttributesA, and files held open with a chosen sharing mode so tests can run code
 * against locked, hidden or read-only files. A held handle comes back in a shared_ptr whose
 * deleter closes it, so the hold lasts until the last copy is dropped.
 */
#include "tests/support/host.h"

#include <windows.h>

#include <cstdlib>

#include "tests/support/testdir.h"

namespace testsupport {

std::filesystem::path TempBase() { return std::filesystem::temp_directory_path(); }

// Writes a one-byte file named hidden.dat, then marks it hidden; the attribute call replaces
// whatever attributes the file had.
std::string MakeHiddenFile(const std::filesystem::path& folder) {
    const std::string path = (folder / "hidden.dat").string();
    WriteBytes(path, {1});
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
    return path;
}

std::shared_ptr<void> HoldFile(const std::string& path, Hold how) {
    // Only SharesAllButRemoval opens for writing as well; the other holds only read.
    const DWORD access = how == Hold::SharesAllButRemoval ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    // Exclusive shares nothing and SharesReading lets others read. Any other value lets others
    // read and write, but without FILE_SHARE_DELETE they cannot delete or rename the file.
    const DWORD sharing = how == Hold::Exclusive       ? 0
                          : how == Hold::SharesReading ? FILE_SHARE_READ
                                                       : FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE held = CreateFileA(path.c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed open gives an empty pointer rather than one holding INVALID_HANDLE_VALUE, so
    // callers can test the result as a bool.
    if (held == INVALID_HANDLE_VALUE) return nullptr;
    return std::shared_ptr<void>(held, [](void* h) { CloseHandle(h); });
}

void MakeReadOnly(const std::string& path) { SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY); }

bool ReadOnlyRefusesWrites(const std::string& readOnlyPath) {
    HANDLE file = CreateFileA(readOnlyPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Any failure to open for writing counts as a refusal, whatever its cause.
    if (file == INVALID_HANDLE_VALUE) return true;
    CloseHandle(file);
    return false;
}

// Only reports the folder named by MW4_TEST_SMALL_DRIVE, or an empty string when it is unset;
// nothing is held, so the returned pointer is always empty.
std::shared_ptr<void> SmallDrive(std::string& folder) {
    const char* drive = std::getenv("MW4_TEST_SMALL_DRIVE");
    folder = drive ? drive : "";
    return nullptr;
}

void MakeHiddenSystem(const std::string& path) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}

}  // namespace testsupport
