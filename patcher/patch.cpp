// The patch command: both archives rebuilt from their backups so that every
// skin picture of slots 9 to 37 is an uncompressed 24-bit TGA of its fixed
// length, filled from the placeholder pack; every other entry is copied.
// The rebuild streams: one entry at a time, in large sequential blocks.
#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#include "core/archive.h"
#include "core/backup.h"
#include "core/binfile.h"
#include "core/gamelock.h"
#include "core/journal.h"
#include "core/locator.h"
#include "core/platform/error.h"
#include "core/picture_rule.h"
#include "core/program.h"
#include "core/scaling.h"
#include "core/skins.h"
#include "patcher/morrent.h"
#include "patcher/placeholders.h"
#include "patcher/view.h"

namespace morrent {

namespace {

constexpr std::size_t kCopyBlock = 1 << 20;

// One pass's reference list: element j's slot, mip and directory position.
struct Reference {
    int slot, mip, entryIndex;
};

struct Pass {
    const char* archive;  // relative to the game folder
    bool textures;        // texture references (else lobby references)
    const char* labelPrefix;
    const char* captionPrefix;
};

// One past the last element of the pass's reference list.
int Wrap(const Pass& pass) {
    return int(pass.textures ? core::SkinTextureRefs.size() : core::LobbySkinRefs.size());
}

Reference Element(const Pass& pass, int j) {
    if (pass.textures) {
        const auto& r = core::SkinTextureRefs[std::size_t(j)];
        return {r.Slot, r.Mip, r.EntryIndex};
    }
    const auto& r = core::LobbySkinRefs[std::size_t(j)];
    return {r.Slot, -1, r.EntryIndex};
}

// "0%" formatting: the fraction times 100, rounded to a whole number.
std::string Percent(std::size_t done, std::size_t total) {
    return std::to_string((200 * done + total) / (2 * total)) + "%";
}

std::int32_t OffsetFrom(std::uint64_t position, std::int32_t dataStart) {
    const std::int64_t offset = std::int64_t(position) - dataStart;
    if (offset < INT32_MIN || offset > INT32_MAX) core::Raise(core::err::Overflow, "Overflow");
    return std::int32_t(offset);
}

// The copied entries' data, gathered into runs: entries whose data lie back
// to back in the backup go to the new archive as one block, in large reads
// and writes as a plain copy makes them, not one small read and write each.
struct CopyRun {
    core::BinFile& from;
    core::BinFile& to;
    std::vector<std::uint8_t>& block;
    std::uint64_t start = 0, length = 0;  // in the backup

    void Add(std::uint64_t at, std::uint64_t size) {
        if (length > 0 && start + length == at) {
            length += size;
            return;
        }
        Flush();
        start = at;
        length = size;
    }
    void Flush() {
        if (length == 0) return;
        from.Seek(start);
        for (; length > 0;) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(length, block.size()));
            if (from.Read(block.data(), n) != n)
                core::Raise(core::err::InputPastEnd, "Input past end of file: " + from.Path());
            to.Write(block.data(), n);
            length -= n;
        }
    }
};

// Removes the pass's temporary archive on every way out but the one where
// it has become the archive.
struct TemporaryFile {
    std::string path;
    bool kept = false;
    ~TemporaryFile() { Remove(); }
    void Remove() {
        if (kept || !core::FileExists(path, core::kAnyFile)) return;
        try {
            core::RemoveFile(path);
        } catch (const core::Error&) {
        }
    }
};

