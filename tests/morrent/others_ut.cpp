// What other programs and earlier runs leave in the programs' way: a backup
// made hidden, the temporaries of a killed command on a nearly full drive,
// the game or a virus scanner holding a file (for good or for a moment), the
// player cancelling the shell's copy. Each command either does its work or
// leaves every archive as it was and says why; an original is never lost.
#include <gtest/gtest.h>

#include "tests/morrent/both.h"

using namespace morrenttest;

namespace {

class Others : public BothPrograms {};

TEST_F(Others, AHiddenBackupIsKeptThroughAPatchAndAnInsert) {
    ASSERT_TRUE(Patch());
    const Pair patched = Archives();
    for (const char* b : {"textures.mw4b", "props.mw4b"}) portable::HideFile(System(b));
    ASSERT_TRUE(Patch()) << LastMessage();
    EXPECT_TRUE(Archives() == patched);
    ASSERT_TRUE(Insert()) << LastMessage();
    EXPECT_TRUE(Backups() == original);
    ASSERT_TRUE(VellixRestore()) << LastMessage();
    EXPECT_TRUE(Archives() == original);
}

// A killed patch left its rebuilt archive and a backup copy behind; the drive
// has just the room the patch needs once they are gone.
TEST_F(Others, LeftoversOfAKilledPatchDoNotStopTheNext) {
    beforeCommand = [] { portable::SetFreeBytes(0); };
    ASSERT_FALSE(Patch());
    const std::string& text = LastMessage();
    ASSERT_EQ(text.rfind("Patching needs ", 0), 0u) << text;
    const long long needed = std::stoll(text.substr(15)) * 1048576;
    const Bytes leftover(4 << 20, 0x5A);
    testsupport::WriteBytes(Resource("textures.mw4.tmp"), leftover);
    testsupport::WriteBytes(Resource("props.mw4b.tmp"), Bytes(1000, 1));
    beforeCommand = [needed] { portable::SetFreeBytes(needed - (2 << 20)); };
    ASSERT_TRUE(Patch()) << LastMessage();
    for (const char* name : {"textures.mw4.tmp", "props.mw4b.tmp"}) EXPECT_FALSE(fs::exists(Resource(name))) << name;
    EXPECT_TRUE(Backups() == original);
}

// The game holds an archive (reading shared): the pass stops at its rename,
// says so, and leaves the archive as it was; a restore likewise. A hold that
// clears within a second is waited for.
TEST_F(Others, TheGameHoldingAnArchiveStopsThePassAtItsRename) {
    ASSERT_TRUE(Patch());
    const Pair patched = Archives();
    beforeCommand = [this] { portable::LockFile(System("textures.mw4"), -1, portable::Hold::SharesReading); };
    EXPECT_FALSE(Patch());
    EXPECT_EQ(LastMessage(), "resource\\textures.mw4 is in use by another program, so it was left as it was.\n"
                             "Close the game and patch again.");
    EXPECT_TRUE(Archives() == patched);
    EXPECT_FALSE(fs::exists(Resource("textures.mw4.tmp")));

    EXPECT_FALSE(MorrentRestore());
    EXPECT_EQ(LastMessage(), "resource\\textures.mw4 is in use by another program, so it was left as it was.\n"
                             "Close the game and restore again.");
    EXPECT_TRUE(Archives() == patched);  // the props archive stays patched with it

    EXPECT_FALSE(VellixRestore());
    EXPECT_EQ(vv::StatusText, "Restore failed.");
    EXPECT_TRUE(Read("textures.mw4") == patched.textures);
    EXPECT_TRUE(Read("props.mw4") == original.props);

    beforeCommand = [this] { portable::LockFile(System("textures.mw4"), 700, portable::Hold::SharesReading); };
    EXPECT_TRUE(MorrentRestore()) << LastMessage();
    EXPECT_TRUE(Archives() == original);
    EXPECT_TRUE(Patch()) << LastMessage();
    EXPECT_TRUE(Archives() == patched);
    EXPECT_TRUE(portable::ClockMs >= 700);
}

// Another program fills the game's drive while a pass writes its rebuild:
// the archive it was rebuilding is named, left as it was, with the room to
// make.
TEST_F(Others, ADriveFilledDuringThePatchNamesTheArchiveAndTheRoom) {
    beforeCommand = [this] {
        portable::OnPendingMessages = [this] {
            if (portable::FreeBytesLeft() < 0) portable::SetFreeBytes(1048576, game);
        };
    };
    EXPECT_FALSE(Patch());
    portable::OnPendingMessages = nullptr;
    const std::string head = "resource\\textures.mw4 was left as it was: the drive of " + core::MechPath +
                             " filled up while it was patched.\nPatching it needs ";
    EXPECT_EQ(LastMessage().rfind(head, 0), 0u) << LastMessage();
    EXPECT_NE(LastMessage().find(" MB free there, but only 1 MB are free. Make room and patch again."), std::string::npos)
        << LastMessage();
    EXPECT_TRUE(Archives() == original);
    EXPECT_FALSE(fs::exists(Resource("textures.mw4.tmp")));
    beforeCommand = nullptr;
    portable::SetFreeBytes(-1);  // room made
    EXPECT_TRUE(Patch()) << LastMessage();
}

// TEMP lies on a drive of its own, and that one is full: it is named, with
// its own figures, and the game's drive is not blamed.
TEST_F(Others, AFullTempDriveIsNamedAsTemp) {
    beforeCommand = [this] { portable::SetFreeBytes(1000, dir / "temp"); };
    EXPECT_FALSE(Patch());
    EXPECT_EQ(LastMessage(), "resource\\textures.mw4 was left as it was: the drive of the TEMP folder (" +
                                 morrent::TempPath +
                                 ") is full, so the placeholder pictures could not be put there.\nPatching needs 1 MB "
                                 "free there, but only 0 MB are free. Make room and patch again.");
    EXPECT_TRUE(Archives() == original);
    EXPECT_TRUE(fs::is_empty(dir.path() / "temp"));
    EXPECT_FALSE(fs::exists(Resource("textures.mw4.tmp")));
    beforeCommand = nullptr;
    portable::SetFreeBytes(-1);  // room made
    EXPECT_TRUE(Patch()) << LastMessage();
}

// The running game holds an archive (reading shared) when a skin is
// inserted: nothing is written, the archive is named as in use, and Vellix
// goes on; once the game is closed the insert is made.
TEST_F(Others, TheGameHoldingAnArchiveAtAnInsertIsInUseAndVellixGoesOn) {
    ASSERT_TRUE(Patch());
    const Pair patched = Archives();
    for (const char* held : {"textures.mw4", "props.mw4"}) {
        SCOPED_TRACE(held);
        ASSERT_TRUE(StartVellix());
        vellix::LoadedImage.Width = vellix::LoadedImage.Height = 512;
        vellix::LoadedImage.BitsPerPixel = 24;
        vellix::LoadedImage.Pixels = testsupport::PatternPixels(512, 512);
        vellix::CurrentSlot = 37;
        portable::LockFile(System(held), -1, portable::Hold::SharesReading);
        EXPECT_TRUE(core::RunCommand(vellix::InsertSkin)) << "Vellix ended";
        EXPECT_EQ(LastMessage(), "resource\\" + std::string(held) +
                                     " is in use by another program, so nothing was written and both archives were "
                                     "left as they were.\nClose the game and insert the skin again.");
        EXPECT_TRUE(Archives() == patched);
        EXPECT_FALSE(fs::exists(Resource("vellix.journal")));
        portable::ResetFaults();
    }
    EXPECT_TRUE(Insert()) << LastMessage();
}

// A virus scanner holds a placeholder picture in TEMP: it stays there, and
// the patch goes on.
TEST_F(Others, ATemporaryPictureThatCannotBeRemovedDoesNotStopThePatch) {
    const std::string picture = dir / "temp/1.jpg";
    beforeCommand = [&] { portable::LockFile(picture, -1, portable::Hold::SharesAllButRemoval); };
    ASSERT_TRUE(Patch()) << LastMessage();
    EXPECT_TRUE(fs::exists(picture));
}

// The player cancels the shell's copy of a restore: the shell deletes what it
// had written, the archive is as it was, and Vellix starts on it.
TEST_F(Others, ACancelledRestoreLeavesTheArchiveAndVellixStarts) {
    ASSERT_TRUE(Patch());
    const Pair patched = Archives();
    beforeCommand = [] { portable::ShellCopyLimit = 1000; };
    EXPECT_FALSE(MorrentRestore());
    EXPECT_EQ(LastMessage(), "resource\\textures.mw4 could not be restored from its backup: the copy was "
                             "cancelled.\nIt was left as it was, and the backup is kept. Try again when you are "
                             "ready.");
    EXPECT_TRUE(Archives() == patched);
    beforeCommand = nullptr;
    portable::ShellCopyLimit = -1;
    EXPECT_TRUE(StartVellix());
    EXPECT_TRUE(MorrentRestore());
    EXPECT_TRUE(Archives() == original);
}

// A copy that Windows' file virtualisation keeps of an archive (the game
// reads it instead of its own): the patch tells of it, once a run, with where
// it is; a run without one says nothing.
TEST_F(Others, AVirtualStoreCopyIsToldOfOnceARun) {
    const std::string folder = "C:\\Games\\MW4";
    gamegen::Options options;
    options.size = gamegen::Size::Tiny;
    gamegen::WriteGame(portable::HostPath(folder), options);
    portable::SetRegistryText(core::kGameKey, "EXE Path", folder);
    setenv("LOCALAPPDATA", "C:\\Users\\Player\\AppData\\Local", 1);
    ASSERT_TRUE(Patch()) << LastMessage();
    EXPECT_EQ(portable::Messages().size(), 2u);  // the question and "Done!"

    const std::string copy = "C:\\Users\\Player\\AppData\\Local\\VirtualStore\\Games\\MW4\\resource\\props.mw4";
    fs::create_directories(fs::path(portable::HostPath(copy)).parent_path());
    testsupport::WriteBytes(portable::HostPath(copy), {1, 2, 3});
    core::VirtualStoreTold = false;  // a new run
    ASSERT_TRUE(Patch()) << LastMessage();
    ASSERT_EQ(portable::Messages().size(), 3u);
    const auto& told = portable::Messages()[1];
    EXPECT_EQ(told.style, 64u);
    EXPECT_EQ(told.text, "Windows keeps a copy of the game's archives for programs run without the administrator's "
                         "rights, and the game reads this copy instead of its own:\n" + copy +
                         "\nThe changes are made to the game's own archives, so the game will not show them while "
                         "the copy is there. Delete the copy, then start the game.");
    EXPECT_TRUE(MorrentRestore()) << LastMessage();  // the same run: not again
    unsetenv("LOCALAPPDATA");
}

}  // namespace
