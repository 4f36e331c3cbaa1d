#include "binfile.h"

#include "error.h"
#include "platform.h"

namespace core {

namespace {
// Large blocks for the sequential reads and writes of whole archives.
constexpr std::size_t kBufferBytes = 1 << 18;

#ifdef _WIN32
int Seek64(std::FILE* f, std::uint64_t o) { return _fseeki64(f, std::int64_t(o), SEEK_SET); }
std::int64_t Tell64(std::FILE* f) { return _ftelli64(f); }
int SeekEnd(std::FILE* f) { return _fseeki64(f, 0, SEEK_END); }
#else
int Seek64(std::FILE* f, std::uint64_t o) { return fseeko(f, off_t(o), SEEK_SET); }
std::int64_t Tell64(std::FILE* f) { return ftello(f); }
int SeekEnd(std::FILE* f) { return fseeko(f, 0, SEEK_END); }
#endif

}  // namespace

BinFile::BinFile(const std::string& path, OpenMode mode) : path_(path) {
    file_ = plat::OpenFile(path, mode);
    std::setvbuf(file_, nullptr, _IOFBF, kBufferBytes);
}

BinFile::~BinFile() {
    if (file_) std::fclose(file_);
}

std::size_t BinFile::Read(void* data, std::size_t count) {
    if (count == 0) return 0;
    return plat::FileRead(file_, data, count, path_);
}

void BinFile::Write(const void* data, std::size_t count) {
    if (count == 0) return;
    plat::FileWrite(file_, data, count, path_);
}

void BinFile::Seek(std::uint64_t offset) {
    if (Seek64(file_, offset) != 0) Raise(err::PathFileAccess, "Path/File access error: " + path_);
}

std::uint64_t BinFile::Tell() {
    std::int64_t at = Tell64(file_);
    if (at < 0) Raise(err::PathFileAccess, "Path/File access error: " + path_);
    return std::uint64_t(at);
}

std::uint64_t BinFile::Size() {
    const std::uint64_t at = Tell();
    if (SeekEnd(file_) != 0) Raise(err::PathFileAccess, "Path/File access error: " + path_);
    const std::uint64_t end = Tell();
    Seek(at);
    return end;
}

void BinFile::Close() {
    if (!file_) return;
    std::FILE* f = file_;
    file_ = nullptr;
    plat::FileClose(f, path_);  // flushes; a full disk shows up here too
}

void BinFile::FlushToDisk() {
    plat::FileFlushToDisk(file_, path_);
}

}  // namespace core
