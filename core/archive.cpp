/*
 * Reads and writes a resource archive's header and directory: a 20-byte header, then each entry's
 * 23-byte fixed part followed by its name, with entry data placed relative to the header's
 * DataStart. The readers fill either the caller's header and directory or the shared Header and
 * Directory, and raise a damaged-file error naming the path when the bytes run short. The helpers
 * then locate an entry's data, check that the data fit inside the file, and check that they share
 * no byte with another entry. The writer encodes header and directory back into one block at
 * offset 0.
 */
#include "archive.h"

#include <memory>

#include "platform/error.h"

namespace core {

namespace {

// Marked noreturn, so each failed read check can end in this call with no return after it.
[[noreturn]] void Damaged(const BinFile& file, const std::string& what) {
    Raise(err::InvalidFileFormat,
          "The archive " + file.Path() + " is damaged (" + what + ").");
}

// Layout: 4 signature bytes, 32-bit fields at offsets 4, 8 and 12, and 16-bit fields at 16 and 18,
// which makes kHeaderBytes.
void DecodeHeader(const std::uint8_t* b, ArchiveHeader& h) {
    std::memcpy(h.Signature.data(), b, 4);
    h.Opaque1 = GetI32(b + 4);
    h.Opaque2 = GetI32(b + 8);
    h.DataStart = GetI32(b + 12);
    h.EntryCount = GetI16(b + 16);
    h.Opaque3 = GetI16(b + 18);
}

// The inverse of DecodeHeader; the signed fields are converted to unsigned for writing, so a
// negative EntryCount keeps its bit pattern.
void EncodeHeader(const ArchiveHeader& h, std::uint8_t* b) {
    std::memcpy(b, h.Signature.data(), 4);
    PutU32(b + 4, std::uint32_t(h.Opaque1));
    PutU32(b + 8, std::uint32_t(h.Opaque2));
    PutU32(b + 12, std::uint32_t(h.DataStart));
    PutU16(b + 16, std::uint16_t(h.EntryCount));
    PutU16(b + 18, std::uint16_t(h.Opaque3));
}

// Layout: 8 opaque bytes, 32-bit fields at 8, 12 and 16, a 16-bit number at 20 and the name length
// at 22, which makes kEntryFixedBytes; the name comes after this block.
void DecodeEntry(const std::uint8_t* b, ArchiveEntry& e) {
    std::memcpy(e.OpaqueBytes.data(), b, 8);
    e.ContentSize = GetI32(b + 8);
    e.StoredSize = GetI32(b + 12);
    e.DataOffset = GetI32(b + 16);
    e.EntryNumber = GetI16(b + 20);
    e.NameLength = b[22];
}

void EncodeEntry(const ArchiveEntry& e, std::uint8_t* b) {
    std::memcpy(b, e.OpaqueBytes.data(), 8);
    PutU32(b + 8, std::uint32_t(e.ContentSize));
    PutU32(b + 12, std::uint32_t(e.StoredSize));
    PutU32(b + 16, std::uint32_t(e.DataOffset));
    PutU16(b + 20, std::uint16_t(e.EntryNumber));
    b[22] = e.NameLength;
}

}  // namespace

void ReadArchiveDirectory(BinFile& file, ArchiveHeader& header, std::vector<ArchiveEntry>& directory,
                          const std::function<void(std::size_t)>& beforeEntry) {
    // Cleared first, so a raise partway through never leaves entries of an archive read earlier.
    directory.clear();
    header = ArchiveHeader{};
    const std::uint64_t size = file.Size();
    file.Seek(0);
    std::uint8_t head[kHeaderBytes];
    if (file.Read(head, sizeof head) != sizeof head) Damaged(file, "its header is cut short");
    DecodeHeader(head, header);
    // A zero or negative count ends the read here with the header kept and the directory empty.
    if (header.EntryCount <= 0) return;
    // The header read succeeded, so size is at least 20 and cannot underflow below; e.g. a 66-byte
    // file can hold (66-20)/23 = 2 entries, so a count of 3 is refused.
    const std::size_t count = std::size_t(header.EntryCount);
    // Every entry takes at least its fixed part: refuse a count the file cannot
    // hold before allocating for it.
    if (count > (size - kHeaderBytes) / kEntryFixedBytes)
        Damaged(file, "its directory claims more entries than the file holds");
    directory.reserve(count);
    std::uint8_t fixed[kEntryFixedBytes];
    for (std::size_t p = 0; p < count; ++p) {
        // Called before the entry is appended and read, so a callback that raises leaves exactly p
        // entries.
        if (beforeEntry) beforeEntry(p);
        ArchiveEntry& entry = directory.emplace_back();
        if (file.Read(fixed, sizeof fixed) != sizeof fixed)
            Damaged(file, "its directory is cut short at entry " + std::to_string(p));
        DecodeEntry(fixed, entry);
        // Sized from the length byte just decoded (0 to 255) and filled with the raw bytes, not
        // trimmed.
        entry.Name.resize(entry.NameLength);
        if (file.Read(entry.Name.data(), entry.NameLength) != entry.NameLength)
            Damaged(file, "the name of entry " + std::to_string(p) + " runs past the end");
    }
}

void ReadArchiveDirectory(BinFile& file, const std::function<void(std::size_t)>& beforeEntry) {
    ReadArchiveDirectory(file, Header, Directory, beforeEntry);
}

void ResetArchive() {
    Header = ArchiveHeader{};
    Directory.clear();
}

void ReadArchiveDirectory(const std::string& path) {
    std::unique_ptr<BinFile> file;
    // Any open error other than file-not-found or path-not-found, such as refused access,
    // propagates to the caller.
    try {
        file = std::make_unique<BinFile>(path, OpenMode::Read);
    } catch (const Error& e) {
        // A missing archive reads as an empty one and is never created by reading.
        if (e.number != err::FileNotFound && e.number != err::PathNotFound) throw;
        Header = ArchiveHeader{};
        Directory.clear();
        return;
    }
    ReadArchiveDirectory(*file);
    file->Close();
}

// e.g. two entries named "ab" and "cde": 20 + (23+2) + (23+3) = 71.
std::uint64_t DirectoryEnd(const std::vector<ArchiveEntry>& directory) {
    std::uint64_t end = kHeaderBytes;
    for (const ArchiveEntry& e : directory) end += kEntryFixedBytes + e.NameLength;
    return end;
}

std::int64_t EntryDataPosition(const ArchiveHeader& header, const ArchiveEntry& entry) {
    return std::int64_t(header.DataStart) + entry.DataOffset;
}

bool EntryDataInside(const ArchiveHeader& header, const ArchiveEntry& entry,
                     std::uint64_t fileSize) {
    const std::int64_t start = EntryDataPosition(header, entry);
    if (start < 0 || entry.StoredSize < 0) return false;
    // Both parts are known non-negative here, so the 64-bit unsigned sum cannot wrap even for
    // sizes near the int32 limit.
    return std::uint64_t(start) + std::uint64_t(entry.StoredSize) <= fileSize;
}

bool EntryOverlapsOthers(const ArchiveHeader& header, const std::vector<ArchiveEntry>& directory,
                         std::size_t position) {
    const ArchiveEntry& e = directory[position];
    if (e.StoredSize <= 0) return false;
    const std::int64_t start = EntryDataPosition(header, e), end = start + e.StoredSize;
    for (std::size_t i = 0; i < directory.size(); ++i) {
        const ArchiveEntry& o = directory[i];
        if (i == position || o.StoredSize <= 0) continue;
        const std::int64_t oStart = EntryDataPosition(header, o);
        // Ranges are half-open: data at 100..150 and 150..200 touch but do not overlap.
        if (oStart < end && start < oStart + o.StoredSize) return true;
    }
    return false;
}

void SeekToEntryData(BinFile& file, const ArchiveHeader& header, const ArchiveEntry& entry) {
    if (!EntryDataInside(header, entry, file.Size()))
        Damaged(file, "the data of entry " + std::to_string(entry.EntryNumber) +
                          " lie outside the file");
    // The cast comes only after EntryDataInside has shown that the position is non-negative.
    file.Seek(std::uint64_t(EntryDataPosition(header, entry)));
}

void WriteArchiveDirectory(BinFile& file, const ArchiveHeader& header,
                           const std::vector<ArchiveEntry>& directory) {
    // One block for header and directory: a few hundred kilobytes at most.
    std::vector<std::uint8_t> bytes(DirectoryEnd(directory));
    EncodeHeader(header, bytes.data());
    std::size_t at = kHeaderBytes;
    // Each fixed part is followed at once by its name, in directory order, the same layout
    // ReadArchiveDirectory reads.
    for (const ArchiveEntry& e : directory) {
        EncodeEntry(e, bytes.data() + at);
        std::memcpy(bytes.data() + at + kEntryFixedBytes, e.Name.data(), e.NameLength);
        at += kEntryFixedBytes + e.NameLength;
    }
    file.Seek(0);
    // Only header and directory are written; the entry data after DirectoryEnd are left to the
    // caller.
    file.Write(bytes.data(), bytes.size());
}

}  // namespace core
