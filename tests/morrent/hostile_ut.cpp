// Game folders with damaged archives or backups, through both programs'
// commands: each command ends with its message, and no byte of any archive
// or backup changes (and no backup of a damaged archive is made).
#include <gtest/gtest.h>

#include "core/program.h"
#include "core/backup.h"
#include "core/binfile.h"
#include "inserter/vellix.h"
#include "inserter/view_portable.h"
#include "core/platform/portable/crash.h"
#include "tests/morrent/fixture.h"

using namespace morrenttest;
using testsupport::ReadBytes;

namespace {

using Bytes = std::vector<std::uint8_t>;
const char* const kFiles[] = {"textures.mw4", "props.mw4", "textures.mw4b", "props.mw4b"};

enum class Damage {
    CutDirectory, HugeCount, NamePastEnd, DataOutside, NegativeStoredSize,
    // The entry's data placed where other bytes live.
    IntoHeader, IntoDirectory, OverAnotherEntry,
};
struct DamageCase {
    const char* what;
    Damage damage;
    // How the directory reader names it; empty when the directory reads (a
    // count the file could hold reads its data as entries: only their
    // places betray them).
    const char* reason;
};
const DamageCase kDamages[] = {
    {"its directory cut short", Damage::CutDirectory, "its directory "},
    {"an entry count far too large", Damage::HugeCount, ""},
    {"its last name running past the end", Damage::NamePastEnd, "the name of entry "},
    {"an entry's data outside the file", Damage::DataOutside, ""},
    {"a negative stored size", Damage::NegativeStoredSize, ""},
};

// Damages the archive at path; the last two kinds hit the entry at position.
void DamageArchive(const std::string& path, Damage damage, std::size_t position) {
    core::ReadArchiveDirectory(path);
    const std::uint64_t end = core::DirectoryEnd(core::Directory);
    switch (damage) {
        case Damage::CutDirectory: fs::resize_file(path, core::kHeaderBytes + (end - core::kHeaderBytes) / 2); return;
        case Damage::NamePastEnd: fs::resize_file(path, end - 2); return;
        case Damage::HugeCount: core::Header.EntryCount = 0x7FFF; break;
        case Damage::DataOutside: core::Directory[position].DataOffset = 0x7FFF0000; break;
        case Damage::NegativeStoredSize: core::Directory[position].StoredSize = -5; break;
        case Damage::IntoHeader: core::Directory[position].DataOffset = -core::Header.DataStart; break;
        case Damage::IntoDirectory: core::Directory[position].DataOffset = 40 - core::Header.DataStart; break;
        case Damage::OverAnotherEntry: {
            // The largest other entry, so that the slot's picture fits inside the file.
            std::size_t other = position == 0 ? 1 : 0;
            for (std::size_t i = 0; i < core::Directory.size(); ++i)
                if (i != position && core::Directory[i].StoredSize > core::Directory[other].StoredSize) other = i;
            core::Directory[position].DataOffset = core::Directory[other].DataOffset;
            break;
        }
    }
    core::BinFile file(path, core::OpenMode::ReadWrite);
    core::WriteArchiveDirectory(file, core::Header, core::Directory);
    file.Close();
}

class Hostile : public MorrentTest {
public:
    // A tiny game as installed: no backups, no index files.
    void SetUp() override {
        MorrentTest::SetUp();
        gamegen::Options options;
        options.size = gamegen::Size::Tiny;
        MakeGame(options);
    }
    // The game patched by Morrent (backups made) and indexed by Vellix.
    void PatchAndIndex() {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Patch());
        ASSERT_EQ(Texts().back(), "Done!");
        ASSERT_TRUE(StartVellix());
        core::ProgramName = "Morrent";
    }
    bool StartVellix() {
        portable::Reset();
        vellix::portable_view::Reset();
        vellix::ResetState();
        SetRegistry();
        return core::RunCommand(vellix::Startup);
    }
    void SetRegistry() {
        portable::SetRegistryText(core::kGameKey, "EXE Path", game);
        portable::SetRegistryText(core::kGameKey, "CDPath", "D:\\");
    }
    bool StartMorrent() {
        portable::Reset();
        core::ProgramName = "Morrent";
        SetRegistry();
        return Start();
    }
    std::map<std::string, Bytes> Files() const {
        std::map<std::string, Bytes> files;
        for (const char* f : kFiles)
            if (fs::exists(Resource(f))) files[f] = ReadBytes(Resource(f));
        return files;
    }
    // The directory position of slot 20's mip 3 in the textures archive.
    std::size_t Slot20Mip3() const { return std::size_t(core::TextureIndex[20][3]); }
};

TEST_F(Hostile, VellixStartUpEndsOnADamagedDirectory) {
    for (const DamageCase& c : kDamages) {
        if (!*c.reason) continue;  // a directory that reads is the insert's to meet
        Restart();
        PatchAndIndex();
        DamageArchive(Resource("textures.mw4"), c.damage, 0);
        const auto before = Files();
        EXPECT_FALSE(StartVellix()) << c.what;
        ASSERT_EQ(Texts().size(), 1u) << c.what;
        const std::string prefix = "Run-time error '321':\n\nThe archive " + core::GamePath("resource\\textures.mw4") +
                                   " is damaged (" + c.reason;
        EXPECT_EQ(Texts()[0].substr(0, prefix.size()), prefix) << c.what;
        EXPECT_EQ(Files(), before) << c.what;
    }
}

