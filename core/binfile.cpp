/*
 * Wraps a platform file handle with the path kept for error reports, and gives each remove,
 * replace, rename, attribute change and disk flush by name a short retry while another program
 * holds the file. BinFile opens through plat::OpenFile, sets a full 256 KiB stream buffer, and
 * forwards every call to the matching plat function.
 */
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
    // The buffer is set right after opening, since setvbuf only takes effect before the stream's
    // first read or write.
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
    // The handle is cleared before closing so that, if FileClose raises, the destructor does not
    // close the same stream a second time.
    std::FILE* f = file_;
    file_ = nullptr;
    plat::FileClose(f, path_);  // flushes; a full disk shows up here too
}

void BinFile::FlushToDisk() {
    plat::FileFlushToDisk(file_, path_);
}

void BinFile::Flush() { plat::FileFlush(file_, path_); }

void BinFile::DeleteOnClose() { plat::FileDeleteOnClose(file_, path_); }

namespace {
// About a second in all, in short waits.
constexpr int kRetries = 10;
constexpr int kRetryWaitMs = 100;

template <class Operation>
auto Retrying(Operation operation) {
    for (int attempt = 1;; ++attempt) {
        try {
            return operation();
        } catch (const Error& e) {
            if (e.number != err::PermissionDenied || attempt == kRetries) throw;
        }
        plat::Sleep(kRetryWaitMs);
    }
}
}  // namespace

void RemoveFile(const std::string& path) {
    Retrying([&] { plat::RemoveFile(path); });
}

void ReplaceFile(const std::string& from, const std::string& to) {
    Retrying([&] { plat::ReplaceWith(from, to); });
}

bool RenameToFreeName(const std::string& from, const std::string& to) {
    return Retrying([&] { return plat::RenameToFreeName(from, to); });
}

void SetAttributesNormal(const std::string& path) {
    Retrying([&] { plat::SetAttributesNormal(path); });
}

void FlushFileToDisk(const std::string& path) {
    Retrying([&] {
        // Each retry opens the file afresh, since a failed attempt's BinFile closes as the
        // exception leaves the lambda.
        BinFile file(path, OpenMode::Existing);  // a file that vanished is not made again
        file.FlushToDisk();
        file.Close();
    });
}

}  // namespace core
