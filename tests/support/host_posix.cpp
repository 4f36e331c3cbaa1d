#include "tests/support/host.h"

#include <cstdlib>

#include "tests/support/testdir.h"

namespace testsupport {

// Not TEMP: the programs' tests point TEMP at folders of their own.
std::filesystem::path TempBase() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

std::string MakeHiddenFile(const std::filesystem::path& folder) {
    const std::string path = (folder / ".hidden.dat").string();
    WriteBytes(path, {1});
    return path;
}

}  // namespace testsupport