// The rebuilt archive, read back: the same entries as the backup, each
// placeholder entry of its TGA length (expected[i] > 0), every other one
// holding the backup's bytes. Refills Header and Directory from it.
bool RebuiltIsSound(const std::string& path, core::BinFile& backup, const core::ArchiveHeader& sourceHeader,
                    const std::vector<core::ArchiveEntry>& source, const std::vector<std::int32_t>& expected,
                    std::vector<std::uint8_t>& block, std::vector<std::uint8_t>& other) {
    core::BinFile rebuilt(path, core::OpenMode::Read);
    core::ReadArchiveDirectory(rebuilt);
    const std::uint64_t size = rebuilt.Size();
    if (core::Directory.size() != source.size()) return false;
    // Copied entries back to back in both files are compared as one run.
    std::uint64_t runAt = 0, runFrom = 0, runLength = 0;
    const auto compareRun = [&] {
        rebuilt.Seek(runAt);
        backup.Seek(runFrom);
        for (; runLength > 0;) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(runLength, block.size()));
            if (rebuilt.Read(block.data(), n) != n || backup.Read(other.data(), n) != n) return false;
            if (std::memcmp(block.data(), other.data(), n) != 0) return false;
            runLength -= n;
        }
        return true;
    };
    for (std::size_t i = 0; i < source.size(); ++i) {
        const core::ArchiveEntry& e = core::Directory[i];
        const core::ArchiveEntry& s = source[i];
        if (e.Name != s.Name || e.EntryNumber != s.EntryNumber || !core::EntryDataInside(core::Header, e, size))
            return false;
        if (expected[i] > 0) {
            if (e.StoredSize != expected[i] || e.ContentSize != expected[i]) return false;
            continue;
        }
        if (e.StoredSize != s.StoredSize || e.ContentSize != s.ContentSize) return false;
        const auto at = std::uint64_t(core::EntryDataPosition(core::Header, e));
        const auto from = std::uint64_t(core::EntryDataPosition(sourceHeader, s));
        if (runLength > 0 && runAt + runLength == at && runFrom + runLength == from) {
            runLength += std::uint64_t(s.StoredSize);
            continue;
        }
        if (!compareRun()) return false;
        runAt = at;
        runFrom = from;
        runLength = std::uint64_t(s.StoredSize);
    }
    return compareRun();
}

// The rebuild never made an archive shorter: bytes of the old archive beyond
// the new end stay behind it, unread, as they always have.
void KeepTail(const std::string& archivePath, core::BinFile& rebuilt, std::vector<std::uint8_t>& block) {
    core::BinFile old(archivePath, core::OpenMode::Read);
    const std::uint64_t end = rebuilt.Tell(), oldSize = old.Size();
    if (oldSize <= end) return;
    old.Seek(end);
    for (std::uint64_t left = oldSize - end; left > 0;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(left, block.size()));
        if (old.Read(block.data(), n) != n)
            core::Raise(core::err::InputPastEnd, "Input past end of file: " + old.Path());
        rebuilt.Write(block.data(), n);
        left -= n;
    }
}

// One pass; false when it stopped with a message. The archive is rebuilt
// into a temporary file beside it, read back and checked, and only then put
// in the archive's place in one step: whatever fails or is killed, the
// archive is either as it was or wholly rebuilt.
std::uint64_t RebuiltLength(const std::string& sourcePath, const std::string& archivePath);

// The drive filled while a pass wrote its rebuild: which archive, that it is
// as it was, and how much room its rebuild needs beside it.
void ShowPassDiskFull(const char* name, const std::string& archivePath, const std::string& backupPath) {
    std::uint64_t needed = 0;
    try {
        needed = RebuiltLength(backupPath, archivePath);
    } catch (const core::Error&) {
    }
    const std::uint64_t mb = 1048576;
    std::uint64_t free = 0;
    const std::string room = plat::TryFreeBytes(core::MechPath, free)
                                 ? ", but only " + std::to_string(free / mb) + " MB are free"
                                 : "";
    core::Say(std::string(name) + " was left as it was: the drive of " + core::MechPath +
                  " filled up while it was patched.\nPatching it needs " + std::to_string(needed / mb + 1) +
                  " MB free there" + room + ". Make room and patch again.",
              plat::kMbCritical);
}

// TEMP's drive had no room for a placeholder's temporary picture: that drive
// named, with its own figures (the game's drive may have plenty).
void ShowTempFull(const char* name, int piece) {
    const std::uint64_t mb = 1048576;
    std::uint64_t free = 0;
    const std::string room =
        plat::TryFreeBytes(TempPath, free) ? ", but only " + std::to_string(free / mb) + " MB are free" : "";
    core::Say(std::string(name) + " was left as it was: the drive of the TEMP folder (" + TempPath +
                  ") is full, so the placeholder pictures could not be put there.\nPatching needs " +
                  std::to_string(PieceLength(piece) / mb + 1) + " MB free there" + room +
                  ". Make room and patch again.",
              plat::kMbCritical);
}

