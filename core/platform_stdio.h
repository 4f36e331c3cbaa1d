// The C library's file calls behind a BinFile, shared by both platform
// layers: short reads at the end are no error, a full disk is error 61.
#pragma once

#include <cerrno>
#include <cstdio>
#include <string>

#include "error.h"

namespace plat::stdio {

inline std::size_t Read(std::FILE* file, void* data, std::size_t count, const std::string& path) {
    const std::size_t got = std::fread(data, 1, count, file);
    if (got < count && std::ferror(file)) core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
    if (got < count) std::clearerr(file);  // at the end: a later write must still work
    return got;
}

[[noreturn]] inline void WriteFailed(const std::string& path) {
    if (errno == ENOSPC) core::Raise(core::err::DiskFull, "Disk full");
    core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
}

inline void Write(std::FILE* file, const void* data, std::size_t count, const std::string& path) {
    errno = 0;
    if (std::fwrite(data, 1, count, file) != count) WriteFailed(path);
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
