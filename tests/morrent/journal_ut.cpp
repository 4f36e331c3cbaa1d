// The insert's journal: an insert stopped after its journal is on the disk is
// finished by the next start of either program, and by every command before
// it writes, archive by archive and only where each archive is still the
// journal's own; a torn journal is dropped, a whole one never; a journal
// another program holds is left alone; an insert says "Done." only with no
// whole journal of it left; and two commands never write one game at once.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "core/gamelock.h"
#include "core/journal.h"
#include "core/locator.h"
#include "core/platform/error.h"
#include "tests/morrent/both.h"

using namespace morrenttest;

namespace {

const char* const kAnotherWindow =
    "Another Vellix or Morrent window is changing the archives now, so nothing was written.\n"
    "Wait until it has finished, then try again.";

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
    std::string AsidePath(int n) const { return Resource("vellix-set-aside-" + std::to_string(n) + ".journal"); }
    // A whole journal of this version lies under the journal's name.
    bool WholeJournalLeft() const {
        if (!fs::exists(JournalPath())) return false;
        const Bytes bytes = testsupport::ReadBytes(JournalPath());
        core::Journal j;
        return core::DecodeJournal(bytes.data(), bytes.size(), j) == core::JournalRead::Whole;
    }
    core::Journal Decoded() const {
        const Bytes bytes = testsupport::ReadBytes(JournalPath());
        core::Journal j;
        EXPECT_EQ(core::DecodeJournal(bytes.data(), bytes.size(), j), core::JournalRead::Whole);
        return j;
    }

    // An insert killed right after its journal went on the disk: the first
    // kill point from which the journal stays behind. The archives are then
    // as patched, the journal whole.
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
            if (!WholeJournalLeft()) continue;
            found = n;
            ASSERT_TRUE(Archives() == patched);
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
    const Bytes whole = testsupport::ReadBytes(JournalPath());
    Bytes flipped = whole;
    flipped[whole.size() / 2] ^= 1;
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"cut short", {whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2)}},
        {"zeros where blocks never came", Bytes(whole.size(), 0)},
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

// Each archive is finished where it is still the journal's own, whatever
// became of the other; one that is not is left as it is, and the journal is
// set aside, byte for byte, with the words that say which is which.
TEST_F(Journals, EachArchiveIsFinishedOnlyWhereItIsStillTheJournals) {
    KillAfterJournal();
    const Bytes journal = testsupport::ReadBytes(JournalPath());
    const core::Journal decoded = Decoded();
    // A byte in mip 1's data, as another program (or another copy of the
    // archive) would leave it.
    Bytes foreign = patched.textures;
    foreign[std::size_t(decoded.archives[0].pieces[1].offset) + 700] ^= 0x5A;
    const std::string finished = " textures.mw4 has now been finished and holds the new skin.";
    const std::string changed =
        " has changed since (it was restored, replaced or written by another program), so nothing was written into it.";
    const struct {
        const char* what;
        Pair before, after;
        bool propsThere;
        std::string says;
    } cases[] = {
        {"props.mw4 put back as the game's own", {patched.textures, original.props}, {inserted.textures, original.props},
         true, finished + " props.mw4" + changed},
        {"props.mw4 missing", {patched.textures, {}}, {inserted.textures, {}}, false,
         finished + " props.mw4 is missing, so nothing was written into it."},
        {"another program wrote into mip 1", {foreign, patched.props}, {foreign, inserted.props}, true,
         " textures.mw4" + changed + " props.mw4 has now been finished and holds the new skin."},
        {"textures.mw4 restored from its backup", {original.textures, patched.props},
         {original.textures, inserted.props}, true,
         " textures.mw4" + changed + " props.mw4 has now been finished and holds the new skin."},
    };
    int aside = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put(c.before);
        if (!c.propsThere) fs::remove(Resource("props.mw4"));
        testsupport::WriteBytes(JournalPath(), journal);
        ASSERT_TRUE(RunMorrent([] {}));
        EXPECT_TRUE(Archives() == c.after);
        EXPECT_EQ(fs::exists(Resource("props.mw4")), c.propsThere);
        EXPECT_FALSE(fs::exists(JournalPath()));
        ++aside;
        EXPECT_EQ(testsupport::ReadBytes(AsidePath(aside)), journal);
        ASSERT_EQ(portable::Messages().size(), 1u);
        EXPECT_EQ(portable::Messages()[0].text,
                  "Vellix was stopped while it wrote skin 37 into textures.mw4 and props.mw4." + c.says +
                      "\nWhat the insert was to write was set aside as resource\\vellix-set-aside-" +
                      std::to_string(aside) +
                      ".journal. Insert the skin again, or restore the backups, if the game shows it damaged.");
        // Said once: the next start finds no journal.
        portable::ResetWindow();
        ASSERT_TRUE(StartVellix());
        EXPECT_TRUE(Archives() == c.after);
    }
}

