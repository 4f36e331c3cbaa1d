// Vellix's start-up, then an insert into slot 9, on a game folder built from
// the input: the parts between "=MW4=" markers become "resource\textures.mw4",
// "resource\props.mw4", "resource\textures.inx" and "resource\props.inx" (an
// empty part: no such file). Whatever the files hold, the start-up never
// changes an archive, and the insert changes no byte outside the data of the
// slot's seven pictures; a backup, once made, holds the archive as it was.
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

// Where the insert may write in the archive at path: the data of the entries
// at the given directory positions, as far as they lie inside the file.
std::vector<Range> WritableRanges(const std::string& path, const std::vector<std::int16_t>& positions) {
    std::vector<Range> ranges;
    try {
        core::ReadArchiveDirectory(path);
    } catch (const core::Error&) {
        return ranges;
    }
    const std::uint64_t size = std::filesystem::file_size(path);
    for (std::int16_t p : positions) {
        if (p < 0 || std::size_t(p) >= core::Directory.size()) continue;
        const core::ArchiveEntry& e = core::Directory[std::size_t(p)];
        if (!core::EntryDataInside(core::Header, e, size)) continue;
        const auto start = std::uint64_t(core::EntryDataPosition(core::Header, e));
        ranges.push_back({start, start + std::uint64_t(e.StoredSize)});
    }
    return ranges;
}

// The file at path holds before, except inside the ranges.
bool ChangedOnlyInside(const std::string& path, std::span<const std::uint8_t> before, const std::vector<Range>& ranges) {
    const std::vector<std::uint8_t> after = fuzz::ReadFile(path);
    if (after.size() != before.size()) return false;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i] == before[i]) continue;
        if (std::none_of(ranges.begin(), ranges.end(), [i](const Range& r) { return i >= r.start && i < r.end; }))
            return false;
    }
    return true;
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
    const auto parts = fuzz::Split(data, size, 4);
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

    // Slot 9 with a plain picture, as File > Open leaves it.
    const int slot = vellix::CurrentSlot;
    std::vector<std::int16_t> mips(core::TextureIndex[std::size_t(slot)].begin(),
                                   core::TextureIndex[std::size_t(slot)].end());
    const std::vector<Range> textureRanges = WritableRanges(textures, mips);
    const std::vector<Range> lobbyRanges =
        propsThere ? WritableRanges(props, {core::LobbyIndex[std::size_t(slot)]}) : std::vector<Range>{};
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

    FUZZ_CHECK(ChangedOnlyInside(textures, parts[0], textureRanges));
    FUZZ_CHECK(!propsThere || ChangedOnlyInside(props, parts[1], lobbyRanges));
    const std::string texturesBackup = resource + "textures.mw4b", propsBackup = resource + "props.mw4b";
    FUZZ_CHECK(!std::filesystem::exists(texturesBackup) || Holds(texturesBackup, parts[0]));
    FUZZ_CHECK(!std::filesystem::exists(propsBackup) || Holds(propsBackup, parts[1]));
    return 0;
}
