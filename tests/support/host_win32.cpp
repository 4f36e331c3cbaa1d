#include "tests/support/host.h"

#include <windows.h>

#include "tests/support/testdir.h"

namespace testsupport {

std::filesystem::path TempBase() { return std::filesystem::temp_directory_path(); }

std::string MakeHiddenFile(const std::filesystem::path& folder) {
    const std::string path = (folder / "hidden.dat").string();
    WriteBytes(path, {1});
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
    return path;
}

}  // namespace testsupport
