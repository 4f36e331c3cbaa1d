// What differs between the hosts the tests run on (Windows under Wine, or
// Linux), picked at link time as the platform layer is: host_win32.cpp or
// host_posix.cpp.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// The folder that holds the tests' temporary folders.
std::filesystem::path TempBase();

// Makes a one-byte file that the host counts as hidden in folder and returns
// its path: the hidden attribute on Windows, a leading dot elsewhere.
std::string MakeHiddenFile(const std::filesystem::path& folder);

}  // namespace testsupport