// The placeholders of one patch: each piece of the pack read, written to
// TEMP and decoded once (the first entry that needs it names its temporary
// picture), and every picture of its slot scaled from that one decode. The
// sides are powers of two, so sampling the 512x512 picture at every 2^k-th
// pixel and sampling its 256x256 sample at every 2^(k-1)-th are the same
// pixels: once a piece's mip 0 is written its picture is kept at 256x256,
// and the pictures are the same bytes as when each was scaled from a decode
// of its own. The lobby picture is made at once and waits for the props
// pass. So a patch costs at most 29 decodes, whatever the pack holds.
struct Placeholders {
    static constexpr std::size_t kPieces = 29;
    std::array<bool, kPieces> tried{};
    std::array<Placeholder, kPieces> got{};
    std::array<core::ImageBuffer, kPieces> kept, lobby;
    std::array<int, kPieces> textureUses{}, mip0Uses{};
    std::array<bool, kPieces> lobbyUse{};

    // What the reference lists will ask for (ListSkins has made them).
    void Count() {
        for (const auto& r : core::SkinTextureRefs) {
            if (r.Slot < core::kFirstUserSlot || r.Slot > core::kLastSlot) continue;
            ++textureUses[std::size_t(r.Slot - core::kFirstUserSlot)];
            if (r.Mip == 0) ++mip0Uses[std::size_t(r.Slot - core::kFirstUserSlot)];
        }
        for (const auto& r : core::LobbySkinRefs)
            if (r.Slot >= core::kFirstUserSlot && r.Slot <= core::kLastSlot) lobbyUse[std::size_t(r.Slot - core::kFirstUserSlot)] = true;
    }
    // The picture of side pixels for an entry of a pass (j: its place in
    // the pass's list) from piece, in work.
    Placeholder Make(int piece, int j, bool textures, int side, core::ImageBuffer& work) {
        const std::size_t i = std::size_t(piece - 1);
        const bool have = textures ? kept[i].Width >= side && !kept[i].Pixels.empty() : !lobby[i].Pixels.empty();
        if (!have) {
            // Decoded once; decoded again only if what was kept no longer
            // serves (a list that asks for a piece more often than it said).
            if (tried[i] && got[i] != Placeholder::Loaded) return got[i];
            tried[i] = true;
            got[i] = LoadPlaceholder(piece, j, kept[i]);
            if (got[i] != Placeholder::Loaded) return got[i];
            if (lobbyUse[i] || !textures) {
                lobby[i] = kept[i];
                core::ResizeImage(lobby[i], core::kLobbySide, core::kLobbySide);
            }
        }
        if (!textures) {
            work = lobby[i];
            return Placeholder::Loaded;
        }
        work = kept[i];
        if (work.Width != side) core::ResizeImage(work, side, side);
        if (side == 512) --mip0Uses[i];
        if (--textureUses[i] <= 0)
            kept[i] = {};
        else if (mip0Uses[i] <= 0 && kept[i].Width > 256)
            core::ResizeImage(kept[i], 256, 256);
        return Placeholder::Loaded;
    }
    // The end of the textures pass: no texture picture is needed any more.
    void LetGoOfTextures() {
        for (core::ImageBuffer& picture : kept) picture = {};
    }
};

