// The record of what the portable layer did to the files, in order, for the
// crash-state explorer: every create (or cut to nothing), write with its
// range and bytes, flush to the disk, rename and removal, the shell copy's
// own create and writes included. Reads and closes change nothing on the
// disk and are not recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::portable {

struct FileEvent {
    enum class Kind { Create, Write, Flush, Rename, Remove };
    Kind kind = Kind::Create;
    std::string path;  // the host path
    std::string to;    // Rename: the new host path
    std::uint64_t offset = 0;          // Write: where the bytes go
    std::vector<std::uint8_t> bytes;   // Write: what they are
};

// While true, the layer appends to Recorded(). Neighbouring writes to one
// file are kept as one event up to the size of a file's buffer (256 KB), as
// the C library hands them to the system.
inline bool Recording = false;
std::vector<FileEvent>& Recorded();

void ResetRecord();  // not recording, nothing recorded

}  // namespace plat::portable
