// The archive directory reader and the helpers that place entry data, on
// any bytes. Whatever reads must describe the file: a directory inside it,
// written back, reads the same; an entry's data are placed only where the
// file holds them; a backup is whole exactly when every entry is inside.
#include <cstdint>
#include <string>

#include "core/archive.h"
#include "core/backup.h"
#include "core/platform/error.h"
#include "fuzz/fuzz.h"

namespace {

bool SameEntry(const core::ArchiveEntry& a, const core::ArchiveEntry& b) {
    return a.OpaqueBytes == b.OpaqueBytes && a.ContentSize == b.ContentSize && a.StoredSize == b.StoredSize &&
           a.DataOffset == b.DataOffset && a.EntryNumber == b.EntryNumber && a.NameLength == b.NameLength &&
           a.Name == b.Name;
}

bool SameHeader(const core::ArchiveHeader& a, const core::ArchiveHeader& b) {
    return a.Signature == b.Signature && a.Opaque1 == b.Opaque1 && a.Opaque2 == b.Opaque2 &&
           a.DataStart == b.DataStart && a.EntryCount == b.EntryCount && a.Opaque3 == b.Opaque3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::Scratch() + "/archive.mw4";
    fuzz::WriteFile(path, {data, size});
    try {
        core::ReadArchiveDirectory(path);
    } catch (const core::Error& e) {
        FUZZ_CHECK(e.number == core::err::InvalidFileFormat);
        FUZZ_CHECK(core::Directory.size() <= size / core::kEntryFixedBytes);
        FUZZ_CHECK(!core::ArchiveIsWhole(path));
        return 0;
    }
    const core::ArchiveHeader header = core::Header;
    const std::vector<core::ArchiveEntry> directory = core::Directory;
    FUZZ_CHECK(core::DirectoryEnd(directory) <= size);
    FUZZ_CHECK(directory.size() == std::size_t(header.EntryCount > 0 ? header.EntryCount : 0));

    // Placing each entry's data: inside the file exactly when the 64-bit sums say so.
    // Whole: at least one entry, the data base inside the file, and every
    // entry's data inside it and behind the directory.
    const std::int64_t directoryEnd = std::int64_t(core::DirectoryEnd(directory));
    bool whole = header.EntryCount > 0 && header.DataStart >= 0 && header.DataStart <= std::int64_t(size);
    {
        core::BinFile file(path, core::OpenMode::Read);
        for (const core::ArchiveEntry& e : directory) {
            const std::int64_t start = std::int64_t(header.DataStart) + e.DataOffset;
            const bool inside = start >= 0 && e.StoredSize >= 0 && start + e.StoredSize <= std::int64_t(size);
            FUZZ_CHECK(core::EntryDataInside(header, e, size) == inside);
            whole = whole && inside && (e.StoredSize == 0 || start >= directoryEnd);
            try {
                core::SeekToEntryData(file, header, e);
                FUZZ_CHECK(inside && file.Tell() == std::uint64_t(start));
            } catch (const core::Error& error) {
                FUZZ_CHECK(!inside && error.number == core::err::InvalidFileFormat);
            }
        }
        file.Close();
    }
    FUZZ_CHECK(core::ArchiveIsWhole(path) == whole);

    // Written back, the directory reads the same.
    const std::string copy = fuzz::Scratch() + "/copy.mw4";
    {
        core::BinFile file(copy, core::OpenMode::Create);
        core::WriteArchiveDirectory(file, header, directory);
        FUZZ_CHECK(file.Tell() == core::DirectoryEnd(directory));
        file.Close();
    }
    core::ReadArchiveDirectory(copy);
    FUZZ_CHECK(SameHeader(core::Header, header));
    FUZZ_CHECK(core::Directory.size() == directory.size());
    for (std::size_t i = 0; i < directory.size(); ++i) FUZZ_CHECK(SameEntry(core::Directory[i], directory[i]));
    return 0;
}
