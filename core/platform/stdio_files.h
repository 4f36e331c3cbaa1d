// The C library's file calls behind a BinFile, shared by both platform
// layers: short reads at the end are no error, a full disk is error 61.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "error.h"
#include "platform.h"

namespace plat::stdio {

[[noreturn]] inline void AccessFailed(const std::string& path) {
    core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
}

inline std::size_t Read(std::FILE* file, void* data, std::size_t count, const std::string& path) {
    const std::size_t got = std::fread(data, 1, count, file);
    if (got < count && std::ferror(file)) AccessFailed(path);
    if (got < count) std::clearerr(file);  // at the end: a later write must still work
    return got;
}

[[noreturn]] inline void WriteFailed(const std::string& path) {
    if (errno == ENOSPC) core::Raise(core::err::DiskFull, "Disk full");
    AccessFailed(path);
}

inline void Write(std::FILE* file, const void* data, std::size_t count, const std::string& path) {
    errno = 0;
    if (std::fwrite(data, 1, count, file) != count) WriteFailed(path);
}

// The platform's 64-bit seek (whence as fseek's; nonzero on failure) and
// tell (negative on failure); each platform layer defines them. FileSeek,
// FileTell and FileSize (stdio_files.cpp) build on them.
int Seek64(std::FILE* file, std::int64_t offset, int whence);
std::int64_t Tell64(std::FILE* file);

// A file the layer opened for reading, closed on every way out.
struct OpenedFile {
    std::FILE* f;
    explicit OpenedFile(std::FILE* file) : f(file) {}
    ~OpenedFile() { std::fclose(f); }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
};

// The whole of a file, read through the layer's own calls.
inline std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    OpenedFile file{OpenFile(path, OpenMode::Read)};
    std::vector<std::uint8_t> bytes(std::size_t(FileSize(file.f, path)));
    bytes.resize(FileRead(file.f, bytes.data(), bytes.size(), path));
    return bytes;
}

inline void Close(std::FILE* file, const std::string& path) {
    errno = 0;
    const bool flushed = std::fflush(file) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!flushed) errno = flushError;
    if (!flushed || !closed) WriteFailed(path);
}

}  // namespace plat::stdio
