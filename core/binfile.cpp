#include "binfile.h"

#include "platform/error.h"
#include "platform/platform.h"

namespace core {

namespace {
// Large blocks for the sequential reads and writes of whole archives.
constexpr std::size_t kBufferBytes = 1 << 18;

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

void BinFile::Seek(std::uint64_t offset) { plat::FileSeek(file_, offset, path_); }

std::uint64_t BinFile::Tell() { return plat::FileTell(file_, path_); }

std::uint64_t BinFile::Size() { return plat::FileSize(file_, path_); }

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
