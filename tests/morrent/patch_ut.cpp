/*
 * Checks how the patcher rebuilds the game's two archives, textures.mw4 and props.mw4, from their
 * .mw4b backups and the picture pieces packed in blob.blb. Each test makes a game, starts the
 * program and runs Patch, then inspects the archive bytes, the dialogs the program showed, its
 * progress captions and the files it copied or removed. Patching::ExpectPatched is the shared
 * check: it reads the backup's directory and then the archive's, and compares them entry by entry.
 * The table-driven tests call Restart, MakeGame and Start at the top of each case and TearDown at
 * its end, so no case sees another's files or faults.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "core/image.h"
#include "core/scaling.h"
#include "inserter/vellix.h"
#include "patcher/placeholders.h"
#include "tests/morrent/fixture.h"

using namespace morrenttest;
using testsupport::ReadBytes;

namespace {

// The patch's first question, compared whole; every test that answers it expects this exact text
// as its first message.
const std::string kQuestion =
    "This program is going to patch the Mechwarrior4 Vengeance files to allow quick skinning.\n"
    "The program will backup the current files into a *.mw4b file for restoration.  This backup\n"
    "will require 250 Megabytes free on the drive that Mechwarrior4 Vengeance is installed.\n"
    "This is an unauthorized patch and is not supported by Microsoft or the Mech4 team.\n"
    "Install this patch at your own risk.\n"
    "Do you wish to continue to patch?";

// The skin a directory name stands for: slot and side (0 when none of slots 9..37).
std::pair<int, int> SkinOf(const std::string& name) {
    // Slots are tried in order and the first match wins. For a given slot, the six texture mip
    // levels are tried before the lobby name.
    for (int slot = 9; slot <= 37; ++slot) {
        // Mip level m has side 512 >> m, so levels 0 to 5 give sides 512, 256, 128, 64, 32 and 16.
        // A name matching level 2 of slot 20 returns {20, 128}.
        for (int m = 0; m < 6; ++m)
            if (core::NameMatches(name, core::SkinTextureName(slot, m))) return {slot, 512 >> m};
        // A lobby picture is always 32 pixels on a side.
        if (core::NameMatches(name, core::LobbySkinName(slot))) return {slot, 32};
    }
    // Entries that are not skins get {0, 0}, and ExpectPatched then compares them with the backup
    // byte for byte.
    return {0, 0};
}

// The placeholder picture of a slot as the loader delivers it, top row first.
std::vector<std::uint8_t> Placeholder(int slot, const testsupport::TempDir& dir) {
    const auto blob = ReadBytes(SourceBlob());
    // Pieces are numbered from 1, starting at slot 9, so slot 9 is piece 1. Its bytes run from
    // kPieceStarts[0] up to kPieceStarts[1].
    const int piece = slot - 8;
    std::vector<std::uint8_t> bytes(blob.begin() + morrent::kPieceStarts[std::size_t(piece - 1)],
                                    blob.begin() + morrent::kPieceStarts[std::size_t(piece)]);
    // The piece goes through the same loader the program uses, from a file in the test's own
    // folder, so the expected pixels come from the same decoder.
    testsupport::WriteBytes(dir / "piece.jpg", bytes);
    plat::PictureBox box;
    core::LoadPictureFile(box, dir / "piece.jpg");
    core::ImageBuffer image;
    core::CaptureImage(box, image);
    // Flipping puts the top row first, which is the row order of the rebuilt entries.
    core::FlipImage(image);
    return image.Pixels;
}

// The fixture adds only the layout check. Everything else comes from MorrentTest.
class Patching : public MorrentTest {
public:
    // The patched layout of one archive against its backup.
    void ExpectPatched(const std::string& name, std::map<int, std::vector<std::uint8_t>>* mip0 = nullptr) {
        // Both files are read whole so that entry data can be found by offset.
        const auto archive = ReadBytes(Resource(name));
        const auto backup = ReadBytes(Resource(name + "b"));
        // ReadArchiveDirectory fills the shared core::Header and core::Directory. The backup's
        // copies must be taken before the archive is read, or they would be overwritten.
        core::ReadArchiveDirectory(Resource(name + "b"));
        const core::ArchiveHeader before = core::Header;
        const std::vector<core::ArchiveEntry> old = core::Directory;
        core::ReadArchiveDirectory(Resource(name));
        // The first 20 header bytes must be copied unchanged from the backup.
        EXPECT_EQ(0, std::memcmp(archive.data(), backup.data(), 20)) << name << ": header";
        ASSERT_EQ(core::Directory.size(), old.size());
        // Entry data must follow the directory with no gaps, in directory order. The variable at
        // tracks where the next entry has to begin.
        std::int64_t at = std::int64_t(core::DirectoryEnd(core::Directory));
        for (std::size_t p = 0; p < old.size(); ++p) {
            const auto& e = core::Directory[p];
            const auto& o = old[p];
            EXPECT_EQ(e.Name, o.Name);
            // Entry numbers and opaque bytes are carried over unchanged, even for replaced skins.
            EXPECT_EQ(e.EntryNumber, o.EntryNumber);
            EXPECT_EQ(e.OpaqueBytes, o.OpaqueBytes);
            ASSERT_EQ(core::EntryDataPosition(core::Header, e), at) << name << " entry " << p << ": not contiguous";
            const auto data = archive.begin() + at;
            at += e.StoredSize;
            const auto [slot, side] = SkinOf(e.Name);
            if (slot == 0) {
                EXPECT_EQ(e.StoredSize, o.StoredSize);
                EXPECT_EQ(e.ContentSize, o.ContentSize);
                // A non-skin entry's data must equal the backup's data at that entry's own
                // position in the backup.
                EXPECT_TRUE(std::equal(data, data + e.StoredSize, backup.begin() + core::EntryDataPosition(before, o)))
                    << name << " entry " << p << " (" << e.Name << ") is not the backup's";
                continue;
            }
            // A skin holds an 18-byte header and then side × side pixels of 3 bytes each,
            // uncompressed. For side 32 that is 18 + 3072 = 3090 bytes.
            ASSERT_EQ(e.StoredSize, 18 + side * side * 3) << e.Name;
            EXPECT_EQ(e.ContentSize, e.StoredSize);
            const std::vector<std::uint8_t> head(data, data + 18);
            // Byte 2 is 2, width and height are written little-endian, then come 24 bits per pixel
            // and a final byte of 32.
            EXPECT_EQ(head, (std::vector<std::uint8_t>{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, std::uint8_t(side),
                                                       std::uint8_t(side >> 8), std::uint8_t(side),
                                                       std::uint8_t(side >> 8), 24, 32}));
            // Pixels are checked only when the caller passed a map. The map caches each slot's
            // decoded placeholder across entries and across both archives.
            if (!mip0) continue;
            if (!mip0->count(slot)) (*mip0)[slot] = Placeholder(slot, dir);
            const auto& source = (*mip0)[slot];
            // Smaller levels take the top-left pixel of each k × k block. For side 128, k is 4, so
            // pixel (5, 7) must equal source pixel (20, 28).
            const int k = 512 / side;
            // Only every 7th row and every 5th column are sampled.
            for (int y = 0; y < side; y += 7)
                for (int x = 0; x < side; x += 5)
                    ASSERT_TRUE(std::equal(data + 18 + (y * side + x) * 3, data + 18 + (y * side + x) * 3 + 3,
                                           source.begin() + (std::ptrdiff_t(k * y) * 512 + k * x) * 3))
                        << e.Name << " pixel " << x << "," << y;
        }
        // The last entry must end exactly at the end of the file, leaving no trailing bytes.
        EXPECT_EQ(std::uint64_t(at), archive.size()) << name;
    }
};

TEST_F(Patching, RebuildsBothArchivesInThePatchedLayout) {
    MakeGame();
    const auto textures = ReadBytes(Resource("textures.mw4"));
    const auto props = ReadBytes(Resource("props.mw4"));
    ASSERT_TRUE(Start());
    // Cleared so that the list holds only the patch's own removals.
    portable::RemovedFiles.clear();  // the start-up's test.out
    ASSERT_TRUE(Patch());
    EXPECT_EQ(Texts(), (std::vector<std::string>{kQuestion, "Done!"}));
    EXPECT_EQ(portable::Messages()[0].style, 52u);
    EXPECT_EQ(portable::Messages()[0].title, "Continue to patch?");
    EXPECT_EQ(portable::Messages()[1].style, 0u);
    // The backups are exact copies of the archives as they were before the patch.
    EXPECT_EQ(ReadBytes(Resource("textures.mw4b")), textures);
    EXPECT_EQ(ReadBytes(Resource("props.mw4b")), props);
    std::map<int, std::vector<std::uint8_t>> mip0;
    ExpectPatched("textures.mw4", &mip0);
    ExpectPatched("props.mw4", &mip0);

    // Progress ends at 100% in both passes; afterwards the label is empty and
    // the caption is the program's again.
    const auto& r = pv::Repaints;
    EXPECT_NE(std::find(r.begin(), r.end(), "(1/2) 100%"), r.end());
    // The next-to-last repaint is the second pass at 100%, and the final repaint clears the label.
    EXPECT_EQ(r[r.size() - 2], "(2/2) 100%");
    EXPECT_EQ(r.back(), "");
    EXPECT_NE(std::find(pv::Captions.begin(), pv::Captions.end(), "Patching (1/2) 37%"), pv::Captions.end());
    EXPECT_EQ(pv::Caption, "Morrent [2.0.0]");
    EXPECT_FALSE(portable::HourglassShown);
    EXPECT_GE(portable::PendingMessageRounds, 522 + 157);  // once per entry

    // Each piece decoded once: a temporary picture for each, named by the
    // first texture entry it serves, all deleted; the lobby pictures come
    // from the same decodes.
    std::vector<std::string> expected;
    std::set<int> decoded;
    // Texture references 1 to 174 are walked in order. A slot's temporary picture is named after
    // the first reference that uses it. If references 1 to 6 all serve slot 9, only 1.jpg is
    // expected for slot 9.
    for (int j = 1; j <= 174; ++j)
        if (decoded.insert(core::SkinTextureRefs[std::size_t(j)].Slot).second)
            expected.push_back(morrent::TempPath + "\\" + std::to_string(j) + ".jpg");
    // One picture for each of slots 9 to 37, which makes 29.
    EXPECT_EQ(expected.size(), 29u);
    // The removal order must match this first-use order.
    EXPECT_EQ(portable::RemovedFiles, expected);
    EXPECT_TRUE(fs::is_empty(dir.path() / "temp"));

    // Vellix's patched test passes for every slot.
    portable::Messages().clear();
    // Indexing the skins must show no message. The loop then checks that Vellix's own tests accept
    // every slot as patched.
    core::IndexSkins();
    EXPECT_TRUE(portable::Messages().empty());
    for (int slot = 9; slot <= 37; ++slot) {
        vellix::CurrentSlot = std::int16_t(slot);
        EXPECT_TRUE(vellix::TexturesPatched()) << slot;
        EXPECT_TRUE(vellix::PropsPatched()) << slot;
    }
}

TEST_F(Patching, ASecondRunGivesTheSameBytes) {
    MakeGame();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Patch());
    const auto textures = ReadBytes(Resource("textures.mw4"));
    const auto props = ReadBytes(Resource("props.mw4"));
    ASSERT_TRUE(Patch());
    EXPECT_EQ(ReadBytes(Resource("textures.mw4")), textures);
    EXPECT_EQ(ReadBytes(Resource("props.mw4")), props);
    // Only the first run makes shell copies. The second run finds both backups in place and
    // rebuilds from them.
    EXPECT_EQ(portable::ShellCopies().size(), 2u);  // the backups only once
}

TEST_F(Patching, NoChangesNothing) {
    MakeGame();
    const auto textures = ReadBytes(Resource("textures.mw4"));
    ASSERT_TRUE(Start());
    // Answering No ends the command after the question: no backup is made and the caption never
    // changes.
    ASSERT_TRUE(Patch(plat::kIdNo));
    EXPECT_EQ(Texts(), std::vector<std::string>{kQuestion});
    EXPECT_EQ(ReadBytes(Resource("textures.mw4")), textures);
    EXPECT_FALSE(fs::exists(Resource("textures.mw4b")));
    EXPECT_EQ(pv::Captions, std::vector<std::string>{"Morrent [2.0.0]"});
}

// Each case removes one input after start-up. Patch still returns true, and the case lists what
// followed the question and which backups exist.
TEST_F(Patching, MissingFilesAreReported) {
    struct Case {
        const char* what;
        std::function<void(Patching&)> remove;
        std::vector<std::string> after;
        bool texturesPatched, propsPatched;
    } cases[] = {
        {"blob.blb", [](Patching&) { fs::remove("blob.blb"); }, {"Blob.blb is missing!"}, false, false},
        {"textures archive", [](Patching& t) { fs::remove(t.Resource("textures.mw4")); },
         {"Mechwarrior path is invalid!", "Done!"}, false, true},
        {"props archive", [](Patching& t) { fs::remove(t.Resource("props.mw4")); },
         {"Mechwarrior path is invalid!"}, true, false},
    };
    for (const Case& c : cases) {
        Restart();
        MakeGame();
        ASSERT_TRUE(Start());
        c.remove(*this);
        ASSERT_TRUE(Patch()) << c.what;
        std::vector<std::string> texts = Texts();
        // The question always comes first, so it is dropped before the comparison.
        texts.erase(texts.begin());
        EXPECT_EQ(texts, c.after) << c.what;
        EXPECT_EQ(fs::exists(Resource("textures.mw4b")), c.texturesPatched) << c.what;
        EXPECT_EQ(fs::exists(Resource("props.mw4b")), c.propsPatched) << c.what;
        // Only an archive that got a backup is checked, since ExpectPatched reads the .mw4b file.
        if (c.propsPatched) ExpectPatched("props.mw4");
        if (c.texturesPatched) ExpectPatched("textures.mw4");
        EXPECT_EQ(pv::Caption, "Morrent [2.0.0]");
        TearDown();
    }
}

// Started from a shortcut without "Start in" (another current folder), the
// patch finds the pack beside the program; the current folder comes first.
TEST_F(Patching, ThePackIsFoundBesideTheProgram) {
    MakeGame();
    fs::create_directories(dir.path() / "elsewhere");
    // The pack now sits only beside the program, not in the current folder.
    fs::rename(dir.path() / "program" / "blob.blb", dir.path() / "elsewhere" / "blob.blb");
    portable::ProgramFolderGiven = dir / "elsewhere";
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Patch());
    EXPECT_EQ(Texts().back(), "Done!");
    ExpectPatched("textures.mw4");
    // PackPath records the folder where the pack was actually found, joined with a backslash.
    EXPECT_EQ(morrent::PackPath, (dir / "elsewhere") + "\\blob.blb");

    // A one-byte file in the current folder wins over the real pack beside the program. With
    // neither present, FindPack returns an empty string.
    testsupport::WriteBytes("blob.blb", {1});  // in the current folder: it comes first
    EXPECT_EQ(morrent::FindPack(), "blob.blb");
    fs::remove("blob.blb");
    fs::remove(dir.path() / "elsewhere" / "blob.blb");
    EXPECT_EQ(morrent::FindPack(), "");
}

TEST_F(Patching, FewerSlotsCopyEverythingAfterTheLastOne) {
    gamegen::Options options;
    // Nine slots are left out of the generated game, so 29 − 9 = 20 pieces remain to decode.
    options.missingSlots = {12, 30, 31, 32, 33, 34, 35, 36, 37};
    options.skinFirstAndLast = true;
    MakeGame(options);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Patch());
    EXPECT_EQ(Texts().back(), "Done!");
    ExpectPatched("textures.mw4");
    ExpectPatched("props.mw4");
    // RemovedFiles was not cleared here, so test.out comes first.
    EXPECT_EQ(portable::RemovedFiles.size(), 1u + 20);  // test.out, then a picture for each piece
}

// A backup copy that is cancelled or fails never becomes a backup: the patch
// stops before anything is written, and says why.
TEST_F(Patching, ABackupCopyThatFailsLeavesNoBackupAndNoChange) {
    struct Case {
        const char* what;
        long long limit;
        bool fails;
        const char* message;
    } cases[] = {{"cancelled", 1000000, false, "the copy was cancelled.\nIt was left as it was. Try again when you are ready."},
                 {"failed outright", -1, true, "the copy failed (the shell's error 1117).\nIt was left as it was. Try again."}};
    for (const Case& c : cases) {
        Restart();
        MakeGame();
        const auto textures = ReadBytes(Resource("textures.mw4"));
        const auto props = ReadBytes(Resource("props.mw4"));
        ASSERT_TRUE(Start());
        portable::ShellCopyLimit = c.limit;
        portable::ShellCopyFails = c.fails;
        ASSERT_TRUE(Patch()) << c.what;
        ASSERT_EQ(portable::Messages().size(), 2u) << c.what;
        EXPECT_EQ(portable::Messages()[1].text, std::string("resource\\textures.mw4 could not be backed up: ") + c.message)
            << c.what;
        EXPECT_EQ(portable::Messages()[1].style, 16u);
        EXPECT_EQ(ReadBytes(Resource("textures.mw4")), textures) << c.what;
        EXPECT_EQ(ReadBytes(Resource("props.mw4")), props) << c.what;
        // None of the backup's or the rebuild's temporary names may be left over. A failed copy
        // must never become a backup.
        for (const char* name : {"textures.mw4b", "textures.mw4b.tmp", "textures.mw4.tmp"})
            EXPECT_FALSE(fs::exists(Resource(name))) << c.what << " " << name;
        EXPECT_EQ(pv::Caption, "Morrent [2.0.0]");
        EXPECT_FALSE(portable::HourglassShown);
        TearDown();
    }
}

// A backup left cut short by an earlier version's crash, or zeros where its
// header should be, is never rebuilt from; one that another program holds is
// called in use, not damaged.
TEST_F(Patching, ABackupThatIsNotWholeLeavesTheArchiveUntouched) {
    const std::string damaged = "resource\\textures.mw4b is damaged or incomplete, so resource\\textures.mw4 was "
                                "left as it was.\nKeep both files; if the game does not start, reinstall it.";
    const struct Case {
        const char* what;
        std::function<void(Patching&, std::vector<std::uint8_t>&)> arrange;
        std::string message;
    } cases[] = {
        {"cut short", [](Patching&, std::vector<std::uint8_t>& b) { b.resize(1000000); }, damaged},
        {"zeros", [](Patching&, std::vector<std::uint8_t>& b) { std::fill(b.begin(), b.end(), 0); }, damaged},
        {"in use", [](Patching& t, std::vector<std::uint8_t>&) {
             // The lock is taken before the backup is written. The backup's content matches the
             // archive, so only the lock can explain the message.
             portable::LockFile(t.game + "\\resource\\textures.mw4b", -1);
         },
         "resource\\textures.mw4b is in use by another program, so resource\\textures.mw4 was left as it was.\n"
         "Close the game (and any program that may hold the file) and try again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        MakeGame();
        const auto textures = ReadBytes(Resource("textures.mw4"));
        // The backup starts as an exact copy of the archive. Each case then cuts it short, zeroes
        // it or locks it.
        auto backup = textures;
        ASSERT_TRUE(Start());
        c.arrange(*this, backup);
        testsupport::WriteBytes(Resource("textures.mw4b"), backup);
        ASSERT_TRUE(Patch());
        ASSERT_EQ(portable::Messages().size(), 2u);
        EXPECT_EQ(portable::Messages()[1].text, c.message);
        EXPECT_EQ(ReadBytes(Resource("textures.mw4")), textures);
        EXPECT_FALSE(fs::exists(Resource("textures.mw4.tmp")));
        TearDown();
    }
}

// Too little room on the game's drive: one message with both figures, and
// nothing touched, not even a backup.
TEST_F(Patching, TooLittleRoomChangesNothing) {
    MakeGame();
    const auto textures = ReadBytes(Resource("textures.mw4"));
    ASSERT_TRUE(Start());
    // Three MB plus 5 bytes is reported as "3 MB", so the message shows whole MB only.
    portable::SetFreeBytes(3 * 1048576 + 5);
    ASSERT_TRUE(Patch());
    ASSERT_EQ(portable::Messages().size(), 2u);
    const std::string& text = portable::Messages()[1].text;
    EXPECT_EQ(text.rfind("Patching needs ", 0), 0u) << text;
    EXPECT_NE(text.find(" MB free on the drive of " + core::MechPath + ", but only 3 MB are free.\n"
                        "Nothing was changed. Make room and patch again."),
              std::string::npos)
        << text;
    EXPECT_EQ(ReadBytes(Resource("textures.mw4")), textures);
    EXPECT_FALSE(fs::exists(Resource("textures.mw4b")));
    // The room check comes before the backup, so no copy is started.
    EXPECT_TRUE(portable::ShellCopies().empty());
}

TEST_F(Patching, ABadPieceStopsWithTheArchiveLeftAsItWas) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"not a picture", std::vector<std::uint8_t>(1000, 0x41)},
        {"a 64x64 picture", testsupport::Bmp24(64, 64, testsupport::PatternPixels(64, 64))},
    };
    for (const Case& c : cases) {
        Restart();
        MakeGame();
        const auto textures = ReadBytes(Resource("textures.mw4"));
        auto blob = ReadBytes("blob.blb");
        // Piece 5 (slot 13) replaced, the pack keeping its length.
        std::copy(c.bytes.begin(), c.bytes.end(), blob.begin() + morrent::kPieceStarts[4]);
        testsupport::WriteBytes("blob.blb", blob);
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Patch()) << c.what;
        ASSERT_EQ(portable::Messages().size(), 2u) << c.what;
        // Both a non-picture and a valid 64x64 picture get the same message.
        EXPECT_EQ(portable::Messages()[1].text,
                  "Piece 5 of blob.blb is not a 512x512 picture.\nresource\\textures.mw4 was left as it was.");
        EXPECT_EQ(ReadBytes(Resource("textures.mw4")), textures) << c.what;
        // The textures backup was already made before the piece was decoded. The absence of
        // props.mw4b shows the props pass never began.
        EXPECT_EQ(portable::ShellCopies().size(), 1u) << c.what;  // the backup, and no copy back
        EXPECT_FALSE(fs::exists(Resource("textures.mw4.tmp"))) << c.what;
        EXPECT_FALSE(fs::exists(Resource("props.mw4b"))) << c.what;
        EXPECT_TRUE(fs::is_empty(dir.path() / "temp")) << c.what;
        TearDown();
    }
}

}  // namespace
