// The file contract: what the core relies on from every file service of the
// platform layer, in every situation a player's disk may be in, as one
// table. The same source runs on the portable layer natively and on the
// Win32 layer under Wine (both builds), so that a guarantee the tests prove
// on one layer holds on the one players run. Each cell is what the service
// must do: "ok", "true"/"false" for the answers, or the run-time error it
// must raise (53 file not found, 70 permission denied: held by another
// program, 75 path/file access error, 76 path not found). A service a row
// cannot meet is "-" (not asked). A full disk has a test of its own below,
// on a drive of about 1 MiB (under Wine, a small tmpfs mapped as a drive).
// The shell's cancelled copy is not here: under Wine it needs a player's
// click; the portable layer's tests meet it (tests/portable/backup_ut.cpp),
// and the shell's answers that name it are read on both layers alike.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/backup.h"
#include "core/binfile.h"
#include "core/platform/error.h"
#include "core/platform/platform.h"
#include "tests/support/host.h"
#include "tests/support/testdir.h"

using testsupport::TempDir;

namespace {

// Runs a service; its outcome as the table writes it.
std::string Outcome(const std::function<std::string()>& service) {
    try {
        return service();
    } catch (const core::Error& e) {
        return std::to_string(e.number);
    }
}

std::string Ok(const std::function<void()>& service) {
    return Outcome([&] {
        service();
        return std::string("ok");
    });
}

struct Situation {
    const char* what;
    // Makes the situation at path (a file "x" in dir, or what stands there);
    // what it returns lives as long as the situation (a hold).
    std::function<std::shared_ptr<void>(const TempDir& dir, const std::string& path)> make;
    std::map<std::string, std::string> expected;  // service -> outcome
};

std::shared_ptr<void> File(const std::string& path) {
    testsupport::WriteBytes(path, {1, 2, 3});
    return nullptr;
}

// Every cell of the table: of the read-only row alone, or of every other row.
void CheckCells(bool readOnlyRow) {
    using testsupport::Hold;
    const Situation situations[] = {
        {"a missing file", [](const TempDir&, const std::string&) { return std::shared_ptr<void>(); },
         {{"open", "53"}, {"open for writing", "ok"}, {"open existing", "53"},
          {"create", "ok"}, {"remove", "53"}, {"attributes", "53"},
          {"replace it", "ok"}, {"rename it", "-"}, {"find", "false"}, {"find any", "false"}, {"held open", "false"}, {"open alone", "53"}, {"create alone", "ok"},
          {"copy it", "fails"}}},
        {"a file in a missing folder",
         [](const TempDir&, const std::string&) { return std::shared_ptr<void>(); },
         {{"open", "76"}, {"open for writing", "76"}, {"open existing", "76"},
          {"create", "76"}, {"remove", "53"}, {"attributes", "53"},
          {"replace it", "-"}, {"rename it", "-"}, {"find", "false"}, {"find any", "false"}, {"held open", "false"}, {"open alone", "76"}, {"create alone", "76"},
          {"copy it", "fails"}}},
        {"a read-only file",
         [](const TempDir&, const std::string& path) {
             File(path);
             testsupport::MakeReadOnly(path);
             return std::shared_ptr<void>();
         },
         {{"open", "ok"}, {"open for writing", "75"}, {"open existing", "75"},
          {"create", "75"}, {"remove", "75"}, {"attributes", "ok"},
          {"replace it", "70"}, {"rename it", "true"}, {"find", "true"}, {"find any", "true"}, {"held open", "false"}, {"open alone", "75"}, {"create alone", "75"},
          {"copy it", "ok"}}},
        {"a hidden and system file",
         [](const TempDir&, const std::string& path) {
             File(path);
             testsupport::MakeHiddenSystem(path);
             return std::shared_ptr<void>();
         },
         {{"open", "ok"}, {"open for writing", "ok"}, {"open existing", "ok"},
          {"create", "-"}, {"remove", "ok"}, {"attributes", "ok"},
          {"replace it", "-"}, {"rename it", "true"}, {"find", "false"}, {"find any", "true"}, {"held open", "false"}, {"open alone", "ok"}, {"create alone", "-"},
          {"copy it", "ok"}}},
        {"a folder where a file is expected",
         [](const TempDir&, const std::string& path) {
             std::filesystem::create_directory(path);
             return std::shared_ptr<void>();
         },
         {{"open", "75"}, {"open for writing", "75"}, {"open existing", "75"},
          {"create", "75"}, {"remove", "75"}, {"attributes", "ok"},
          {"replace it", "75"}, {"rename it", "-"}, {"find", "false"}, {"find any", "false"}, {"held open", "-"}, {"open alone", "75"}, {"create alone", "75"},
          {"copy it", "-"}}},
        {"a file held for good, sharing nothing",
         [](const TempDir&, const std::string& path) { return File(path), testsupport::HoldFile(path, Hold::Exclusive); },
         {{"open", "70"}, {"open for writing", "70"}, {"open existing", "70"},
          {"create", "70"}, {"remove", "70"}, {"attributes", "ok"},
          {"replace it", "70"}, {"rename it", "70"}, {"find", "true"}, {"find any", "true"}, {"held open", "true"}, {"open alone", "70"}, {"create alone", "70"},
          {"copy it", "fails"}}},
        {"a file held as the game holds its archives, sharing reading",
         [](const TempDir&, const std::string& path) {
             return File(path), testsupport::HoldFile(path, Hold::SharesReading);
         },
         {{"open", "ok"}, {"open for writing", "70"}, {"open existing", "70"},
          {"create", "70"}, {"remove", "70"}, {"attributes", "ok"},
          {"replace it", "70"}, {"rename it", "70"}, {"find", "true"}, {"find any", "true"}, {"held open", "true"}, {"open alone", "70"}, {"create alone", "70"},
          {"copy it", "ok"}}},
        {"a file held as a virus scanner holds it, sharing all but removal",
         [](const TempDir&, const std::string& path) {
             return File(path), testsupport::HoldFile(path, Hold::SharesAllButRemoval);
         },
         {{"open", "ok"}, {"open for writing", "ok"}, {"open existing", "ok"},
          {"create", "ok"}, {"remove", "70"}, {"attributes", "ok"},
          {"replace it", "70"}, {"rename it", "70"}, {"find", "true"}, {"find any", "true"}, {"held open", "true"}, {"open alone", "70"}, {"create alone", "70"},
          {"copy it", "ok"}}},
        // The journal of a running insert, or the lock of a command that
        // writes: no other open, of this program or another, gets at it.
        {"a file this program holds alone",
         [](const TempDir&, const std::string& path) -> std::shared_ptr<void> {
             File(path);
             std::FILE* held = plat::OpenFile(path, plat::OpenMode::Exclusive);
             return std::shared_ptr<void>(held, [path](void* f) { plat::FileClose(static_cast<std::FILE*>(f), path); });
         },
         {{"open", "70"}, {"open for writing", "70"}, {"open existing", "70"},
          {"create", "70"}, {"remove", "70"}, {"attributes", "ok"},
          {"replace it", "70"}, {"rename it", "70"}, {"find", "true"}, {"find any", "true"}, {"held open", "true"},
          {"open alone", "70"}, {"create alone", "70"}, {"copy it", "fails"}}},
    };
    const std::map<std::string, std::function<std::string(const TempDir&, const std::string&)>> services = {
        {"open", [](const TempDir&, const std::string& p) {
             return Ok([&] { plat::FileClose(plat::OpenFile(p, plat::OpenMode::Read), p); });
         }},
        {"open for writing", [](const TempDir&, const std::string& p) {
             return Ok([&] { plat::FileClose(plat::OpenFile(p, plat::OpenMode::ReadWrite), p); });
         }},
        {"open existing", [](const TempDir&, const std::string& p) {
             // Never makes the file it was asked to write.
             const bool was = std::filesystem::exists(p);
             const std::string outcome = Ok([&] { plat::FileClose(plat::OpenFile(p, plat::OpenMode::Existing), p); });
             return !was && std::filesystem::exists(p) ? std::string("made") : outcome;
         }},
        {"create", [](const TempDir&, const std::string& p) {
             return Ok([&] { plat::FileClose(plat::OpenFile(p, plat::OpenMode::Create), p); });
         }},
        {"open alone", [](const TempDir&, const std::string& p) {
             const bool was = std::filesystem::exists(p);
             const std::string outcome = Ok([&] { plat::FileClose(plat::OpenFile(p, plat::OpenMode::Exclusive), p); });
             return !was && std::filesystem::exists(p) ? std::string("made") : outcome;
         }},
        {"create alone", [](const TempDir&, const std::string& p) {
             // Refused without being cut short.
             const auto before = std::filesystem::exists(p) && std::filesystem::is_regular_file(p)
                                     ? std::filesystem::file_size(p) : 0;
             const std::string outcome =
                 Ok([&] { plat::FileClose(plat::OpenFile(p, plat::OpenMode::CreateExclusive), p); });
             if (outcome != "ok" && before != 0 && std::filesystem::file_size(p) != before) return std::string("cut");
             return outcome;
         }},
        {"remove", [](const TempDir&, const std::string& p) { return Ok([&] { plat::RemoveFile(p); }); }},
        {"attributes", [](const TempDir&, const std::string& p) { return Ok([&] { plat::SetAttributesNormal(p); }); }},
        {"replace it", [](const TempDir& dir, const std::string& p) {
             const std::string from = dir / "new";
             File(from);
             return Ok([&] { plat::ReplaceWith(from, p); });
         }},
        {"rename it", [](const TempDir& dir, const std::string& p) {
             return Outcome([&] { return std::string(plat::RenameToFreeName(p, dir / "free") ? "true" : "false"); });
         }},
        {"find", [](const TempDir&, const std::string& p) {
             return Outcome([&] { return std::string(plat::FindMatch(p, 0) ? "true" : "false"); });
         }},
        {"find any", [](const TempDir&, const std::string& p) {
             return Outcome([&] { return std::string(plat::FindMatch(p, core::kAnyFile) ? "true" : "false"); });
         }},
        {"held open", [](const TempDir&, const std::string& p) {
             return std::string(plat::HeldOpen(p) ? "true" : "false");
         }},
        {"copy it", [](const TempDir& dir, const std::string& p) {
             const plat::ShellCopyResult result = core::ShellCopy(p, dir / "copy", "Backing Up", 0);
             return std::string(result.code == 0 && std::filesystem::exists(dir / "copy") ? "ok" : "fails");
         }},
    };
    for (const Situation& s : situations)
        for (const auto& [service, expected] : s.expected) {
            if (expected == "-" || (std::string(s.what) == "a read-only file") != readOnlyRow) continue;
            TempDir dir;
            const bool inMissingFolder = std::string(s.what) == "a file in a missing folder";
            const std::string path = inMissingFolder ? dir / "gone/x" : dir / "x";
            std::shared_ptr<void> held = s.make(dir, path);
            EXPECT_EQ(services.at(service)(dir, path), expected) << s.what << ": " << service;
            held.reset();
            if (std::filesystem::exists(path)) plat::SetAttributesNormal(path);
        }
}

}  // namespace

