// What the portable layer's modules share among themselves (not for the code
// above the layer): the path rules, the open files it follows, and the hooks
// of the fault model and the recorder that every file operation passes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace plat::portable::internal {

namespace fs = std::filesystem;

std::string Lower(std::string s);
// A file without its owner's write permission counts as read-only.
bool ReadOnly(const fs::path& host);
// A folder without its owner's write permission takes no new file, no
// rename and no removal (even for root), as a folder the player may not write.
bool FolderReadOnly(const fs::path& hostFile);
// A name starting with "." counts as hidden.
bool Hidden(const fs::path& host);
// The file's length, 0 when there is none.
std::uint64_t SizeOf(const fs::path& host);
// Makes a rename or removal in a folder durable (fsync of the folder).
void SyncFolder(const fs::path& hostFile);

// ---- the fault model (faults.cpp) ----------------------------------------------
// Counts one file operation; ends the process at KillAt, and answers true
// when this one is to fail.
bool Injected();
[[noreturn]] void RaiseInjected(const std::string& path);
// What an operation does to a file, for the holds of other programs.
enum class Access { Read, Write, Remove };  // Remove: deleting or renaming it
// Raises 70 when another program holds the file now against that access.
void CheckLock(const fs::path& host, const std::string& path, Access access);
bool Locked(const fs::path& host, Access access);
// Hidden by HideFile.
bool HiddenByAttribute(const fs::path& host);
// The drive of limited size, when one is set: whether the file is on it;
// whether that many more bytes for the file fit there; and bytes added to
// the file (negative: freed), counted when it is on it.
bool OnLimitedDrive(const fs::path& host);
bool Fits(const fs::path& host, long long bytes);
void Grow(const fs::path& host, long long bytes);

// ---- open files (files.cpp) -------------------------------------------------------
// This program's own opens behave as Windows' share modes make them behave,
// across processes too: a file held alone (OpenMode::Exclusive) carries an
// exclusive flock, every other open a shared one, each on its own open file
// description. LockRefused: an open that takes a lock of that kind (LOCK_SH,
// LOCK_EX) on the file now would be refused. HeldAlone: another open holds
// the file alone.
bool LockRefused(const fs::path& host, int kind);
bool HeldAlone(const fs::path& host);

// The host path and length of a file the layer opened, kept for the drive's
// count and the recorder.
struct OpenInfo {
    std::string host;
    std::uint64_t size = 0;
};
OpenInfo& InfoOf(std::FILE* file);

// ---- the recorder (record.cpp) ----------------------------------------------------
void RecordCreate(const std::string& host);
void RecordWrite(const std::string& host, std::uint64_t offset, const void* data, std::size_t count);
void RecordFlush(const std::string& host);
void RecordRename(const std::string& from, const std::string& to);
void RecordRemove(const std::string& host);

}  // namespace plat::portable::internal
