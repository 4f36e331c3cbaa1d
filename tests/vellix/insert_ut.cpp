/*
 * Tests the Vellix skin insert on a generated game folder. Each test loads a 512x512 BMP through
 * the open dialog, clicks a slot and runs InsertSkin, which must back up both archives, check that
 * they are patched and that the slot's entries are its own, then write the slot's mip pictures
 * into textures.mw4 and its lobby picture into props.mw4. Tests read the archives as bytes before
 * and after a run and compare them. Several cases change files from a repaint hook, so the change
 * lands between the insert's checks and its writes. The expected messages are compared word for
 * word.
 */
#include <gtest/gtest.h>

#include "core/program.h"
#include "core/scaling.h"
#include "tests/support/archive.h"
#include "tests/vellix/fixture.h"

using namespace vellixtest;
using testsupport::ReadBytes;

namespace {

// Shown under a title that names the archive lacking the patch; the text is the same for either
// archive.
const std::string kNotPatched = "The Morrent is required to use the Vellix tool!";

// Said once when a backup is made of an archive that is patched already.
std::string PatchedBackup(const std::string& archive) {
    return archive + " is already patched and its backup is missing, so the backup made now is of the patched "
                     "archive: Restore will not bring back the game's own archive; reinstalling the game does.";
}

// Each test starts from a freshly generated game whose archives the insert treats as unpatched
// until Prepare is called.
class Insert : public VellixTest {
public:
    void SetUp() override {
        VellixTest::SetUp();
        game_ = MakeGame();
    }
    // The game's own archives backed up, as Morrent leaves them before it
    // patches.
    void BackUpOriginals() {
        // Copies named with a trailing b; the insert finds these and makes no backups of its own.
        for (const char* name : {"textures.mw4", "props.mw4"})
            std::filesystem::copy_file(Resource(name), Resource(std::string(name) + "b"));
    }
    void Load() {
        // The pixel values record their coordinates, so ExpectedTga can tell which source pixels
        // each scaled picture kept.
        testsupport::WriteBytes(dir / "skin.bmp", testsupport::Bmp24(512, 512, testsupport::PatternPixels(512, 512)));
        pv::DialogChoices.push_back(dir / "skin.bmp");
        ASSERT_TRUE(core::RunCommand(vellix::FileOpen));
        // Clearing what the load produced leaves only the insert's own messages and repaints to
        // check.
        portable::Messages().clear();
        pv::Repaints.clear();
    }
    bool Run(int slot) {
        vellix::SkinClick(slot);
        // The slot is clicked first because the command works on the selected slot.
        return core::RunCommand(vellix::InsertSkin);
    }
    // position is an index into the archive directory, as held in TextureIndex and LobbyIndex.
    std::vector<std::uint8_t> EntryData(const std::string& archive, std::int16_t position) {
        return testsupport::EntryData(Resource(archive), std::size_t(position));
    }
    gamegen::Game game_;
    // A case that rewrites props.mw4 itself sets this again, so the after-run comparison is made
    // against the rewritten file.
    std::vector<std::uint8_t> propsBefore;  // what the insert finds when it writes
};

// The TGA that an entry of side s must hold: header, then pixel (x, y) = source (k x, k y).
std::vector<std::uint8_t> ExpectedTga(int side) {
    const auto source = testsupport::PatternPixels(512, 512);
    // Uncompressed true-colour header (type 2), width and height little-endian at offsets 12 and
    // 14, 24 bits per pixel and descriptor 0x20 for a top-left origin, so the pixels follow top
    // row first.
    std::vector<std::uint8_t> t = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, std::uint8_t(side), std::uint8_t(side >> 8),
                                   std::uint8_t(side), std::uint8_t(side >> 8), 24, 0x20};
    // Sampling step: side 32 gives k = 16, so pixel (1, 2) of the entry is source pixel (16, 32),
    // with its bytes copied in PatternPixels' order.
    const int k = 512 / side;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            for (int c = 0; c < 3; ++c) t.push_back(source[(std::size_t(k * y) * 512 + std::size_t(k * x)) * 3 + std::size_t(c)]);
    return t;
}