// An insert that was done but for the journal's removal (a power cut right
// after it): the journal goes without a word, and a pair of archives the
// player puts back afterwards is left as it is.
TEST_F(Journals, AJournalEveryArchiveAlreadyHoldsGoesWithoutAWord) {
    KillAfterJournal();
    Put(inserted);
    ASSERT_TRUE(RunMorrent([] {}));
    EXPECT_TRUE(portable::Messages().empty()) << LastMessage();
    EXPECT_FALSE(fs::exists(JournalPath()));
    EXPECT_TRUE(Archives() == inserted);
    Put(patched);
    ASSERT_TRUE(StartVellix());
    EXPECT_TRUE(Archives() == patched);
}

// A journal is written only into its slot's own entries: one whose pieces
// were moved elsewhere, even with its checksums made again, writes nothing
// anywhere and is set aside.
TEST_F(Journals, AJournalNeverWritesOutsideItsSlot) {
    KillAfterJournal();
    const core::Journal j = Decoded();
    // The archive's other entry the journal could be pointed at: the first one.
    const auto edited = [&](auto change) {
        core::Journal other = j;
        change(other);
        return core::EncodeJournal(other);
    };
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"mip 1 moved onto another entry",
         edited([](core::Journal& o) { o.archives[0].pieces[1].entry = 0; })},
        {"mip 1 moved a block on", edited([](core::Journal& o) { o.archives[0].pieces[1].offset += 512; })},
        {"another slot's journal", edited([](core::Journal& o) { o.slot = 20; })},
        {"mip 2's picture where mip 1 goes",
         edited([](core::Journal& o) { std::swap(o.archives[0].pieces[1], o.archives[0].pieces[2]); })},
        {"a lobby picture that is no TGA of its size",
         edited([](core::Journal& o) { o.archives[1].pieces[0].bytes[12] = 64; })},
    };
    int aside = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PutAll(patched, &original);
        testsupport::WriteBytes(JournalPath(), c.bytes);
        ASSERT_TRUE(StartVellix());
        EXPECT_TRUE(Archives() == patched);
        EXPECT_FALSE(fs::exists(JournalPath()));
        EXPECT_EQ(testsupport::ReadBytes(AsidePath(++aside)), c.bytes);
    }
    // The words, as Morrent shows them.
    testsupport::WriteBytes(JournalPath(), cases[0].bytes);
    ASSERT_TRUE(RunMorrent([] {}));
    ASSERT_EQ(portable::Messages().size(), 1u);
    EXPECT_EQ(portable::Messages()[0].text,
              "Vellix's journal (resource\\vellix.journal) says to write where no insert writes, so nothing was "
              "written.\nIt was set aside as resource\\vellix-set-aside-6.journal. If the game shows a skin damaged, "
              "insert it again, or restore the backups.");
}

// A whole journal this Vellix cannot finish (another version's, or larger
// than any of its own) is set aside, never dropped; a large file that is no
// whole journal is.
TEST_F(Journals, AWholeJournalIsNeverDropped) {
    KillAfterJournal();
    const Bytes journal = testsupport::ReadBytes(JournalPath());
    const auto refit = [](Bytes b) {
        core::PutU32(b.data() + 8, std::uint32_t(b.size()));
        core::PutU32(b.data() + b.size() - 4, core::Crc32(b.data(), b.size() - 4));
        return b;
    };
    Bytes later = journal;
    core::PutU32(later.data() + 4, 3);
    Bytes large = journal;
    large.resize(core::kMaxJournalBytes + 4096, 0x33);
    const struct {
        const char* what;
        Bytes bytes;
        const char* says;  // empty: dropped without a word
    } cases[] = {
        {"a later version's", refit(later), " was written by another version of Vellix, so this one did not finish it"},
        {"larger than any journal", refit(large), " says to write where no insert writes"},
        {"larger than any journal, and torn", large, ""},
    };
    int aside = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PutAll(patched, &original);
        testsupport::WriteBytes(JournalPath(), c.bytes);
        ASSERT_TRUE(RunMorrent([] {}));
        EXPECT_TRUE(Archives() == patched);
        EXPECT_FALSE(fs::exists(JournalPath()));
        if (*c.says == 0) {
            EXPECT_TRUE(portable::Messages().empty()) << LastMessage();
            continue;
        }
        EXPECT_EQ(testsupport::ReadBytes(AsidePath(++aside)), c.bytes);
        ASSERT_EQ(portable::Messages().size(), 1u);
        EXPECT_EQ(portable::Messages()[0].text.rfind(std::string("Vellix's journal (resource\\vellix.journal)") + c.says, 0),
                  0u)
            << portable::Messages()[0].text;
    }
}

