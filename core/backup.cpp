#include "backup.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "archive.h"
#include "binfile.h"
#include "locator.h"
#include "platform/error.h"
#include "program.h"
#include "skins.h"

namespace core {

namespace {

void ShowCritical(const std::string& text) { Say(text, plat::kMbCritical); }

// Removes a file if there is one, whatever its attributes; a file that stays
// is reported by the caller's next step.
void RemoveIfThere(const std::string& path) {
    if (!FileExists(path, kAnyFile)) return;
    try {
        SetAttributesNormal(path);
        RemoveFile(path);
    } catch (const Error&) {
    }
}

// Why a copy did not end as it should, and what the player can do.
struct Cause {
    std::string what, advice;
};

// What to do about a file another program holds.
const char* const kInUseAdvice = "Close the game (and any program that may hold the file) and try again.";

Cause InUse(const std::string& path) {
    return {BareName(path) + " is in use by another program (is the game running?)", kInUseAdvice};
}

Cause DiskFull() { return {"the disk is full", "Make room on the drive and try again."}; }

Cause FolderNotWritable() {
    return {"the folder that holds it cannot be written",
            "Run the program as administrator, or make the game's folder writable, and try again."};
}

// Access to path was refused: another program holds the file, or the folder
// may not be written (Windows answers both alike).
Cause Refused(const std::string& path) {
    if (!FileExists(path, kAnyFile)) return FolderNotWritable();
    try {
        BinFile probe(path, OpenMode::Existing);
        probe.Close();
    } catch (const Error& e) {
        if (e.number == err::PermissionDenied) return InUse(path);
    }
    // Written, but not renamed or removed: held by a program that shares all
    // but removal (a virus scanner), unless the folder takes no new file.
    const std::string probePath = path + "~";
    try {
        BinFile probe(probePath, OpenMode::Create);
        probe.Close();
    } catch (const Error&) {
        RemoveIfThere(probePath);
        return FolderNotWritable();
    }
    RemoveIfThere(probePath);
    return InUse(path);
}

// The cause behind an error raised by a step after the shell's copy.
Cause FromError(const Error& e, const std::string& path) {
    if (e.number == err::DiskFull) return DiskFull();
    if (e.number == err::PermissionDenied) return Refused(path);
    return {e.what(), "Check the drive for errors and try again."};
}

// The drive as the shell's copy left it, read the moment the copy returns,
// before anything it wrote is removed: whether the rest of the source would
// not have fitted. Read later, room that another program frees meanwhile (or
// the partial copy's own) would make a full disk look like a cancel.
bool NoRoomLeft(const std::string& source, const std::string& target) {
    const std::uint64_t length = FileLength(source), copied = FileExists(target, kAnyFile) ? FileLength(target) : 0;
    return plat::FreeBytes(MechPath) < (copied < length ? length - copied : 0);
}

// A shell copy from source to target that left no equal copy: asks the files
// and the drive what stopped it, the shell's answer last.
Cause WhyNotCopied(const std::string& source, const std::string& target, const plat::ShellCopyResult& result,
                   bool noRoom) {
    constexpr int kSharingViolation = 32, kLockViolation = 33, kDiskFull = 112, kHandleDiskFull = 39,
                  kCancelled = 1223;
    // The shell's "aborted" is trusted last: a shell may report a copy a
    // full disk stopped as cancelled (Wine's does), so the files and the
    // drive are asked first.
    try {
        BinFile probe(source, OpenMode::Read);
        probe.Close();
    } catch (const Error& e) {
        if (e.number == err::PermissionDenied) return InUse(source);
    }
    if (FileExists(target, kAnyFile)) {
        try {
            BinFile probe(target, OpenMode::Existing);
            probe.Close();
        } catch (const Error& e) {
            if (e.number == err::PermissionDenied) return InUse(target);
        }
    } else {
        // Can the folder take the file at all?
        try {
            BinFile probe(target, OpenMode::Create);
            probe.Close();
            RemoveIfThere(target);
        } catch (const Error& e) {
            RemoveIfThere(target);
            if (e.number == err::PermissionDenied || e.number == err::PathFileAccess) return FolderNotWritable();
        }
    }
    if (noRoom || result.code == kDiskFull || result.code == kHandleDiskFull) return DiskFull();
    if (result.aborted || result.code == kCancelled)
        return {"the copy was cancelled", "Try again when you are ready."};
    if (result.code == kSharingViolation || result.code == kLockViolation)
        return {"a file is in use by another program (is the game running?)", kInUseAdvice};
    if (result.code == 0) return {"the copy did not read back as the file", "Check the drive for errors and try again."};
    return {"the copy failed (the shell's error " + std::to_string(result.code) + ")", "Try again."};
}

// True when every skin picture the archive at path holds (slots 9 to 37, by
// name) has the length Morrent's rebuild gives it, and it holds at least
// one: an archive patched already, never the game's own. Header and
// Directory are kept as they were.
bool AlreadyPatched(const std::string& path) {
    std::unordered_map<std::string, std::int32_t> patchedLength;
    for (int slot = kFirstUserSlot; slot <= kLastSlot; ++slot) {
        for (int m = 0; m < kMipLevels; ++m) patchedLength[SkinTextureName(slot, m)] = TgaLength(MipSide(m));
        patchedLength[LobbySkinName(slot)] = TgaLength(kLobbySide);
    }
    const ArchiveHeader savedHeader = Header;
    std::vector<ArchiveEntry> savedDirectory = std::move(Directory);
    bool any = false, all = true;
    try {
        ReadArchiveDirectory(path);
        for (const ArchiveEntry& e : Directory) {
            const auto found = patchedLength.find(LowerCase(TrimSpaces(e.Name)));
            if (found == patchedLength.end()) continue;
            any = true;
            all = all && e.StoredSize == found->second;
        }
    } catch (const Error&) {
        any = false;
    }
    Header = savedHeader;
    Directory = std::move(savedDirectory);
    return any && all;
}

void ShowNotBackedUp(const std::string& name, const Cause& cause) {
    ShowCritical(name + " could not be backed up: " + cause.what + ".\nIt was left as it was. " + cause.advice);
}

void ShowNotRestored(const std::string& name, const Cause& cause) {
    ShowCritical(name + " could not be restored from its backup: " + cause.what +
                 ".\nIt was left as it was, and the backup is kept. " + cause.advice);
}

}  // namespace

plat::ShellCopyResult ShellCopy(const std::string& sourcePath, const std::string& targetPath,
                                const std::string& title, plat::WindowHandle ownerWindow) {
    // Lists of one path each, ending in two NULs; the title ends in NULs too.
    std::string from = sourcePath + '\0' + '\0';
    std::string to = targetPath + '\0' + '\0';
    std::string progressTitle = title + '\0' + '\0';
    return plat::ShellFileCopy(ownerWindow, from, to, progressTitle);
}

bool HasBackup(const std::string& archive) { return FileExists(GamePath(BackupName(archive)), kAnyFile); }

bool BackupNameTaken(const std::string& archive) {
    return FileExists(GamePath(BackupName(archive)), kAnyFile | plat::kAttrDirectory);
}

void RemoveLeftovers() {
    for (const char* archive : {kTexturesArchive, kPropsArchive}) {
        RemoveIfThere(GamePath(BackupCopyName(archive)));
        RemoveIfThere(GamePath(NewArchiveName(archive)));
    }
}

bool BackupFile(const std::string& name, plat::WindowHandle ownerWindow) {
    const std::string fullPath = GamePath(name);
    if (!FileExists(fullPath, 0)) {
        Say("MechPath path is invalid!", plat::kMbCritical);
        return false;
    }
    const std::string backup = GamePath(BackupName(name));
    // Never made twice; but only a whole backup counts as one made.
    if (FileExists(backup, kAnyFile | plat::kAttrDirectory)) return BackupInPlace(name);
    const std::string copy = GamePath(BackupCopyName(name));
    RemoveIfThere(copy);
    const plat::ShellCopyResult result = ShellCopy(fullPath, copy, "Backing Up", ownerWindow);
    const bool noRoom = NoRoomLeft(fullPath, copy);
    if (!FileExists(copy, kAnyFile)) {
        ShowNotBackedUp(name, WhyNotCopied(fullPath, copy, result, noRoom));
        return false;
    }
    try {
        // On the disk first, then compared: a backup never bears its name
        // before every byte of it is there.
        SetAttributesNormal(copy);
        FlushFileToDisk(copy);
        if (!SameFiles(copy, fullPath)) {
            RemoveIfThere(copy);
            ShowNotBackedUp(name, WhyNotCopied(fullPath, copy, result, noRoom));
            return false;
        }
        // A backup that appeared meanwhile is kept, the copy dropped; a
        // folder or a file that is no whole backup is never taken for one.
        if (!RenameToFreeName(copy, backup)) {
            RemoveIfThere(copy);
            return BackupInPlace(name);
        }
        // Made now, of an archive that is no longer the game's own (its
        // first backup deleted): said once, here.
        if (AlreadyPatched(backup))
            Say(BareName(name) + " is already patched and its backup is missing, so the backup made now is of the "
                                "patched archive: Restore will not bring back the game's own archive; reinstalling "
                                "the game does.");
    } catch (const Error& e) {
        RemoveIfThere(copy);
        ShowNotBackedUp(name, FromError(e, copy));
        return false;
    }
    return true;
}

bool BackupInPlace(const std::string& name) {
    const std::string backup = GamePath(BackupName(name));
    if (!FileExists(backup, kAnyFile) && FileExists(backup, kAnyFile | plat::kAttrDirectory)) {
        ShowCritical(BackupName(name) + " is a folder, not a backup, so " + name +
                     " was left as it was.\nMove the folder elsewhere and try again.");
        return false;
    }
    const Soundness soundness = CheckArchive(backup);
    if (soundness == Soundness::Whole) return true;
    ShowBackupNotWhole(name, soundness);
    return false;
}

bool RestoreFile(const std::string& name, plat::WindowHandle ownerWindow, const std::string& title) {
    const std::string fullPath = GamePath(name);
    const std::string backup = GamePath(BackupName(name));
    const std::string copy = GamePath(NewArchiveName(name));
    if (!FileExists(backup, kAnyFile)) {
        Say("MechPath path is invalid!", plat::kMbCritical);
        return false;
    }
    RemoveIfThere(copy);
    const plat::ShellCopyResult result = ShellCopy(backup, copy, title, ownerWindow);
    const bool noRoom = NoRoomLeft(backup, copy);
    if (!FileExists(copy, kAnyFile)) {
        ShowNotRestored(name, WhyNotCopied(backup, copy, result, noRoom));
        return false;
    }
    std::string step = copy;  // the file the step in progress works on
    try {
        SetAttributesNormal(copy);
        FlushFileToDisk(copy);
        if (!SameFiles(copy, backup)) {
            RemoveIfThere(copy);
            ShowNotRestored(name, WhyNotCopied(backup, copy, result, noRoom));
            return false;
        }
        step = fullPath;
        // Windows refuses to replace a read-only archive.
        if (FileExists(fullPath, kAnyFile)) SetAttributesNormal(fullPath);
        ReplaceFile(copy, fullPath);
    } catch (const Error& e) {
        RemoveIfThere(copy);
        if (e.number == err::PermissionDenied && step == fullPath)
            ShowArchiveInUse(name, "restore");
        else
            ShowNotRestored(name, FromError(e, step));
        return false;
    }
    // A backup made of a patched archive brings back that, not the game's own.
    if (AlreadyPatched(fullPath))
        Say(BareName(name) + " was restored from its backup, but that backup was made of an already patched "
                            "archive: the game's own archive is not back; reinstalling the game brings it back.");
    return true;
}

std::string BareName(const std::string& path) {
    const std::size_t at = path.find_last_of('\\');
    return at == std::string::npos ? path : path.substr(at + 1);
}

Soundness JudgeDirectory(const ArchiveHeader& header, const std::vector<ArchiveEntry>& directory,
                         std::uint64_t size) {
    const std::uint64_t end = DirectoryEnd(directory);
    if (header.EntryCount <= 0 || header.DataStart < 0 || std::uint64_t(header.DataStart) > size)
        return Soundness::Damaged;
    const bool whole = std::all_of(directory.begin(), directory.end(), [&](const ArchiveEntry& e) {
        if (!EntryDataInside(header, e, size)) return false;
        // Data never lie in the header or the directory.
        return e.StoredSize == 0 || std::uint64_t(EntryDataPosition(header, e)) >= end;
    });
    return whole ? Soundness::Whole : Soundness::Damaged;
}

Soundness JudgeDirectory(std::uint64_t size) { return JudgeDirectory(Header, Directory, size); }

Soundness CheckArchive(const std::string& path) {
    try {
        BinFile archive(path, OpenMode::Read);
        ReadArchiveDirectory(archive);
        return JudgeDirectory(archive.Size());
    } catch (const Error& e) {
        if (e.number == err::FileNotFound || e.number == err::PathNotFound) return Soundness::Missing;
        if (e.number == err::PermissionDenied) return Soundness::InUse;
        return Soundness::Damaged;
    }
}

bool ArchiveIsWhole(const std::string& path) { return CheckArchive(path) == Soundness::Whole; }

void ShowBackupNotWhole(const std::string& name, Soundness why) {
    const std::string backup = BackupName(name);
    if (why == Soundness::InUse) {
        ShowCritical(backup + " is in use by another program, so " + name + " was left as it was.\n" + kInUseAdvice);
        return;
    }
    ShowCritical(backup + " is damaged or incomplete, so " + name +
                 " was left as it was.\nKeep both files; if the game does not start, reinstall it.");
}

void ShowArchiveNotWhole(const std::string& name, Soundness why) {
    if (why == Soundness::InUse) {
        ShowCritical(name + " is in use by another program, so it was left as it was and no backup of it was made.\n" +
                     kInUseAdvice);
        return;
    }
    if (HasBackup(name)) {
        ShowCritical(name + " is damaged, so it was left as it was.\nRestore the original archives, then patch "
                            "them again.");
        return;
    }
    ShowCritical(name + " is damaged, so it was left as it was and no backup of it was made.\n"
                        "If the game does not start, reinstall it.");
}

void ShowArchiveInUse(const std::string& name, const std::string& command) {
    // The game holds the archive, sharing reading only; a virus scanner may
    // hold the archive or the new file beside it, sharing all but their
    // removal. Whichever refuses an open that shares nothing is held; the
    // archive is named when both are, or when the hold has cleared.
    const std::string copy = GamePath(NewArchiveName(name));
    const bool archiveHeld = plat::HeldOpen(GamePath(name));
    if (archiveHeld || !FileExists(copy, kAnyFile) || !plat::HeldOpen(copy)) {
        ShowCritical(name + " is in use by another program, so it was left as it was.\nClose the game and " +
                     command + " again.");
        return;
    }
    ShowCritical(NewArchiveName(name) + " is in use by another program, so " + name +
                 " was left as it was.\nClose the program that holds it (a virus scanner may, for a moment) and " +
                 command + " again.");
}

bool SameFiles(const std::string& a, const std::string& b) {
    try {
        BinFile first(a, OpenMode::Read), second(b, OpenMode::Read);
        std::uint64_t left = first.Size();
        if (second.Size() != left) return false;
        // Blocks of 1 MB, or the whole of a smaller file.
        const std::size_t block = std::size_t(std::min<std::uint64_t>(left, 1 << 20));
        std::vector<std::uint8_t> x(block), y(block);
        while (left > 0) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(left, block));
            if (first.Read(x.data(), n) != n || second.Read(y.data(), n) != n) return false;
            if (std::memcmp(x.data(), y.data(), n) != 0) return false;
            left -= n;
        }
        return true;
    } catch (const Error&) {
        return false;
    }
}

