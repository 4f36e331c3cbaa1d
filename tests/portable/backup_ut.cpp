#include "core/backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "core/locator.h"
#include "core/platform/portable.h"
#include "core/program.h"
#include "tests/support/messages.h"
#include "tests/support/testdir.h"
#include "tools/gamegen/gamegen.h"

using namespace core;
namespace portable = plat::portable;
namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::TempDir;
using Bytes = std::vector<std::uint8_t>;

namespace {

class Backup : public ::testing::Test {
public:
    void SetUp() override {
        portable::Reset();
        ProgramName = "Morrent";
        fs::create_directories(dir.path() / "resource");
        MechPath = dir.path().string();
        MechSep = "\\";
        testsupport::WriteBytes(dir / "resource/props.mw4", archive);
    }
    void TearDown() override {
        fs::permissions(dir.path() / "resource", fs::perms::owner_all, fs::perm_options::add);
    }
    std::string Path(const std::string& name) const { return dir / ("resource/" + name); }
    std::string System(const std::string& name) const { return MechPath + "\\resource\\" + name; }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path() / "resource")) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    TempDir dir;
    const Bytes archive{1, 2, 3, 4};
};

TEST_F(Backup, CopiesTheArchiveBesideItWithAShellRequest) {
    EXPECT_TRUE(BackupFile("resource\\props.mw4", 0x1234));
    EXPECT_EQ(ReadBytes(Path("props.mw4b")), archive);
    ASSERT_EQ(portable::ShellCopies().size(), 1u);
    const auto& copy = portable::ShellCopies()[0];
    EXPECT_EQ(copy.owner, 0x1234u);
    EXPECT_EQ(copy.fromList, System("props.mw4") + std::string("\0\0", 2));
    // The shell copies to a name of its own beside the backup; only a whole
    // copy takes the backup's name.
    EXPECT_EQ(copy.toList, System("props.mw4b.tmp") + std::string("\0\0", 2));
    EXPECT_EQ(copy.title, std::string("Backing Up\0\0", 12));
    EXPECT_EQ(Files(), (std::vector<std::string>{"props.mw4", "props.mw4b"}));
    EXPECT_TRUE(portable::Messages().empty());
}

// The copy is on the disk before it bears the backup's name, and the name is
// given without replacing anything.
TEST_F(Backup, TheCopyIsFlushedBeforeItTakesTheBackupsName) {
    portable::Recording = true;
    EXPECT_TRUE(BackupFile("resource\\props.mw4", 0));
    using Kind = portable::FileEvent::Kind;
    std::vector<std::pair<Kind, std::string>> events;
    for (const auto& e : portable::Recorded())
        events.emplace_back(e.kind, fs::path(e.kind == Kind::Rename ? e.to : e.path).filename());
    EXPECT_EQ(events, (std::vector<std::pair<Kind, std::string>>{{Kind::Create, "props.mw4b.tmp"},
                                                                 {Kind::Write, "props.mw4b.tmp"},
                                                                 {Kind::Flush, "props.mw4b.tmp"},
                                                                 {Kind::Rename, "props.mw4b"}}));
}