// The running game holds an archive: the journal is kept, nothing else is
// written into the archives, and it is finished once the game is closed.
TEST_F(Journals, AJournalTheGameHoldsUpIsKeptUntilItCanBeFinished) {
    KillAfterJournal();
    portable::LockFile(System("props.mw4"), -1, portable::Hold::SharesReading);
    ASSERT_TRUE(StartVellix());
    EXPECT_TRUE(WholeJournalLeft());
    EXPECT_TRUE(Archives() == patched);
    // The insert and the patch stop at it, with its message.
    EXPECT_FALSE(Insert());
    EXPECT_FALSE(Patch());
    ASSERT_FALSE(portable::Messages().empty());
    EXPECT_NE(LastMessage().find("props.mw4 is in use by another program (is the game running?)"), std::string::npos)
        << LastMessage();
    EXPECT_TRUE(Archives() == patched);
    portable::ResetFaults();
    ASSERT_TRUE(StartVellix());
    EXPECT_TRUE(Archives() == inserted);
    EXPECT_FALSE(fs::exists(JournalPath()));
}

// A journal another program holds may be a running insert's: nothing is
// written, nothing is claimed of it, and it is kept until it is let go.
TEST_F(Journals, AJournalAnotherProgramHoldsIsLeftAlone) {
    KillAfterJournal();
    const char* const says =
        "Vellix's journal (resource\\vellix.journal) is held by another program: another Vellix window may be "
        "inserting a skin now, or a virus scanner may be reading the file. So it was left as it is, and nothing was "
        "written.\nTry again once that program has let it go.";
    for (const portable::Hold hold :
         {portable::Hold::Exclusive, portable::Hold::SharesReading, portable::Hold::SharesAllButRemoval}) {
        SCOPED_TRACE(int(hold));
        portable::ResetFaults();
        portable::LockFile(System("vellix.journal"), -1, hold);
        portable::ResetWindow();
        ASSERT_TRUE(core::RunCommand(morrent::Startup));
        ASSERT_EQ(portable::Messages().size(), 1u);
        EXPECT_EQ(portable::Messages()[0].text, says);
        EXPECT_FALSE(Insert());
        EXPECT_EQ(LastMessage(), says);
        EXPECT_TRUE(Archives() == patched);
        EXPECT_TRUE(WholeJournalLeft());
    }
    portable::ResetFaults();
    ASSERT_TRUE(StartVellix());
    EXPECT_TRUE(Archives() == inserted);
    EXPECT_FALSE(fs::exists(JournalPath()));
}

