// The insert's journal ("resource\vellix.journal"): what an insert is about
// to write into the archives, put on the disk before the first byte goes into
// either of them, and removed once both archives are on the disk. A run that
// was killed or lost its power in between leaves a whole journal, which the
// next start of either program, and every command before it writes, finishes;
// so each archive is always either as it was or wholly new, both alike.
//
// The file, little-endian:
//   "MW4J"  u32 version (1)  u32 file length  u16 slot  u16 archive count (1..2)
//   per archive:
//     u16 name length, name ("resource\textures.mw4" or "resource\props.mw4")
//     u64 archive length  u32 CRC-32 of its header and directory
//     u32 piece count (1..16), per piece: u64 file offset, u32 length, the bytes
//   u32 CRC-32 of every byte before it
// A journal whose length or checksum does not hold is torn: it was cut short
// before the insert wrote anything, and is discarded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "binfile.h"

namespace core {

inline const char* const kJournalFile = "resource\\vellix.journal";

struct JournalPiece {
    std::uint64_t offset = 0;  // in the archive: one entry's data, whole
    std::vector<std::uint8_t> bytes;
};

// One archive's part: enough to know the archive again (its length, and the
// checksum of its header and directory, which an insert never changes) and
// what goes into it.
struct JournalArchive {
    std::string name;  // one of the two archives, relative to the game folder
    std::uint64_t length = 0;
    std::uint32_t directoryCrc = 0;
    std::vector<JournalPiece> pieces;
};

struct Journal {
    int slot = 0;
    std::vector<JournalArchive> archives;
};

// Larger than any insert's (about 1.05 MB): a file past it is not one.
constexpr std::size_t kMaxJournalBytes = 4u << 20;
constexpr std::size_t kMaxJournalPieces = 16;

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);

std::vector<std::uint8_t> EncodeJournal(const Journal& journal);
// False when the bytes are no whole journal (torn, or not one at all).
bool DecodeJournal(const std::uint8_t* data, std::size_t size, Journal& journal);

// The identity of an archive open in file whose Header and Directory were
// just read from it: its length and the checksum of its first
// DirectoryEnd bytes.
JournalArchive IdentifyArchive(BinFile& file, const std::string& name);

// Puts the journal on the disk under kJournalFile. A failure raises, with no
// journal left behind.
void WriteJournal(const Journal& journal);
// Puts each of the archive's pieces where it belongs, then the archive on
// the disk: the insert's writes, and a journal's replay.
void WritePieces(BinFile& archive, const JournalArchive& part);
// Removes the journal once what it holds is on the disk in both archives.
void RemoveJournal();

// What a journal left by an earlier run needs, at a program's start and
// before every command that writes. A whole journal whose archives are still
// the ones it was written for is finished (written, put on the disk, then
// removed) and the player told so; a torn one is removed; one whose archives
// changed is set aside under another name with a message, and nothing is
// written. False, after the message that says why, when a whole journal
// could not be finished now (an archive in use): it is kept for the next
// time, and a command must not go on.
bool FinishJournal();

}  // namespace core
