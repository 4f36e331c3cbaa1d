// Failing disks and kills at every file operation of the commands that touch
// the archives: Morrent's patch and restore, Vellix's insert and restore, and
// the backup copies they make. For each operation N the command runs with
// operation N failing (a full disk, a locked file) or the process killed
// there (a child process that stops dead, as after a crash or a power cut
// that the file system survives), and then:
//  - a success message ("Done!", "Done.") only ever comes with the right result;
//  - a backup that exists equals the archive it was made of;
//  - the command a player would run next, then a restore, bring back the
//    original archives byte for byte.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "core/journal.h"
#include "core/platform/error.h"
#include "tests/morrent/both.h"

using namespace morrenttest;
using testsupport::ReadBytes;

namespace {

class Faults : public BothPrograms {
public:
    void SetUp() override {
        BothPrograms::SetUp();
        beforeCommand = [this] { Count(); };
    }

    // Runs command with operation n failing (error) or killed (error 0).
    // Returns false when the command ended before operation n.
    bool Run(const std::function<bool()>& command, long long n, int error, bool& succeeded) {
        injectAt = n;
        injectError = error;
        if (error != 0) {
            succeeded = command();
            const bool reached = portable::FileOperations >= n;
            injectAt = 0;
            return reached;
        }
        const pid_t child = fork();
        if (child == 0) _exit(command() ? 0 : 1);
        int status = 0;
        waitpid(child, &status, 0);
        injectAt = 0;
        succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return WIFEXITED(status) && WEXITSTATUS(status) == portable::kKilledExitCode;
    }

    // Walks n over every operation of command, failing with each error given
    // and killing; check runs after each.
    void Walk(const std::function<void()>& prepare, const std::function<bool()>& command,
              const std::function<void(bool succeeded)>& check) {
        prepare();
        ASSERT_TRUE(command()) << "the command fails without faults";
        const long long total = portable::FileOperations;
        ASSERT_GT(total, 0);
        // Every operation fails as on a full disk, and is killed; a locked
        // file (the running game) behaves the same for most of them, so every
        // third one is enough for it.
        const struct {
            int error;
            long long step;
        } modes[] = {{core::err::DiskFull, 1}, {0, 1}, {core::err::PermissionDenied, 3}};
        for (const auto [error, step] : modes) {
            for (long long n = 1; n <= total; n += step) {
                SCOPED_TRACE("operation " + std::to_string(n) + " of " + std::to_string(total) +
                             (error ? ", failing with error " + std::to_string(error) : ", killed"));
                prepare();
                bool succeeded = false;
                if (!Run(command, n, error, succeeded)) break;
                check(succeeded);
                if (::testing::Test::HasFailure()) return;  // one report, not hundreds
            }
        }
    }

