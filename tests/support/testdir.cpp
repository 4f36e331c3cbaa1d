/*
 * Scratch folders and byte-level file helpers for tests. TempDir makes a uniquely named folder
 * under the host's temp base and deletes it, with everything inside, when destroyed. ReadBytes and
 * WriteBytes move whole files as byte vectors and throw runtime_error on failure. Bmp24 builds an
 * uncompressed 24-bit BMP in memory, and PatternPixels builds pixels whose values come from their
 * own coordinates, so a test can tell which source pixel ended up where.
 */
#include "tests/support/testdir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "tests/support/host.h"

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // The counter keeps two folders made within one clock tick apart; the stamp keeps folders from
    // separate runs apart.
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = TempBase() /
            ("mw4test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    // Errors go into ec and are ignored, so the destructor never throws, and a folder that is
    // already gone is not a failure.
    std::error_code ec;
    // Undo read-only marks first so that removal works everywhere.
    for (auto& e : fs::recursive_directory_iterator(path_, ec))
        fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

// Returns a string rather than a path, so the result can go straight to the string-taking helpers.
std::string TempDir::operator/(const std::string& name) const { return (path_ / name).string(); }

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    // Opened at the end so that tellg gives the file's length.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path);
    // In one read: byte by byte is slow under the sanitizers.
    std::vector<std::uint8_t> bytes(std::size_t(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Checked after the write, so a failed open and a failed write both throw.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> Bmp24(int width, int height, const std::vector<std::uint8_t>& pixels) {
    // Each row is padded to a multiple of four bytes: width 3 gives 9 bytes, rounded up to 12;
    // width 512 gives 1536, which is already aligned.
    const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    const std::size_t dataBytes = stride * std::size_t(height);
    // 54 bytes are the 14-byte file header plus the 40-byte info header, and the pixel data
    // follows them directly.
    std::vector<std::uint8_t> b(54 + dataBytes, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, std::uint32_t(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(width));
    put32(22, std::uint32_t(height));
    // One colour plane at offset 26 and 24 bits per pixel at 28; the compression field at 30 stays
    // zero.
    b[26] = 1;
    b[28] = 24;
    put32(34, std::uint32_t(dataBytes));
    // The source rows are top row first and unpadded. Source row y goes to file row height-1-y, so
    // with height 512, row 0 is written last in the file.
    for (int y = 0; y < height; ++y)  // bottom row first
        std::copy_n(pixels.begin() + std::ptrdiff_t(std::size_t(y) * std::size_t(width) * 3),
                    std::size_t(width) * 3,
                    b.begin() + std::ptrdiff_t(54 + std::size_t(height - 1 - y) * stride));
    return b;
}

std::vector<std::uint8_t> PatternPixels(int width, int height) {
    std::vector<std::uint8_t> p(std::size_t(width) * std::size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
            // Each byte wraps at 256, so in a 512-wide picture, columns x and x+256 of the same
            // row hold equal values.
            p[at] = std::uint8_t(x);
            p[at + 1] = std::uint8_t(y);
            p[at + 2] = std::uint8_t(x ^ y);
        }
    return p;
}

}  // namespace testsupport