std::uint64_t FileLength(const std::string& path) {
    try {
        BinFile file(path, OpenMode::Read);
        return file.Size();
    } catch (const Error&) {
        return 0;
    }
}

bool EnoughRoomToRestore() {
    std::int64_t grown = 0, peak = 0;
    for (const char* name : {kTexturesArchive, kPropsArchive}) {
        if (!HasBackup(name)) continue;
        const auto copy = std::int64_t(FileLength(GamePath(BackupName(name))));
        peak = std::max(peak, grown + copy);
        grown += copy - std::int64_t(FileLength(GamePath(name)));
    }
    return EnoughRoom(std::uint64_t(peak), "Restoring", "restore");
}

bool EnoughRoom(std::uint64_t needed, const std::string& doing, const std::string& command) {
    if (needed == 0) return true;
    const std::uint64_t available = plat::FreeBytes(MechPath);
    if (available >= needed) return true;
    // What is needed rounded up, what is free rounded down.
    const std::uint64_t mb = 1048576, neededMb = needed / mb + (needed % mb != 0), freeMb = available / mb;
    ShowCritical(doing + " needs " + std::to_string(neededMb) + " MB free on the drive of " + MechPath +
                 ", but only " + std::to_string(freeMb) + " MB are free.\nNothing was changed. Make room and " +
                 command + " again.");
    return false;
}

}  // namespace core
