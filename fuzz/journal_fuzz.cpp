// A journal left by a stopped insert, as the next start of either program
// finds it: the parts between "=MW4=" markers become
// "resource\textures.mw4", "resource\props.mw4" and "resource\vellix.journal"
// (an empty part: no such file). Whatever the three hold, finishing the
// journal never changes an archive's length, header or directory, writes
// only inside the data of the archive's own entries, and leaves no journal
// that it did not keep on purpose (a whole one it could not finish).
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/journal.h"
#include "core/locator.h"
#include "core/platform/error.h"
#include "core/platform/portable.h"
#include "core/program.h"
#include "fuzz/fuzz.h"

namespace {

namespace portable = plat::portable;

// Every byte that differs lies inside the data of an entry of the archive
// as it was (its directory read from before); a directory that cannot be
// read allows no change at all.
bool ChangedOnlyInsideEntries(const std::string& path, std::span<const std::uint8_t> before) {
    const std::vector<std::uint8_t> after = fuzz::ReadFile(path);
    if (after.size() != before.size()) return false;
    std::vector<int> starts(before.size() + 1, 0);  // +1 where an entry's data begin, -1 past their end
    fuzz::WriteFile(path + ".before", before);
    try {
        core::ReadArchiveDirectory(path + ".before");
        for (const core::ArchiveEntry& e : core::Directory) {
            const std::int64_t start = core::EntryDataPosition(core::Header, e);
            if (e.StoredSize <= 0 || start < std::int64_t(core::DirectoryEnd(core::Directory))) continue;
            if (start >= std::int64_t(before.size())) continue;
            ++starts[std::size_t(start)];
            --starts[std::size_t(std::min<std::int64_t>(start + e.StoredSize, std::int64_t(before.size())))];
        }
    } catch (const core::Error&) {
    }
    std::filesystem::remove(path + ".before");
    int inside = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        inside += starts[i];
        if (after[i] != before[i] && inside == 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string game = fuzz::Scratch() + "/game";
    const std::string resource = game + "/resource/";
    std::filesystem::remove_all(game);
    std::filesystem::create_directories(resource);
    const auto parts = fuzz::Split(data, size, 3);
    const char* names[] = {"textures.mw4", "props.mw4", "vellix.journal"};
    for (std::size_t i = 0; i < 3; ++i)
        if (!parts[i].empty()) fuzz::WriteFile(resource + names[i], parts[i]);

    portable::Reset();
    core::ResetLocator();
    core::ResetArchive();
    portable::SetRegistryText(core::kGameKey, "EXE Path", game);
    portable::SetRegistryText(core::kGameKey, "CDPath", "D:\\");
    FUZZ_CHECK(core::LocateGame() || parts[0].empty());
    bool finished = false;
    try {
        finished = core::FinishJournal();
    } catch (const core::Error&) {
    }
    for (std::size_t i = 0; i < 2; ++i)
        FUZZ_CHECK(parts[i].empty() ? !std::filesystem::exists(resource + names[i])
                                    : ChangedOnlyInsideEntries(resource + names[i], parts[i]));
    // Gone, set aside, or kept because it is whole and could not be finished.
    if (finished) FUZZ_CHECK(!std::filesystem::exists(resource + names[2]));
    return 0;
}
