/*
 * Checks FileExists against a table of paths in a temporary folder: ordinary and read-only files,
 * and wildcard patterns matching one, count as present, while an empty path, a hidden file, a
 * folder, a missing file or parent and an unmatched pattern do not.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/locator.h"
#include "tests/support/host.h"
#include "tests/support/testdir.h"

using namespace core;
using testsupport::TempDir;

namespace {

// Removes only the owner's write permission, so the file stays readable and must still count as
// existing.
std::string MakeReadOnly(const TempDir& dir) {
    const std::string path = dir / "readonly.dat";
    testsupport::WriteBytes(path, {1});
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    return path;
}

TEST(FileExists, MatchesOrdinaryFilesOnly) {
    TempDir dir;
    testsupport::WriteBytes(dir / "plain.mw4", {1});
    std::filesystem::create_directories(dir.path() / "folder");
    struct Case {
        std::string path;
        bool expected;
    } cases[] = {
        {"", false},
        {dir / "plain.mw4", true},
        {MakeReadOnly(dir), true},
        {testsupport::MakeHiddenFile(dir.path()), false},
        {dir / "folder", false},
        {dir / "absent.mw4", false},
        {dir / "absent/plain.mw4", false},
        {dir / "*.mw4", true},
        {dir / "pl?in.*", true},
        {dir / "*.zip", false},
        {std::string("\x01:\\no\\such\\drive"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(FileExists(c.path, 0), c.expected) << c.path;
}

}  // namespace
