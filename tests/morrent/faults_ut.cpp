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

#include "core/locator.h"
#include "core/platform/error.h"
#include "core/program.h"
#include "core/skins.h"
#include "inserter/vellix.h"
#include "inserter/view_portable.h"
#include "tests/morrent/fixture.h"

using namespace morrenttest;
using testsupport::ReadBytes;
using testsupport::WriteBytes;
namespace vv = vellix::portable_view;

namespace {

using Bytes = std::vector<std::uint8_t>;
const char* const kArchives[] = {"textures.mw4", "props.mw4"};

// Archives as the test saves them: textures, then props.
struct Pair {
    Bytes textures, props;
    bool operator==(const Pair&) const = default;
};

class Faults : public MorrentTest {
public:
    void SetUp() override {
        MorrentTest::SetUp();
        vellix::LoadedImage = {};
        vellix::CurrentSlot = 0;
        vv::Reset();
        gamegen::Options options;
        options.size = gamegen::Size::Tiny;
        for (int slot = 1; slot <= core::kLastSlot; ++slot)
            if (slot != 37) options.missingSlots.insert(slot);
        MakeGame(options);
        original = Archives();
    }

    Pair Archives() const { return {ReadBytes(Resource("textures.mw4")), ReadBytes(Resource("props.mw4"))}; }
    void Put(const Pair& p) {
        WriteBytes(Resource("textures.mw4"), p.textures);
        WriteBytes(Resource("props.mw4"), p.props);
    }
    // The archives, and the backups (none when p is null), as given.
    void PutAll(const Pair& archives, const Pair* backups) {
        Put(archives);
        PutBackups(backups);
    }
    void PutBackups(const Pair* p) {
        for (const char* a : kArchives) fs::remove(Resource(std::string(a) + "b"));
        if (!p) return;
        WriteBytes(Resource("textures.mw4b"), p->textures);
        WriteBytes(Resource("props.mw4b"), p->props);
    }
    // Every backup that exists equals the archive it was made of.
    void ExpectBackupsOf(const Pair& made) const {
        if (fs::exists(Resource("textures.mw4b"))) {
            EXPECT_TRUE(ReadBytes(Resource("textures.mw4b")) == made.textures);
        }
        if (fs::exists(Resource("props.mw4b"))) {
            EXPECT_TRUE(ReadBytes(Resource("props.mw4b")) == made.props);
        }
    }

    // The commands, each after the start-up of its program; true when it
    // showed its success message.
    // Morrent started, then command with the operations counted; false when
    // the start-up ended the program.
    bool RunMorrent(void (*command)()) {
        portable::Reset();
        SetRegistry();
        if (!core::RunCommand(morrent::Startup)) return false;
        Count();
        core::RunCommand(command);
        return true;
    }
    bool Patch() {
        return RunMorrent(morrent::PatchCommand) && !portable::Messages().empty() &&
               portable::Messages().back().text == "Done!";
    }
    bool MorrentRestore() {
        if (!RunMorrent(morrent::RestoreCommand)) return false;
        // The question, and nothing after it.
        return portable::Messages().size() == 1 && portable::Messages()[0].text == "Restore from backup?";
    }
    bool Insert() {
        StartVellix();
        vellix::LoadedImage.Width = vellix::LoadedImage.Height = 512;
        vellix::LoadedImage.BitsPerPixel = 24;
        vellix::LoadedImage.Pixels = testsupport::PatternPixels(512, 512);
        vellix::CurrentSlot = 37;
        Count();
        core::RunCommand(vellix::InsertSkin);
        return vv::StatusText == "Done.";
    }
    bool VellixRestore() {
        StartVellix();
        Count();
        core::RunCommand(vellix::RestoreOriginal);
        return vv::StatusText == "Done.";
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

    Pair original;
    long long injectAt = 0;
    int injectError = 0;

private:
    void SetRegistry() {
        portable::SetRegistryText(core::kGameKey, "EXE Path", game);
        portable::SetRegistryText(core::kGameKey, "CDPath", "D:\\");
    }
    void StartVellix() {
        portable::Reset();
        vv::Reset();
        SetRegistry();
        core::RunCommand(vellix::Startup);
        portable::Messages().clear();
    }
    // Operations count from the command's start; the fault armed for it.
    void Count() {
        portable::FileOperations = 0;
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
            if (succeeded) {
                EXPECT_TRUE(t.Archives() == original) << "success shown with a wrong result";
            }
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
            }
            t.ExpectBackupsOf(kept);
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
