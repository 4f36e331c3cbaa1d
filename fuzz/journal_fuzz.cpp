// A journal left by a stopped insert, as the next start of either program
// finds it: the parts between "=MW4=" markers become
// "resource\textures.mw4", "resource\props.mw4" and "resource\vellix.journal"
// (an empty part: no such file); a fourth part, when its first byte is odd,
// asks for the journal's length field and checksum to be made to fit what
// it holds, so that the search reaches the rules behind the frame. In every
// part "=R=", a byte and a u32 count stand for that byte repeated (a skin's
// pictures are a megabyte; the seeds stay small).
//
// Whatever the files hold, finishing the journal:
//  - never changes an archive's length, header or directory;
//  - changes an archive only where the journal is whole and of this
//    version, only inside the data of the entries that bear its slot's
//    names in that archive, only into the journal's new bytes, and only
//    where each block of every piece held, before, the journal's new bytes
//    or bytes with the checksum of those it replaced;
//  - keeps every journal it sets aside byte for byte, and leaves no journal
//    under its own name once it said it was done.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/backup.h"
#include "core/journal.h"
#include "core/locator.h"
#include "core/platform/error.h"
#include "core/platform/portable.h"
#include "core/program.h"
#include "core/skins.h"
#include "fuzz/fuzz.h"

namespace {

namespace portable = plat::portable;
using Bytes = std::vector<std::uint8_t>;

// A part with its runs written out, at most 8 MiB.
Bytes Expand(std::span<const std::uint8_t> part) {
    constexpr std::size_t kLimit = 8u << 20;
    Bytes out;
    for (std::size_t i = 0; i < part.size() && out.size() < kLimit;) {
        if (part.size() - i >= 8 && std::memcmp(part.data() + i, "=R=", 3) == 0) {
            const std::size_t count = std::min<std::size_t>(core::GetU32(part.data() + i + 4), kLimit - out.size());
            out.insert(out.end(), count, part[i + 3]);
            i += 8;
            continue;
        }
        out.push_back(part[i++]);
    }
    return out;
}

// The journal's frame made to fit: its length field and its checksum.
void Refit(Bytes& journal) {
    if (journal.size() < 20) return;
    core::PutU32(journal.data() + 8, std::uint32_t(journal.size()));
    core::PutU32(journal.data() + journal.size() - 4, core::Crc32(journal.data(), journal.size() - 4));
}

// The data of the entries whose name is one of names, in the archive as it
// was (its directory read from before): [start, end) in the file.
std::vector<std::pair<std::uint64_t, std::uint64_t>> NamedEntries(const std::string& path, const Bytes& before,
                                                                  const std::vector<std::string>& names) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> found;
    fuzz::WriteFile(path + ".before", before);
    try {
        core::BinFile file(path + ".before", core::OpenMode::Read);
        core::ArchiveHeader header;
        std::vector<core::ArchiveEntry> directory;
        core::ReadArchiveDirectory(file, header, directory);
        for (const core::ArchiveEntry& e : directory) {
            if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return core::NameMatches(e.Name, n); }))
                continue;
            const std::int64_t start = core::EntryDataPosition(header, e);
            if (e.StoredSize <= 0 || start < std::int64_t(core::DirectoryEnd(directory))) continue;
            found.emplace_back(std::uint64_t(start), std::uint64_t(start) + std::uint64_t(e.StoredSize));
        }
    } catch (const core::Error&) {
    }
    std::filesystem::remove(path + ".before");
    return found;
}

bool Same(const Bytes& a, const Bytes& b, std::uint64_t from, std::uint64_t to) {
    return from >= to || std::memcmp(a.data() + from, b.data() + from, std::size_t(to - from)) == 0;
}