// Too little room for the backups the insert must make: one message with
// both figures, before anything is copied or written.
TEST_F(Insert, TooLittleRoomForTheBackupsChangesNothing) {
    Prepare();
    Started();
    Load();
    const auto textures = ReadBytes(Resource("textures.mw4")), props = ReadBytes(Resource("props.mw4"));
    // Both backups, and the journal: the seven pictures and a page.
    std::uint64_t needed = textures.size() + props.size() + 4096 + core::TgaLength(core::kLobbySide);
    // Each mip level adds the length of its own TGA to what the backup step needs.
    for (int k = 0; k < core::kMipLevels; ++k) needed += core::TgaLength(core::MipSide(k));
    // 1048583 bytes free is shown as 1 MB, rounded down, while the amount needed is rounded up:
    // 1048577 bytes needed would show as 2 MB.
    portable::SetFreeBytes(1048576 + 7);
    // The refusal is a message, not an error, so the command still reports success.
    EXPECT_TRUE(Run(20));
    ASSERT_EQ(portable::Messages().size(), 1u);
    EXPECT_EQ(portable::Messages()[0].text,
              "Backing up needs " + std::to_string(needed / 1048576 + (needed % 1048576 != 0)) +
                  " MB free on the drive of " + core::MechPath +
                  ", but only 1 MB are free.\nNothing was changed. Make room and insert again.");
    EXPECT_EQ(portable::Messages()[0].style, 16u);
    // No shell copy means no backup was started.
    EXPECT_TRUE(portable::ShellCopies().empty());
    EXPECT_EQ(ReadBytes(Resource("textures.mw4")), textures);
    EXPECT_EQ(ReadBytes(Resource("props.mw4")), props);
    EXPECT_NE(pv::StatusText, "Done.");
}

// With no picture loaded, the insert asks for one and makes no backup.
TEST_F(Insert, WithoutAPictureAsksForOne) {
    Started();
    EXPECT_TRUE(Run(20));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Load a 512x512 image to use for a skin"});
    EXPECT_EQ(portable::Messages()[0].title, "Vellix");
    EXPECT_TRUE(portable::ShellCopies().empty());
    EXPECT_FALSE(std::filesystem::exists(Resource("textures.mw4b")));
}

TEST_F(Insert, UnpatchedArchivesGetOnlyTheTexturesBackup) {
    Started();
    Load();
    const auto textures = ReadBytes(Resource("textures.mw4"));
    const auto props = ReadBytes(Resource("props.mw4"));
    EXPECT_TRUE(Run(20));
    ASSERT_EQ(portable::Messages().size(), 1u);
    EXPECT_EQ(portable::Messages()[0].text, kNotPatched);
    EXPECT_EQ(portable::Messages()[0].title, "textures.mw4 not patched!");
    EXPECT_EQ(portable::Messages()[0].style, 0u);
    // The wait cursor is not left showing after this refusal.
    EXPECT_FALSE(portable::HourglassShown);
    EXPECT_EQ(ReadBytes(Resource("textures.mw4b")), textures);
    EXPECT_EQ(ReadBytes(Resource("textures.mw4")), textures);
    EXPECT_EQ(ReadBytes(Resource("props.mw4")), props);
    EXPECT_FALSE(std::filesystem::exists(Resource("props.mw4b")));
    // Only one repaint: the insert got no further than backing up textures.mw4.
    EXPECT_EQ(pv::Repaints, std::vector<std::string>{"Backing up resource\\textures.mw4"});
}

