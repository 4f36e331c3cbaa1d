// Vellix's start-up, then an insert into a slot of 9 to 37, on a game folder
// built from the input: the parts between "=MW4=" markers become
// "resource\textures.mw4", "resource\props.mw4", "resource\textures.inx" and
// "resource\props.inx" (an empty part: no such file), and a fifth part's
// first byte picks the slot (9 without one). Whatever the files hold, the
// start-up never changes an archive, and the insert never changes a header,
// a directory or the data of any entry but the slot's seven pictures, known
// by their names in the archive; a backup, once made, holds the archive as
// it was, and is never made of a damaged archive.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/backup.h"
#include "core/locator.h"
#include "core/platform/error.h"
#include "core/platform/portable.h"
#include "core/program.h"
#include "core/skins.h"
#include "fuzz/fuzz.h"
#include "inserter/vellix.h"
#include "inserter/view_portable.h"

namespace {

namespace portable = plat::portable;

struct Range {
    std::uint64_t start = 0, end = 0;
};

// What the insert must never change in the archive at path: its header and
// directory, and the data of every entry but the slot's own, known by their
// names in the archive (never from the index under test). A directory that
// cannot be read protects the whole file.
std::vector<Range> ProtectedRanges(const std::string& path, const std::vector<std::string>& ownNames) {
    const std::uint64_t size = std::filesystem::file_size(path);
    try {
        core::ReadArchiveDirectory(path);
    } catch (const core::Error&) {
        return {{0, size}};
    }
    std::vector<Range> ranges{{0, std::min(core::DirectoryEnd(core::Directory), size)}};
    for (const core::ArchiveEntry& e : core::Directory) {
        if (std::any_of(ownNames.begin(), ownNames.end(),
                        [&](const std::string& name) { return core::NameMatches(e.Name, name); }))
            continue;
        const std::int64_t start = core::EntryDataPosition(core::Header, e);
        if (e.StoredSize <= 0 || start >= std::int64_t(size) || start + e.StoredSize <= 0) continue;
        ranges.push_back({std::uint64_t(std::max<std::int64_t>(start, 0)),
                          std::min(std::uint64_t(start + e.StoredSize), size)});
    }
    return ranges;
}

// The file at path holds before wherever the ranges say, and has its length.
bool UnchangedInside(const std::string& path, std::span<const std::uint8_t> before, const std::vector<Range>& ranges) {
    const std::vector<std::uint8_t> after = fuzz::ReadFile(path);
    if (after.size() != before.size()) return false;
    return std::all_of(ranges.begin(), ranges.end(), [&](const Range& r) {
        return std::equal(after.begin() + std::ptrdiff_t(r.start), after.begin() + std::ptrdiff_t(r.end),
                          before.begin() + std::ptrdiff_t(r.start));
    });
}

bool Holds(const std::string& path, std::span<const std::uint8_t> bytes) {
    const std::vector<std::uint8_t> held = fuzz::ReadFile(path);
    return held.size() == bytes.size() && std::equal(held.begin(), held.end(), bytes.begin());
}

void FreshState(const std::string& game) {
    portable::Reset();
    vellix::portable_view::Reset();
    vellix::ResetState();
    portable::SetDriveRoot(fuzz::Scratch() + "/drives");
    portable::SetRegistryText(core::kGameKey, "EXE Path", game);
    portable::SetRegistryText(core::kGameKey, "CDPath", "D:\\");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string game = fuzz::Scratch() + "/game";
    const std::string resource = game + "/resource/";
    std::filesystem::remove_all(game);
    std::filesystem::create_directories(resource);
    std::filesystem::create_directories(fuzz::Scratch() + "/drives/c");
    const auto parts = fuzz::Split(data, size, 5);
    const char* names[] = {"textures.mw4", "props.mw4", "textures.inx", "props.inx"};
    for (std::size_t i = 0; i < 4; ++i)
        if (!parts[i].empty()) fuzz::WriteFile(resource + names[i], parts[i]);
    const std::string textures = resource + "textures.mw4", props = resource + "props.mw4";
    const bool texturesThere = !parts[0].empty(), propsThere = !parts[1].empty();

    FreshState(game);
    const bool started = core::RunCommand(vellix::Startup);
    FUZZ_CHECK(!texturesThere || Holds(textures, parts[0]));
    FUZZ_CHECK(!propsThere || Holds(props, parts[1]));
    if (!started) return 0;
    FUZZ_CHECK(texturesThere && vellix::CurrentSlot == 9);

    // The slot a fifth part's first byte picks (slot 9 without one), with a
    // plain picture, as the Skin menu and File > Open leave them.
    const int slot = parts[4].empty() ? core::kFirstUserSlot
                                      : core::kFirstUserSlot + parts[4][0] % (core::kLastSlot - core::kFirstUserSlot + 1);
    vellix::SkinClick(slot);
    std::vector<std::string> mipNames;
    for (int m = 0; m < core::kMipLevels; ++m) mipNames.push_back(core::SkinTextureName(slot, m));
    const std::vector<Range> textureRanges = ProtectedRanges(textures, mipNames);
    const std::vector<Range> lobbyRanges =
        propsThere ? ProtectedRanges(props, {core::LobbySkinName(slot)}) : std::vector<Range>{};
    const bool texturesWhole = core::ArchiveIsWhole(textures), propsWhole = propsThere && core::ArchiveIsWhole(props);
    static core::ImageBuffer picture = [] {
        core::ImageBuffer p;
        p.Width = p.Height = 512;
        p.BitsPerPixel = 24;
        p.Pixels.assign(512 * 512 * 3, 0x5A);
        return p;
    }();
    std::swap(vellix::LoadedImage, picture);  // lent, not copied: the insert only reads it
    core::RunCommand(vellix::InsertSkin);
    std::swap(vellix::LoadedImage, picture);

    FUZZ_CHECK(UnchangedInside(textures, parts[0], textureRanges));
    FUZZ_CHECK(!propsThere || UnchangedInside(props, parts[1], lobbyRanges));
    // A backup holds the archive as it was, and is never made of a damaged one.
    const std::string texturesBackup = resource + "textures.mw4b", propsBackup = resource + "props.mw4b";
    FUZZ_CHECK(!std::filesystem::exists(texturesBackup) || (texturesWhole && Holds(texturesBackup, parts[0])));
    FUZZ_CHECK(!std::filesystem::exists(propsBackup) || (propsWhole && Holds(propsBackup, parts[1])));
    return 0;
}
