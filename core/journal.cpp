#include "journal.h"

#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include "backup.h"
#include "gamelock.h"
#include "image.h"
#include "locator.h"
#include "platform/error.h"
#include "program.h"
#include "skins.h"

namespace core {

namespace {

constexpr std::uint32_t kVersion = 2;
constexpr std::size_t kFixedBytes = 16;  // magic, version, length, slot, count
constexpr std::size_t kCrcBytes = 4;

// Slicing by eight (as zlib and the Linux kernel compute it): the journal's
// megabyte is checked twice an insert, so the byte-at-a-time loop's cost
// would show in the insert's time.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr CrcTables MakeCrcTables() {
    CrcTables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}
constexpr CrcTables kCrc = MakeCrcTables();

void PutU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

// A bounds-checked reader over the journal's bytes: every Take fails, and
// keeps failing, once a field would pass the end.
struct Reader {
    const std::uint8_t* data;
    std::size_t size, pos = 0;
    bool ok = true;
    const std::uint8_t* Take(std::uint64_t n) {
        if (!ok || n > size - pos) {
            ok = false;
            return nullptr;
        }
        const std::uint8_t* p = data + pos;
        pos += std::size_t(n);
        return p;
    }
    std::uint16_t U16() {
        const std::uint8_t* p = Take(2);
        return p ? GetU16(p) : 0;
    }
    std::uint32_t U32() {
        const std::uint8_t* p = Take(4);
        return p ? GetU32(p) : 0;
    }
    std::uint64_t U64() {
        const std::uint8_t* p = Take(8);
        return p ? std::uint64_t(GetU32(p)) | std::uint64_t(GetU32(p + 4)) << 32 : 0;
    }
};

// Only the two archives may be named: a journal never says where to write.
bool KnownArchive(const std::string& name) { return name == kTexturesArchive || name == kPropsArchive; }
bool IsTextures(const JournalArchive& a) { return a.name == kTexturesArchive; }
std::size_t PiecesOf(const JournalArchive& a) { return IsTextures(a) ? std::size_t(kMipLevels) : 1; }
// The side of the picture piece i of the archive's part puts there.
int SideOf(const JournalArchive& a, std::size_t i) { return IsTextures(a) ? MipSide(int(i)) : kLobbySide; }
// The resource name of the entry piece i of the archive's part writes.
std::string NameOf(const JournalArchive& a, int slot, std::size_t i) {
    return IsTextures(a) ? SkinTextureName(slot, int(i)) : LobbySkinName(slot);
}

// Block k of a piece: where it begins in the piece's bytes, and its length.
struct Block {
    std::size_t at, length;
};
Block BlockOf(std::uint64_t offset, std::size_t length, std::size_t k) {
    const std::uint64_t first = offset / kJournalBlock * kJournalBlock;
    const std::uint64_t start = std::max(offset, first + k * kJournalBlock);
    const std::uint64_t end = std::min(offset + length, first + (k + 1) * kJournalBlock);
    return {std::size_t(start - offset), std::size_t(end - start)};
}

std::vector<std::uint32_t> BlockCrcs(std::uint64_t offset, const std::uint8_t* data, std::size_t length) {
    std::vector<std::uint32_t> crcs(JournalBlocks(offset, length));
    for (std::size_t k = 0; k < crcs.size(); ++k) {
        const Block b = BlockOf(offset, length, k);
        crcs[k] = Crc32(data + b.at, b.length);
    }
    return crcs;
}

// The length of the journal's file.
std::size_t JournalSize(const Journal& journal) {
    std::size_t total = kFixedBytes + kCrcBytes;
    for (const JournalArchive& a : journal.archives) {
        total += 2 + a.name.size() + 16;
        for (const JournalPiece& p : a.pieces) total += 14 + 4 * p.oldCrcs.size() + p.bytes.size();
    }
    return total;
}

// The journal's bytes, section by section, to sink(data, size): the small
// fields gathered, each piece's bytes from where they are (a megabyte is
// never copied to be written). The checksum is taken where the bytes are
// written, so that it covers every one of them; it goes last.
template <class Sink>
void EmitJournal(const Journal& journal, Sink sink) {
    std::uint32_t crc = 0;
    const auto emit = [&](const std::uint8_t* data, std::size_t size) {
        crc = Crc32(data, size, crc);
        sink(data, size);
    };
    std::vector<std::uint8_t> fields;
    const auto flush = [&] {
        emit(fields.data(), fields.size());
        fields.clear();
    };
    fields.insert(fields.end(), {'M', 'W', '4', 'J'});
    Put32(fields, kVersion);
    Put32(fields, std::uint32_t(JournalSize(journal)));
    Put16(fields, std::uint16_t(journal.slot));
    Put16(fields, std::uint16_t(journal.archives.size()));
    for (const JournalArchive& a : journal.archives) {
        Put16(fields, std::uint16_t(a.name.size()));
        fields.insert(fields.end(), a.name.begin(), a.name.end());
        PutU64(fields, a.length);
        Put32(fields, a.directoryCrc);
        Put32(fields, std::uint32_t(a.pieces.size()));
        for (const JournalPiece& p : a.pieces) {
            Put16(fields, p.entry);
            PutU64(fields, p.offset);
            Put32(fields, std::uint32_t(p.bytes.size()));
            for (std::uint32_t c : p.oldCrcs) Put32(fields, c);
            flush();
            emit(p.bytes.data(), p.bytes.size());
        }
    }
    flush();
    std::uint8_t tail[kCrcBytes];
    PutU32(tail, crc);
    sink(tail, sizeof tail);
}

// Each piece is handed to the system in writes that end on block
// boundaries of the archive (the part before the first boundary, the whole
// blocks, the part after the last), each a write of its own: a kill between
// two of them, or inside one (the system stops at a page), leaves every
// block wholly old or wholly new, as a replay must find it.
void WritePieces(BinFile& archive, const JournalArchive& part) {
    for (const JournalPiece& piece : part.pieces) {
        archive.Seek(piece.offset);
        for (std::size_t at = 0; at < piece.bytes.size();) {
            const std::uint64_t position = piece.offset + at;
            const std::size_t left = piece.bytes.size() - at;
            const std::size_t toBoundary = std::size_t(kJournalBlock - position % kJournalBlock) % kJournalBlock;
            const std::size_t whole = left / kJournalBlock * kJournalBlock;
            const std::size_t n = toBoundary != 0 ? std::min(toBoundary, left) : whole != 0 ? whole : left;
            archive.Write(piece.bytes.data() + at, n);
            archive.Flush();
            at += n;
        }
    }
    archive.FlushToDisk();
}

// The journal, once what it holds is on the disk in every archive: removed
// through the handle that held it all along; where the system refuses,
// spoiled (its magic zeroed, on the disk) so that no start takes it for a
// journal. Empty when one of the two was done; otherwise why neither was.
std::string Dismiss(BinFile& held) {
    try {
        held.DeleteOnClose();
    } catch (const Error&) {
        try {
            const std::uint8_t zeros[4] = {};
            held.Seek(0);
            held.Write(zeros, sizeof zeros);
            held.FlushToDisk();
            held.Close();
            return {};
        } catch (const Error& e) {
            return e.what();
        }
    }
    try {
        held.Close();  // the name is gone with the handle, whatever the close says
    } catch (const Error&) {
    }
    return {};
}

std::string ArchiveNames(const std::vector<const JournalArchive*>& archives) {
    std::string names;
    for (std::size_t i = 0; i < archives.size(); ++i)
        names += (i == 0 ? "" : " and ") + BareName(archives[i]->name);
    return names;
}

std::string ArchiveNames(const Journal& journal) {
    std::vector<const JournalArchive*> all;
    for (const JournalArchive& a : journal.archives) all.push_back(&a);
    return ArchiveNames(all);
}

std::string Stopped(const Journal& journal) {
    return "Vellix was stopped while it wrote skin " + std::to_string(journal.slot) + " into " +
           ArchiveNames(journal) + ".";
}

const char* const kJournalName = "Vellix's journal (resource\\vellix.journal)";

// Where a journal that could not be removed leaves the player.
void ShowNotDismissed(const std::string& why, const std::string& done) {
    Say(done + "\nBut " + kJournalName + " could not be removed: " + why +
            ".\nDelete that file before you put back a copy of the archives by hand: until it is gone, the next "
            "start of Vellix or Morrent writes that skin again into archives that do not hold it.",
        plat::kMbCritical);
}

// Puts the journal under another name, where no command finishes it; the
// name it got, or empty when it could not be moved.
std::string SetAside(const std::string& path) {
    for (int n = 1; n <= 99; ++n) {
        const std::string name = "vellix-set-aside-" + std::to_string(n) + ".journal";
        try {
            if (RenameToFreeName(path, GamePath(std::string("resource\\") + name))) return name;
        } catch (const Error&) {
            return {};
        }
    }
    return {};
}

// What became of a journal set aside, said of what (subject).
std::string SetAsideWords(const std::string& subject, const std::string& aside) {
    return subject + (aside.empty() ? " was left as resource\\vellix.journal: it could not be set aside."
                                    : " was set aside as resource\\" + aside + ".");
}

// The frame of a file too large to be read whole: magic, length and the
// final checksum, read in blocks.
JournalRead JudgeLargeFile(BinFile& file, std::uint64_t size) {
    std::uint8_t head[12];
    if (file.Read(head, sizeof head) != sizeof head || std::memcmp(head, "MW4J", 4) != 0 || GetU32(head + 8) != size)
        return JournalRead::Torn;
    std::vector<std::uint8_t> block(1 << 20);
    std::uint32_t crc = 0;
    file.Seek(0);
    for (std::uint64_t left = size - kCrcBytes; left > 0;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(left, block.size()));
        if (file.Read(block.data(), n) != n) return JournalRead::Torn;
        crc = Crc32(block.data(), n, crc);
        left -= n;
    }
    std::uint8_t tail[kCrcBytes];
    if (file.Read(tail, sizeof tail) != sizeof tail || GetU32(tail) != crc) return JournalRead::Torn;
    return GetU32(head + 4) == kVersion ? JournalRead::Unfit : JournalRead::OtherVersion;
}