TEST_F(Insert, WritesTheSevenPicturesInPlaceAndNothingElse) {
    Prepare();
    Started();
    Load();
    const auto texturesBefore = ReadBytes(Resource("textures.mw4"));
    const auto propsAtStart = ReadBytes(Resource("props.mw4"));
    EXPECT_TRUE(Run(20));
    // Patched archives without backups: the backups made now are no way back
    // to the game's own archives, and the player is told so, once each.
    EXPECT_EQ(Texts(), (std::vector<std::string>{PatchedBackup("textures.mw4"), PatchedBackup("props.mw4")}));
    EXPECT_EQ(pv::StatusText, "Done.");
    EXPECT_EQ(pv::Repaints, (std::vector<std::string>{"Backing up resource\\textures.mw4",
                                                      "Backing up resource\\props.mw4",
                                                      "Quick Patching resource\\props.mw4", "Done."}));
    // The last step reached is saving the props TGA for slot 20.
    EXPECT_EQ(vellix::LastStep, "props SaveTGA 20");
    EXPECT_FALSE(portable::HourglassShown);
    // The backups hold the archives as they were just before this insert, which were already
    // patched.
    EXPECT_EQ(ReadBytes(Resource("textures.mw4b")), texturesBefore);
    EXPECT_EQ(ReadBytes(Resource("props.mw4b")), propsAtStart);

    // The seven entries hold the TGAs; every other byte is as it was.
    const auto& mips = core::TextureIndex[20];
    // Six mips, halving from 512: sides 512, 256, 128, 64, 32 and 16.
    for (std::size_t k = 0; k < 6; ++k)
        EXPECT_TRUE(EntryData("textures.mw4", mips[k]) == ExpectedTga(512 >> k)) << "mip " << k;
    EXPECT_TRUE(testsupport::OnlyEntriesChanged(Resource("textures.mw4"), texturesBefore,
                                                {mips.begin(), mips.end()}));
    const auto lobby = EntryData("props.mw4", core::LobbyIndex[20]);
    EXPECT_EQ(lobby, ExpectedTga(32));
    // The lobby picture is the same 32x32 picture as mip 4 (512 >> 4 = 32).
    EXPECT_EQ(lobby, EntryData("textures.mw4", mips[4]));
    EXPECT_TRUE(testsupport::OnlyEntriesChanged(Resource("props.mw4"), propsAtStart,
                                                {std::size_t(core::LobbyIndex[20])}));

    // "c:\test.tga" holds the 512x512 picture.
    EXPECT_EQ(ReadBytes(dir / "drives/c/test.tga"), ExpectedTga(512));
    // The work image is left at the last size written, 32 wide.
    EXPECT_EQ(vellix::WorkImage.Width, 32);
}

TEST_F(Insert, ASecondInsertMakesNoNewBackups) {
    Prepare();
    Started();
    Load();
    EXPECT_TRUE(Run(20));
    // The two shell copies are the first insert's two backups; the later inserts find those
    // backups and copy nothing more.
    EXPECT_EQ(portable::ShellCopies().size(), 2u);
    EXPECT_TRUE(Run(37));
    EXPECT_TRUE(Run(9));
    EXPECT_EQ(portable::ShellCopies().size(), 2u);
    // Slot 37's first mip and slot 9's lobby picture show that the later inserts still write.
    EXPECT_EQ(EntryData("textures.mw4", core::TextureIndex[37][0]), ExpectedTga(512));
    EXPECT_EQ(EntryData("props.mw4", core::LobbyIndex[9]), ExpectedTga(32));
}

TEST_F(Insert, UnpatchedPropsStopsAfterTheTextures) {
    // Only textures.mw4 is patched: it is backed up with the patched-backup warning, then
    // props.mw4 is backed up and refused.
    gamegen::MakePrepared(Resource("textures.mw4"));
    Started();
    Load();
    const auto props = ReadBytes(Resource("props.mw4"));
    EXPECT_TRUE(Run(20));
    EXPECT_EQ(Texts(), (std::vector<std::string>{PatchedBackup("textures.mw4"), kNotPatched}));
    EXPECT_EQ(portable::Messages()[1].title, "props.mw4 not patched!");
    EXPECT_EQ(ReadBytes(Resource("props.mw4b")), props);
    EXPECT_EQ(ReadBytes(Resource("props.mw4")), props);
    // Mip 5 has side 16 (512 >> 5); the textures entry holds the new picture even though props.mw4
    // was refused.
    EXPECT_EQ(EntryData("textures.mw4", core::TextureIndex[20][5]), ExpectedTga(16));
}