// A backup is never overwritten, whatever its attributes: a hidden one is
// still found, and one that appears while the copy is made is kept.
TEST_F(Backup, AnExistingBackupIsNeverReplaced) {
    TempDir other;
    gamegen::WriteGame(other.path().string(), {});
    const Bytes older = ReadBytes(other / "resource/props.mw4");
    testsupport::WriteBytes(Path("props.mw4b"), older);
    portable::HideFile(System("props.mw4b"));
    EXPECT_TRUE(HasBackup("resource\\props.mw4"));
    EXPECT_FALSE(FileExists(System("props.mw4b"), 0));
    EXPECT_TRUE(BackupFile("resource\\props.mw4", 0));
    EXPECT_EQ(ReadBytes(Path("props.mw4b")), older);
    EXPECT_TRUE(portable::ShellCopies().empty());

    // Neither is what is no whole backup, but it is never taken for one made.
    const Bytes damaged(100, 9);
    testsupport::WriteBytes(Path("props.mw4b"), damaged);
    EXPECT_FALSE(BackupFile("resource\\props.mw4", 0));
    EXPECT_EQ(ReadBytes(Path("props.mw4b")), damaged);
    EXPECT_EQ(testsupport::MessageTexts(),
              std::vector<std::string>{"resource\\props.mw4b is damaged or incomplete, so resource\\props.mw4 was left "
                                       "as it was.\nKeep both files; if the game does not start, reinstall it."});
    testsupport::WriteBytes(Path("props.mw4b"), older);

    testsupport::WriteBytes(Path("copy"), {5});
    EXPECT_FALSE(plat::RenameToFreeName(System("copy"), System("props.mw4b")));
    EXPECT_EQ(ReadBytes(Path("props.mw4b")), older);
    EXPECT_EQ(ReadBytes(Path("copy")), Bytes{5});
    EXPECT_TRUE(plat::RenameToFreeName(System("copy"), System("free")));
    EXPECT_EQ(ReadBytes(Path("free")), Bytes{5});
    EXPECT_FALSE(fs::exists(Path("copy")));
}

// A copy that is not made leaves no backup and no temporary, says its real
// cause and what to do, and leaves the archive as it was.
TEST_F(Backup, ACopyNotMadeNamesItsCause) {
    const std::string advice = "Close the game (and any program that may hold the file) and try again.";
    const struct Case {
        const char* what;
        std::function<void(Backup&)> arrange;
        std::string message;
    } cases[] = {
        {"cancelled", [](Backup&) { portable::ShellCopyLimit = 2; },
         "the copy was cancelled.\nIt was left as it was. Try again when you are ready."},
        {"disk full", [](Backup&) { portable::SetFreeBytes(0); },
         "the disk is full.\nIt was left as it was. Make room on the drive and try again."},
        {"disk full, the shell saying aborted",
         [](Backup&) {
             portable::SetFreeBytes(0);
             portable::ShellFullDiskAborts = true;
         },
         "the disk is full.\nIt was left as it was. Make room on the drive and try again."},
        {"archive in use", [](Backup& t) { portable::LockFile(t.System("props.mw4"), -1); },
         "props.mw4 is in use by another program (is the game running?).\nIt was left as it was. " + advice},
        {"folder not writable",
         [](Backup& t) {
             fs::permissions(t.dir.path() / "resource", fs::perms::owner_write, fs::perm_options::remove);
         },
         "the folder that holds it cannot be written.\nIt was left as it was. Run the program as "
         "administrator, or make the game's folder writable, and try again."},
        {"failed outright", [](Backup&) { portable::ShellCopyFails = true; },
         "the copy failed (the shell's error 1117).\nIt was left as it was. Try again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        portable::Reset();
        testsupport::WriteBytes(Path("props.mw4b.tmp"), {5, 5, 5});  // left by a crash
        c.arrange(*this);
        EXPECT_FALSE(BackupFile("resource\\props.mw4", 0));
        EXPECT_EQ(portable::Messages().size(), 1u);
        if (!portable::Messages().empty()) {
            EXPECT_EQ(portable::Messages()[0].text, "resource\\props.mw4 could not be backed up: " + c.message);
        }
        TearDown();
        EXPECT_EQ(ReadBytes(Path("props.mw4")), archive);
        EXPECT_FALSE(fs::exists(Path("props.mw4b")));
        if (std::string(c.what) != "folder not writable") {
            EXPECT_FALSE(fs::exists(Path("props.mw4b.tmp")));
        }
        fs::remove(Path("props.mw4b.tmp"));
    }
}

// A lock that clears within a second (a virus scanner looking at the new
// copy) is waited for.
TEST_F(Backup, ALockThatClearsIsWaitedFor) {
    testsupport::WriteBytes(Path("props.mw4b.tmp"), {5});  // a leftover a scanner holds
    portable::LockFile(System("props.mw4b.tmp"), 600);
    RemoveLeftovers();
    EXPECT_FALSE(fs::exists(Path("props.mw4b.tmp")));
    EXPECT_GE(portable::ClockMs, 600);
    EXPECT_LT(portable::ClockMs, 1000);
    EXPECT_TRUE(BackupFile("resource\\props.mw4", 0));
    EXPECT_EQ(ReadBytes(Path("props.mw4b")), archive);
}

TEST_F(Backup, MissingSourceGivesTheMessageAndCopiesNothing) {
    BackupFile("resource\\textures.mw4", 0);
    RestoreFile("resource\\props.mw4", 0);
    ASSERT_EQ(portable::Messages().size(), 2u);
    for (const auto& m : portable::Messages()) {
        EXPECT_EQ(m.text, "MechPath path is invalid!");
        EXPECT_EQ(m.style, 16u);
        EXPECT_EQ(m.title, "Morrent");
    }
    EXPECT_TRUE(portable::ShellCopies().empty());
    EXPECT_FALSE(fs::exists(Path("textures.mw4b")));
}

class Restoring : public Backup {
public:
    void SetUp() override {
        Backup::SetUp();
        testsupport::WriteBytes(Path("props.mw4b"), backup);
    }
    const Bytes backup{7, 7, 7};
};

// The shell copies the backup beside the archive; the copy, on the disk and
// equal to the backup, then replaces the archive in one step.
TEST_F(Restoring, CopiesBesideTheArchiveThenReplacesItInOneStep) {
    portable::Recording = true;
    EXPECT_TRUE(RestoreFile("resource\\props.mw4", 0x55));
    EXPECT_EQ(ReadBytes(Path("props.mw4")), backup);
    ASSERT_EQ(portable::ShellCopies().size(), 1u);
    EXPECT_EQ(portable::ShellCopies()[0].title, std::string("Backing Up\0\0", 12));
    EXPECT_EQ(portable::ShellCopies()[0].fromList, System("props.mw4b") + std::string("\0\0", 2));
    EXPECT_EQ(portable::ShellCopies()[0].toList, System("props.mw4.tmp") + std::string("\0\0", 2));
    using Kind = portable::FileEvent::Kind;
    std::vector<Kind> kinds;
    for (const auto& e : portable::Recorded()) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Create, Kind::Write, Kind::Flush, Kind::Rename}));
    EXPECT_EQ(portable::Recorded().back().to, Path("props.mw4"));
    EXPECT_EQ(Files(), (std::vector<std::string>{"props.mw4", "props.mw4b"}));
}

