// The registry of the Win32 layer: the game's key, read only.
#include "../win32.h"


namespace plat {

long OpenRegistryKey(std::uint32_t root, const std::string& subKey, std::uint32_t access, RegistryKey& key) {
    // Runs before the open whatever its result; on failure no new handle is stored.
    key.Close();
    HKEY opened = nullptr;
    const LONG result = RegOpenKeyExA(reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(root)),
                                      subKey.c_str(), 0, access, &opened);
    // The handle is stored only on success; the raw Win32 code is returned either way.
    if (result == ERROR_SUCCESS) key.handle = reinterpret_cast<RegKey>(opened);
    return result;
}

long QueryRegistryValue(RegKey key, const std::string& name, std::uint32_t& type, void* data,
                   std::uint32_t& size) {
    // size goes in as the buffer's room and comes back as the bytes written, or as the bytes
    // needed when the call answers ERROR_MORE_DATA.
    DWORD t = 0, s = size;
    LONG result = RegQueryValueExA(reinterpret_cast<HKEY>(key), name.c_str(), nullptr, &t,
                                   static_cast<BYTE*>(data), &s);
    type = t;
    size = s;
    return result;
}

void CloseRegistryKey(RegKey key) { RegCloseKey(reinterpret_cast<HKEY>(key)); }

}  // namespace plat