TEST_F(Insert, OneWrongLengthOrAStalePositionMeansNotPatched) {
    struct Case {
        const char* what;
        std::function<void(Insert&)> change;
    } cases[] = {
        {"mip 3 of another length",
         [](Insert& t) {
             core::BinFile f(t.Resource("textures.mw4"), core::OpenMode::ReadWrite);
             core::ReadArchiveDirectory(f);
             // Shrinking one stored size by a single byte is enough for the archive to count as
             // unpatched.
             core::Directory[std::size_t(core::TextureIndex[20][3])].StoredSize -= 1;
             core::WriteArchiveDirectory(f, core::Header, core::Directory);
             f.Close();
         }},
        {"an archive replaced by one with fewer entries",
         [](Insert& t) {
             gamegen::Options o;
             // With most slots left out, the replacement archive has far fewer entries than the
             // indexes built at start-up expect.
             o.missingSlots = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 24, 25};
             testsupport::TempDir other;
             gamegen::WriteGame(other.path().string(), o);
             std::filesystem::copy_file(other / "resource/textures.mw4", t.Resource("textures.mw4"),
                                        std::filesystem::copy_options::overwrite_existing);
             // Every index now points past the end, as an index kept from the earlier archive
             // would.
             for (auto& slot : core::TextureIndex) slot.fill(30000);  // far past its end
         }},
    };
    for (const Case& c : cases) {
        // Restart resets the platform state between cases, but the game folder is not regenerated
        // here.
        Restart();
        Prepare();
        Started();
        Load();
        c.change(*this);
        // Read after the change, so the run must leave the changed file untouched.
        const auto textures = ReadBytes(Resource("textures.mw4"));
        EXPECT_TRUE(Run(20)) << c.what;
        EXPECT_EQ(Texts(), std::vector<std::string>{kNotPatched}) << c.what;
        EXPECT_EQ(ReadBytes(Resource("textures.mw4")), textures) << c.what;
    }
}