    long long injectAt = 0;
    int injectError = 0;

private:
    // Operations count from the command's start; the fault armed for it.
    void Count() {
        portable::FileOperations = 0;
        portable::FailAt = portable::KillAt = 0;
        if (injectError != 0) {
            portable::FailAt = injectAt;
            portable::FailError = injectError;
        } else {
            portable::KillAt = injectAt;
        }
    }
};

// The patch, from a game never patched (the backup copies too) and from one
// patched before (backups in place).
void WalkThePatch(Faults& t, bool backups) {
    int turn = 0;
    ASSERT_TRUE(t.Patch());
    const Pair patched = t.Archives(), original = t.original;
    t.Walk(
        [&] { t.PutAll(original, backups ? &original : nullptr); },
        [&] { return t.Patch(); },
        [&](bool succeeded) {
            const Pair now = t.Archives();
            if (succeeded) {
                EXPECT_TRUE(now == patched) << "success shown with a wrong result";
            }
            EXPECT_TRUE(now.textures == original.textures || now.textures == patched.textures);
            EXPECT_TRUE(now.props == original.props || now.props == patched.props);
            t.ExpectBackupsOf(original);
            // Every other time the player first restores with Vellix, which
            // must give the originals back whatever it reports (a backup not
            // made yet means its archive was never touched); then, or right
            // away, the player patches again (over what a kill left behind),
            // and restores with Morrent.
            if (++turn % 2 == 0) {
                t.VellixRestore();
                EXPECT_TRUE(t.Archives() == original);
            }
            ASSERT_TRUE(t.Patch()) << portable::Messages().back().text;
            EXPECT_TRUE(t.Archives() == patched);
            ASSERT_TRUE(t.MorrentRestore()) << portable::Messages().back().text;
            EXPECT_TRUE(t.Archives() == original);
        });
}

TEST_F(Faults, PatchWithBackupsToMakeLeavesEveryArchiveOriginalOrPatched) { WalkThePatch(*this, false); }
TEST_F(Faults, PatchWithBackupsInPlaceLeavesEveryArchiveOriginalOrPatched) { WalkThePatch(*this, true); }

// Both restores, from patched archives with their backups.
void WalkTheRestore(Faults& t, const std::function<bool()>& restore) {
    ASSERT_TRUE(t.Patch());
    const Pair patched = t.Archives(), original = t.original;
    t.Walk(
        [&] { t.PutAll(patched, &original); },
        restore,
        [&](bool succeeded) {
            const Pair now = t.Archives();
            if (succeeded) {
                EXPECT_TRUE(now == original) << "success shown with a wrong result";
            }
            // Each archive as it was or equal to its backup, never in between,
            // and Vellix starts on what is left.
            EXPECT_TRUE(now.textures == patched.textures || now.textures == original.textures);
            EXPECT_TRUE(now.props == patched.props || now.props == original.props);
            EXPECT_TRUE(t.StartVellix()) << t.LastMessage();
            EXPECT_TRUE(ReadBytes(t.Resource("textures.mw4b")) == original.textures);
            EXPECT_TRUE(ReadBytes(t.Resource("props.mw4b")) == original.props);
            ASSERT_TRUE(restore()) << portable::Messages().back().text;
            EXPECT_TRUE(t.Archives() == original);
        });
}

TEST_F(Faults, MorrentsRestoreAlwaysLeavesTheBackups) {
    WalkTheRestore(*this, [this] { return MorrentRestore(); });
}
TEST_F(Faults, VellixsRestoreAlwaysLeavesTheBackups) {
    WalkTheRestore(*this, [this] { return VellixRestore(); });
}

// The insert into patched archives, with the backups in place or still to make
// (archives that another tool prepared).
void WalkTheInsert(Faults& t, bool backups) {
    ASSERT_TRUE(t.Patch());
    const Pair patched = t.Archives(), original = t.original;
    ASSERT_TRUE(t.Insert());
    const Pair inserted = t.Archives();
    ASSERT_FALSE(inserted == patched);
    // Without backups, what the insert backs up is the patched pair.
    const Pair kept = backups ? original : patched;
    t.Walk(
        [&] { t.PutAll(patched, backups ? &original : nullptr); },
        [&] { return t.Insert(); },
        [&](bool succeeded) {
            if (succeeded) {
                EXPECT_TRUE(t.Archives() == inserted) << "success shown with a wrong result";
                // "Done." only with no whole journal of it left behind.
                if (fs::exists(t.Resource("vellix.journal"))) {
                    const Bytes j = ReadBytes(t.Resource("vellix.journal"));
                    core::Journal decoded;
                    EXPECT_NE(core::DecodeJournal(j.data(), j.size(), decoded), core::JournalRead::Whole)
                        << "\"Done.\" said over a whole journal";
                }
            }
            t.ExpectBackupsOf(kept);
            // The next start finishes a stopped insert: both archives as
            // they were, or both as the insert writes them.
            EXPECT_TRUE(t.StartVellix()) << t.LastMessage();
            EXPECT_TRUE(t.Archives() == patched || t.Archives() == inserted) << "an insert left torn";
            // The player inserts again, then restores.
            ASSERT_TRUE(t.Insert()) << (portable::Messages().empty() ? "" : portable::Messages().back().text);
            EXPECT_TRUE(t.Archives() == inserted);
            ASSERT_TRUE(t.VellixRestore());
            EXPECT_TRUE(t.Archives() == kept);
        });
}

TEST_F(Faults, InsertWithBackupsInPlaceNeverLosesThem) { WalkTheInsert(*this, true); }
TEST_F(Faults, InsertWithBackupsToMakeNeverLosesWhatTheyKeep) { WalkTheInsert(*this, false); }

}  // namespace
