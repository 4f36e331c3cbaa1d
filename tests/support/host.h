// What differs between the hosts the tests run on (Windows under Wine, or
// Linux), picked at link time as the platform layer is: host_win32.cpp or
// host_posix.cpp.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace testsupport {

// The folder that holds the tests' temporary folders.
std::filesystem::path TempBase();

// Makes a one-byte file that the host counts as hidden in folder and returns
// its path: the hidden attribute on Windows, a leading dot elsewhere.
std::string MakeHiddenFile(const std::filesystem::path& folder);

// How another program holds a file, by the sharing it allows.
enum class Hold {
    Exclusive,            // nothing else may open it
    SharesReading,        // as the game holds its archives
    SharesAllButRemoval,  // as a virus scanner: read and written, never renamed or deleted
};
// Another program holds the file at path until the returned handle goes:
// a second handle with that sharing on Windows, the portable layer's hold
// elsewhere.
std::shared_ptr<void> HoldFile(const std::string& path, Hold how);
// The file at path made read-only, or hidden and system, as Explorer's
// properties (attrib +r, +h +s) make it.
void MakeReadOnly(const std::string& path);
// Whether writes to a read-only file are refused here: not under Wine run by
// root, which keeps the attribute in the file's mode and is let write anyway
// (the portable layer refuses them itself).
bool ReadOnlyRefusesWrites(const std::string& readOnlyPath);
void MakeHiddenSystem(const std::string& path);
// A folder on a drive of about 1 MiB that a test may fill: the portable
// layer's drive of limited size, or under Wine the drive the test run maps
// onto a small tmpfs (MW4_TEST_SMALL_DRIVE); empty where there is none.
// The drive is back to its own size when the returned handle goes.
std::shared_ptr<void> SmallDrive(std::string& folder);

}  // namespace testsupport