// The change to one archive keeps the rules above.
bool ChangeKeepsTheRules(const std::string& path, const Bytes& before, const core::Journal* journal,
                         const char* archive) {
    const Bytes after = fuzz::ReadFile(path);
    if (after.size() != before.size()) return false;
    if (after == before) return true;
    if (!journal) return false;
    const core::JournalArchive* part = nullptr;
    for (const core::JournalArchive& a : journal->archives)
        if (a.name == archive) part = &a;
    if (!part) return false;
    std::vector<std::string> names;
    if (part->name == core::kTexturesArchive)
        for (int m = 0; m < core::kMipLevels; ++m) names.push_back(core::SkinTextureName(journal->slot, m));
    else
        names.push_back(core::LobbySkinName(journal->slot));
    const auto entries = NamedEntries(path, before, names);
    // A piece that changed holds its new bytes now, lies inside an entry of
    // its slot's, and held before, block by block, its new bytes or its old.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> changed;
    for (const core::JournalPiece& piece : part->pieces) {
        const std::uint64_t start = piece.offset, end = piece.offset + piece.bytes.size();
        if (end > before.size()) return false;
        if (Same(after, before, start, end)) continue;
        if (std::memcmp(after.data() + start, piece.bytes.data(), piece.bytes.size()) != 0) return false;
        if (std::none_of(entries.begin(), entries.end(), [&](const auto& e) { return e.first <= start && end <= e.second; }))
            return false;
        for (std::size_t k = 0; k < piece.oldCrcs.size(); ++k) {
            const std::uint64_t first = start / core::kJournalBlock * core::kJournalBlock;
            const std::uint64_t from = std::max(start, first + k * core::kJournalBlock);
            const std::uint64_t to = std::min(end, first + (k + 1) * core::kJournalBlock);
            const bool wasNew = std::memcmp(before.data() + from, piece.bytes.data() + (from - start), std::size_t(to - from)) == 0;
            if (!wasNew && core::Crc32(before.data() + from, std::size_t(to - from)) != piece.oldCrcs[k]) return false;
        }
        changed.emplace_back(start, end);
    }
    // Nothing else changed.
    std::sort(changed.begin(), changed.end());
    std::uint64_t at = 0;
    for (const auto& [start, end] : changed) {
        if (!Same(after, before, at, start)) return false;
        at = std::max(at, end);
    }
    return Same(after, before, at, before.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string game = fuzz::Scratch() + "/game";
    const std::string resource = game + "/resource/";
    std::filesystem::remove_all(game);
    std::filesystem::create_directories(resource);
    const auto parts = fuzz::Split(data, size, 4);
    Bytes files[3] = {Expand(parts[0]), Expand(parts[1]), Expand(parts[2])};
    if (!parts[3].empty() && (parts[3][0] & 1)) Refit(files[2]);
    const char* names[] = {"textures.mw4", "props.mw4", "vellix.journal"};
    for (std::size_t i = 0; i < 3; ++i)
        if (!parts[i].empty()) fuzz::WriteFile(resource + names[i], files[i]);

    core::Journal journal;
    const bool whole = core::DecodeJournal(files[2].data(), files[2].size(), journal) == core::JournalRead::Whole;

    portable::Reset();
    core::ResetLocator();
    core::ResetArchive();
    portable::SetRegistryText(core::kGameKey, "EXE Path", game);
    portable::SetRegistryText(core::kGameKey, "CDPath", "D:\\");
    FUZZ_CHECK(core::LocateGame() || parts[0].empty());
    bool finished = false;
    try {
        finished = core::FinishJournal();
    } catch (const core::Error&) {
    }
    const char* archives[] = {core::kTexturesArchive, core::kPropsArchive};
    for (std::size_t i = 0; i < 2; ++i)
        FUZZ_CHECK(parts[i].empty() ? !std::filesystem::exists(resource + names[i])
                                    : ChangeKeepsTheRules(resource + names[i], files[i], whole ? &journal : nullptr,
                                                          archives[i]));
    // Gone (dropped or set aside), or kept because it could not be finished now.
    if (finished) FUZZ_CHECK(!std::filesystem::exists(resource + names[2]));
    for (int n = 1; n <= 99; ++n) {
        const std::string aside = resource + "vellix-set-aside-" + std::to_string(n) + ".journal";
        if (!std::filesystem::exists(aside)) break;
        FUZZ_CHECK(fuzz::ReadFile(aside) == files[2]);
    }
    return 0;
}