// What an archive is to a journal's part.
enum class Fit {
    Finish,   // its own: some blocks still hold the old bytes
    New,      // its own, and every piece already holds its new bytes
    Changed,  // not the archive the journal was written for, or written since by another
    Unfit,    // the journal names entries there that are not its slot's: no insert wrote it
    Missing,
    InUse,    // another program holds it: nothing can be written now
    Refused,  // it cannot be written (read-only)
};

// Piece i of the archive's part: its slot's own entry, found at its position
// under the name the skin catalogue gives it, of the patched length, its
// data where the piece puts them and shared with no other entry, and the
// piece a TGA of that entry's size.
bool IsSlotsOwn(const ArchiveHeader& header, const std::vector<ArchiveEntry>& directory, int slot,
                const JournalArchive& a, std::size_t i) {
    const JournalPiece& piece = a.pieces[i];
    if (piece.entry >= directory.size()) return false;
    const ArchiveEntry& e = directory[piece.entry];
    const int side = SideOf(a, i);
    const std::array<std::uint8_t, kTgaHeaderBytes> tga = TgaHeaderBytes(std::int16_t(side), std::int16_t(side));
    return NameMatches(e.Name, NameOf(a, slot, i)) && e.StoredSize == TgaLength(side) &&
           piece.bytes.size() == std::size_t(TgaLength(side)) &&
           std::uint64_t(EntryDataPosition(header, e)) == piece.offset &&
           !EntryOverlapsOthers(header, directory, piece.entry) &&
           std::memcmp(piece.bytes.data(), tga.data(), tga.size()) == 0;
}