// "Done." only with no whole journal of the insert left: a journal the
// system will not remove is spoiled instead; one that can be neither is said
// to be there, with what to do, and "Done." is not said.
TEST_F(Journals, AnInsertSaysDoneOnlyWithNoWholeJournalLeft) {
    // The operation that removes the journal: the one whose refusal leaves a
    // spoiled journal behind a "Done.".
    PutAll(patched, &original);
    beforeCommand = [] { portable::FileOperations = 0; };
    ASSERT_TRUE(Insert());
    const long long total = portable::FileOperations;
    long long removal = 0;
    for (long long n = total; n >= 1 && removal == 0; --n) {
        PutAll(patched, &original);
        fs::remove(JournalPath());
        beforeCommand = [n] {
            portable::FileOperations = 0;
            portable::FailAt = n;
            portable::FailError = core::err::PathFileAccess;
        };
        const bool done = Insert();
        portable::ResetFaults();
        if (done && fs::exists(JournalPath())) removal = n;
        EXPECT_FALSE(done && WholeJournalLeft()) << "\"Done.\" over a whole journal, operation " << n;
    }
    ASSERT_NE(removal, 0) << "no refused removal of the journal";
    EXPECT_TRUE(Archives() == inserted);

    // Neither removed nor spoiled: told, with what to do.
    PutAll(patched, &original);
    fs::remove(JournalPath());
    beforeCommand = [removal] {
        portable::FileOperations = 0;
        portable::FailAt = removal;
        portable::FailCount = 3;
        portable::FailError = core::err::PathFileAccess;
    };
    EXPECT_FALSE(Insert());
    beforeCommand = nullptr;
    portable::ResetFaults();
    EXPECT_TRUE(Archives() == inserted);
    EXPECT_TRUE(WholeJournalLeft());
    EXPECT_EQ(LastMessage().rfind("The skin was written.\nBut Vellix's journal (resource\\vellix.journal) could not "
                                  "be removed: ",
                                  0),
              0u)
        << LastMessage();
    // The next start removes it without a word: both archives hold it.
    ASSERT_TRUE(StartVellix());
    EXPECT_FALSE(fs::exists(JournalPath()));
    EXPECT_TRUE(Archives() == inserted);
}

// Two commands never write one game at once: while an insert runs (here
// held at a message it shows before it writes an archive), every command of
// another window is refused, with words that say so, and writes nothing;
// the insert then ends as it would have.
TEST_F(Journals, TwoWritersNeverWriteOneGameAtOnce) {
    const struct {
        const char* what;
        std::function<bool(Journals&)> second;
    } cases[] = {
        {"another window's insert", [](Journals& t) { return t.Insert(); }},
        {"Morrent's patch", [](Journals& t) { return t.Patch(); }},
        {"Morrent's restore", [](Journals& t) { return t.RunMorrent(morrent::RestoreCommand); }},
        {"Vellix's restore", [](Journals& t) { return t.VellixRestore(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Archives another tool prepared, its first backup deleted: the insert
        // says so while it holds the lock, before it writes.
        PutAll(patched, &original);
        fs::remove(Resource("textures.mw4b"));
        int refused = -1;
        const std::function<bool(Journals&)> second = c.second;
        beforeCommand = [this, second, &refused] {
            portable::OnMessage = [this, second, &refused](const portable::MessageRecord& m) {
                if (m.text.find("is already patched") == std::string::npos || refused >= 0) return;
                const Pair before = Archives();
                const pid_t child = fork();
                if (child == 0) {
                    // The second window: its start replaces this very
                    // handler, so nothing of it is used past here.
                    Journals& t = *this;
                    const auto run = second;
                    run(t);
                    const bool ok = !portable::Messages().empty() && portable::Messages().back().text == kAnotherWindow &&
                                    t.Archives() == before;
                    _exit(ok ? 0 : 1);
                }
                int status = 0;
                waitpid(child, &status, 0);
                refused = WIFEXITED(status) ? WEXITSTATUS(status) : 2;
            };
        };
        EXPECT_TRUE(Insert()) << LastMessage();
        beforeCommand = nullptr;
        EXPECT_EQ(refused, 0) << "the second command was not refused, or wrote";
        EXPECT_TRUE(Archives() == inserted);
        EXPECT_FALSE(fs::exists(JournalPath()));
        EXPECT_FALSE(fs::exists(Resource("mw4skins.lock")));
    }
    // Once it is over, the other window's command runs.
    EXPECT_TRUE(VellixRestore()) << LastMessage();
}

// The lock itself, as two windows take it: the second waits about a second
// for the first, then is refused; once the first lets go it is taken.
TEST(GameLock, OneHolderAtATime) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "resource");
    core::MechPath = dir.path().string();
    core::MechSep = "/";
    {
        core::GameLock first, second;
        ASSERT_TRUE(first.TryTake());
        EXPECT_FALSE(second.TryTake());
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "resource" / "mw4skins.lock"));
    core::GameLock again;
    EXPECT_TRUE(again.TryTake());
    core::ResetLocator();
}

