// Archive checks for tests: what an entry holds, and whether a command
// changed only the entries it owns. Both read the directory with the core's
// reader and leave the core's Header and Directory as they found them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

// The data of the entry at position in the archive at path, where its
// directory places them.
std::vector<std::uint8_t> EntryData(const std::string& archive, std::size_t position);

// Passes when the archive at path has before's length and differs from it
// only inside the data of the entries at the given positions; otherwise
// names each entry whose data changed unasked and each changed byte that
// lies in no entry's data (header, directory, gaps).
::testing::AssertionResult OnlyEntriesChanged(const std::string& archive, const std::vector<std::uint8_t>& before,
                                              const std::set<std::size_t>& positions);

}  // namespace testsupport