bool RunPass(const Pass& pass, Placeholders& placeholders) {
    const std::string archivePath = core::GamePath(pass.archive);
    const std::string backupPath = core::GamePath(core::BackupName(pass.archive));
    TemporaryFile temp{core::GamePath(core::NewArchiveName(pass.archive))};
    int failedPiece = 0;
    bool tempFull = false;  // the piece's temporary picture did not fit on TEMP's drive
    bool sound = false;
    // A drive another program fills while the rebuild is written: the
    // rebuild goes (the temporary is removed) and the archive stays.
    bool diskFull = false;
    try {
        {
            const core::Soundness soundness = core::CheckArchive(backupPath);
            if (soundness == core::Soundness::InUse || soundness == core::Soundness::Damaged) {
                plat::SetHourglass(false);
                core::ShowBackupNotWhole(pass.archive, soundness);
                return false;
            }
            core::BinFile backup(backupPath, core::OpenMode::Read);  // missing: a file error
            core::ReadArchiveDirectory(backup);
            const core::ArchiveHeader sourceHeader = core::Header;
            const std::vector<core::ArchiveEntry> source = core::Directory;
            std::vector<std::int32_t> expected(source.size(), 0);
            core::BinFile rebuilt(temp.path, core::OpenMode::Create);
            core::WriteArchiveDirectory(rebuilt, core::Header, core::Directory);
            std::vector<std::uint8_t> block(kCopyBlock);
            CopyRun run{backup, rebuilt, block};
            std::uint64_t writeAt = rebuilt.Tell();  // where the next entry's data go
            core::ImageBuffer work;
            std::string label;
            int j = 1;
            const std::size_t count = core::Directory.size();
            for (std::size_t i = 0; i < count && failedPiece == 0; ++i) {
                const std::string pct = Percent(i + 1, count);
                if (label != pass.labelPrefix + pct) {  // repaint only what changed
                    label = pass.labelPrefix + pct;
                    view::SetStatus(label);
                    view::SetCaption(pass.captionPrefix + pct);
                    view::RepaintStatus();
                }
                plat::ProcessPendingMessages();

                core::ArchiveEntry& entry = core::Directory[i];
                const Reference r = Element(pass, j);
                // An element never filled (slot 0) serves no entry.
                if (r.entryIndex != entry.EntryNumber || r.slot < core::kFirstUserSlot || r.slot > core::kLastSlot) {
                    entry.DataOffset = OffsetFrom(writeAt, core::Header.DataStart);
                    run.Add(std::uint64_t(core::EntryDataPosition(sourceHeader, source[i])), std::uint64_t(entry.StoredSize));
                    writeAt += std::uint64_t(entry.StoredSize);
                    continue;
                }
                const int side = pass.textures ? core::MipSide(r.mip) : core::kLobbySide;
                const Placeholder got = placeholders.Make(r.slot - 8, j, pass.textures, side, work);
                if (got != Placeholder::Loaded) {
                    failedPiece = r.slot - 8;
                    tempFull = got == Placeholder::TempFull;
                    break;
                }
                run.Flush();
                entry.DataOffset = OffsetFrom(writeAt, core::Header.DataStart);
                core::WriteTGA(rebuilt, work);
                entry.StoredSize = entry.ContentSize = std::int32_t(rebuilt.Tell() - writeAt);
                writeAt = rebuilt.Tell();
                expected[i] = core::TgaLength(side);
                if (++j == Wrap(pass)) j = 0;
            }
            if (failedPiece == 0) {
                run.Flush();
                const std::uint64_t end = rebuilt.Tell();
                core::WriteArchiveDirectory(rebuilt, core::Header, core::Directory);
                rebuilt.Seek(end);
                KeepTail(archivePath, rebuilt, block);
                rebuilt.FlushToDisk();
                rebuilt.Close();
                std::vector<std::uint8_t> other(kCopyBlock);
                sound = RebuiltIsSound(temp.path, backup, sourceHeader, source, expected, block, other);
            }
            rebuilt.Close();
            backup.Close();
        }
    } catch (const core::Error& e) {
        if (e.number != core::err::DiskFull) throw;
        diskFull = true;
    }
    if (diskFull) {
        temp.Remove();
        plat::SetHourglass(false);
        view::SetStatus("");
        view::RepaintStatus();
        ShowPassDiskFull(pass.archive, archivePath, backupPath);
        return false;
    }
    bool inUse = false;
    if (sound) {
        // The game, or a scanner, may hold the archive: then it stays as it was.
        try {
            core::SetAttributesNormal(archivePath);
            core::ReplaceFile(temp.path, archivePath);
            temp.kept = true;
        } catch (const core::Error& e) {
            if (e.number != core::err::PermissionDenied) throw;
            inUse = true;
        }
    }
    plat::SetHourglass(false);
    view::SetStatus("");
    view::RepaintStatus();
    if (inUse) {
        core::ShowArchiveInUse(pass.archive, "patch");
        return false;
    }
    if (tempFull) {
        ShowTempFull(pass.archive, failedPiece);
        return false;
    }
    if (failedPiece != 0) {
        core::Say("Piece " + std::to_string(failedPiece) + " of blob.blb is not a 512x512 picture.\n" +
                              pass.archive + " was left as it was.", plat::kMbCritical);
        return false;
    }
    if (!sound) {
        core::Say(std::string(pass.archive) + " did not read back as it was written, so it was left as it " +
                              "was.\nCheck the drive for errors and patch again.", plat::kMbCritical);
        return false;
    }
    return true;
}

