// Backups of the archives ("resource\textures.mw4b" beside
// "resource\textures.mw4") and copies back, all made by the Windows shell.
// Whatever fails, is killed or loses power, the player's originals stay
// recoverable: a backup is on the disk whole before it takes its name, is
// never overwritten, and is checked before it is used; a copy back is made
// under a temporary name, put on the disk, checked, and only then put in
// the archive's place in one step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive.h"
#include "platform/platform.h"

namespace core {

// The name of an archive's backup ("b" appended), and the temporary name its
// copy is made under, in the same folder, before it becomes the backup.
inline std::string BackupName(const std::string& archive) { return archive + "b"; }
inline std::string BackupCopyName(const std::string& archive) { return archive + "b.tmp"; }
// The name a new archive (the patch's rebuild, a restore's copy) is made
// under beside the archive, before it takes the archive's place.
inline std::string NewArchiveName(const std::string& archive) { return archive + ".tmp"; }

// A backup is found whatever its attributes (hidden, system, read-only): a
// backup taken for missing would be made again over the only original.
constexpr int kAnyFile = plat::kAttrHidden | plat::kAttrSystem;
// True when the archive (a name relative to the game folder) has a backup.
bool HasBackup(const std::string& archive);
// True when anything, a file or a folder, lies under the backup's name: what
// BackupInPlace must judge before a command writes.
bool BackupNameTaken(const std::string& archive);

// Removes what a killed or failed command left of its temporary files (the
// four names above, for both archives), so that a leftover never blocks or
// misleads a later command; every command that writes calls it before it
// checks the room on the drive. One that cannot be removed is left for the
// command's own steps to report.
void RemoveLeftovers();

// One shell copy request (FO_COPY, FOF_NOCONFIRMATION). The shell reports its
// own failures in its own dialogs; the callers look at the files afterwards
// and use the result only to name the cause.
plat::ShellCopyResult ShellCopy(const std::string& sourcePath, const std::string& targetPath,
                                const std::string& title, plat::WindowHandle ownerWindow);

// Archive to backup; name relative to the game folder, e.g.
// "resource\props.mw4". The shell copies the archive to BackupCopyName;
// only a copy equal to the archive is put on the disk and given the backup's
// name, and never over an existing backup (one that appeared meanwhile is
// kept, and the copy dropped). True when the backup now exists; otherwise the
// player has been told why (archive missing, the copy's real cause) and no
// backup exists.
bool BackupFile(const std::string& name, plat::WindowHandle ownerWindow);

// Backup to archive, for a backup already known to be whole: the shell
// copies it to NewArchiveName with the title given; the copy is put on the
// disk, must equal the backup, and then replaces the archive in one step. At
// every moment the archive is as it was or equal to its backup. False, after
// a message that names the archive, the cause and what to do, when the
// archive was left as it was.
bool RestoreFile(const std::string& name, plat::WindowHandle ownerWindow,
                 const std::string& title = "Backing Up");

// What CheckArchive finds of an archive or a backup.
enum class Soundness {
    Whole,    // header plausible, at least one entry, every entry's data inside the file
    Missing,
    InUse,    // another program holds it (the game): it cannot be read now
    Damaged,  // cut short, zeros for a header, entries or data outside the file
};
// Fit to rebuild or restore from, to back up, or to write into: the header
// read and plausible (at least one entry, its data base inside the file),
// the directory read, and every entry's data inside the file and behind the
// directory. Leaves its header and directory in Header and Directory.
Soundness CheckArchive(const std::string& path);
// The same judgement of the Header and Directory just read from an open
// archive of size bytes: Whole or Damaged.
Soundness JudgeDirectory(std::uint64_t size);
Soundness JudgeDirectory(const ArchiveHeader& header, const std::vector<ArchiveEntry>& directory, std::uint64_t size);
bool ArchiveIsWhole(const std::string& path);
// The file name after the last backslash: "textures.mw4".
std::string BareName(const std::string& path);
// What is under the archive's backup name is a whole backup; false, after
// the message that says what is there instead (a folder, a damaged file, a
// file in use), when it is not. A command that writes into the archive goes
// on only with a backup in place.
bool BackupInPlace(const std::string& name);
// The message for a backup that is not whole: in use, or damaged (one advice
// for both programs: keep both files).
void ShowBackupNotWhole(const std::string& name, Soundness why = Soundness::Damaged);
// The message for an archive that is not whole: left as it is, and no backup
// is made of it (a restore could only bring the damage back); with a backup,
// the way back is to restore it and patch again.
void ShowArchiveNotWhole(const std::string& name, Soundness why = Soundness::Damaged);
// The message for a pass or a restore whose archive another program held at
// the last step: left as it was, close the game and try again.
void ShowArchiveInUse(const std::string& name, const std::string& command);

// True when both files can be read and hold the same bytes (sizes compared
// first).
bool SameFiles(const std::string& a, const std::string& b);

// A file's length in bytes; 0 when it cannot be read.
std::uint64_t FileLength(const std::string& path);

// Room for a restore of every archive that has a backup: each copy is made
// beside its archive before it takes its place, so at its peak the drive
// holds both. False, after the message of EnoughRoom, when it has too little.
bool EnoughRoomToRestore();

// True when the game's drive has needed bytes free; otherwise tells the
// player both figures in MB ("<doing> needs N MB free on the drive of <game
// folder>, but only M MB are free." ... "<command> again.") and is false.
bool EnoughRoom(std::uint64_t needed, const std::string& doing, const std::string& command);

}  // namespace core