TEST(FileContract, EveryServiceInEverySituation) { CheckCells(false); }

// Where read-only files are written anyway (Wine run as root, a root that
// ignores permissions), the row cannot be shown: a skip, with its reason.
TEST(FileContract, EveryServiceOnAReadOnlyFile) {
    TempDir dir;
    const std::string probe = dir / "probe";
    testsupport::WriteBytes(probe, {1});
    testsupport::MakeReadOnly(probe);
    const bool shown = testsupport::ReadOnlyRefusesWrites(probe);
    plat::SetAttributesNormal(probe);
    if (!shown) GTEST_SKIP() << "read-only files are written anyway here (run as root?)";
    CheckCells(true);
}

// A file held alone is removed through its own handle: no other open gets
// at it while it is held, and its name is gone once it is closed.
TEST(FileContract, AFileHeldAloneIsRemovedThroughItsHandle) {
    TempDir dir;
    const std::string path = dir / "held";
    std::FILE* file = plat::OpenFile(path, plat::OpenMode::CreateExclusive);
    plat::FileWrite(file, "MW4J", 4, path);
    plat::FileFlushToDisk(file, path);
    EXPECT_EQ(Ok([&] { plat::FileClose(plat::OpenFile(path, plat::OpenMode::Read), path); }), "70");
    EXPECT_TRUE(plat::HeldOpen(path));
    plat::FileDeleteOnClose(file, path);
    plat::FileClose(file, path);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(plat::FindMatch(path, core::kAnyFile));
}