// What the journal holds reads back as it was written; whatever else a file
// holds is no journal, or a whole one that breaks a rule, each refused for
// the rule it is named for; nothing a journal says can name another file.
TEST(JournalFormat, OnlyWholeJournalsOfTheTwoArchivesDecode) {
    core::Journal j;
    j.slot = 21;
    core::JournalArchive textures{core::kTexturesArchive, 5000, 0x1234, {}};
    for (int m = 0; m < core::kMipLevels; ++m)
        textures.pieces.push_back({std::uint16_t(m), std::uint64_t(100 + 700 * m), {0xAB}, Bytes(3, std::uint8_t(m))});
    textures.pieces[1].offset = 1000;
    textures.pieces[1].bytes.assign(900, 7);
    textures.pieces[1].oldCrcs = {1, 2, 3};
    j.archives.push_back(textures);
    j.archives.push_back({core::kPropsArchive, 300, 0xABCD, {{4, 10, {9}, {9}}}});
    const Bytes bytes = core::EncodeJournal(j);
    core::Journal back;
    ASSERT_EQ(core::DecodeJournal(bytes.data(), bytes.size(), back), core::JournalRead::Whole);
    EXPECT_EQ(back.slot, 21);
    ASSERT_EQ(back.archives.size(), 2u);
    EXPECT_EQ(back.archives[0].name, core::kTexturesArchive);
    EXPECT_EQ(back.archives[0].pieces[1].offset, 1000u);
    EXPECT_EQ(back.archives[0].pieces[1].bytes, Bytes(900, 7));
    EXPECT_EQ(back.archives[0].pieces[1].oldCrcs, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(back.archives[1].pieces[0].entry, 4u);
    EXPECT_EQ(back.archives[1].directoryCrc, 0xABCDu);

    const auto with = [&](auto change) {
        core::Journal other = j;
        change(other);
        return core::EncodeJournal(other);
    };
    Bytes otherVersion = bytes;
    core::PutU32(otherVersion.data() + 4, 1);
    core::PutU32(otherVersion.data() + otherVersion.size() - 4, core::Crc32(otherVersion.data(), otherVersion.size() - 4));
    const struct {
        const char* what;
        Bytes bytes;
        core::JournalRead read;
    } cases[] = {
        {"another file's name", with([](core::Journal& o) { o.archives[0].name = "resource\\..\\..\\boot.ini"; }),
         core::JournalRead::Unfit},
        {"an archive twice", with([](core::Journal& o) { o.archives[1] = o.archives[0]; }), core::JournalRead::Unfit},
        {"a piece past the archive's end", with([](core::Journal& o) { o.archives[1].pieces[0].offset = 300; }),
         core::JournalRead::Unfit},
        {"an empty piece", with([](core::Journal& o) { o.archives[1].pieces[0].bytes.clear(); }),
         core::JournalRead::Unfit},
        {"no pieces", with([](core::Journal& o) { o.archives[1].pieces.clear(); }), core::JournalRead::Unfit},
        {"five mips", with([](core::Journal& o) { o.archives[0].pieces.pop_back(); }), core::JournalRead::Unfit},
        {"no archives", with([](core::Journal& o) { o.archives.clear(); }), core::JournalRead::Unfit},
        {"a slot the player cannot pick", with([](core::Journal& o) { o.slot = 8; }), core::JournalRead::Unfit},
        {"a checksum missing for a block", with([](core::Journal& o) { o.archives[0].pieces[1].oldCrcs.pop_back(); }),
         core::JournalRead::Unfit},
        {"another version", otherVersion, core::JournalRead::OtherVersion},
        {"a byte missing", {bytes.begin(), bytes.end() - 1}, core::JournalRead::Torn},
        {"a bit changed", [&] { Bytes b = bytes; b[30] ^= 4; return b; }(), core::JournalRead::Torn},
        {"not a journal", Bytes(64, 'x'), core::JournalRead::Torn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(core::DecodeJournal(c.bytes.data(), c.bytes.size(), back), c.read);
    }
    // The blocks of a piece lie at multiples of their size in the archive.
    EXPECT_EQ(core::JournalBlocks(1000, 900), 3u);  // 1000..1023, 1024..1535, 1536..1899
    EXPECT_EQ(core::JournalBlocks(1024, 512), 1u);
    EXPECT_EQ(core::JournalBlocks(100, 3), 1u);
    EXPECT_EQ(core::Crc32(reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xCBF43926u);
}

}  // namespace
