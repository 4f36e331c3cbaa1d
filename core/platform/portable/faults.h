// Stand-ins for what goes wrong outside the programs, set by the tests:
// failing disks, kills, a drive of limited size, and files that another
// program (a virus scanner, the search indexer, the running game) holds for a
// while. The portable layer's file operations and its shell copy consult
// them; nothing else does.
#pragma once

#include <string>

namespace plat::portable {

// Every file operation (open, read, write, close, flush to disk, shell copy,
// rename, remove, set attributes) is counted from 1 in FileOperations. At
// operation FailAt it fails as the real one would, with the error FailError
// (61: the disk is full; 70: the file is locked, as by the running game); a
// shell copy then writes half of the source, deletes it again and reports
// the failure, as the shell does. At operation KillAt the process ends at
// once with kKilledExitCode, as a kill would: no destructor runs, no buffered
// byte is written, and a shell copy under way leaves its target at the
// source's full length with only the first half written (a copier that sizes
// its target first).
inline long long FileOperations = 0;
inline long long FailAt = 0;
// How many operations fail from FailAt on (a drive that stays full).
inline long long FailCount = 1;
inline int FailError = 61;
inline long long KillAt = 0;
constexpr int kKilledExitCode = 86;

// A drive of limited size: bytes free from now on (negative: as many as the
// host's drive has). From then on every byte the layer's own writes,
// creates, copies, renames and removals add to the files or take away is
// counted, FreeBytes reports what is left, and a write or copy that does not
// fit fails as on a full disk (61). With a folder (a system path), the
// limited drive is that folder and what lies under it (TEMP on a drive of
// its own); every other file is on a drive with room enough.
void SetFreeBytes(long long bytes, const std::string& folder = "");
// What is left of them; negative when no size was set.
long long FreeBytesLeft();

// The layer's clock, in milliseconds: plat::Sleep advances it and returns at
// once, so that waiting for a lock to clear costs the tests nothing.
inline long long ClockMs = 0;
// How another program holds a file, by the sharing it allows.
enum class Hold {
    Exclusive,      // nothing else may open it
    SharesReading,  // as the game holds its archives: others may read it only
    SharesAllButRemoval,  // as a virus scanner: read and written, never renamed or deleted
};
// Another program holds the file at path (a system path) from now until the
// clock has advanced by milliseconds (for good when negative): what the hold
// does not share (opening it, writing it, renaming it, replacing it,
// deleting it, copying from or to it) fails with 70, as a sharing violation
// does.
void LockFile(const std::string& path, long long milliseconds, Hold hold = Hold::Exclusive);

// What another program (Explorer's attrib +h, a backup tool) may do to a
// file's attributes: the file at path (a system path) counts as hidden from
// now on, as a name starting with "." always does.
void HideFile(const std::string& path);

// Back to no faults, no locks, no hidden files, an unlimited drive and the
// clock at 0.
void ResetFaults();

}  // namespace plat::portable
