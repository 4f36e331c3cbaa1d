// Files of the Win32 layer: opens, reads and writes through stdio, flushes,
// renames, attributes, directory searches, the drive's free space, the
// program's folder, the environment; every failure raised as the error the
// core relies on.
#include "../win32.h"

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstring>

#include "../error.h"
#include "../stdio_files.h"

namespace plat {

int stdio::Seek64(std::FILE* file, std::int64_t offset, int whence) { return _fseeki64(file, offset, whence); }
std::int64_t stdio::Tell64(std::FILE* file) { return _ftelli64(file); }

namespace {
// The error a refused open raises, from the system's reason.
[[noreturn]] void OpenFailed(DWORD error, const std::string& path, OpenMode mode, DWORD attributes) {
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    const bool mustExist = mode == OpenMode::Read || mode == OpenMode::Existing || mode == OpenMode::Exclusive;
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            core::Raise(mustExist ? core::err::FileNotFound : core::err::PathNotFound, "File not found: " + path);
        case ERROR_PATH_NOT_FOUND: core::Raise(core::err::PathNotFound, "Path not found: " + path);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: core::Raise(core::err::DiskFull, "Disk full");
        case ERROR_ACCESS_DENIED:
            // A read-only file opened for writing; otherwise a file the
            // system will not let this program write (or a folder it may not).
            if (exists && mode != OpenMode::Read && (attributes & FILE_ATTRIBUTE_READONLY))
                core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
            core::Raise(core::err::PermissionDenied, "Permission denied: " + path);
        case ERROR_SHARING_VIOLATION:  // held open by another program: the game
        case ERROR_LOCK_VIOLATION: core::Raise(core::err::PermissionDenied, "Permission denied: " + path);
        case ERROR_INVALID_NAME: core::Raise(core::err::BadFileName, "Bad file name or number: " + path);
        default: core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
    }
}

// A file held alone: opened with no sharing and the right to delete it
// through the handle, then given to the C library as any other open file.
std::FILE* OpenAlone(const std::string& path, OpenMode mode, DWORD attributes) {
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                      mode == OpenMode::CreateExclusive ? CREATE_ALWAYS : OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) OpenFailed(GetLastError(), path, mode, attributes);
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        stdio::AccessFailed(path);
    }
    std::FILE* f = _fdopen(fd, "r+b");
    if (!f) {
        _close(fd);  // closes the handle too
        stdio::AccessFailed(path);
    }
    return f;
}
}  // namespace

std::FILE* OpenFile(const std::string& path, OpenMode mode) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
    if (mode == OpenMode::Exclusive || mode == OpenMode::CreateExclusive) return OpenAlone(path, mode, attributes);
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    // "r+b" never makes a file: a missing one fails as with reading.
    const char* how = mode == OpenMode::Read ? "rb"
                      : mode == OpenMode::Create ? "w+b"
                      : mode == OpenMode::Existing || exists ? "r+b" : "w+b";
    SetLastError(0);
    std::FILE* f = std::fopen(path.c_str(), how);
    if (f) return f;
    OpenFailed(GetLastError(), path, mode, attributes);
}

std::size_t FileRead(std::FILE* file, void* data, std::size_t count, const std::string& path) {
    return stdio::Read(file, data, count, path);
}

namespace {
// A write the C library could not finish, on a drive with no room left, is
// a full disk, whatever errno says: where the system writes part of what
// was asked and reports success for it (Wine on a full Linux drive), the C
// library calls the short write EINVAL.
template <class Write>
void Writing(const std::string& path, Write write) {
    try {
        write();
    } catch (const core::Error& e) {
        if (e.number != core::err::PathFileAccess) throw;
        const std::size_t at = path.find_last_of("\\/");
        std::uint64_t free = 0;
        if (at != std::string::npos && TryFreeBytes(path.substr(0, at + 1), free) && free < (64u << 10))
            core::Raise(core::err::DiskFull, "Disk full");
        throw;
    }
}
}  // namespace

void FileWrite(std::FILE* file, const void* data, std::size_t count, const std::string& path) {
    Writing(path, [&] { stdio::Write(file, data, count, path); });
}
void FileClose(std::FILE* file, const std::string& path) {
    Writing(path, [&] { stdio::Close(file, path); });
}

void FileFlush(std::FILE* file, const std::string& path) {
    Writing(path, [&] {
        errno = 0;
        if (std::fflush(file) != 0) stdio::WriteFailed(path);
    });
}

