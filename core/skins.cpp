/*
 * Builds the skins' resource names and fills the skin tables from the textures and props archives.
 * Each indexer calls ReadArchiveDirectory for one archive, then compares Directory names, trimmed
 * and lower-cased, with SkinTextureName and LobbySkinName. IndexSkins looks names up through a
 * first-position map, while ListSkins walks the directory in order. Both read the textures archive
 * before the props archive.
 */
#include "skins.h"

#include <unordered_map>
#include <vector>

#include "archive.h"
#include "locator.h"
#include "platform/platform.h"
#include "program.h"

namespace core {

namespace {
const std::string kTexturePrefix = "textures\\skin";
const std::string kLobbyPrefix = "shellscripts\\graphics\\multiplayer\\lobbyskins\\skin";

// The slot's character inside resource names; slot 37 uses "_" directly.
std::string SlotChar(int slot) { return slot == kLastSlot ? "_" : SkinChar(slot - 1); }

// The first position of each name, trimmed and lower-cased: one pass over
// the directory instead of one per picture searched.
std::unordered_map<std::string, int> FirstPositions() {
    std::unordered_map<std::string, int> first;
    first.reserve(Directory.size());
    // emplace leaves an existing key alone, so a name found at entries 4 and 9 maps to 4.
    for (std::size_t e = 0; e < Directory.size(); ++e) first.emplace(LowerCase(TrimSpaces(Directory[e].Name)), int(e));
    return first;
}

int FindFirst(const std::unordered_map<std::string, int>& first, const std::string& resourceName) {
    const auto found = first.find(resourceName);
    return found == first.end() ? -1 : found->second;
}
}  // namespace

std::string SkinChar(int code) {
    // Codes 10 to 35 add 87, so 10 becomes 'a' (97 in ASCII) and 35 becomes 'z'.
    return std::string(1, code <= 9 ? char('0' + code) : char(code + 87));
}

std::string SkinTextureName(int slot, int mip) {
    // The mip level is one digit: slot 11, mip 2 gives "textures\skina2.tga".
    return kTexturePrefix + SlotChar(slot) + char('0' + mip) + ".tga";
}

std::string LobbySkinName(int slot) { return kLobbyPrefix + SlotChar(slot) + "4.tga"; }

std::string LowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

bool NameMatches(const std::string& directoryName, const std::string& resourceName) {
    return LowerCase(TrimSpaces(directoryName)) == resourceName;
}

void IndexSkins() {
    ReadArchiveDirectory(GamePath(kTexturesArchive));
    std::unordered_map<std::string, int> names = FirstPositions();
    for (int slot = 1; slot <= kLastSlot; ++slot) {
        for (int m = 0; m < kMipLevels; ++m) {
            int e = FindFirst(names, SkinTextureName(slot, m));
            // A missing name leaves its cell as it was and shows one box per picture, so the
            // textures pass can show up to 37 × 6 boxes.
            if (e >= 0)
                TextureIndex[slot][m] = std::int16_t(e);
            else
                Say("error getting skins");
        }
    }
    ReadArchiveDirectory(GamePath(kPropsArchive));
    // Rebuilt after the props archive is read, so lookups use Directory as it now stands.
    names = FirstPositions();
    for (int slot = 1; slot <= kLastSlot; ++slot) {
        int e = FindFirst(names, LobbySkinName(slot));
        if (e >= 0)
            LobbyIndex[slot] = std::int16_t(e);
        else
            Say("error getting skins");
    }
}

void ResetSkins() {
    for (auto& slot : TextureIndex) slot.fill(0);
    LobbyIndex.fill(0);
    SkinTextureRefs = {};
    LobbySkinRefs = {};
}

void ListSkins() {
    ReadArchiveDirectory(GamePath(kTexturesArchive));
    std::size_t k = 0;
    for (std::size_t e = 0; e < Directory.size(); ++e) {
        const std::string t = LowerCase(TrimSpaces(Directory[e].Name));
        // A prefix test screens out other entries before the per-slot comparisons.
        if (t.compare(0, kTexturePrefix.size(), kTexturePrefix) != 0) continue;
        // Only slots 9 to 37 are listed. Their 29 × 6 = 174 names exactly fill the elements after
        // element 0, so only repeated names can run out of room.
        for (int slot = kFirstUserSlot; slot <= kLastSlot; ++slot) {
            for (int m = 0; m < kMipLevels; ++m) {
                if (t != SkinTextureName(slot, m)) continue;
                // k is incremented before the store, so element 0 stays unfilled and element 174
                // is the last one filled.
                if (k + 1 < SkinTextureRefs.size())
                    SkinTextureRefs[++k] = {std::int16_t(slot), std::int16_t(m), std::int16_t(e)};
            }
        }
    }
    ReadArchiveDirectory(GamePath(kPropsArchive));
    k = 0;
    for (std::size_t e = 0; e < Directory.size(); ++e) {
        // The prefix test looks at the untrimmed name: a lobby name with leading
        // spaces is not recorded, unlike a texture name.
        const std::string lower = LowerCase(Directory[e].Name);
        if (lower.compare(0, kLobbyPrefix.size(), kLobbyPrefix) != 0) continue;
        for (int slot = kFirstUserSlot; slot <= kLastSlot; ++slot) {
            if (!NameMatches(Directory[e].Name, LobbySkinName(slot))) continue;
            // The same rule applies to lobby pictures: 29 slots fit elements 1 to 29 of the 30.
            if (k + 1 >= LobbySkinRefs.size()) continue;
            ++k;
            LobbySkinRefs[k].Slot = std::int16_t(slot);  // the middle field is never set
            LobbySkinRefs[k].EntryIndex = std::int16_t(e);
        }
    }
}

}  // namespace core