// What the archive holds where the piece goes: every block its new bytes
// (New), each the new or the old ones (Finish), or any other (Changed).
Fit JudgeBlocks(BinFile& file, const JournalPiece& piece, std::vector<std::uint8_t>& now) {
    now.resize(piece.bytes.size());
    file.Seek(piece.offset);
    if (file.Read(now.data(), now.size()) != now.size()) return Fit::Changed;
    bool allNew = true;
    for (std::size_t k = 0; k < piece.oldCrcs.size(); ++k) {
        const Block b = BlockOf(piece.offset, piece.bytes.size(), k);
        if (std::memcmp(now.data() + b.at, piece.bytes.data() + b.at, b.length) == 0) continue;
        allNew = false;
        if (Crc32(now.data() + b.at, b.length) != piece.oldCrcs[k]) return Fit::Changed;
    }
    return allNew ? Fit::New : Fit::Finish;
}

// Opens the part's archive for writing and judges it, on that handle.
Fit Judge(const Journal& journal, const JournalArchive& a, std::unique_ptr<BinFile>& file) {
    const std::string path = GamePath(a.name);
    if (!FileExists(path, kAnyFile)) return Fit::Missing;
    try {
        file = std::make_unique<BinFile>(path, OpenMode::Existing);
    } catch (const Error& e) {
        if (e.number == err::FileNotFound || e.number == err::PathNotFound) return Fit::Missing;
        if (e.number != err::PermissionDenied && e.number != err::PathFileAccess) return Fit::Changed;
        return plat::HeldOpen(path) ? Fit::InUse : Fit::Refused;
    }
    ArchiveHeader header;
    std::vector<ArchiveEntry> directory;
    try {
        ReadArchiveDirectory(*file, header, directory);
    } catch (const Error&) {
        return Fit::Changed;
    }
    if (JudgeDirectory(header, directory, file->Size()) != Soundness::Whole) return Fit::Changed;
    const JournalArchive now = IdentifyArchive(*file, a.name, directory);
    if (now.length != a.length || now.directoryCrc != a.directoryCrc) return Fit::Changed;
    for (std::size_t i = 0; i < a.pieces.size(); ++i)
        if (!IsSlotsOwn(header, directory, journal.slot, a, i)) return Fit::Unfit;
    Fit fit = Fit::New;
    std::vector<std::uint8_t> bytes;
    for (const JournalPiece& piece : a.pieces) {
        const Fit blocks = JudgeBlocks(*file, piece, bytes);
        if (blocks == Fit::Changed) return Fit::Changed;
        if (blocks == Fit::Finish) fit = Fit::Finish;
    }
    return fit;
}