void FileFlushToDisk(std::FILE* file, const std::string& path) {
    FileFlush(file, path);
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle)) stdio::AccessFailed(path);
}

void FileDeleteOnClose(std::FILE* file, const std::string& path) {
    errno = 0;
    if (std::fflush(file) != 0) stdio::WriteFailed(path);
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (handle == INVALID_HANDLE_VALUE ||
        !SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
            core::Raise(core::err::PermissionDenied, "Permission denied: " + path);
        stdio::AccessFailed(path);
    }
}

namespace {
bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

[[noreturn]] void RenameFailed(DWORD error, const std::string& to) {
    // A folder under the target's name is no file another program holds.
    if (error == ERROR_ACCESS_DENIED && IsFolder(to)) stdio::AccessFailed(to);
    switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: core::Raise(core::err::PermissionDenied, "Permission denied: " + to);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: core::Raise(core::err::DiskFull, "Disk full");
        default: stdio::AccessFailed(to);
    }
}
}  // namespace

void ReplaceWith(const std::string& from, const std::string& to) {
    // Windows refuses to replace a read-only file (access denied); Wine
    // replaces it. Refused here first, so that a program never replaces a
    // file the player protected, whichever system it runs on.
    const DWORD attributes = GetFileAttributesA(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        RenameFailed(ERROR_ACCESS_DENIED, to);
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
    RenameFailed(GetLastError(), to);
}

bool RenameToFreeName(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
    RenameFailed(error, to);
}

bool HeldOpen(const std::string& path) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return false;
}

bool TryFreeBytes(const std::string& folder, std::uint64_t& bytes) {
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr)) return false;
    bytes = available.QuadPart;
    return true;
}

bool FindMatch(const std::string& path, int attributes) {
    WIN32_FIND_DATAA found;
    const FindHandle search(FindFirstFileA(path.c_str(), &found));
    if (search.handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES ||
            error == ERROR_PATH_NOT_FOUND)
            return false;
        core::Raise(core::err::BadFileName, "Bad file name or number: " + path);
    }
    // The mask admits hidden (2), system (4) and folders (16) only when named.
    const DWORD excluded =
        (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY) & ~DWORD(attributes);
    bool any = false;
    do {
        if ((found.dwFileAttributes & excluded) == 0) any = true;
    } while (!any && FindNextFileA(search.handle, &found));
    return any;
}

namespace {
// What a failed attribute change or removal raises: a file another program
// holds is in use (70, which the core waits on for a moment, as on the
// portable layer); a read-only file or a folder cannot be changed so (75).
[[noreturn]] void ChangeFailed(DWORD error, const std::string& path) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: core::Raise(core::err::FileNotFound, "File not found: " + path);
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: core::Raise(core::err::PermissionDenied, "Permission denied: " + path);
        default: core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
    }
}
}  // namespace

void SetAttributesNormal(const std::string& path) {
    if (!SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL)) ChangeFailed(GetLastError(), path);
}

void RemoveFile(const std::string& path) {
    if (!DeleteFileA(path.c_str())) ChangeFailed(GetLastError(), path);
}

std::string ProgramPath() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD got = GetModuleFileNameA(nullptr, path.data(), DWORD(path.size()));
        if (got == 0) return {};
        if (got < path.size()) {
            path.resize(got);
            return path;
        }
        if (path.size() >= 1 << 20) return {};
        path.resize(path.size() * 2);  // cut short: try a larger buffer
    }
}

std::string ProgramFolder() {
    const std::string path = ProgramPath();
    const std::size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

void Sleep(int milliseconds) { ::Sleep(DWORD(milliseconds > 0 ? milliseconds : 0)); }

std::string GetEnvironment(const std::string& name) {
    // Read in UTF-16 and turned into the ANSI code page here: with a multi-byte
    // code page (UTF-8, which the manifest declares) the size that
    // GetEnvironmentVariableA answers is not always in bytes (Wine counts
    // characters), and the value would come back cut short.
    std::wstring wideName(name.size(), L'\0');
    for (std::size_t i = 0; i < name.size(); ++i) wideName[i] = wchar_t(static_cast<unsigned char>(name[i]));
    const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (needed == 0) return {};
    std::wstring wide(needed, L'\0');
    const DWORD got = GetEnvironmentVariableW(wideName.c_str(), wide.data(), needed);
    if (got == 0 || got >= needed) return {};
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), int(got), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string value(std::size_t(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), int(got), value.data(), bytes, nullptr, nullptr);
    return value;
}

}  // namespace plat
