// The registry's stand-in: values set by the tests under HKEY_LOCAL_MACHINE,
// read through keys that are opened and closed as the real ones are.
#include <cstring>
#include <map>

#include "../platform.h"
#include "../portable.h"
#include "internal.h"

namespace plat {

namespace portable {
namespace {
struct RegistryEntry {
    // The value's type code as the test set it, returned unchanged by QueryRegistryValue.
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};
// Windows compares key and value names without regard to case.
std::map<std::string, std::map<std::string, RegistryEntry>> g_registry;
// Handles count up from 1 and no handle is given out twice before ResetRegistry, so 0 never names
// an open key.
std::map<RegKey, std::string> g_openKeys;  // handle -> key name
RegKey g_nextKey = 1;
}  // namespace

void SetRegistryValue(const std::string& key, const std::string& name, std::uint32_t type,
                      const std::vector<std::uint8_t>& data) {
    // Both names are stored lowered, and every lookup lowers too, so any spelling of case finds
    // the value.
    g_registry[internal::Lower(key)][internal::Lower(name)] = RegistryEntry{type, data};
}

void SetRegistryText(const std::string& key, const std::string& name, const std::string& text) {
    std::vector<std::uint8_t> data(text.begin(), text.end());
    // The terminating NUL is stored and counted: "abc" becomes 4 bytes.
    data.push_back(0);
    SetRegistryValue(key, name, kRegSz, data);
}

void ClearRegistry() { g_registry.clear(); }

std::size_t OpenRegistryKeys() { return g_openKeys.size(); }

void ResetRegistry() {
    RegistrySizeShortBy = 0;
    g_registry.clear();
    g_openKeys.clear();
    g_nextKey = 1;
}
}  // namespace portable

long OpenRegistryKey(std::uint32_t root, const std::string& subKey, std::uint32_t, RegistryKey& key) {
    key.Close();
    // Only HKEY_LOCAL_MACHINE holds values; any other root answers 2, as a missing key does.
    if (root != kHkeyLocalMachine) return 2;
    const auto it = portable::g_registry.find(portable::internal::Lower(subKey));
    if (it == portable::g_registry.end()) return 2;  // ERROR_FILE_NOT_FOUND
    key.handle = portable::g_nextKey++;
    // Remembers the stored, lowered key name, so queries need not lower it again.
    portable::g_openKeys[key.handle] = it->first;
    return 0;
}

long QueryRegistryValue(RegKey key, const std::string& name, std::uint32_t& type, void* data,
                        std::uint32_t& size) {
    const auto open = portable::g_openKeys.find(key);
    if (open == portable::g_openKeys.end()) return 6;  // ERROR_INVALID_HANDLE
    // operator[] here makes an empty key when the registry was cleared while this key stayed open;
    // the value lookup then answers 2.
    auto& values = portable::g_registry[open->second];
    const auto it = values.find(portable::internal::Lower(name));
    if (it == values.end()) return 2;
    const auto& entry = it->second;
    type = entry.type;
    const auto needed = std::uint32_t(entry.data.size());
    if (data == nullptr) {
        const std::uint32_t shortBy = portable::RegistrySizeShortBy;
        // A size query made to understate: needed 10 and RegistrySizeShortBy 3 give 7; short by 10
        // or more gives 1; a zero-length value stays 0.
        size = shortBy == 0 || needed == 0 ? needed : needed > shortBy ? needed - shortBy : 1;
        return 0;
    }
    // Too small a buffer copies nothing and reports the real size with ERROR_MORE_DATA.
    if (size < needed) {
        size = needed;
        return 234;  // ERROR_MORE_DATA
    }
    if (needed > 0) std::memcpy(data, entry.data.data(), needed);
    size = needed;
    return 0;
}

void CloseRegistryKey(RegKey key) { portable::g_openKeys.erase(key); }

}  // namespace plat