// The insert writes only into the slot's own entries, judged on the handle
// it writes through: entries that are not the slot's by name (an index that
// points elsewhere, an archive replaced after its checks) and a backup's
// name that holds no whole backup stop it with a message that says why,
// before any byte of that archive (and, but for the props archive's own
// refusals, of the other) changes.
TEST_F(Insert, WritesNothingWhereTheSlotIsNotItsOwn) {
    // The message for entries whose names do not belong to the slot; it asks for a restart so the
    // skins are indexed again.
    const std::string notNamed = "resource\\textures.mw4 does not hold the skin pictures of slot 20 where the skin "
                                 "index puts them, so nothing was written.\nClose Vellix and start it again to index "
                                 "the skins anew.";
    struct Case {
        const char* what;
        // When true, both backups are copied in beforehand, so the backup checks pass and the case
        // reaches the slot checks.
        bool backups;  // made before the insert
        std::function<void(Insert&)> change;
        std::string message;
        // Cases that give no title expect this default.
        std::string title = "Vellix";
    } cases[] = {
        {"slot 20's cells pointing at slot 21's pictures", true,
         [](Insert&) {
             // Slot 20 now points at slot 21's entries, whose names are not slot 20's.
             core::TextureIndex[20] = core::TextureIndex[21];
             core::LobbyIndex[20] = core::LobbyIndex[21];
         },
         notNamed},
        {"props.mw4 replaced, after its checks, by one whose slots lie elsewhere", true,
         [](Insert& t) {
             // The hook fires on the repaint that follows the props checks and comes before the
             // props write, so the swap lands in that gap.
             pv::OnRepaint = [&t](const std::string& status) {
                 if (status != "Quick Patching resource\\props.mw4") return;
                 gamegen::Options o;
                 o.missingSlots = {1, 2, 3};
                 testsupport::TempDir other;
                 gamegen::WriteGame(other.path().string(), o);
                 gamegen::MakePrepared(other / "resource/props.mw4");
                 std::filesystem::copy_file(other / "resource/props.mw4", t.Resource("props.mw4"),
                                            std::filesystem::copy_options::overwrite_existing);
                 // The swapped-in file is the one that must come through the run unchanged.
                 t.propsBefore = ReadBytes(t.Resource("props.mw4"));
             };
         },
         "resource\\props.mw4 does not hold the skin pictures of slot 20 where the skin index puts them, so nothing "
         "was written.\nClose Vellix and start it again to index the skins anew."},
        {"props.mw4's lobby picture of slot 20 cut short after its checks", true,
         [](Insert& t) {
             pv::OnRepaint = [&t](const std::string& status) {
                 if (status != "Quick Patching resource\\props.mw4") return;
                 core::BinFile f(t.Resource("props.mw4"), core::OpenMode::ReadWrite);
                 core::ReadArchiveDirectory(f);
                 // One byte fewer after the checks turns props.mw4 into an unpatched archive,
                 // answered with the not-patched message and title.
                 core::Directory[std::size_t(core::LobbyIndex[20])].StoredSize -= 1;
                 core::WriteArchiveDirectory(f, core::Header, core::Directory);
                 f.Close();
                 t.propsBefore = ReadBytes(t.Resource("props.mw4"));
             };
         },
         kNotPatched, "props.mw4 not patched!"},
        // A lobby picture the installation lacks: no new index brings it back.
        {"slot 20's lobby picture missing from props.mw4 by name", true,
         [](Insert& t) {
             core::BinFile f(t.Resource("props.mw4"), core::OpenMode::Existing);
             core::ReadArchiveDirectory(f);
             std::string& name = core::Directory[std::size_t(core::LobbyIndex[20])].Name;
             // Changing one character near the end of the stored name leaves the entry in place
             // and of the same size, but under another name.
             name[name.size() - 5] = 'x';
             core::WriteArchiveDirectory(f, core::Header, core::Directory);
             f.Close();
             t.propsBefore = ReadBytes(t.Resource("props.mw4"));
         },
         "resource\\props.mw4 holds no picture named " + core::LobbySkinName(20) +
             " for slot 20, so nothing was written.\nPick another slot; reinstalling the game restores the archive."},
        {"a folder named textures.mw4b", false,
         [](Insert& t) { std::filesystem::create_directory(t.Resource("textures.mw4b")); },
         "resource\\textures.mw4b is a folder, not a backup, so resource\\textures.mw4 was left as it was.\nMove the "
         "folder elsewhere and try again."},
        {"a damaged file named props.mw4b", true,
         [](Insert& t) { testsupport::WriteBytes(t.Resource("props.mw4b"), {'M', 'W', '4', 0, 1}); },
         "resource\\props.mw4b is damaged or incomplete, so resource\\props.mw4 was left as it was.\nKeep both "
         "files; if the game does not start, reinstall it."},
        {"a folder named props.mw4b beside a good textures.mw4b", false,
         [](Insert& t) {
             // A good textures backup lets the insert pass textures.mw4 and meet the folder in
             // props' place.
             std::filesystem::copy_file(t.Resource("textures.mw4"), t.Resource("textures.mw4b"));
             std::filesystem::create_directory(t.Resource("props.mw4b"));
         },
         "resource\\props.mw4b is a folder, not a backup, so resource\\props.mw4 was left as it was.\nMove the "
         "folder elsewhere and try again."},
    };
    for (const Case& c : cases) {
        Restart();
        // The game is regenerated for each case, because cases rename entries and replace
        // archives.
        std::filesystem::remove_all(game);
        game_ = MakeGame();
        Prepare();
        if (c.backups)
            for (const char* name : {"textures.mw4", "props.mw4"})
                std::filesystem::copy_file(Resource(name), Resource(std::string(name) + "b"));
        Started();
        Load();
        const auto textures = ReadBytes(Resource("textures.mw4"));
        propsBefore = ReadBytes(Resource("props.mw4"));
        // The change comes after both reads, which is why a case that rewrites props.mw4 sets
        // propsBefore again.
        c.change(*this);
        EXPECT_TRUE(Run(20)) << c.what;
        // Cleared so the hook cannot fire during the next case.
        pv::OnRepaint = nullptr;
        EXPECT_EQ(Texts(), std::vector<std::string>{c.message}) << c.what;
        // Guarded so that an empty message list fails on the line above instead of indexing past
        // the end.
        if (!portable::Messages().empty()) {
            EXPECT_EQ(portable::Messages()[0].title, c.title) << c.what;
        }
        EXPECT_NE(pv::StatusText, "Done.") << c.what;
        EXPECT_EQ(ReadBytes(Resource("props.mw4")), propsBefore) << c.what;
        // Every check comes before the first write: the textures are as they
        // were, whatever the message names, and no journal is left.
        EXPECT_EQ(ReadBytes(Resource("textures.mw4")), textures) << c.what;
        // The journal's absence shows that no write was begun.
        EXPECT_FALSE(std::filesystem::exists(Resource("vellix.journal"))) << c.what;
    }
}

