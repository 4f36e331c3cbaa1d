// The insert's journal: an insert stopped after its journal is on the disk is
// finished by the next start of either program, and by every command before
// it writes; a torn journal is dropped; one written for other archives is set
// aside and never written into them; one that cannot be finished now is kept.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "core/journal.h"
#include "core/locator.h"
#include "core/platform/error.h"
#include "tests/morrent/both.h"

using namespace morrenttest;

namespace {

class Journals : public BothPrograms {
public:
    void SetUp() override {
        BothPrograms::SetUp();
        ASSERT_TRUE(Patch());
        patched = Archives();
        ASSERT_TRUE(Insert());
        inserted = Archives();
        PutAll(patched, &original);
    }

    std::string JournalPath() const { return Resource("vellix.journal"); }

    // An insert killed right after its journal went on the disk: the first
    // kill point from which the journal stays behind.
    void KillAfterJournal() {
        // Where it was found last: the same run reaches it at the same point.
        static long long found = 1;
        for (long long n = found; n < 400; ++n) {
            PutAll(patched, &original);
            fs::remove(JournalPath());
            beforeCommand = [n] {
                portable::FileOperations = 0;
                portable::KillAt = n;
            };
            const pid_t child = fork();
            if (child == 0) _exit(Insert() ? 0 : 1);
            int status = 0;
            waitpid(child, &status, 0);
            beforeCommand = nullptr;
            portable::KillAt = 0;
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == portable::kKilledExitCode)
                << "the insert ended before its journal was left";
            if (!fs::exists(JournalPath())) continue;
            const std::vector<std::uint8_t> bytes = testsupport::ReadBytes(JournalPath());
            core::Journal journal;
            if (!core::DecodeJournal(bytes.data(), bytes.size(), journal)) continue;
            found = n;
            return;
        }
        FAIL() << "no kill left a journal";
    }

    Pair patched, inserted;
};

// Each program's start, and each command that writes, finishes the insert.
TEST_F(Journals, AStoppedInsertIsFinishedByTheNextStartOrCommand) {
    const struct {
        const char* what;
        std::function<bool(Journals&)> next;
        Pair Journals::*after;
    } cases[] = {
        {"Vellix starts", [](Journals& t) { return t.StartVellix(); }, &Journals::inserted},
        {"Morrent starts", [](Journals& t) { return t.RunMorrent([] {}); }, &Journals::inserted},
        {"the insert runs", [](Journals& t) { return t.Insert(); }, &Journals::inserted},
        // The restore replaces the finished insert, never half of it.
        {"Morrent's restore", [](Journals& t) { return t.MorrentRestore(); }, &Journals::original},
        {"the patch", [](Journals& t) { return t.Patch(); }, &Journals::patched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KillAfterJournal();
        portable::Messages().clear();
        beforeCommand = [] { portable::Messages().clear(); };
        EXPECT_TRUE(c.next(*this)) << LastMessage();
        beforeCommand = nullptr;
        EXPECT_TRUE(Archives() == this->*c.after);
        EXPECT_FALSE(fs::exists(JournalPath()));
    }
    // What the player is told, once.
    KillAfterJournal();
    ASSERT_TRUE(RunMorrent([] {}));
    ASSERT_EQ(portable::Messages().size(), 1u);
    EXPECT_EQ(portable::Messages()[0].text,
              "Vellix was stopped while it wrote skin 37 into textures.mw4 and props.mw4. That insert has now been "
              "finished: textures.mw4 and props.mw4 hold the new skin.");
}

// A torn journal, or one that is no journal, was cut short before the insert
// wrote anything: it goes, and nothing is written.
TEST_F(Journals, ATornJournalIsDroppedAndNothingWritten) {
    KillAfterJournal();
    const std::vector<std::uint8_t> whole = testsupport::ReadBytes(JournalPath());
    std::vector<std::uint8_t> flipped = whole;
    flipped[whole.size() / 2] ^= 1;
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"cut short", {whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2)}},
        {"zeros where blocks never came", std::vector<std::uint8_t>(whole.size(), 0)},
        {"one bit changed", flipped},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PutAll(patched, &original);
        testsupport::WriteBytes(JournalPath(), c.bytes);
        EXPECT_TRUE(StartVellix());
        EXPECT_TRUE(Archives() == patched);
        EXPECT_FALSE(fs::exists(JournalPath()));
    }
}

