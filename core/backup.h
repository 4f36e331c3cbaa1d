// Backups of the archives ("resource\textures.mw4b" beside
// "resource\textures.mw4") and copies back, all made by the Windows shell.
// Whatever fails or is killed, the player's originals stay recoverable: a
// backup is whole or absent, is checked before it is used, and a copy back
// counts as made only when the archive holds the backup's bytes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace core {

// The name of an archive's backup ("b" appended), and the temporary name its
// copy is made under, in the same folder, before it becomes the backup.
inline std::string BackupName(const std::string& archive) { return archive + "b"; }
inline std::string BackupCopyName(const std::string& archive) { return archive + "b.tmp"; }
// True when the archive (a name relative to the game folder) has a backup.
bool HasBackup(const std::string& archive);

// One shell copy request (FO_COPY, FOF_NOCONFIRMATION). The shell reports its
// own failures in its own dialogs; the callers look at the files afterwards.
void ShellCopy(const std::string& sourcePath, const std::string& targetPath,
               const std::string& title, plat::WindowHandle ownerWindow);

// Archive to backup; name relative to the game folder, e.g.
// "resource\props.mw4". The shell copies the archive to BackupCopyName (a
// temporary left by an earlier crash is removed first), and only a copy equal
// to the archive is renamed to the backup's name, so that no cut-short copy
// ever stands as a backup. True when the backup now exists; otherwise the
// player has been told why (archive missing, copy failed) and no backup
// exists. Callers call it only while no backup exists.
bool BackupFile(const std::string& name, plat::WindowHandle ownerWindow);

// Backup to archive, for a backup already known to exist and to be whole
// (ArchiveIsWhole): the shell copies it over the archive with the title
// given, and the archive must then equal it. False, after a message that
// names the archive and says why (in use, disk full), when it does not.
bool RestoreFile(const std::string& name, plat::WindowHandle ownerWindow,
                 const std::string& title = "Backing Up");

// An archive (or backup) fit to rebuild or restore from, or to back up: its
// header and directory read, and every entry's data inside the file. Leaves
// its header and directory in Header and Directory.
bool ArchiveIsWhole(const std::string& path);
// The message for a backup that is not: it names the file and says what to do.
void ShowBackupNotWhole(const std::string& name);
// The message for an archive that is not whole and has no backup yet: no
// backup is made of it (a restore could only bring the damage back).
void ShowArchiveNotWhole(const std::string& name);

// True when both files can be read and hold the same bytes (sizes compared
// first).
bool SameFiles(const std::string& a, const std::string& b);

// A file's length in bytes; 0 when it cannot be read.
std::uint64_t FileLength(const std::string& path);

// True when the game's drive has needed bytes free; otherwise tells the
// player both figures in MB ("<doing> needs N MB free on the drive of <game
// folder>, but only M MB are free." ... "<command> again.") and is false.
bool EnoughRoom(std::uint64_t needed, const std::string& doing, const std::string& command);

}  // namespace core
