#include "backup.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "archive.h"
#include "binfile.h"
#include "locator.h"
#include "platform/error.h"
#include "program.h"

namespace core {

namespace {

void ShowCritical(const std::string& text) { Say(text, plat::kMbCritical); }

// Removes a file if there is one; a file that stays is reported by the
// caller's next step.
void RemoveIfThere(const std::string& path) {
    if (!FileExists(path, 0)) return;
    try {
        plat::RemoveFile(path);
    } catch (const Error&) {
    }
}

// Why an archive does not hold its backup's bytes after the shell's copy.
std::string WhyNotCopied(const std::string& archivePath, std::uint64_t needed) {
    if (FileExists(archivePath, 0)) {
        try {
            BinFile probe(archivePath, OpenMode::ReadWrite);
            probe.Close();
        } catch (const Error& e) {
            if (e.number == err::PermissionDenied) return "it is in use or read-only (is the game running?)";
            return e.what();
        }
    }
    if (plat::FreeBytes(MechPath) < needed) return "the disk is full";
    return "the copy was cancelled or did not finish";
}

}  // namespace

void ShellCopy(const std::string& sourcePath, const std::string& targetPath,
               const std::string& title, plat::WindowHandle ownerWindow) {
    // Lists of one path each, ending in two NULs; the title ends in NULs too.
    std::string from = sourcePath + '\0' + '\0';
    std::string to = targetPath + '\0' + '\0';
    std::string progressTitle = title + '\0' + '\0';
    plat::ShellFileCopy(ownerWindow, from, to, progressTitle);
}

bool BackupFile(const std::string& name, plat::WindowHandle ownerWindow) {
    const std::string fullPath = GamePath(name);
    if (!FileExists(fullPath, 0)) {
        Say("MechPath path is invalid!", plat::kMbCritical);
        return false;
    }
    const std::string copy = GamePath(BackupCopyName(name));
    RemoveIfThere(copy);
    ShellCopy(fullPath, copy, "Backing Up", ownerWindow);
    if (SameFiles(copy, fullPath)) {
        plat::ReplaceWith(copy, GamePath(BackupName(name)));
        return true;
    }
    RemoveIfThere(copy);
    ShowCritical(name + " could not be backed up: " + WhyNotCopied(copy, FileLength(fullPath)) +
                 ".\nIt was left as it was. Make room on the drive and try again.");
    return false;
}

bool RestoreFile(const std::string& name, plat::WindowHandle ownerWindow, const std::string& title) {
    const std::string fullPath = GamePath(name);
    const std::string backup = GamePath(BackupName(name));
    if (!FileExists(backup, 0)) {
        Say("MechPath path is invalid!", plat::kMbCritical);
        return false;
    }
    ShellCopy(backup, fullPath, title, ownerWindow);
    if (SameFiles(fullPath, backup)) return true;
    ShowCritical(name + " could not be restored from its backup: " + WhyNotCopied(fullPath, FileLength(backup)) +
                 ".\nThe backup is kept as it was; try again.");
    return false;
}

bool HasBackup(const std::string& archive) { return FileExists(GamePath(BackupName(archive)), 0); }

bool ArchiveIsWhole(const std::string& path) {
    try {
        BinFile archive(path, OpenMode::Read);
        ReadArchiveDirectory(archive);
        const std::uint64_t size = archive.Size();
        return std::all_of(Directory.begin(), Directory.end(),
                           [&](const ArchiveEntry& e) { return EntryDataInside(Header, e, size); });
    } catch (const Error&) {
        return false;
    }
}

void ShowBackupNotWhole(const std::string& name) {
    ShowCritical(BackupName(name) + " is damaged or incomplete, so " + name +
                 " was left as it was.\nKeep both files; if the game does not start, reinstall it.");
}

void ShowArchiveNotWhole(const std::string& name) {
    ShowCritical(name + " is damaged, so it was left as it was and no backup of it was made.\n"
                        "If the game does not start, reinstall it.");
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