// A journal is written only into the archives it was written for.
TEST_F(Journals, AJournalForOtherArchivesIsSetAsideUnwritten) {
    KillAfterJournal();
    const std::vector<std::uint8_t> journal = testsupport::ReadBytes(JournalPath());
    // The archives the player copied back by hand: other directories.
    PutAll(original, &original);
    ASSERT_TRUE(StartVellix());
    EXPECT_TRUE(Archives() == original);
    EXPECT_FALSE(fs::exists(JournalPath()));
    EXPECT_EQ(testsupport::ReadBytes(Resource("vellix-set-aside-1.journal")), journal);
    // Said once, and the next start says nothing.
    portable::ResetWindow();
    ASSERT_TRUE(RunMorrent([] {}));
    EXPECT_TRUE(portable::Messages().empty());
    // The message, as Morrent shows it.
    testsupport::WriteBytes(JournalPath(), journal);
    ASSERT_TRUE(RunMorrent([] {}));
    ASSERT_EQ(portable::Messages().size(), 1u);
    EXPECT_EQ(portable::Messages()[0].text,
              "Vellix was stopped while it wrote skin 37 into textures.mw4 and props.mw4. textures.mw4 has changed "
              "since (it was restored or replaced), so the rest of that insert was not written, and the archives "
              "were left as they are.\nWhat the insert was to write was set aside as "
              "resource\\vellix-set-aside-2.journal. Insert the skin again, or restore the backups, if the game "
              "shows it damaged.");
    EXPECT_TRUE(Archives() == original);
}

// The running game holds an archive: the journal is kept, nothing else is
// written into the archives, and it is finished once the game is closed.
TEST_F(Journals, AJournalTheGameHoldsUpIsKeptUntilItCanBeFinished) {
    KillAfterJournal();
    const Pair torn = Archives();
    portable::LockFile(System("props.mw4"), -1, portable::Hold::SharesReading);
    ASSERT_TRUE(StartVellix());
    EXPECT_TRUE(fs::exists(JournalPath()));
    EXPECT_TRUE(Archives() == torn);
    // The insert and the patch stop at it, with its message.
    EXPECT_FALSE(Insert());
    EXPECT_FALSE(Patch());
    ASSERT_FALSE(portable::Messages().empty());
    EXPECT_NE(LastMessage().find("props.mw4 is in use by another program (is the game running?)"), std::string::npos)
        << LastMessage();
    EXPECT_TRUE(Archives() == torn);
    portable::ResetFaults();
    ASSERT_TRUE(StartVellix());
    EXPECT_TRUE(Archives() == inserted);
    EXPECT_FALSE(fs::exists(JournalPath()));
}

// What the journal holds reads back as it was written; whatever else a file
// holds is no journal, and nothing a journal says can name another file.
TEST(JournalFormat, OnlyWholeJournalsOfTheTwoArchivesDecode) {
    core::Journal j;
    j.slot = 21;
    j.archives.push_back({core::kTexturesArchive, 5000, 0x1234, {{100, {1, 2, 3}}, {4000, std::vector<std::uint8_t>(900, 7)}}});
    j.archives.push_back({core::kPropsArchive, 300, 0xABCD, {{10, {9}}}});
    const std::vector<std::uint8_t> bytes = core::EncodeJournal(j);
    core::Journal back;
    ASSERT_TRUE(core::DecodeJournal(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.slot, 21);
    ASSERT_EQ(back.archives.size(), 2u);
    EXPECT_EQ(back.archives[0].name, core::kTexturesArchive);
    EXPECT_EQ(back.archives[0].pieces[1].offset, 4000u);
    EXPECT_EQ(back.archives[0].pieces[1].bytes, std::vector<std::uint8_t>(900, 7));
    EXPECT_EQ(back.archives[1].directoryCrc, 0xABCDu);

    const auto with = [&](auto change) {
        core::Journal other = j;
        change(other);
        return core::EncodeJournal(other);
    };
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } refused[] = {
        {"another file's name", with([](core::Journal& o) { o.archives[0].name = "resource\\..\\..\\boot.ini"; })},
        {"an archive twice", with([](core::Journal& o) { o.archives[1].name = core::kTexturesArchive; })},
        {"a piece past the archive's end", with([](core::Journal& o) { o.archives[1].pieces[0].offset = 300; })},
        {"an empty piece", with([](core::Journal& o) { o.archives[1].pieces[0].bytes.clear(); })},
        {"no pieces", with([](core::Journal& o) { o.archives[1].pieces.clear(); })},
        {"no archives", with([](core::Journal& o) { o.archives.clear(); })},
        {"a byte missing", {bytes.begin(), bytes.end() - 1}},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(core::DecodeJournal(r.bytes.data(), r.bytes.size(), back));
    }
    EXPECT_EQ(core::Crc32(reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xCBF43926u);
}

}  // namespace
