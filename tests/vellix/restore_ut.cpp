#include <gtest/gtest.h>

#include "core/program.h"
#include "inserter/view.h"
#include "tests/vellix/fixture.h"

using namespace vellixtest;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

class Restore : public VellixTest {
protected:
    void SetUp() override {
        VellixTest::SetUp();
        for (const char* backup : {"textures.mw4b", "props.mw4b"}) std::filesystem::remove(Resource(backup));
        MakeGame();
        Started();
        textures_ = ReadBytes(Resource("textures.mw4"));
        props_ = ReadBytes(Resource("props.mw4"));
    }
    // Backups that are archives of their own (another game's), so that what
    // a restore copies can be told from what was there.
    void Backups(bool textures, bool props) {
        const std::string other = dir / "other";
        gamegen::Options options;
        options.seed = 99;
        gamegen::WriteGame(other, options);
        backupTextures_ = ReadBytes(other + "/resource/textures.mw4");
        backupProps_ = ReadBytes(other + "/resource/props.mw4");
        if (textures) WriteBytes(Resource("textures.mw4b"), backupTextures_);
        if (props) WriteBytes(Resource("props.mw4b"), backupProps_);
    }
    bool Run(int answer) {
        portable::Answers().push_back(answer);
        return core::RunCommand(vellix::RestoreOriginal);
    }
    std::vector<std::uint8_t> textures_, props_, backupTextures_, backupProps_;
};

TEST_F(Restore, AsksFirstAndNoChangesNothing) {
    Backups(true, true);
    pv::StatusText = "Texture Loaded ready to insert";
    EXPECT_TRUE(Run(plat::kIdNo));
    ASSERT_EQ(portable::Messages().size(), 1u);
    EXPECT_EQ(portable::Messages()[0].text, "Restoring may require you to rerun the Morrent!\nDo you wish to continue?");
    EXPECT_EQ(portable::Messages()[0].style, 68u);
    EXPECT_EQ(portable::Messages()[0].title, "Continue?");
    EXPECT_EQ(ReadBytes(Resource("textures.mw4")), textures_);
    EXPECT_EQ(pv::StatusText, "Texture Loaded ready to insert");
}

// Backups made of patched archives (their first backups deleted) bring
// those back, and the restore says so of each instead of letting "Done."
// stand for the game's own archives.
TEST_F(Restore, BackupsOfPatchedArchivesAreNotTakenForTheGamesOwn) {
    for (const char* name : {"textures.mw4", "props.mw4"}) {
        gamegen::MakePrepared(Resource(name));
        std::filesystem::copy_file(Resource(name), Resource(std::string(name) + "b"));
    }
    EXPECT_TRUE(Run(plat::kIdYes));
    std::vector<std::string> texts = Texts();
    texts.erase(texts.begin());
    const std::string tail = " was restored from its backup, but that backup was made of an already patched "
                             "archive: the game's own archive is not back; reinstalling the game brings it back.";
    EXPECT_EQ(texts, (std::vector<std::string>{"textures.mw4" + tail, "props.mw4" + tail}));
}

TEST_F(Restore, CopiesEachBackupThatExists) {
    struct Case {
        bool textures, props;
        std::vector<std::string> messages, repaints;
    } cases[] = {
        {true, true, {}, {"Restoring resource\\textures.mw4 from backup", "Restoring resource\\props.mw4 from backup", "Done."}},
        // A missing backup leaves its archive as it is: the restore failed.
        {false, true, {"Backup texture file doesn't exist!"}, {"Restoring resource\\props.mw4 from backup", "Restore failed."}},
        {true, false, {"Backup props file doesn't exists!"}, {"Restoring resource\\textures.mw4 from backup", "Restore failed."}},
        {false, false, {"Backup texture file doesn't exist!", "Backup props file doesn't exists!"}, {"Restore failed."}},
    };
    for (const Case& c : cases) {
        Restart();
        Backups(c.textures, c.props);
        EXPECT_TRUE(Run(plat::kIdYes));
        std::vector<std::string> texts = Texts();
        texts.erase(texts.begin());
        EXPECT_EQ(texts, c.messages);
        for (std::size_t i = 1; i < portable::Messages().size(); ++i) EXPECT_EQ(portable::Messages()[i].style, 16u);
        EXPECT_EQ(pv::Repaints, c.repaints);
        EXPECT_EQ(ReadBytes(Resource("textures.mw4")), (c.textures ? backupTextures_ : textures_));
        EXPECT_EQ(ReadBytes(Resource("props.mw4")), (c.props ? backupProps_ : props_));
        for (const auto& copy : portable::ShellCopies()) {
            EXPECT_EQ(copy.title, std::string("Restoring\0\0", 11));
            EXPECT_EQ(copy.owner, vellix::view::Handle());
        }
        // The backups stay where they are.
        EXPECT_EQ(std::filesystem::exists(Resource("textures.mw4b")), c.textures);
    }
}

