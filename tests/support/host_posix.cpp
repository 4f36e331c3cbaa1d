/*
 * Builds the Linux side of the host helpers on the portable layer. Holds, the hidden and system
 * attributes, and the small drive are kept by that layer. Read-only uses the file's mode bits.
 * Each returned handle is an empty shared_ptr whose deleter undoes the layer's setting when the
 * last copy goes.
 */
#include "tests/support/host.h"

#include <cstdlib>

#include "core/platform/portable.h"
#include "core/platform/portable/faults.h"

#include "tests/support/testdir.h"

namespace testsupport {

// Not TEMP: the programs' tests point TEMP at folders of their own.
std::filesystem::path TempBase() {
    // TMPDIR when it is set and not empty, else /tmp.
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

std::string MakeHiddenFile(const std::filesystem::path& folder) {
    // The leading dot is what makes it hidden here.
    const std::string path = (folder / ".hidden.dat").string();
    WriteBytes(path, {1});
    return path;
}

std::shared_ptr<void> HoldFile(const std::string& path, Hold how) {
    const plat::portable::Hold hold = how == Hold::Exclusive       ? plat::portable::Hold::Exclusive
                                      : how == Hold::SharesReading ? plat::portable::Hold::SharesReading
                                                                   : plat::portable::Hold::SharesAllButRemoval;
    plat::portable::LockFile(path, -1, hold);
    // The layer lets go of every hold at once.
    return std::shared_ptr<void>(nullptr, [](void*) { plat::portable::ResetFaults(); });
}

void MakeReadOnly(const std::string& path) {
    // Removes the write bit for owner, group and others, leaving the read bits as they were.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                           std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
}

// The path is not looked at: on this host the answer is always yes.
bool ReadOnlyRefusesWrites(const std::string&) { return true; }

std::shared_ptr<void> SmallDrive(std::string& folder) {
    // 1 << 20 is 1048576 bytes, the 1 MiB the header promises. The limit belongs to the layer
    // rather than to a folder, so the temp base serves, and -1 lifts it on release.
    plat::portable::SetFreeBytes(1 << 20);
    folder = TempBase().string();
    return std::shared_ptr<void>(nullptr, [](void*) { plat::portable::SetFreeBytes(-1); });
}

void MakeHiddenSystem(const std::string& path) { plat::portable::HideFile(path); }

}  // namespace testsupport
