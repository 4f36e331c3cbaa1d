#include "journal.h"

#include <array>
#include <cstring>
#include <memory>

#include "archive.h"
#include "backup.h"
#include "locator.h"
#include "platform/error.h"
#include "program.h"

namespace core {

namespace {

constexpr std::uint32_t kVersion = 1;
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
    const std::uint8_t* Take(std::size_t n) {
        if (!ok || n > size - pos) {
            ok = false;
            return nullptr;
        }
        const std::uint8_t* p = data + pos;
        pos += n;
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

void RemoveQuietly(const std::string& path) {
    try {
        SetAttributesNormal(path);
        RemoveFile(path);
    } catch (const Error&) {
    }
}

std::string ArchiveNames(const Journal& journal) {
    std::string names;
    for (std::size_t i = 0; i < journal.archives.size(); ++i)
        names += (i == 0 ? "" : " and ") + BareName(journal.archives[i].name);
    return names;
}

std::string Stopped(const Journal& journal) {
    return "Vellix was stopped while it wrote skin " + std::to_string(journal.slot) + " into " +
           ArchiveNames(journal) + ".";
}

// Puts the journal under another name, where no command finishes it; the
// name it got, or empty when every name was taken.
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

// Reads the journal file whole (it is small, and bounded); false when it is
// larger than any journal.
bool ReadJournalFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    BinFile file(path, OpenMode::Read);
    const std::uint64_t size = file.Size();
    if (size > kMaxJournalBytes) return false;
    bytes.resize(std::size_t(size));
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    file.Close();
    return true;
}

// The archive's entry whose data are exactly the piece's bytes.
bool PieceIsOneEntry(const JournalPiece& piece) {
    for (const ArchiveEntry& e : Directory)
        if (e.StoredSize >= 0 && std::uint64_t(EntryDataPosition(Header, e)) == piece.offset &&
            std::size_t(e.StoredSize) == piece.bytes.size())
            return true;
    return false;
}

enum class Match { Same, Changed, InUse, Refused };

// Opens the journal's archive for writing and judges whether it is still
// the one the journal was written for.
Match OpenIfSame(const JournalArchive& a, std::unique_ptr<BinFile>& file) {
    const std::string path = GamePath(a.name);
    if (!FileExists(path, kAnyFile)) return Match::Changed;
    try {
        file = std::make_unique<BinFile>(path, OpenMode::Existing);
        ReadArchiveDirectory(*file);
    } catch (const Error& e) {
        if (e.number != err::PermissionDenied && e.number != err::PathFileAccess) return Match::Changed;
        return plat::HeldOpen(path) ? Match::InUse : Match::Refused;
    }
    if (JudgeDirectory(file->Size()) != Soundness::Whole) return Match::Changed;
    const JournalArchive now = IdentifyArchive(*file, a.name);
    if (now.length != a.length || now.directoryCrc != a.directoryCrc) return Match::Changed;
    for (const JournalPiece& piece : a.pieces)
        if (!PieceIsOneEntry(piece)) return Match::Changed;
    return Match::Same;
}

bool Finish(const std::string& path, const Journal& journal) {
    std::vector<std::unique_ptr<BinFile>> files(journal.archives.size());
    for (std::size_t i = 0; i < journal.archives.size(); ++i) {
        const std::string name = BareName(journal.archives[i].name);
        switch (OpenIfSame(journal.archives[i], files[i])) {
            case Match::Same: break;
            case Match::InUse:
                Say(Stopped(journal) + " The rest of that insert could not be written now: " + name +
                        " is in use by another program (is the game running?).\n"
                        "Close the game and start Vellix or Morrent again to finish it; until then nothing "
                        "else is written into the archives.",
                    plat::kMbCritical);
                return false;
            case Match::Refused:
                Say(Stopped(journal) + " The rest of that insert could not be written now: " + name +
                        " cannot be written (is it read-only?).\nMake it writable and start Vellix or Morrent "
                        "again to finish it; until then nothing else is written into the archives.",
                    plat::kMbCritical);
                return false;
            case Match::Changed: {
                files.clear();
                const std::string aside = SetAside(path);
                Say(Stopped(journal) + " " + name +
                        " has changed since (it was restored or replaced), so the rest of that insert was not "
                        "written, and the archives were left as they are.\n" +
                        (aside.empty() ? "" : "What the insert was to write was set aside as resource\\" + aside + ". ") +
                        "Insert the skin again, or restore the backups, if the game shows it damaged.",
                    plat::kMbCritical);
                return true;
            }
        }
    }
    try {
        for (std::size_t i = 0; i < journal.archives.size(); ++i) WritePieces(*files[i], journal.archives[i]);
        for (auto& file : files) file->Close();
    } catch (const Error& e) {
        Say(Stopped(journal) + " The rest of that insert could not be written now: " + e.what() +
                ".\nIt is kept, and finished at the next start of Vellix or Morrent.",
            plat::kMbCritical);
        return false;
    }
    files.clear();
    RemoveQuietly(path);
    Say(Stopped(journal) + " That insert has now been finished: " + ArchiveNames(journal) +
        (journal.archives.size() > 1 ? " hold" : " holds") + " the new skin.");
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

namespace {
// The journal's bytes, section by section, to emit(data, size): the small
// fields gathered, each piece's bytes from where they are (a megabyte is
// never copied to be written), and the CRC-32 of them all at the end.
template <class Emit>
void EmitJournal(const Journal& journal, Emit emit) {
    std::size_t total = kFixedBytes + kCrcBytes;
    for (const JournalArchive& a : journal.archives) {
        total += 2 + a.name.size() + 16;
        for (const JournalPiece& p : a.pieces) total += 12 + p.bytes.size();
    }
    std::uint32_t crc = 0;
    std::vector<std::uint8_t> fields;
    const auto flush = [&] {
        crc = Crc32(fields.data(), fields.size(), crc);
        emit(fields.data(), fields.size());
        fields.clear();
    };
    fields.insert(fields.end(), {'M', 'W', '4', 'J'});
    Put32(fields, kVersion);
    Put32(fields, std::uint32_t(total));
    Put16(fields, std::uint16_t(journal.slot));
    Put16(fields, std::uint16_t(journal.archives.size()));
    for (const JournalArchive& a : journal.archives) {
        Put16(fields, std::uint16_t(a.name.size()));
        fields.insert(fields.end(), a.name.begin(), a.name.end());
        PutU64(fields, a.length);
        Put32(fields, a.directoryCrc);
        Put32(fields, std::uint32_t(a.pieces.size()));
        for (const JournalPiece& p : a.pieces) {
            PutU64(fields, p.offset);
            Put32(fields, std::uint32_t(p.bytes.size()));
            flush();
            crc = Crc32(p.bytes.data(), p.bytes.size(), crc);
            emit(p.bytes.data(), p.bytes.size());
        }
    }
    Put32(fields, crc);
    emit(fields.data(), fields.size());
}
}  // namespace

std::vector<std::uint8_t> EncodeJournal(const Journal& journal) {
    std::vector<std::uint8_t> out;
    EmitJournal(journal, [&out](const std::uint8_t* data, std::size_t size) { out.insert(out.end(), data, data + size); });
    return out;
}

bool DecodeJournal(const std::uint8_t* data, std::size_t size, Journal& journal) {
    journal = {};
    if (size < kFixedBytes + kCrcBytes || size > kMaxJournalBytes) return false;
    if (std::memcmp(data, "MW4J", 4) != 0) return false;
    if (GetU32(data + size - kCrcBytes) != Crc32(data, size - kCrcBytes)) return false;
    Reader r{data, size - kCrcBytes};
    r.Take(4);
    if (r.U32() != kVersion || r.U32() != size) return false;
    journal.slot = r.U16();
    const std::uint16_t count = r.U16();
    if (count < 1 || count > 2) return false;
    for (std::uint16_t i = 0; i < count && r.ok; ++i) {
        JournalArchive a;
        const std::uint16_t nameLength = r.U16();
        if (const std::uint8_t* p = r.Take(nameLength)) a.name.assign(reinterpret_cast<const char*>(p), nameLength);
        a.length = r.U64();
        a.directoryCrc = r.U32();
        const std::uint32_t pieces = r.U32();
        if (!r.ok || !KnownArchive(a.name) || pieces < 1 || pieces > kMaxJournalPieces) return false;
        for (const JournalArchive& other : journal.archives)
            if (other.name == a.name) return false;
        for (std::uint32_t k = 0; k < pieces && r.ok; ++k) {
            JournalPiece piece;
            piece.offset = r.U64();
            const std::uint32_t length = r.U32();
            const std::uint8_t* bytes = r.Take(length);
            if (!bytes || length == 0 || piece.offset > a.length || length > a.length - piece.offset) return false;
            piece.bytes.assign(bytes, bytes + length);
            a.pieces.push_back(std::move(piece));
        }
        journal.archives.push_back(std::move(a));
    }
    return r.ok && r.pos == r.size;
}

JournalArchive IdentifyArchive(BinFile& file, const std::string& name) {
    JournalArchive a;
    a.name = name;
    a.length = file.Size();
    std::vector<std::uint8_t> directory(std::size_t(DirectoryEnd(Directory)));
    file.Seek(0);
    directory.resize(file.Read(directory.data(), directory.size()));
    a.directoryCrc = Crc32(directory.data(), directory.size());
    return a;
}

void WriteJournal(const Journal& journal) {
    const std::string path = GamePath(kJournalFile);
    try {
        BinFile file(path, OpenMode::Create);
        EmitJournal(journal, [&file](const std::uint8_t* data, std::size_t size) { file.Write(data, size); });
        file.FlushToDisk();
        file.Close();
    } catch (const Error&) {
        RemoveQuietly(path);
        throw;
    }
}

void WritePieces(BinFile& archive, const JournalArchive& part) {
    for (const JournalPiece& piece : part.pieces) {
        archive.Seek(piece.offset);
        archive.Write(piece.bytes.data(), piece.bytes.size());
    }
    archive.FlushToDisk();
}

void RemoveJournal() { RemoveQuietly(GamePath(kJournalFile)); }

bool FinishJournal() {
    const std::string path = GamePath(kJournalFile);
    if (!FileExists(path, kAnyFile)) return true;
    std::vector<std::uint8_t> bytes;
    Journal journal;
    try {
        if (!ReadJournalFile(path, bytes)) bytes.clear();
    } catch (const Error& e) {
        if (e.number != err::PermissionDenied) throw;
        Say("Vellix's journal (" + std::string(kJournalFile) +
                ") is in use by another program, so an insert that was stopped could not be finished now.\n"
                "Close the program that holds it and try again.",
            plat::kMbCritical);
        return false;
    }
    // Torn: cut short before the insert wrote anything into the archives.
    if (!DecodeJournal(bytes.data(), bytes.size(), journal)) {
        RemoveQuietly(path);
        return true;
    }
    // The archives' Header and Directory are the caller's: kept as they were.
    const ArchiveHeader savedHeader = Header;
    std::vector<ArchiveEntry> savedDirectory = std::move(Directory);
    const bool finished = Finish(path, journal);
    Header = savedHeader;
    Directory = std::move(savedDirectory);
    return finished;
}

}  // namespace core