// An insert writes only into its own entries: when one of the slot's
// pictures would land in the header, the directory, outside the file or on
// another entry's data, or the archive is damaged as Morrent would find it,
// the insert says so and writes nothing, and makes no backup of it.
TEST_F(Hostile, VellixInsertWritesOnlyIntoItsOwnEntries) {
    const struct Case {
        const char* what;
        const char* archive;
        Damage damage;
    } cases[] = {
        {"slot 20's mip 0 at offset 0", "textures.mw4", Damage::IntoHeader},
        {"slot 20's mip 0 in the directory", "textures.mw4", Damage::IntoDirectory},
        {"slot 20's mip 0 over another entry", "textures.mw4", Damage::OverAnotherEntry},
        {"slot 20's mip 0 outside the file", "textures.mw4", Damage::DataOutside},
        {"slot 20's mip 0 of a negative size", "textures.mw4", Damage::NegativeStoredSize},
        {"an entry count of 32767", "textures.mw4", Damage::HugeCount},
        {"slot 20's lobby picture over another entry", "props.mw4", Damage::OverAnotherEntry},
        {"slot 20's lobby picture at offset 0", "props.mw4", Damage::IntoHeader},
    };
    PatchAndIndex();
    const plat::portable::FolderImage patched = plat::portable::ReadFolder(game);
    for (const bool backups : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (backups ? ", backups in place" : ", no backups"));
            plat::portable::WriteFolder(game, patched);
            ASSERT_TRUE(StartVellix());
            if (!backups)
                for (const char* b : {"textures.mw4b", "props.mw4b"}) fs::remove(Resource(b));
            const bool textures = std::string(c.archive) == "textures.mw4";
            DamageArchive(Resource(c.archive), c.damage,
                          textures ? std::size_t(core::TextureIndex[20][0]) : std::size_t(core::LobbyIndex[20]));
            const auto before = Files();
            ASSERT_TRUE(StartVellix());
            vellix::LoadedImage.Width = vellix::LoadedImage.Height = 512;
            vellix::LoadedImage.BitsPerPixel = 24;
            vellix::LoadedImage.Pixels = testsupport::PatternPixels(512, 512);
            vellix::SkinClick(20);
            portable::Messages().clear();
            EXPECT_TRUE(core::RunCommand(vellix::InsertSkin));
            const std::string name = std::string("resource\\") + c.archive;
            EXPECT_EQ(Texts(), std::vector<std::string>{
                                   backups ? name + " is damaged, so it was left as it was.\nRestore the original "
                                                    "archives, then patch them again."
                                           : name + " is damaged, so it was left as it was and no backup of it was "
                                                    "made.\nIf the game does not start, reinstall it."});
            EXPECT_NE(vellix::portable_view::StatusText, "Done.");
            EXPECT_EQ(Files(), before);
        }
}

TEST_F(Hostile, MorrentNeverRebuildsOrRestoresFromADamagedBackup) {
    for (const DamageCase& c : kDamages) {
        Restart();
        PatchAndIndex();
        DamageArchive(Resource("textures.mw4b"), c.damage, 3);
        const auto before = Files();
        ASSERT_TRUE(StartMorrent());
        EXPECT_TRUE(Patch()) << c.what;
        // One advice for a damaged backup in both programs, and never to delete it.
        EXPECT_EQ(Texts().back(), "resource\\textures.mw4b is damaged or incomplete, so resource\\textures.mw4 was "
                                  "left as it was.\nKeep both files; if the game does not start, reinstall it.")
            << c.what;
        EXPECT_EQ(Files(), before) << c.what;

        ASSERT_TRUE(StartMorrent());
        EXPECT_TRUE(core::RunCommand(morrent::RestoreCommand)) << c.what;
        EXPECT_EQ(Texts(), std::vector<std::string>{"resource\\textures.mw4b is damaged or incomplete, so "
                                                    "resource\\textures.mw4 was left as it was.\nKeep both files; "
                                                    "if the game does not start, reinstall it."}) << c.what;
        EXPECT_EQ(Files(), before) << c.what;
    }
}

TEST_F(Hostile, MorrentMakesNoBackupOfADamagedArchive) {
    for (const char* archive : {"textures.mw4", "props.mw4"})
        for (const DamageCase& c : kDamages) {
            Restart();
            DamageArchive(Resource(archive), c.damage, 3);
            const auto before = Files();
            ASSERT_TRUE(StartMorrent());
            EXPECT_TRUE(Patch()) << archive << ": " << c.what;
            EXPECT_EQ(Texts().back(), std::string("resource\\") + archive +
                                          " is damaged, so it was left as it was and no backup of it was made.\n"
                                          "If the game does not start, reinstall it.") << archive << ": " << c.what;
            EXPECT_EQ(Files(), before) << archive << ": " << c.what;
        }
}

}  // namespace
