/*
 * Reads an archive's directory with the core's own reader, then finds each entry's stored data in
 * the raw file bytes. EntryData slices one entry out. OnlyEntriesChanged compares the file with an
 * earlier copy byte by byte. It charges each changed byte to the entry whose data span covers it,
 * found by binary search over spans sorted by start.
 */
#include "tests/support/archive.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/archive.h"
#include "tests/support/testdir.h"

namespace testsupport {
namespace {

// Reads the directory of the archive at path and hands it back, with the
// core's globals restored: a check must not change what the test looks at.
std::pair<core::ArchiveHeader, std::vector<core::ArchiveEntry>> DirectoryOf(const std::string& path) {
    // Copies are taken first because ReadArchiveDirectory replaces both globals.
    const core::ArchiveHeader header = core::Header;
    std::vector<core::ArchiveEntry> directory = core::Directory;
    core::ReadArchiveDirectory(path);
    // The result is taken before the saved copies are moved back; the other order would hand back
    // the caller's directory.
    std::pair result{core::Header, std::move(core::Directory)};
    core::Header = header;
    core::Directory = std::move(directory);
    return result;
}

}  // namespace

std::vector<std::uint8_t> EntryData(const std::string& archive, std::size_t position) {
    const auto bytes = ReadBytes(archive);
    const auto [header, directory] = DirectoryOf(archive);
    const core::ArchiveEntry& e = directory.at(position);
    // An entry whose data would run past the file's end gives an empty result rather than a read
    // out of range.
    if (!core::EntryDataInside(header, e, bytes.size())) return {};
    const auto start = bytes.begin() + core::EntryDataPosition(header, e);
    return {start, start + e.StoredSize};
}

::testing::AssertionResult OnlyEntriesChanged(const std::string& archive, const std::vector<std::uint8_t>& before,
                                              const std::set<std::size_t>& positions) {
    const auto after = ReadBytes(archive);
    // The length check comes first because the byte loop indexes before with after's positions.
    if (after.size() != before.size())
        return ::testing::AssertionFailure() << archive << " is " << after.size() << " bytes long, was " << before.size();
    const auto [header, directory] = DirectoryOf(archive);

    // Each entry's data, in file order, to name the owner of a changed byte.
    struct Span {
        std::size_t start, end, position;
    };
    std::vector<Span> spans;
    for (std::size_t p = 0; p < directory.size(); ++p) {
        const core::ArchiveEntry& e = directory[p];
        // Entries whose data lie outside the file get no span, so changes where they claim to be
        // count as outside every entry.
        if (!core::EntryDataInside(header, e, after.size())) continue;
        const auto start = std::size_t(core::EntryDataPosition(header, e));
        spans.push_back({start, start + std::size_t(e.StoredSize), p});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    const auto ownerOf = [&spans](std::size_t i) -> const Span* {
        // upper_bound finds the first span starting after i; the one before it is the last
        // starting at or before i, and owns i only if i is below its end. Example: spans [10,20)
        // and [30,40): i = 15 gives the first, i = 25 gives none.
        auto it = std::upper_bound(spans.begin(), spans.end(), i, [](std::size_t at, const Span& s) { return at < s.start; });
        return it != spans.begin() && i < std::prev(it)->end ? &*std::prev(it) : nullptr;
    };
    std::set<std::size_t> unasked;
    std::size_t outside = 0, firstOutside = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i] == before[i]) continue;
        const Span* owner = ownerOf(i);
        if (owner && positions.count(owner->position)) continue;
        if (owner) {
            unasked.insert(owner->position);
        } else if (outside++ == 0) {
            firstOutside = i;
        }
    }
    if (unasked.empty() && outside == 0) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << archive << ":";
    for (std::size_t p : unasked) failure << " entry " << p << " (" << directory[p].Name << ") changed;";
    if (outside) failure << " " << outside << " bytes outside every entry's data changed, the first at " << firstOutside;
    return failure;
}

}  // namespace testsupport
