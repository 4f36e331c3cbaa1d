// The insert's journal ("resource\vellix.journal"): what an insert is about
// to write into the archives, put on the disk before the first byte goes into
// either of them, and removed once both archives are on the disk. A run that
// was killed or lost its power in between leaves a whole journal, which the
// next start of either program, and every command before it writes, finishes;
// so each archive is always either as it was or wholly new, both alike.
//
// A running insert holds its journal alone from before its first byte until
// it is removed: no other program, and no other window of ours, can read,
// finish, replace or remove it meanwhile.
//
// The file, little-endian:
//   "MW4J"  u32 version (2)  u32 file length  u16 slot (9..37)  u16 archive count (1..2)
//   per archive:
//     u16 name length, name ("resource\textures.mw4" or "resource\props.mw4")
//     u64 archive length  u32 CRC-32 of its header and directory
//     u32 piece count: 6 for textures.mw4 (mips 0..5), 1 for props.mw4 (the lobby picture)
//     per piece: u16 entry position, u64 file offset, u32 length,
//                u32 CRC-32 of each block of the bytes it replaces (JournalBlocks of them),
//                the new bytes
//   u32 CRC-32 of every byte before it
// Magic, version, length and the final CRC-32 frame every version alike: a
// journal whose length or checksum does not hold is torn (cut short before
// the insert wrote anything) and is discarded; a whole one is never dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive.h"
#include "binfile.h"

namespace core {

inline const char* const kJournalFile = "resource\\vellix.journal";

// A piece is judged in blocks of this many bytes, at multiples of it from the
// archive's start: a write that a kill or a power cut stops leaves each block
// wholly old or wholly new (a disk's sectors, the system's pages).
constexpr std::uint64_t kJournalBlock = 512;
// The blocks a piece of length bytes at offset spans.
std::size_t JournalBlocks(std::uint64_t offset, std::size_t length);

struct JournalPiece {
    std::uint16_t entry = 0;             // the entry's position in the directory
    std::uint64_t offset = 0;            // where the entry's data begin in the archive
    std::vector<std::uint32_t> oldCrcs;  // CRC-32 of each block of the bytes it replaces
    std::vector<std::uint8_t> bytes;     // what goes there: a TGA of the entry's length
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

// Larger than any insert's (about 1.06 MB).
constexpr std::size_t kMaxJournalBytes = 4u << 20;

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);

std::vector<std::uint8_t> EncodeJournal(const Journal& journal);

// What a file under the journal's name is.
enum class JournalRead {
    Whole,         // a journal of this version that keeps every rule: journal holds it
    Torn,          // cut short, or no journal at all: nothing was written after it
    OtherVersion,  // whole, but written by another version of Vellix
    Unfit,         // whole, but what it says breaks a rule an insert keeps
};
JournalRead DecodeJournal(const std::uint8_t* data, std::size_t size, Journal& journal);

// The insert's part. The identity of an archive open in file, whose header
// and directory were just read from it: its length and the checksum of its
// first DirectoryEnd bytes.
JournalArchive IdentifyArchive(BinFile& file, const std::string& name, const std::vector<ArchiveEntry>& directory);
// The piece that puts bytes over the data of the entry at position: the
// checksums of what the entry holds now are read from file.
JournalPiece MakePiece(BinFile& file, const ArchiveHeader& header, const std::vector<ArchiveEntry>& directory,
                       std::size_t position, std::vector<std::uint8_t> bytes);

// An insert's writes as one step across its archives (files[i] open on
// journal.archives[i]): the journal written and put on the disk, held alone
// all the while; each archive's pieces written and the archive put on the
// disk; then the journal removed through the handle that held it, or, where
// the system refuses, spoiled (its first bytes zeroed, on the disk) so that no
// start takes it for one. True when the skin is in every archive and no
// whole journal of it is left; false after the message that says what is
// true (a drive too full for the journal, or a journal held by another
// program: nothing written; a journal that could neither be removed nor
// spoiled). Any other failure raises, with the journal on the disk whole for
// the next start to finish.
// beforeArchive, when given, is told each archive's index before its pieces
// are written.
bool CommitInsert(const Journal& journal, const std::vector<BinFile*>& files,
                  const std::function<void(std::size_t)>& beforeArchive = {});

// What a journal left by an earlier run needs, before every command that
// writes (which holds the game's lock, gamelock.h). A whole journal is
// finished archive by archive: each archive that is still the one it was
// written for, whose every piece is its slot's own entry and holds, block by
// block, the bytes it replaced or its new ones, is written and put on the
// disk; the journal is then removed and the player told. An archive that
// changed since, or is missing, is left as it is, the journal set aside
// under another name, with a message; a journal whose pieces every archive
// already holds is removed without a word; a torn one is removed. False,
// after the message that says why, when a whole journal could not be
// finished now (an archive in use, or the journal held by another program):
// nothing was written, it is kept, and the command must not go on.
bool FinishJournal();
// At a program's start: a journal left behind is finished (FinishJournal)
// unless another window holds the game's lock, whose command finishes it.
void FinishJournalAtStart();

}  // namespace core