// A full disk: a file written past the drive's room fails with 61 ("Disk
// full") by the time it is flushed and closed, and the shell's copy that
// does not fit fails and says so, with the room it lacks to be seen.
TEST(FileContract, AFullDiskFailsWritesAndCopies) {
    std::string drive;
    const std::shared_ptr<void> small = testsupport::SmallDrive(drive);
    if (drive.empty()) GTEST_SKIP() << "no small drive here (MW4_TEST_SMALL_DRIVE)";
    // A drive that cannot be asked is a fault of the set-up, never a skip; one
    // that reports more room than it should is not the small one (a mount
    // the process cannot see): said, not tested.
    std::uint64_t room = 0;
    ASSERT_TRUE(plat::TryFreeBytes(drive, room)) << "the free space of " << drive << " cannot be asked";
    if (room > (std::uint64_t(4) << 20))
        GTEST_SKIP() << drive << " is not the small drive in this process (" << room
                     << " bytes free); the full disk is not shown here";
    const std::string sep = drive.back() == '\\' || drive.back() == '/' ? "" : "/";
    const std::string full = drive + sep + "full.bin", copy = drive + sep + "copy.bin";
    const std::vector<std::uint8_t> block(64 << 10, 0x5A);
    std::string outcome = "ok";
    std::FILE* file = plat::OpenFile(full, plat::OpenMode::Create);
    outcome = Ok([&] {
        for (int i = 0; i < 40; ++i) plat::FileWrite(file, block.data(), block.size(), full);
        plat::FileFlushToDisk(file, full);
    });
    const std::string closed = Ok([&] { plat::FileClose(file, full); });
    if (outcome == "ok") outcome = closed;
    EXPECT_EQ(outcome, "61");
    plat::RemoveFile(full);
    // One write larger than the room left, through a file's own buffer: the
    // system may write part of it and call that a success (Wine does); the
    // rest that does not fit is a full disk all the same.
    outcome = Ok([&] {
        core::BinFile big(full, plat::OpenMode::Create);
        const std::vector<std::uint8_t> more(3 << 19, 0x5A);
        big.Write(more.data(), more.size());
        big.Close();
    });
    EXPECT_EQ(outcome, "61");
    plat::RemoveFile(full);

    TempDir dir;
    const std::string source = dir / "source.bin";
    testsupport::WriteBytes(source, std::vector<std::uint8_t>(block.size() * 40, 7));
    const plat::ShellCopyResult result = core::ShellCopy(source, copy, "Backing Up", 0);
    EXPECT_NE(result.code, 0);
    EXPECT_LT(plat::FreeBytes(drive), std::uint64_t(block.size() * 40));
    if (plat::FindMatch(copy, core::kAnyFile)) plat::RemoveFile(copy);
}
