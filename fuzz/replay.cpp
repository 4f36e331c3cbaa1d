// Runs a fuzz target's inputs without libFuzzer, each in a child process of
// its own, and reports what each cost: CPU time and the memory it added to
// the process. With --max-ms and --max-mib it fails when an input costs
// more: the regression inputs must stay cheap to refuse.
//
//   replay [--max-ms N] [--max-mib N] FILE|FOLDER...
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// What the process holds in memory now; a child starts from it.
long ResidentKiB() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Cost {
    bool ok = false;
    double ms = 0;
    long addedKiB = 0;
};

Cost Run(const std::vector<std::uint8_t>& bytes) {
    const long before = ResidentKiB();
    std::fflush(nullptr);  // nothing buffered may be written twice
    const pid_t child = fork();
    if (child == 0) {
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        fuzz::RemoveScratch();
        std::fflush(stderr);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Cost cost;
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    cost.ms = (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec)) / 1000.0;
    cost.addedKiB = usage.ru_maxrss > before ? usage.ru_maxrss - before : 0;
    return cost;
}

}  // namespace

int main(int argc, char** argv) {
    double maxMs = -1;
    long maxKiB = -1;
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--max-ms" && i + 1 < argc) maxMs = std::atof(argv[++i]);
        else if (arg == "--max-mib" && i + 1 < argc) maxKiB = std::atol(argv[++i]) * 1024;
        else if (std::filesystem::is_directory(arg)) {
            for (const auto& e : std::filesystem::directory_iterator(arg))
                if (e.is_regular_file()) inputs.push_back(e.path());
        } else inputs.emplace_back(arg);
    }
    std::sort(inputs.begin(), inputs.end());
    // Warm up once so that what start-up costs is not charged to the first input.
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(""), 0);
    int failed = 0;
    for (const auto& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const Cost cost = Run(bytes);
        const bool tooSlow = maxMs >= 0 && cost.ms > maxMs;
        const bool tooBig = maxKiB >= 0 && cost.addedKiB > maxKiB;
        const bool bad = !cost.ok || tooSlow || tooBig;
        failed += bad;
        std::printf("%-6s %8.1f ms %8.1f MiB  %s\n", bad ? (cost.ok ? "COSTLY" : "FAILED") : "ok", cost.ms,
                    double(cost.addedKiB) / 1024.0, path.filename().c_str());
    }
    std::printf("%zu inputs, %d failed\n", inputs.size(), failed);
    return failed == 0 ? 0 : 1;
}
