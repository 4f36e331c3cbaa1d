// What every fuzz target shares: a scratch folder of the process's own on a
// memory file system (the core reads and writes real files), whole-file
// helpers, the split of one input into several files, and the check that
// turns a broken promise into a crash libFuzzer reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

// A fresh folder for this process, made on first use and removed at exit.
const std::string& Scratch();
// Removes the scratch folder if this process made it, for a process that
// ends without running destructors (a replay's child, which leaves by _exit).
void RemoveScratch();
void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> ReadFile(const std::string& path);

// The input cut at each occurrence of kSplit, into at most count parts (the
// last part keeps any further markers); missing parts are empty.
inline constexpr char kSplit[] = "=MW4=";
std::vector<std::span<const std::uint8_t>> Split(const std::uint8_t* data, std::size_t size,
                                                 std::size_t count);

[[noreturn]] void Fail(const char* what, const char* file, int line);

}  // namespace fuzz

#define FUZZ_CHECK(condition) \
    ((condition) ? (void)0 : ::fuzz::Fail(#condition, __FILE__, __LINE__))
