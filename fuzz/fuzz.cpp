/*
 * Implements the helpers every fuzz target shares. The scratch folder is a function-local static
 * made on the first call to Scratch(); its destructor removes it at a normal exit, and
 * RemoveScratch covers a process that exits without destructors. The other functions are
 * whole-file reads and writes, the marker split of one input, and Fail, which aborts.
 */
#include "fuzz/fuzz.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fuzz {

namespace {
std::string MakeScratch() {
    // /dev/shm keeps the many small writes off the disk; TMPDIR wins when set.
    const char* base = std::getenv("TMPDIR");
    std::string root = base && *base ? base : (std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
    std::string path = root + "/mw4fuzz-" + std::to_string(getpid());
    // The folder name holds only the pid, so an earlier process with the same pid may have left
    // files; clearing first makes each run start empty.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

struct ScratchFolder {
    std::string path = MakeScratch();
    pid_t maker = getpid();
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};
ScratchFolder* g_scratch = nullptr;
}  // namespace

const std::string& Scratch() {
    static ScratchFolder folder;
    // Until Scratch has been called, g_scratch stays null and RemoveScratch does nothing.
    g_scratch = &folder;
    return folder.path;
}

void RemoveScratch() {
    // Only a folder this process made: a replay's children share their parent's.
    if (!g_scratch || g_scratch->maker != getpid()) return;
    std::error_code ignored;
    std::filesystem::remove_all(g_scratch->path, ignored);
}

void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Fail("the scratch file can be written", __FILE__, __LINE__);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened reads as empty, the same as an empty file.
    if (!f) return bytes;
    std::uint8_t block[65536];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
    std::fclose(f);
    return bytes;
}

std::vector<std::span<const std::uint8_t>> Split(const std::uint8_t* data, std::size_t size,
                                                 std::size_t count) {
    const std::size_t markLength = std::strlen(kSplit);
    const auto* mark = reinterpret_cast<const std::uint8_t*>(kSplit);
    std::vector<std::span<const std::uint8_t>> parts;
    const std::uint8_t* at = data;
    const std::uint8_t* end = data + size;
    while (parts.size() + 1 < count) {
        const std::uint8_t* found = std::search(at, end, mark, mark + markLength);
        if (found == end) break;
        parts.emplace_back(at, std::size_t(found - at));
        at = found + markLength;
    }
    parts.emplace_back(at, std::size_t(end - at));
    // Pads with empty spans when there are fewer markers: count 5 and "a=MW4=b" give {"a", "b",
    // "", "", ""}.
    parts.resize(count);
    return parts;
}

void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, what);
    // Aborting, rather than returning, is what libFuzzer reports as a crash.
    std::abort();
}

}  // namespace fuzz