// The length a rebuild of the archive at path gives at most: every skin
// entry of slots 9 to 37 as a TGA, every other one as it is, and never
// shorter than the archive now on the disk (archivePath).
std::uint64_t RebuiltLength(const std::string& sourcePath, const std::string& archivePath) {
    std::unordered_map<std::string, std::int32_t> tgaLengths;
    for (int slot = core::kFirstUserSlot; slot <= core::kLastSlot; ++slot) {
        for (int m = 0; m < core::kMipLevels; ++m)
            tgaLengths[core::LowerCase(core::SkinTextureName(slot, m))] = core::TgaLength(core::MipSide(m));
        tgaLengths[core::LowerCase(core::LobbySkinName(slot))] = core::TgaLength(core::kLobbySide);
    }
    core::BinFile source(sourcePath, core::OpenMode::Read);
    core::ReadArchiveDirectory(source);
    std::uint64_t total = core::DirectoryEnd(core::Directory);
    for (const core::ArchiveEntry& e : core::Directory) {
        const auto skin = tgaLengths.find(core::LowerCase(core::TrimSpaces(e.Name)));
        const std::int32_t stored = std::max(e.StoredSize, 0);
        total += std::uint64_t(skin == tgaLengths.end() ? stored : std::max(skin->second, stored));
    }
    core::BinFile archive(archivePath, core::OpenMode::Read);
    return std::max(total, archive.Size());
}

// Before anything is written: the backups the patch must still make, and at
// its peak each rebuilt archive beside the old one (after the textures pass
// the drive keeps what that archive grew by). False, after a message with
// both figures, when the game's drive has too little room.
bool EnoughRoomToPatch() {
    std::uint64_t backups = 0, grown = 0, peak = 0;
    for (const char* name : {core::kTexturesArchive, core::kPropsArchive}) {
        const std::string archive = core::GamePath(name), backup = core::GamePath(core::BackupName(name));
        if (!core::FileExists(archive, 0)) continue;
        try {
            const bool backedUp = core::HasBackup(name);
            const std::uint64_t size = core::FileLength(archive);
            if (!backedUp) backups += size;
            const std::uint64_t rebuilt = RebuiltLength(backedUp ? backup : archive, archive);
            peak = std::max(peak, grown + rebuilt);
            grown += rebuilt - size;
        } catch (const core::Error&) {
            // An archive that cannot be read is the pass's to report.
        }
    }
    return core::EnoughRoom(backups + peak, "Patching", "patch");
}

const Pass kTexturesPass{core::kTexturesArchive, true, "(1/2) ", "Patching (1/2) "};
const Pass kPropsPass{core::kPropsArchive, false, "(2/2) ", "Patching (2/2) "};

struct PassGuard {
    PassGuard() { PassRunning = true; }
    ~PassGuard() { PassRunning = false; }
};

}  // namespace

std::string FindPack() {
    if (core::FileExists("blob.blb", 0)) return "blob.blb";
    const std::string folder = plat::ProgramFolder();
    if (folder.empty()) return {};
    const std::string beside = folder + core::SeparatorAfter(folder) + "blob.blb";
    return core::FileExists(beside, 0) ? beside : std::string();
}

void ReadPlaceholder(int piece) {
    const std::size_t length = PieceLength(piece);
    core::BinFile blob(PackPath, core::OpenMode::Read);
    blob.Seek(std::uint64_t(kPieceStarts[std::size_t(piece - 1)]));
    PlaceholderBytes.resize(length);
    PlaceholderBytes.resize(blob.Read(PlaceholderBytes.data(), length));  // a short pack gives a short piece
    blob.Close();
}