// An archive that vanishes between the checks and its write is not made
// anew: the open that writes fails, names the archive, and nothing is left
// in its place (an empty archive the game would fail on).
TEST_F(Insert, AnArchiveThatVanishedIsNotMadeAgain) {
    BackUpOriginals();
    Prepare();
    Started();
    Load();
    // props.mw4 is removed at the step just before its write, after all its checks have passed.
    pv::OnRepaint = [this](const std::string& status) {
        if (status == "Quick Patching resource\\props.mw4") std::filesystem::remove(Resource("props.mw4"));
    };
    EXPECT_FALSE(Run(20));
    pv::OnRepaint = nullptr;
    const std::string props = core::GamePath("resource\\props.mw4");
    // An error box with the number, the description with the path, and the step that failed.
    EXPECT_EQ(Texts(), std::vector<std::string>{"Error 53\nFile not found: " + props + "\nOpen File " + props});
    EXPECT_FALSE(std::filesystem::exists(Resource("props.mw4")));
}

TEST_F(Insert, NoRightToWriteTestTgaDoesNotStopTheInsert) {
    BackUpOriginals();
    Prepare();
    Started();
    Load();
    // Removing the folder behind "c:\" leaves nowhere to write test.tga; the insert still finishes
    // with no message.
    std::filesystem::remove_all(dir.path() / "drives" / "c");  // "c:\" cannot be written
    EXPECT_TRUE(Run(20));
    EXPECT_TRUE(portable::Messages().empty());
    EXPECT_EQ(pv::StatusText, "Done.");
    EXPECT_EQ(EntryData("props.mw4", core::LobbyIndex[20]), ExpectedTga(32));
}