// Whatever stops a restore, the archive is as it was, the backup is kept, no
// temporary is left, and the message names the cause.
TEST_F(Restoring, ARestoreNotMadeLeavesTheArchiveAsItWas) {
    const std::string head = "resource\\props.mw4 could not be restored from its backup: ";
    const std::string kept = ".\nIt was left as it was, and the backup is kept. ";
    const struct Case {
        const char* what;
        std::function<void(Restoring&)> arrange;
        std::string message;
    } cases[] = {
        {"cancelled", [](Restoring&) { portable::ShellCopyLimit = 1; },
         head + "the copy was cancelled" + kept + "Try again when you are ready."},
        {"disk full", [](Restoring&) { portable::SetFreeBytes(2); },
         head + "the disk is full" + kept + "Make room on the drive and try again."},
        {"disk full, the shell saying aborted",
         [](Restoring&) {
             portable::SetFreeBytes(2);
             portable::ShellFullDiskAborts = true;
         },
         head + "the disk is full" + kept + "Make room on the drive and try again."},
        {"backup in use", [](Restoring& t) { portable::LockFile(t.System("props.mw4b"), -1); },
         head + "props.mw4b is in use by another program (is the game running?)" + kept +
             "Close the game (and any program that may hold the file) and try again."},
        {"archive in use at the rename", [](Restoring& t) { portable::LockFile(t.System("props.mw4"), -1); },
         "resource\\props.mw4 is in use by another program, so it was left as it was.\n"
         "Close the game and restore again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        portable::Reset();
        c.arrange(*this);
        EXPECT_FALSE(RestoreFile("resource\\props.mw4", 0));
        ASSERT_EQ(portable::Messages().size(), 1u);
        EXPECT_EQ(portable::Messages()[0].text, c.message);
        EXPECT_EQ(portable::Messages()[0].style, 16u);
        EXPECT_EQ(ReadBytes(Path("props.mw4")), archive);
        EXPECT_EQ(ReadBytes(Path("props.mw4b")), backup);
        EXPECT_EQ(Files(), (std::vector<std::string>{"props.mw4", "props.mw4b"}));
    }
}

// A virus scanner that holds a file (it lets it be written, never renamed or
// removed) is named as the cause, and the file it holds by its own name: the
// backup's temporary, the restore's new archive, the archive itself.
TEST_F(Restoring, ATemporaryHeldByAScannerIsNamed) {
    const std::string heldNewArchive =
        "resource\\props.mw4.tmp is in use by another program, so resource\\props.mw4 was left as it was.\nClose the "
        "program that holds it (a virus scanner may, for a moment) and restore again.";
    const struct Case {
        const char* what;
        const char* held;
        std::function<bool()> command;
        std::string message;
    } cases[] = {
        {"the backup's temporary", "props.mw4b.tmp",
         [this] {
             fs::remove(Path("props.mw4b"));
             return BackupFile("resource\\props.mw4", 0);
         },
         "resource\\props.mw4 could not be backed up: props.mw4b.tmp is in use by another program (is the game "
         "running?).\nIt was left as it was. Close the game (and any program that may hold the file) and try again."},
        {"the restore's new archive", "props.mw4.tmp", [] { return RestoreFile("resource\\props.mw4", 0); },
         heldNewArchive},
        // Asking which file is held never makes an archive that is not there.
        {"the restore's new archive, with no archive", "props.mw4.tmp",
         [this] {
             fs::remove(Path("props.mw4"));
             return RestoreFile("resource\\props.mw4", 0);
         },
         heldNewArchive},
        // The scanner holds the archive itself: the archive is named, not the
        // new file the rename could not put in its place.
        {"the archive, at the restore's rename", "props.mw4", [] { return RestoreFile("resource\\props.mw4", 0); },
         "resource\\props.mw4 is in use by another program, so it was left as it was.\nClose the game and restore "
         "again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        portable::Reset();
        if (!fs::exists(Path("props.mw4b"))) testsupport::WriteBytes(Path("props.mw4b"), backup);
        if (std::string(c.held) == "props.mw4") testsupport::WriteBytes(Path("props.mw4"), archive);
        portable::LockFile(System(c.held), -1, portable::Hold::SharesAllButRemoval);
        EXPECT_FALSE(c.command());
        EXPECT_EQ(testsupport::MessageTexts(), std::vector<std::string>{c.message});
        if (fs::exists(Path("props.mw4")))
            EXPECT_EQ(ReadBytes(Path("props.mw4")), archive);
        else
            EXPECT_EQ(std::string(c.what), "the restore's new archive, with no archive");
        portable::ResetFaults();
        if (std::string(c.held) != "props.mw4") fs::remove(Path(c.held));
    }
}

// A read-only archive, and one held for a moment, are restored all the same.
TEST_F(Restoring, AReadOnlyOrBrieflyHeldArchiveIsRestored) {
    fs::permissions(Path("props.mw4"), fs::perms::owner_write, fs::perm_options::remove);
    portable::LockFile(System("props.mw4"), 300);
    EXPECT_TRUE(RestoreFile("resource\\props.mw4", 0));
    EXPECT_EQ(ReadBytes(Path("props.mw4")), backup);
    EXPECT_TRUE(portable::Messages().empty());
}

}  // namespace