// Why an archive that is not the journal's own was left as it is.
std::string NotOwnCause(Fit fit) {
    return fit == Fit::Missing ? "is missing"
                               : "has changed since (it was restored, replaced or written by another program)";
}

// A whole journal this Vellix does not finish: set aside, never dropped.
void SetAsideUnread(std::optional<BinFile>& held, const std::string& path, JournalRead kind) {
    held->Close();
    held.reset();
    const std::string aside = SetAside(path);
    Say(std::string(kJournalName) +
            (kind == JournalRead::OtherVersion ? " was written by another version of Vellix, so this one did not "
                                                 "finish it and nothing was written."
                                               : " says to write where no insert writes, so nothing was written.") +
            "\n" + SetAsideWords("It", aside) +
            " If the game shows a skin damaged, insert it again, or restore the backups.",
        plat::kMbCritical);
}

// The journal's parts, archive by archive: each archive that is still the
// journal's own is written (so that none stays torn because the other one
// changed), the others left as they are.
bool Finish(std::optional<BinFile>& held, const std::string& path, const Journal& journal) {
    const std::size_t count = journal.archives.size();
    std::vector<std::unique_ptr<BinFile>> files(count);
    std::vector<Fit> fits(count);
    for (std::size_t i = 0; i < count; ++i) fits[i] = Judge(journal, journal.archives[i], files[i]);
    // A piece that is not its slot's own entry: no insert wrote this
    // journal, and nothing of it is written anywhere.
    for (const Fit fit : fits)
        if (fit == Fit::Unfit) {
            files.clear();
            SetAsideUnread(held, path, JournalRead::Unfit);
            return true;
        }
    // One that cannot be written now: nothing is, and the journal waits.
    for (std::size_t i = 0; i < count; ++i) {
        if (fits[i] != Fit::InUse && fits[i] != Fit::Refused) continue;
        const std::string name = BareName(journal.archives[i].name);
        const bool inUse = fits[i] == Fit::InUse;
        Say(Stopped(journal) + " The rest of that insert could not be written now: " + name +
                (inUse ? " is in use by another program (is the game running?).\nClose the game"
                       : " cannot be written (is it read-only?).\nMake it writable") +
                " and start Vellix or Morrent again to finish it; until then nothing else is written into the "
                "archives.",
            plat::kMbCritical);
        return false;
    }
    bool written = false, allOwn = true;
    try {
        for (std::size_t i = 0; i < count; ++i) {
            if (fits[i] == Fit::Finish) {
                WritePieces(*files[i], journal.archives[i]);
                written = true;
            }
            allOwn = allOwn && (fits[i] == Fit::Finish || fits[i] == Fit::New);
            if (files[i]) files[i]->Close();
        }
    } catch (const Error& e) {
        Say(Stopped(journal) + " The rest of that insert could not be written now: " + e.what() +
                ".\nStart Vellix or Morrent again to finish it; until then nothing else is written into the "
                "archives.",
            plat::kMbCritical);
        return false;
    }
    files.clear();
    if (allOwn) {
        // Every archive holds the new skin: the journal has done its work.
        const std::string why = Dismiss(*held);
        held.reset();
        if (!written) {
            if (!why.empty()) ShowNotDismissed(why, "Vellix's last insert is in the archives.");
            return true;
        }
        const std::string done = Stopped(journal) + " That insert has now been finished: " + ArchiveNames(journal) +
                                 (count > 1 ? " hold" : " holds") + " the new skin.";
        if (why.empty())
            Say(done);
        else
            ShowNotDismissed(why, done);
        return true;
    }
    // Some archive is not the journal's own: kept under another name, for
    // no command to finish, and said archive by archive.
    held->Close();
    held.reset();
    const std::string aside = SetAside(path);
    std::string text = Stopped(journal);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = BareName(journal.archives[i].name);
        if (fits[i] == Fit::Finish)
            text += " " + name + " has now been finished and holds the new skin.";
        else if (fits[i] == Fit::New)
            text += " " + name + " holds the new skin.";
        else
            text += " " + name + " " + NotOwnCause(fits[i]) + ", so nothing was written into it.";
    }
    Say(text + "\n" + SetAsideWords("What the insert was to write", aside) +
            " Insert the skin again, or restore the backups, if the game shows it damaged.",
        plat::kMbCritical);
    return true;
}

}  // namespace

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
    crc = ~crc;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const std::uint32_t lo = GetU32(data + i) ^ crc, hi = GetU32(data + i + 4);
        crc = kCrc[7][lo & 0xFF] ^ kCrc[6][(lo >> 8) & 0xFF] ^ kCrc[5][(lo >> 16) & 0xFF] ^ kCrc[4][lo >> 24] ^
              kCrc[3][hi & 0xFF] ^ kCrc[2][(hi >> 8) & 0xFF] ^ kCrc[1][(hi >> 16) & 0xFF] ^ kCrc[0][hi >> 24];
    }
    for (; i < size; ++i) crc = kCrc[0][(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::size_t JournalBlocks(std::uint64_t offset, std::size_t length) {
    if (length == 0) return 0;
    return std::size_t((offset + length - 1) / kJournalBlock - offset / kJournalBlock + 1);
}

std::vector<std::uint8_t> EncodeJournal(const Journal& journal) {
    std::vector<std::uint8_t> out;
    EmitJournal(journal, [&out](const std::uint8_t* data, std::size_t size) { out.insert(out.end(), data, data + size); });
    return out;
}

JournalRead DecodeJournal(const std::uint8_t* data, std::size_t size, Journal& journal) {
    journal = {};
    // The frame, the same in every version.
    if (size < kFixedBytes + kCrcBytes || std::memcmp(data, "MW4J", 4) != 0) return JournalRead::Torn;
    if (GetU32(data + 8) != size || GetU32(data + size - kCrcBytes) != Crc32(data, size - kCrcBytes))
        return JournalRead::Torn;
    if (GetU32(data + 4) != kVersion) return JournalRead::OtherVersion;
    if (size > kMaxJournalBytes) return JournalRead::Unfit;
    Reader r{data, size - kCrcBytes};
    r.Take(12);
    journal.slot = r.U16();
    const std::uint16_t count = r.U16();
    if (journal.slot < kFirstUserSlot || journal.slot > kLastSlot || count < 1 || count > 2) return JournalRead::Unfit;
    for (std::uint16_t i = 0; i < count && r.ok; ++i) {
        JournalArchive a;
        const std::uint16_t nameLength = r.U16();
        if (const std::uint8_t* p = r.Take(nameLength)) a.name.assign(reinterpret_cast<const char*>(p), nameLength);
        a.length = r.U64();
        a.directoryCrc = r.U32();
        const std::uint32_t pieces = r.U32();
        if (!r.ok || !KnownArchive(a.name) || pieces != PiecesOf(a)) return JournalRead::Unfit;
        for (const JournalArchive& other : journal.archives)
            if (other.name == a.name) return JournalRead::Unfit;
        for (std::uint32_t k = 0; k < pieces && r.ok; ++k) {
            JournalPiece piece;
            piece.entry = r.U16();
            piece.offset = r.U64();
            const std::uint32_t length = r.U32();
            if (!r.ok || length == 0 || piece.offset > a.length || length > a.length - piece.offset)
                return JournalRead::Unfit;
            const std::size_t blocks = JournalBlocks(piece.offset, length);
            const std::uint8_t* crcs = blocks <= (r.size - r.pos) / 4 ? r.Take(4 * std::uint64_t(blocks)) : nullptr;
            const std::uint8_t* bytes = r.Take(length);
            if (!crcs || !bytes) return JournalRead::Unfit;
            piece.oldCrcs.resize(blocks);
            for (std::size_t b = 0; b < blocks; ++b) piece.oldCrcs[b] = GetU32(crcs + 4 * b);
            piece.bytes.assign(bytes, bytes + length);
            a.pieces.push_back(std::move(piece));
        }
        journal.archives.push_back(std::move(a));
    }
    return r.ok && r.pos == r.size ? JournalRead::Whole : JournalRead::Unfit;
}

JournalArchive IdentifyArchive(BinFile& file, const std::string& name, const std::vector<ArchiveEntry>& directory) {
    JournalArchive a;
    a.name = name;
    a.length = file.Size();
    std::vector<std::uint8_t> bytes(std::size_t(DirectoryEnd(directory)));
    file.Seek(0);
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    a.directoryCrc = Crc32(bytes.data(), bytes.size());
    return a;
}

JournalPiece MakePiece(BinFile& file, const ArchiveHeader& header, const std::vector<ArchiveEntry>& directory,
                       std::size_t position, std::vector<std::uint8_t> bytes) {
    JournalPiece piece;
    piece.entry = std::uint16_t(position);
    SeekToEntryData(file, header, directory[position]);
    piece.offset = file.Tell();
    std::vector<std::uint8_t> old(bytes.size());
    if (file.Read(old.data(), old.size()) != old.size())
        Raise(err::InputPastEnd, "Input past end of file: " + file.Path());
    piece.oldCrcs = BlockCrcs(piece.offset, old.data(), old.size());
    piece.bytes = std::move(bytes);
    return piece;
}

bool CommitInsert(const Journal& journal, const std::vector<BinFile*>& files,
                  const std::function<void(std::size_t)>& beforeArchive) {
    const std::string path = GamePath(kJournalFile);
    std::optional<BinFile> held;
    try {
        held.emplace(path, OpenMode::CreateExclusive);
        EmitJournal(journal, [&](const std::uint8_t* data, std::size_t n) { held->Write(data, n); });
        held->FlushToDisk();
    } catch (const Error& e) {
        // Nothing went into the archives: no journal is left.
        if (held) Dismiss(*held);
        plat::SetHourglass(false);
        if (e.number == err::DiskFull) {
            Say("The drive of " + MechPath +
                    " is full, so nothing was written and both archives were left as they were.\nMake " +
                    std::to_string(JournalSize(journal) / 1048576 + 1) + " MB free there and insert the skin again.",
                plat::kMbCritical);
            return false;
        }
        if (!held && e.number == err::PermissionDenied && plat::HeldOpen(path)) {
            Say(std::string(kJournalName) +
                    " is held by another program, so nothing was written and both archives were left as they "
                    "were.\nTry again once that program has let it go.",
                plat::kMbCritical);
            return false;
        }
        throw;
    }
    // From here a kill or a power cut is finished by the next start.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (beforeArchive) beforeArchive(i);
        WritePieces(*files[i], journal.archives[i]);
        files[i]->Close();
    }
    const std::string why = Dismiss(*held);
    if (why.empty()) return true;
    plat::SetHourglass(false);
    ShowNotDismissed(why, "The skin was written.");
    return false;
}

bool FinishJournal() {
    const std::string path = GamePath(kJournalFile);
    if (!FileExists(path, kAnyFile)) return true;
    // Held alone from here: no other program takes it while it is finished.
    std::optional<BinFile> held;
    for (int attempt = 1; !held; ++attempt) {
        try {
            held.emplace(path, OpenMode::Exclusive);
        } catch (const Error& e) {
            if (e.number == err::FileNotFound) return true;  // gone meanwhile
            if (e.number == err::PathFileAccess && attempt == 1) {
                // Made read-only by someone: it is ours to finish all the same.
                try {
                    SetAttributesNormal(path);
                } catch (const Error&) {
                }
                continue;
            }
            if (e.number == err::PermissionDenied && attempt < 10) {
                plat::Sleep(100);  // a virus scanner's moment
                continue;
            }
            // Another program holds it: an insert may be running in another
            // window. Nothing is written, and nothing is claimed of it.
            Say(std::string(kJournalName) +
                    (e.number == err::PermissionDenied
                         ? " is held by another program: another Vellix window may be inserting a skin now, or a "
                           "virus scanner may be reading the file"
                         : " cannot be opened: " + std::string(e.what())) +
                    ". So it was left as it is, and nothing was written.\nTry again once that program has let it go.",
                plat::kMbCritical);
            return false;
        }
    }
    const std::uint64_t size = held->Size();
    Journal journal;
    JournalRead kind = JournalRead::Torn;
    if (size > kMaxJournalBytes) {
        kind = JudgeLargeFile(*held, size);
    } else {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        held->Seek(0);
        bytes.resize(held->Read(bytes.data(), bytes.size()));
        kind = DecodeJournal(bytes.data(), bytes.size(), journal);
    }
    switch (kind) {
        case JournalRead::Torn:
            // Cut short before the insert wrote anything into the archives.
            Dismiss(*held);
            return true;
        case JournalRead::OtherVersion:
        case JournalRead::Unfit: SetAsideUnread(held, path, kind); return true;
        case JournalRead::Whole: break;
    }
    return Finish(held, path, journal);
}

void FinishJournalAtStart() {
    if (!FileExists(GamePath(kJournalFile), kAnyFile)) return;
    GameLock lock;
    if (!lock.TryTake()) return;  // that window's command finishes it first
    FinishJournal();
}

}  // namespace core
