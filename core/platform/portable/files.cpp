// Files on the host through the C library and std::filesystem, with the
// Windows rules the system expects (read-only files refused for writing,
// hidden files skipped by the search), every operation passing the fault
// model and the recorder.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <system_error>

#include "../error.h"
#include "../platform.h"
#include "../portable.h"
#include "../stdio_files.h"
#include "internal.h"

namespace plat {

namespace portable::internal {

// Lower-cases ASCII A to Z only. Every other byte, non-ASCII included, stays as it is.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Read-only means the owner's write bit is clear. A missing path or a failed status counts as not
// read-only.
bool ReadOnly(const fs::path& host) {
    std::error_code ec;
    const auto st = fs::status(host, ec);
    return !ec && fs::exists(st) && (st.permissions() & fs::perms::owner_write) == fs::perms::none;
}

// A bare file name is checked against the current folder.
bool FolderReadOnly(const fs::path& hostFile) {
    fs::path folder = hostFile.parent_path();
    if (folder.empty()) folder = ".";
    return ReadOnly(folder);
}

// A hidden attribute set through HideFile is checked first. Otherwise a leading dot hides the
// file, except for the "." and ".." entries.
bool Hidden(const fs::path& host) {
    const std::string name = host.filename().string();
    if (HiddenByAttribute(host)) return true;
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

// A missing or unreadable file counts as 0 bytes, which Grow then treats as no change.
std::uint64_t SizeOf(const fs::path& host) {
    std::error_code ec;
    const auto size = fs::file_size(host, ec);
    return ec ? 0 : std::uint64_t(size);
}

// Syncing the folder makes a rename or link inside it reach the disk. A folder that cannot be
// opened is skipped without error.
void SyncFolder(const fs::path& hostFile) {
    fs::path folder = hostFile.parent_path();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Probes with a non-blocking flock on a fresh descriptor. Only EWOULDBLOCK counts as refused. A
// missing file or any other failure reports not refused.
bool LockRefused(const fs::path& host, int kind) {
    const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool refused = ::flock(fd, kind | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return refused;
}

// A shared lock is refused only while some descriptor holds the exclusive lock that OpenAlone
// takes.
bool HeldAlone(const fs::path& host) { return LockRefused(host, LOCK_SH); }

namespace {
// Keyed by FILE pointer. InfoOf creates an empty entry for a pointer not yet seen, as map's
// operator[] does.
std::map<std::FILE*, OpenInfo> g_open;
}

OpenInfo& InfoOf(std::FILE* file) { return g_open[file]; }

}  // namespace portable::internal

// ---- Windows paths on the host ------------------------------------------------------
namespace portable {
namespace {
// Empty means unset, so DriveRoot falls back to the environment.
std::string g_driveRoot;

// The set root wins, then a non-empty MW4_DRIVE_ROOT, then the default folder.
std::string DriveRoot() {
    if (!g_driveRoot.empty()) return g_driveRoot;
    const char* env = std::getenv("MW4_DRIVE_ROOT");
    return env && *env ? env : "/tmp/mw4-drives";
}
}  // namespace

void SetDriveRoot(const std::string& hostFolder) { g_driveRoot = hostFolder; }

// Only the drive letter is lower-cased. Examples: "D:\Games\a.ini" becomes "<root>/d/Games/a.ini",
// and "\temp\x" becomes "<root>/c/temp/x". "\\server\x" gets no prefix and becomes "//server/x". A
// relative "data\x" becomes "data/x".
std::string HostPath(const std::string& systemPath) {
    std::string p = systemPath;
    std::string prefix;
    if (p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' &&
        (p[2] == '\\' || p[2] == '/')) {
        prefix = DriveRoot() + "/" + char(std::tolower(static_cast<unsigned char>(p[0]))) + "/";
        p = p.substr(3);
    } else if (!p.empty() && p[0] == '\\' && (p.size() < 2 || p[1] != '\\')) {
        prefix = DriveRoot() + "/c/";  // the root of the current drive, taken as C:
        p = p.substr(1);
    }
    for (char& c : p)
        if (c == '\\') c = '/';
    return prefix + p;
}
}  // namespace portable

namespace {
using namespace portable::internal;

// Windows-style wildcards, without regard to case.
bool WildMatch(const char* pattern, const char* name) {
    // A '*' tries every remaining tail of name in turn. For "*.INI" against "game.ini", it tries
    // "game.ini", "ame.ini" and so on until ".ini" matches without regard to case. A '?' takes
    // exactly one character, so "a?" does not match "a".
    for (; *pattern; ++pattern) {
        if (*pattern == '*') {
            for (const char* n = name;; ++n) {
                if (WildMatch(pattern + 1, n)) return true;
                if (!*n) return false;
            }
        }
        if (!*name) return false;
        if (*pattern != '?' && std::tolower(static_cast<unsigned char>(*pattern)) !=
                                   std::tolower(static_cast<unsigned char>(*name)))
            return false;
        ++name;
    }
    // The match holds only if the whole name was used up.
    return *name == 0;
}

// A folder matches only when kAttrDirectory is asked for, and a hidden file only with kAttrHidden.
// Any other file always matches.
bool Matches(const fs::directory_entry& entry, int attributes) {
    std::error_code ec;
    if (entry.is_directory(ec)) return (attributes & kAttrDirectory) != 0;
    if (Hidden(entry.path()) && (attributes & kAttrHidden) == 0) return false;
    return true;
}

// Refuses a file another descriptor holds with the exclusive lock.
void CheckHeldAlone(const fs::path& host, const std::string& path) {
    if (HeldAlone(host)) core::Raise(core::err::PermissionDenied, "Permission denied: " + path);
}

// Opens a file held alone: locked before it is cut short, as CREATE_ALWAYS
// refuses a file another program holds without touching it.
std::FILE* OpenAlone(const fs::path& host, const std::string& path, OpenMode mode) {
    // O_CREAT only for CreateExclusive, since Exclusive was already refused for a missing file.
    // The exclusive lock is taken before ftruncate, so a file held elsewhere is refused with its
    // bytes untouched.
    const int fd = ::open(host.c_str(), O_RDWR | O_CLOEXEC | (mode == OpenMode::CreateExclusive ? O_CREAT : 0), 0666);
    if (fd < 0) return nullptr;
    // A taken lock raises permission denied rather than returning null, which the caller would
    // report as another error.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        core::Raise(core::err::PermissionDenied, "Permission denied: " + path);
    }
    if (mode == OpenMode::CreateExclusive && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return nullptr;
    }
    // "r+b" matches the O_RDWR descriptor. If fdopen fails the descriptor is closed, and null is
    // returned.
    std::FILE* f = ::fdopen(fd, "r+b");
    if (!f) ::close(fd);
    return f;
}

// Access errors from a rename become permission denied. Any other errno is left to
// stdio::AccessFailed.
void RenameFailed(const std::string& to) {
    if (errno == EACCES || errno == EPERM || errno == EBUSY)
        core::Raise(core::err::PermissionDenied, "Permission denied: " + to);
    stdio::AccessFailed(to);
}
}  // namespace

// fseeko and ftello take 64-bit offsets, so files past 2 GB can be addressed.
int stdio::Seek64(std::FILE* file, std::int64_t offset, int whence) { return fseeko(file, off_t(offset), whence); }
std::int64_t stdio::Tell64(std::FILE* file) { return ftello(file); }

// Checks run in order: fault count, folder refusal, holds, read-only file, missing file, read-only
// folder, then the open itself. A successful open then takes a shared lock, counts freed bytes and
// records a create.
std::FILE* OpenFile(const std::string& path, OpenMode mode) {
    if (Injected()) RaiseInjected(path);
    const fs::path host = portable::HostPath(path);
    std::error_code ec;
    if (fs::is_directory(host, ec)) core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
    const bool exists = fs::exists(host, ec);
    const bool alone = mode == OpenMode::Exclusive || mode == OpenMode::CreateExclusive;
    // Another program's hold refuses an open that shares nothing whatever
    // it shares itself.
    if (exists) CheckLock(host, path, alone ? Access::Remove : mode == OpenMode::Read ? Access::Read : Access::Write);
    // Exclusive opens skip this check: OpenAlone's own lock attempt finds such a holder.
    if (exists && !alone) CheckHeldAlone(host, path);
    // Every mode that may write refuses a read-only file by its permission bit, so this holds for
    // root as well.
    if (mode != OpenMode::Read && exists && ReadOnly(host))
        core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
    // A file that must be there and is not: nothing is made, as with reading.
    if ((mode == OpenMode::Existing || mode == OpenMode::Exclusive) && !exists) {
        // A missing file is reported as not found when its folder exists, and as a missing path
        // otherwise.
        if (fs::is_directory(host.parent_path(), ec)) core::Raise(core::err::FileNotFound, "File not found: " + path);
        core::Raise(core::err::PathNotFound, "Path not found: " + path);
    }
    // A new file in a read-only folder is refused here, before any open is tried.
    if (mode != OpenMode::Read && !exists && FolderReadOnly(host))
        core::Raise(core::err::PermissionDenied, "Permission denied: " + path);
    // The bytes a truncating open gives back to the drive.
    const std::uint64_t oldSize = exists ? SizeOf(host) : 0;
    std::FILE* f = nullptr;
    // Cleared so the errno tests below see only what the open set.
    errno = 0;
    switch (mode) {
        case OpenMode::Read: f = std::fopen(host.c_str(), "rb"); break;
        // ReadWrite creates a missing file but keeps the bytes of an existing one.
        case OpenMode::ReadWrite: f = std::fopen(host.c_str(), exists ? "r+b" : "w+b"); break;
        case OpenMode::Existing: f = std::fopen(host.c_str(), "r+b"); break;
        case OpenMode::Create: f = std::fopen(host.c_str(), "w+b"); break;
        case OpenMode::Exclusive:
        case OpenMode::CreateExclusive: f = OpenAlone(host, path, mode); break;
    }
    if (f) {
        // Seen by an open that would hold the file alone.
        if (!alone) ::flock(fileno(f), LOCK_SH | LOCK_NB);
        // Create truncates an existing file too, so its old size is returned to the drive. For a
        // new file oldSize is 0.
        const bool created = mode == OpenMode::Create || mode == OpenMode::CreateExclusive || !exists;
        if (created) {
            Grow(host, -static_cast<long long>(oldSize));
            RecordCreate(host.string());
        }
        // A created file starts at 0 bytes, so later writes count their growth from there.
        InfoOf(f) = OpenInfo{host.string(), created ? 0 : oldSize};
        return f;
    }
    // A missing folder is told apart from a missing file, as Windows does.
    if (errno == ENOENT && (mode == OpenMode::Read || mode == OpenMode::Existing || mode == OpenMode::Exclusive) &&
        fs::is_directory(host.parent_path(), ec))
        core::Raise(core::err::FileNotFound, "File not found: " + path);
    // From here each failure maps to the error Windows would give, and the generic access error is
    // the last fallback.
    if (errno == ENOENT) core::Raise(core::err::PathNotFound, "Path not found: " + path);
    if (errno == ENOSPC) core::Raise(core::err::DiskFull, "Disk full");
    if (errno == EACCES || errno == EPERM || errno == EROFS) core::Raise(core::err::PermissionDenied, "Permission denied: " + path);
    core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
}

// Without wildcards in the last part, only that exact entry is looked up. With them, the pattern's
// folder is scanned until the first match. Wildcards in folder parts are not expanded.
bool FindMatch(const std::string& path, int attributes) {
    const fs::path host = portable::HostPath(path);
    const std::string pattern = host.filename().string();
    std::error_code ec;
    if (pattern.find_first_of("*?") == std::string::npos) {
        fs::directory_entry entry(host, ec);
        if (ec || !entry.exists(ec)) return false;
        return Matches(entry, attributes);
    }
    fs::path folder = host.parent_path();
    if (folder.empty()) folder = ".";
    fs::directory_iterator it(folder, ec), end;
    if (ec) return false;
    for (; it != end; it.increment(ec)) {
        // A folder that cannot be opened reports no match. An error in the middle of the scan
        // raises instead.
        if (ec) core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
        if (WildMatch(pattern.c_str(), it->path().filename().c_str()) && Matches(*it, attributes))
            return true;
    }
    return false;
}

// Counted as a file operation like the others, so FailAt and KillAt can land on a read.
std::size_t FileRead(std::FILE* file, void* data, std::size_t count, const std::string& path) {
    if (Injected()) RaiseInjected(path);
    return stdio::Read(file, data, count, path);
}

// Growth counts from the position before writing. With a size of 100, a 20-byte write at 90 ends
// at 110 and grows the file by 10, while a write inside the file grows it by nothing. The fit is
// checked before writing, so a refused write leaves the file unchanged.
void FileWrite(std::FILE* file, const void* data, std::size_t count, const std::string& path) {
    if (Injected()) RaiseInjected(path);
    // The drive's count and the recorder need to know where the bytes go;
    // without them a write is the C library's alone.
    if (!portable::Recording && portable::FreeBytesLeft() < 0) return stdio::Write(file, data, count, path);
    OpenInfo& info = InfoOf(file);
    const std::uint64_t at = FileTell(file, path), end = at + count;
    const long long growth = end > info.size ? static_cast<long long>(end - info.size) : 0;
    if (!Fits(info.host, growth)) core::Raise(core::err::DiskFull, "Disk full");
    stdio::Write(file, data, count, path);
    Grow(info.host, growth);
    // info.size tracks the furthest end written, which is what later growth is measured from.
    if (end > info.size) info.size = end;
    RecordWrite(info.host, at, data, count);
}

// On an injected failure the FILE is closed before raising, so the handle does not stay open.
void FileClose(std::FILE* file, const std::string& path) {
    if (Injected()) {
        std::fclose(file);  // what was buffered is lost, as on a full disk
        RaiseInjected(path);
    }
    stdio::Close(file, path);
}

// Reaches the host only as far as the C library's buffer. With no fsync and no recorded flush, the
// crash model still treats these writes as unflushed.
void FileFlush(std::FILE* file, const std::string& path) {
    if (Injected()) RaiseInjected(path);
    errno = 0;
    if (std::fflush(file) != 0) stdio::WriteFailed(path);
}

// The flush is recorded only after fsync succeeds, so the crash model treats the writes as durable
// only then.
void FileFlushToDisk(std::FILE* file, const std::string& path) {
    if (Injected()) RaiseInjected(path);
    errno = 0;
    if (std::fflush(file) != 0) stdio::WriteFailed(path);
    if (fsync(fileno(file)) != 0) stdio::AccessFailed(path);
    RecordFlush(InfoOf(file).host);
}

// Buffered bytes are flushed first, so a failure to write them raises before the name is removed.
// The tracked size, not the host's, is returned to the drive. RemovedFiles does not get this file.
void FileDeleteOnClose(std::FILE* file, const std::string& path) {
    if (Injected()) RaiseInjected(path);
    errno = 0;
    if (std::fflush(file) != 0) stdio::WriteFailed(path);
    OpenInfo& info = InfoOf(file);
    const fs::path host = info.host;
    if (ReadOnly(host) || FolderReadOnly(host)) core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
    // The name goes now, the exclusive hold with the descriptor: nobody can
    // open the file in between.
    if (::unlink(host.c_str()) != 0) stdio::AccessFailed(path);
    Grow(host, -static_cast<long long>(info.size));
    info.size = 0;
    RecordRemove(host.string());
}

// Both names must be free of holds and exclusive locks, and the target must not be read-only.
// std::rename replaces the target in one step. Only the replaced target's bytes are returned to
// the drive, since the source's were counted when written. The folder is then synced so the rename
// persists.
void ReplaceWith(const std::string& from, const std::string& to) {
    if (Injected()) RaiseInjected(to);
    const fs::path hostFrom = portable::HostPath(from), hostTo = portable::HostPath(to);
    CheckLock(hostFrom, from, Access::Remove);
    CheckLock(hostTo, to, Access::Remove);
    CheckHeldAlone(hostFrom, from);
    CheckHeldAlone(hostTo, to);
    // Windows refuses to replace a read-only file.
    if (ReadOnly(hostTo) || FolderReadOnly(hostTo)) core::Raise(core::err::PermissionDenied, "Permission denied: " + to);
    const std::uint64_t replaced = SizeOf(hostTo);
    errno = 0;
    if (std::rename(hostFrom.c_str(), hostTo.c_str()) != 0) RenameFailed(to);
    Grow(hostTo, -static_cast<long long>(replaced));
    RecordRename(hostFrom.string(), hostTo.string());
    SyncFolder(hostTo);
}

// Returns false when the target name is taken. It is checked first and again through link's
// EEXIST, in case the name is taken in between. On success the file has the new name only.
bool RenameToFreeName(const std::string& from, const std::string& to) {
    if (Injected()) RaiseInjected(to);
    const fs::path hostFrom = portable::HostPath(from), hostTo = portable::HostPath(to);
    CheckLock(hostFrom, from, Access::Remove);
    CheckHeldAlone(hostFrom, from);
    std::error_code ec;
    if (fs::exists(hostTo, ec)) return false;
    if (FolderReadOnly(hostTo)) core::Raise(core::err::PermissionDenied, "Permission denied: " + to);
    // A hard link fails when the name is taken, in one step, as
    // MoveFileExA does without MOVEFILE_REPLACE_EXISTING; then the old name goes.
    errno = 0;
    if (::link(hostFrom.c_str(), hostTo.c_str()) != 0) {
        if (errno == EEXIST) return false;
        RenameFailed(to);
    }
    ::unlink(hostFrom.c_str());
    RecordRename(hostFrom.string(), hostTo.string());
    SyncFolder(hostTo);
    return true;
}

// True while a live hold from LockFile exists, or while any descriptor holds a flock, this
// program's own opens included.
bool HeldOpen(const std::string& path) {
    // Every hold refuses removal: that is what any holder denies an open
    // that shares nothing; and any open of this program's refuses its lock.
    const fs::path host = portable::HostPath(path);
    return portable::internal::Locked(host, portable::internal::Access::Remove) || LockRefused(host, LOCK_EX);
}

// On the limited drive it reports the layer's count, and elsewhere the host's free space. False
// only when the host query fails.
bool TryFreeBytes(const std::string& folder, std::uint64_t& bytes) {
    if (portable::internal::OnLimitedDrive(portable::HostPath(folder))) {
        // Not negative here, since OnLimitedDrive needs a size to be set.
        bytes = std::uint64_t(portable::FreeBytesLeft());
        return true;
    }
    std::error_code ec;
    const fs::space_info info = fs::space(portable::HostPath(folder), ec);
    if (ec) return false;
    bytes = std::uint64_t(info.available);
    return true;
}

// Only gives the owner write permission back. A hidden attribute set through HideFile stays.
void SetAttributesNormal(const std::string& path) {
    if (Injected()) RaiseInjected(path);
    const fs::path host = portable::HostPath(path);
    std::error_code ec;
    if (!fs::exists(host, ec)) core::Raise(core::err::FileNotFound, "File not found: " + path);
    fs::permissions(host, fs::perms::owner_write, fs::perm_options::add, ec);
    if (ec) core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
}

// A folder is refused, then a missing file, then holds, then read-only file or folder. The size is
// taken before removal so it can be returned to the drive. The file is then recorded both by host
// path and by its system path.
void RemoveFile(const std::string& path) {
    if (Injected()) RaiseInjected(path);
    const fs::path host = portable::HostPath(path);
    std::error_code ec;
    if (fs::is_directory(host, ec)) core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
    if (!fs::is_regular_file(host, ec)) core::Raise(core::err::FileNotFound, "File not found: " + path);
    CheckLock(host, path, Access::Remove);
    CheckHeldAlone(host, path);
    if (ReadOnly(host) || FolderReadOnly(host)) core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
    const std::uint64_t size = SizeOf(host);
    if (!fs::remove(host, ec) || ec) core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
    Grow(host, -static_cast<long long>(size));
    RecordRemove(host.string());
    portable::RemovedFiles.push_back(path);
}

// A given folder wins. Otherwise the folder of /proc/self/exe is used, and an empty string when
// that link cannot be read.
std::string ProgramFolder() {
    if (!portable::ProgramFolderGiven.empty()) return portable::ProgramFolderGiven;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
}

// An unset variable and an empty one both give "".
std::string GetEnvironment(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v ? v : "";
}

}  // namespace plat
