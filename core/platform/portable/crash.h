// What a power cut may leave of a folder, under a weak persistence model, in
// the manner of SQLite's crash tests and of ALICE (OSDI '14). From the files
// as they stood before a command and the record of what it did to them
// (record.h), the states a cut after any event may leave:
//  - what was flushed to the disk persists;
//  - of each file's writes since its last flush, any prefix persists, or
//    none; what does not persist reads as the old bytes where the file had
//    bytes (a block on the disk is overwritten in place, or not at all), and
//    past its old end as nothing (the file keeps its old length) or as zeros
//    (the length grew, the blocks never came);
//  - creates, renames and removals persist in their order, each before the
//    cut or not at all (a cut after event k keeps the first k of them).
// A file is followed through its renames: its unflushed writes travel with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "record.h"

namespace plat::portable {

// The files of a folder and its subfolders, by path relative to it.
using FolderImage = std::map<std::string, std::vector<std::uint8_t>>;

FolderImage ReadFolder(const std::string& hostFolder);
// Makes the folder hold exactly these files (others removed, folders kept).
void WriteFolder(const std::string& hostFolder, const FolderImage& image);

struct CrashState {
    FolderImage files;
    std::string how;  // what persisted, for a failure report
};

// The distinct states a cut after the first `point` events may leave of the
// folder (whose files stood as before when the first event came). Every
// choice for one file with unflushed writes is made while the others keep
// all of theirs, and once more with every file losing all of them (as old
// bytes, then as zeros): the choices of several files together are sampled
// that way rather than multiplied out.
std::vector<CrashState> CrashStates(const FolderImage& before, const std::string& hostFolder,
                                    const std::vector<FileEvent>& events, std::size_t point);

}  // namespace plat::portable
