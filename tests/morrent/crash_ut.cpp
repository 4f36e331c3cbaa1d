// The crash-state explorer: what a power cut may leave of the game folder at
// any moment of a command, and what a player can do on it next.
//
// Each command that writes (Morrent's patch, from a game never patched and
// from one with its backups; both restores; Vellix's insert with its backups
// in place and still to make) runs once on the small game folder while the
// portable layer records every file operation. For every point of that
// record, the persistence model (core/platform/portable/crash.h) gives the
// states a power cut there may leave; on each of them:
//  - the original bytes of each archive are in the archive or in its backup,
//    and a backup that exists holds what it was made of;
//  - Vellix starts, and after the insert's states both archives are then as
//    they were or both as the insert writes them;
//  - when the command said it succeeded, every state a cut right after it
//    may leave holds what it said;
// and on a sample of them (on every one with MW4_CRASH_FULL=1, which
// scripts/crashstates.sh sets) the commands a player would run next (Morrent's
// restore, the patch, the insert, Vellix's restore), each on the state as the
// cut left it, never say "Done" of what they did not do and never lose an
// original.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/journal.h"
#include "core/platform/portable/crash.h"
#include "tests/morrent/both.h"

using namespace morrenttest;
using plat::portable::CrashState;
using plat::portable::FolderImage;

namespace {

bool Full() {
    const char* full = std::getenv("MW4_CRASH_FULL");
    return full && *full && std::string(full) != "0";
}

// States on which the next commands run in a sampled exploration, per command.
constexpr std::size_t kSampled = 24;

class Crashes : public BothPrograms {
public:
    void SetUp() override {
        BothPrograms::SetUp();
        // The results a command may claim, made once without faults.
        ASSERT_TRUE(Patch());
        patched = Archives();
        ASSERT_TRUE(Insert());
        inserted = Archives();
        PutAll(original, nullptr);
    }

    const std::string Folder() const { return game; }

    // What the player does next on a state, each command on the state as the
    // cut left it; kept is what the backups must hold.
    void NextCommands(const FolderImage& state, const Pair& kept) {
        const auto run = [&](const char* what, const std::function<bool()>& command, const Pair& claim) {
            SCOPED_TRACE(std::string("then ") + what);
            plat::portable::WriteFolder(Folder(), state);
            const bool said = command();
            if (said) {
                EXPECT_TRUE(Archives() == claim) << "\"Done\" said of what was not done";
            }
            ExpectRecoverable(kept);
        };
        run("Morrent's restore", [&] { return MorrentRestore(); }, kept);
        run("the patch", [&] { return Patch(); }, patched);
        run("the insert", [&] { return Insert(); }, inserted);
        run("Vellix's restore", [&] { return VellixRestore(); }, kept);
    }

    // Each original in its archive or its backup; each backup what it was
    // made of.
    void ExpectRecoverable(const Pair& kept) const {
        EXPECT_TRUE(Read("textures.mw4") == kept.textures || Read("textures.mw4b") == kept.textures)
            << "the original textures archive is lost";
        EXPECT_TRUE(Read("props.mw4") == kept.props || Read("props.mw4b") == kept.props)
            << "the original props archive is lost";
        ExpectBackupsOf(kept);
    }

    // Runs command on the folder as it is, recorded; then explores every
    // point of the record. claim: what the command must have left when it
    // said it succeeded.
    // whole: for the insert, the archives as they were before it; once a
    // program has started on what a cut left, both must be those, or both
    // what the insert writes.
    void Explore(const char* name, const std::function<bool()>& command, const Pair& kept, const Pair& claim,
                 const Pair* whole = nullptr) {
        const FolderImage before = plat::portable::ReadFolder(Folder());
        beforeCommand = [] {
            plat::portable::ResetRecord();
            plat::portable::Recording = true;
        };
        const bool succeeded = command();
        plat::portable::Recording = false;
        beforeCommand = nullptr;
        ASSERT_TRUE(succeeded) << name << " fails without faults: " << LastMessage();
        const std::vector<plat::portable::FileEvent> events = plat::portable::Recorded();
        ASSERT_FALSE(events.empty());

        std::vector<std::pair<std::size_t, CrashState>> all;  // point, state
        for (std::size_t point = 0; point <= events.size(); ++point)
            for (CrashState& s : plat::portable::CrashStates(before, Folder(), events, point))
                all.emplace_back(point, std::move(s));
        const std::size_t stride = Full() ? 1 : std::max<std::size_t>(1, all.size() / kSampled);
        std::size_t followed = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            const auto& [point, state] = all[i];
            SCOPED_TRACE(std::string(name) + ": power cut after event " + std::to_string(point) + " of " +
                         std::to_string(events.size()) + ", " + state.how);
            plat::portable::WriteFolder(Folder(), state.files);
            ExpectRecoverable(kept);
            if (point == events.size()) {
                EXPECT_TRUE(Archives() == claim) << "success said before it was on the disk";
            }
            plat::portable::WriteFolder(Folder(), state.files);
            EXPECT_TRUE(StartVellix()) << LastMessage();
            if (whole) {
                EXPECT_TRUE(Archives() == *whole || Archives() == claim) << "an insert left torn";
                ForeignWriteIsLeftAlone(state.files);
            }
            if (i % stride == 0) {
                NextCommands(state.files, kept);
                ++followed;
            }
            if (HasFailure()) return;  // one report, not hundreds
        }
        std::printf("crash states: %-34s %3zu events, %4zu states, next commands on %zu\n", name, events.size(),
                    all.size(), followed);
    }

    // Where the cut left a whole journal: had another program (or another
    // copy of the archive) written into one of its pieces since, the start
    // leaves that archive byte for byte as it found it.
    void ForeignWriteIsLeftAlone(const FolderImage& state) {
        const auto journal = state.find("resource/vellix.journal");
        if (journal == state.end()) return;
        core::Journal j;
        if (core::DecodeJournal(journal->second.data(), journal->second.size(), j) != core::JournalRead::Whole) return;
        FolderImage changed = state;
        Bytes& textures = changed["resource/textures.mw4"];
        textures[std::size_t(j.archives[0].pieces[1].offset) + 100] ^= 0x5A;
        const Bytes found = textures;
        plat::portable::WriteFolder(Folder(), changed);
        EXPECT_TRUE(StartVellix()) << LastMessage();
        EXPECT_TRUE(Read("textures.mw4") == found) << "a journal written over another program's bytes";
    }

    Pair patched, inserted;
};

TEST_F(Crashes, ThePatchWithBackupsToMake) {
    Explore("the patch, backups to make", [this] { return Patch(); }, original, patched);
}

TEST_F(Crashes, ThePatchWithBackupsInPlace) {
    PutAll(original, &original);
    Explore("the patch, backups in place", [this] { return Patch(); }, original, patched);
}

TEST_F(Crashes, MorrentsRestore) {
    PutAll(patched, &original);
    Explore("Morrent's restore", [this] { return MorrentRestore(); }, original, original);
}

TEST_F(Crashes, VellixsRestore) {
    PutAll(patched, &original);
    Explore("Vellix's restore", [this] { return VellixRestore(); }, original, original);
}

TEST_F(Crashes, TheInsertWithBackupsInPlace) {
    PutAll(patched, &original);
    Explore("the insert, backups in place", [this] { return Insert(); }, original, inserted, &patched);
}

// Archives another tool prepared: what the insert backs up is the patched pair.
TEST_F(Crashes, TheInsertWithBackupsToMake) {
    PutAll(patched, nullptr);
    Explore("the insert, backups to make", [this] { return Insert(); }, patched, inserted, &patched);
}

}  // namespace