TEST_F(Insert, AnErrorShowsNumberDescriptionAndStepThenEnds) {
    struct Case {
        const char* archive;
        std::string step;
    } cases[] = {
        {"textures.mw4", "Before Open "},
        {"props.mw4", "Open File "},
    };
    for (const Case& c : cases) {
        Restart();
        Prepare();
        Started();
        Load();
        // The result is not checked: this run only makes the backups and patches, so the next run
        // reaches the write.
        core::RunCommand(vellix::InsertSkin);  // backups made; both archives patched
        portable::Messages().clear();
        // Without owner write, opening the archive for writing fails with error 75. The cases
        // differ only in the step named: "Before Open" for textures, "Open File" for props.
        std::filesystem::permissions(Resource(c.archive), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
        EXPECT_FALSE(Run(21)) << c.archive;
        ASSERT_EQ(portable::Messages().size(), 1u) << c.archive;
        const std::string path = core::GamePath(std::string("resource\\") + c.archive);
        EXPECT_EQ(portable::Messages()[0].text, "Error 75\nPath/File access error: " + path + "\n" + c.step + path);
        EXPECT_EQ(portable::Messages()[0].style, 0u);
        EXPECT_EQ(portable::Messages()[0].title, "Vellix");
        EXPECT_TRUE(portable::HourglassShown);  // not reset before that box
        // The right to write is restored so the next case's Prepare can write the archive.
        std::filesystem::permissions(Resource(c.archive), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    }
}

// An archive that another tool damaged while Vellix was open: the insert
// raises its error, and neither archive has a byte changed (no mip written
// before the damaged one is found).
TEST_F(Insert, ADamagedArchiveIsLeftAsItWas) {
    // Moves the data of the entry at position past the end of the archive.
    auto moveOutside = [this](const std::string& archive, std::int16_t position) {
        core::ReadArchiveDirectory(Resource(archive));
        // The offset lies far past the end of the small generated archive.
        core::Directory[std::size_t(position)].DataOffset = 0x7FFF0000;
        core::BinFile file(Resource(archive), core::OpenMode::ReadWrite);
        core::WriteArchiveDirectory(file, core::Header, core::Directory);
        file.Close();
        return core::Directory[std::size_t(position)].EntryNumber;
    };
    // Refused before anything is written or backed up, as Morrent refuses
    // such an archive; the program goes on.
    const auto damaged = [](const char* archive) {
        return std::string("resource\\") + archive + " is damaged, so it was left as it was and no backup of it was "
                                                       "made.\nIf the game does not start, reinstall it.";
    };
    struct Case {
        const char* what;
        std::function<std::string()> damage;  // returns the message expected
    } cases[] = {
        {"the slot's fourth mip outside the textures archive",
         [&] {
             moveOutside("textures.mw4", core::TextureIndex[21][3]);
             return damaged("textures.mw4");
         }},
        {"the slot's lobby picture outside the props archive",
         [&] {
             moveOutside("props.mw4", core::LobbyIndex[21]);
             return damaged("props.mw4");
         }},
        {"the props archive cut inside its directory",
         [&] {
             // Cut to 30 bytes, the file ends inside its own directory.
             std::filesystem::resize_file(Resource("props.mw4"), 30);
             return damaged("props.mw4");
         }},
    };
    for (const Case& c : cases) {
        Restart();
        Prepare();
        Started();
        Load();
        // Slot 21 is selected before the damage; the damage then falls on that slot's own entries.
        vellix::SkinClick(21);
        // The damage comes after start-up and loading, so Vellix indexed the archives while they
        // were intact.
        const std::string expected = c.damage();
        const auto before = std::make_pair(ReadBytes(Resource("textures.mw4")), ReadBytes(Resource("props.mw4")));
        EXPECT_TRUE(core::RunCommand(vellix::InsertSkin)) << c.what;
        EXPECT_EQ(Texts(), std::vector<std::string>{expected}) << c.what;
        EXPECT_EQ(ReadBytes(Resource("textures.mw4")), before.first) << c.what;
        EXPECT_EQ(ReadBytes(Resource("props.mw4")), before.second) << c.what;
        // No backup exists afterwards, which shows the refusal came before any backup step.
        EXPECT_FALSE(std::filesystem::exists(Resource("textures.mw4b"))) << c.what;
        EXPECT_FALSE(std::filesystem::exists(Resource("props.mw4b"))) << c.what;
    }
}

TEST_F(Insert, MissingArchiveClosesTheWindow) {
    BackUpOriginals();
    Prepare();
    Started();
    Load();
    // props.mw4 is removed after start-up, so the insert fails and ends with the invalid-path
    // message.
    std::filesystem::remove(Resource("props.mw4"));
    EXPECT_FALSE(Run(20));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Mechwarrior path is invalid!"});
    EXPECT_EQ(portable::Messages()[0].style, 16u);
}

}  // namespace