TEST_F(Restore, ReadOnlyPropsBackupGivesAWritableArchive) {
    Backups(true, true);
    std::filesystem::permissions(Resource("props.mw4b"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    std::filesystem::permissions(Resource("props.mw4"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    std::filesystem::remove(Resource("props.mw4"));
    EXPECT_TRUE(Run(plat::kIdYes));
    const auto perms = std::filesystem::status(Resource("props.mw4")).permissions();
    EXPECT_NE(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);
}

// A copy that was not made (the game holds the archive, the disk is full, the
// player cancelled the shell's copy) is told of by name, and "Done." is not
// shown; a missing archive after such a copy does not end the program.
TEST_F(Restore, ACopyNotMadeIsToldOfAndNeverCalledDone) {
    Backups(true, true);
    std::filesystem::remove(Resource("props.mw4"));
    portable::ShellCopyFails = true;
    EXPECT_TRUE(Run(plat::kIdYes));
    std::vector<std::string> texts = Texts();
    texts.erase(texts.begin());
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "resource\\textures.mw4 could not be restored from its backup: the copy failed (the "
                         "shell's error 1117).\nIt was left as it was, and the backup is kept. Try again.",
                         "resource\\props.mw4 could not be restored from its backup: the copy failed (the "
                         "shell's error 1117).\nIt was left as it was, and the backup is kept. Try again."}));
    EXPECT_EQ(pv::StatusText, "Restore failed.");
    EXPECT_EQ(ReadBytes(Resource("textures.mw4")), textures_);
}

// Each copy is made beside its archive first: without room for it, nothing
// is copied, and the player learns both figures.
TEST_F(Restore, TooLittleRoomForTheCopiesChangesNothing) {
    Backups(true, true);
    pv::StatusText = "Texture Loaded ready to insert";
    portable::SetFreeBytes(1000);
    EXPECT_TRUE(Run(plat::kIdYes));
    ASSERT_EQ(portable::Messages().size(), 2u);
    EXPECT_EQ(portable::Messages()[1].text.rfind("Restoring needs ", 0), 0u) << portable::Messages()[1].text;
    EXPECT_NE(portable::Messages()[1].text.find(", but only 0 MB are free.\nNothing was changed. Make room and "
                                                "restore again."),
              std::string::npos);
    EXPECT_TRUE(portable::ShellCopies().empty());
    EXPECT_EQ(ReadBytes(Resource("textures.mw4")), textures_);
    EXPECT_EQ(pv::StatusText, "Texture Loaded ready to insert");
}

// A backup that is cut short or damaged is never copied over its archive.
TEST_F(Restore, ADamagedBackupIsNeverCopied) {
    Backups(true, true);
    auto cut = backupTextures_;
    cut.resize(cut.size() / 2);
    WriteBytes(Resource("textures.mw4b"), cut);
    EXPECT_TRUE(Run(plat::kIdYes));
    ASSERT_EQ(portable::Messages().size(), 2u);
    EXPECT_EQ(portable::Messages()[1].text,
              "resource\\textures.mw4b is damaged or incomplete, so resource\\textures.mw4 was left as it was.\n"
              "Keep both files; if the game does not start, reinstall it.");
    EXPECT_EQ(ReadBytes(Resource("textures.mw4")), textures_);
    EXPECT_EQ(ReadBytes(Resource("props.mw4")), backupProps_);
    EXPECT_EQ(pv::StatusText, "Restore failed.");
}

}  // namespace
