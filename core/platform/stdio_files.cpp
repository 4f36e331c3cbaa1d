// Positions in an open file, on the platform's 64-bit seek and tell.
#include "stdio_files.h"

namespace plat {

void FileSeek(std::FILE* file, std::uint64_t offset, const std::string& path) {
    if (stdio::Seek64(file, std::int64_t(offset), SEEK_SET) != 0) stdio::AccessFailed(path);
}

std::uint64_t FileTell(std::FILE* file, const std::string& path) {
    const std::int64_t at = stdio::Tell64(file);
    if (at < 0) stdio::AccessFailed(path);
    return std::uint64_t(at);
}

std::uint64_t FileSize(std::FILE* file, const std::string& path) {
    const std::uint64_t at = FileTell(file, path);
    if (stdio::Seek64(file, 0, SEEK_END) != 0) stdio::AccessFailed(path);
    const std::uint64_t end = FileTell(file, path);
    FileSeek(file, at, path);
    return end;
}

}  // namespace plat