Placeholder LoadPlaceholder(int piece, int j, core::ImageBuffer& work) {
    ReadPlaceholder(piece);
    // A piece whose header does not declare 512x512 is refused before it is
    // written out, decoded or allocated for.
    std::int64_t width = 0, height = 0;
    if (!core::DeclaredPictureSize(PlaceholderBytes.data(), PlaceholderBytes.size(), width, height) ||
        width != 512 || height != 512)
        return Placeholder::NotAPicture;
    const std::string temp = TempPath + TempSep + std::to_string(j) + ".jpg";
    try {
        core::BinFile file(temp, core::OpenMode::Create);
        file.Write(PlaceholderBytes.data(), PlaceholderBytes.size());
        file.Close();
    } catch (const core::Error& e) {
        if (e.number != core::err::DiskFull) throw;
        // What a full drive left of the picture goes; it is TEMP's drive
        // that lacks the room, not the game's.
        try {
            if (core::FileExists(temp, core::kAnyFile)) core::RemoveFile(temp);
        } catch (const core::Error&) {
        }
        return Placeholder::TempFull;
    }
    bool loaded = true;
    try {
        core::LoadPictureFile(view::Picture2(), temp);
    } catch (const core::Error&) {
        loaded = false;
    }
    // A picture that another program holds on to (a virus scanner) stays in
    // TEMP; the next one has a name of its own, so the patch goes on.
    try {
        core::RemoveFile(temp);
    } catch (const core::Error&) {
    }
    if (!loaded) return Placeholder::NotAPicture;
    core::CaptureImage(view::Picture2(), work);
    core::FlipImage(work);
    return work.Width == 512 && work.Height == 512 ? Placeholder::Loaded : Placeholder::NotAPicture;
}

void PatchCommand() {
    const std::string question =
        "This program is going to patch the Mechwarrior4 Vengeance files to allow quick skinning.\n"
        "The program will backup the current files into a *.mw4b file for restoration.  This backup\n"
        "will require 250 Megabytes free on the drive that Mechwarrior4 Vengeance is installed.\n"
        "This is an unauthorized patch and is not supported by Microsoft or the Mech4 team.\n"
        "Install this patch at your own risk.\n"
        "Do you wish to continue to patch?";
    if (plat::ShowMessage(question, plat::kMbYesNoWarning, "Continue to patch?") == plat::kIdNo) return;
    core::TellOfVirtualStore();
    PassGuard guard;
    const auto finish = [] {
        view::SetCaption(ProgramCaption());
        plat::SetHourglass(false);
    };
    PackPath = FindPack();
    if (PackPath.empty()) {
        core::Say("Blob.blb is missing!");
        return finish();
    }
    // One command writes the game at a time, from here to the end.
    core::GameLock lock;
    if (!lock.Take()) return finish();
    // What a killed command left goes first, so that it neither takes the
    // room the patch needs nor stands in its way.
    if (!core::FinishJournal()) return finish();
    core::RemoveLeftovers();
    if (!EnoughRoomToPatch()) return finish();
    // An archive about to be backed up must be whole: a damaged one is left
    // as it is, before either archive is touched.
    for (const char* name : {core::kTexturesArchive, core::kPropsArchive}) {
        const std::string archive = core::GamePath(name);
        if (!core::FileExists(archive, 0) || core::HasBackup(name)) continue;
        const core::Soundness soundness = core::CheckArchive(archive);
        if (soundness != core::Soundness::Whole) {
            core::ShowArchiveNotWhole(name, soundness);
            return finish();
        }
    }
    // The lobby list comes from the same indexing as the texture list; with the
    // textures archive missing it is made before the props pass instead, so
    // that no unfilled element (slot 0) is ever taken for a picture.
    bool listed = false;
    Placeholders placeholders;
    if (core::FileExists(core::GamePath(core::kTexturesArchive), 0)) {
        if (!core::HasBackup(core::kTexturesArchive) && !core::BackupFile(core::kTexturesArchive, view::Handle()))
            return finish();
        plat::SetHourglass(true);
        core::ListSkins();
        listed = true;
        placeholders.Count();
        const bool passed = RunPass(kTexturesPass, placeholders);
        placeholders.LetGoOfTextures();
        if (!passed) return finish();
    } else {
        core::Say("Mechwarrior path is invalid!", plat::kMbCritical);
    }
    if (!core::FileExists(core::GamePath(core::kPropsArchive), 0)) {
        core::Say("Mechwarrior path is invalid!", plat::kMbCritical);
        return finish();
    }
    if (!core::HasBackup(core::kPropsArchive) && !core::BackupFile(core::kPropsArchive, view::Handle()))
        return finish();
    plat::SetHourglass(true);
    if (!listed) {
        core::ListSkins();
        placeholders.Count();
    }
    if (!RunPass(kPropsPass, placeholders)) return finish();
    core::Say("Done!");
    finish();
}

}  // namespace morrent
