// The weak persistence model behind the crash-state explorer.
#include "crash.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace plat::portable {

namespace fs = std::filesystem;

// Reads every regular file under the folder, subfolders included, into memory. Each is keyed by
// its path relative to the folder, with forward slashes (e.g. "sub/a.dat"). An error while walking
// ends the walk and keeps what was read so far.
FolderImage ReadFolder(const std::string& hostFolder) {
    FolderImage image;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(hostFolder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        // Opening at the end makes tellg the file's size, so the buffer is sized before seeking
        // back and reading the whole file.
        std::ifstream in(it->path(), std::ios::binary | std::ios::ate);
        std::vector<std::uint8_t> bytes(std::size_t(in.tellg()));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        image[it->path().lexically_relative(hostFolder).generic_string()] = std::move(bytes);
    }
    return image;
}

// Removes every regular file first and only then writes the image, so a file the image lacks does
// not survive. Folders stay, even empty ones.
void WriteFolder(const std::string& hostFolder, const FolderImage& image) {
    std::vector<fs::path> present;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(hostFolder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) present.push_back(it->path());
    for (const fs::path& p : present) fs::remove(p, ec);  // read-only ones too
    for (const auto& [name, bytes] : image) {
        const fs::path p = fs::path(hostFolder) / name;
        // An entry such as "sub/a.dat" needs its folder made before the file can be opened for
        // writing.
        fs::create_directories(p.parent_path(), ec);
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
}

namespace {

// A file on the disk, followed through its renames: what is surely there,
// and the writes since its last flush.
struct Node {
    // The bytes any cut leaves. At each flush they are replaced by the result of applying every
    // pending write.
    std::vector<std::uint8_t> durable;
    // Pointers into the events vector passed to CrashStates, so a Node is only valid while that
    // vector lives.
    std::vector<const FileEvent*> pending;
};

// Of a file's unflushed writes, the first `kept` persist; the others read as
// the old bytes, and past the file's old end as nothing, or as zeros when
// zeros is set.
struct Choice {
    std::size_t kept = 0;
    bool zeros = false;
};

// Writes count bytes at offset and grows the vector with zeros when the write ends past it. A null
// data writes zeros instead. Example: a 4-byte vector with offset 6 and count 2 becomes 8 bytes,
// with bytes 4 and 5 zero.
void Put(std::vector<std::uint8_t>& bytes, std::uint64_t offset, const std::uint8_t* data, std::size_t count) {
    const std::size_t end = std::size_t(offset) + count;
    if (bytes.size() < end) bytes.resize(end, 0);
    if (data)
        std::copy_n(data, count, bytes.begin() + std::ptrdiff_t(offset));
    else
        std::fill_n(bytes.begin() + std::ptrdiff_t(offset), count, std::uint8_t(0));
}

// Replays onto the durable bytes the first choice.kept pending writes, in their order. Under
// zeros, each later write adds zeros only for its part beyond the durable length. Example: on a
// 10-byte file a lost write to 8..12 adds zeros at 10 and 11, while 8 and 9 keep their old bytes.
// Without zeros, lost writes add nothing.
std::vector<std::uint8_t> Persisted(const Node& node, const Choice& choice) {
    std::vector<std::uint8_t> bytes = node.durable;
    const std::uint64_t oldEnd = node.durable.size();
    for (std::size_t i = 0; i < node.pending.size(); ++i) {
        const FileEvent& w = *node.pending[i];
        if (i < choice.kept) {
            Put(bytes, w.offset, w.bytes.data(), w.bytes.size());
        } else if (choice.zeros && w.offset + w.bytes.size() > oldEnd) {
            const std::uint64_t from = std::max<std::uint64_t>(w.offset, oldEnd);
            Put(bytes, from, nullptr, std::size_t(w.offset + w.bytes.size() - from));
        }
    }
    return bytes;
}

}  // namespace

// First replays the events into nodes, one per file, with names pointing at them. Then it builds
// each sampled choice of persisted writes and keeps the distinct resulting folders.
std::vector<CrashState> CrashStates(const FolderImage& before, const std::string& hostFolder,
                                    const std::vector<FileEvent>& events, std::size_t point) {
    std::vector<Node> nodes;
    std::map<std::string, std::size_t> names;  // host path -> node
    // Events carry host paths, so image names are joined to hostFolder to match them. Only paths
    // under this prefix are reported at the end.
    const std::string prefix = hostFolder + "/";
    for (const auto& [name, bytes] : before) {
        names[prefix + name] = nodes.size();
        nodes.push_back({bytes, {}});
    }
    // A write or flush to a path never seen gets a fresh, empty node.
    const auto nodeOf = [&](const std::string& path) {
        auto it = names.find(path);
        if (it != names.end()) return it->second;
        // A file from outside the folder, written before the record began:
        // only its recorded bytes are known.
        names[path] = nodes.size();
        nodes.emplace_back();
        return nodes.size() - 1;
    };
    // Only the first point events count. A point past the end replays all of them.
    for (std::size_t k = 0; k < point && k < events.size(); ++k) {
        const FileEvent& e = events[k];
        switch (e.kind) {
            case FileEvent::Kind::Create: {
                const auto it = names.find(e.path);
                if (it != names.end()) {
                    nodes[it->second] = Node{};  // cut to nothing, in its order
                } else {
                    names[e.path] = nodes.size();
                    nodes.emplace_back();
                }
                break;
            }
            // The write is only queued: it is durable after a later Flush of the same node.
            case FileEvent::Kind::Write: nodes[nodeOf(e.path)].pending.push_back(&e); break;
            case FileEvent::Kind::Flush: {
                Node& n = nodes[nodeOf(e.path)];
                // A flush makes every pending write durable.
                n.durable = Persisted(n, Choice{n.pending.size(), false});
                n.pending.clear();
                break;
            }
            case FileEvent::Kind::Rename: {
                const auto it = names.find(e.path);
                // Renaming an unknown path changes nothing. Otherwise the node, with its pending
                // writes, moves to the new name, and whatever node held that name loses it.
                if (it == names.end()) break;
                const std::size_t id = it->second;
                names.erase(it);
                names[e.to] = id;
                break;
            }
            // Only the name goes. The node stays but can no longer be reached or reported.
            case FileEvent::Kind::Remove: names.erase(e.path); break;
        }
    }

    // The folder's files, and those of them with unflushed writes.
    std::vector<std::pair<std::string, std::size_t>> files;
    std::vector<std::size_t> open;
    for (const auto& [path, id] : names) {
        // Paths outside the folder are left out, and the rest are reported relative to it.
        if (path.compare(0, prefix.size(), prefix) != 0) continue;
        files.emplace_back(path.substr(prefix.size()), id);
        // The find keeps each node in open at most once.
        if (!nodes[id].pending.empty() && std::find(open.begin(), open.end(), id) == open.end()) open.push_back(id);
    }
    std::map<std::size_t, Choice> all;  // every file keeps every write
    for (std::size_t id : open) all[id] = Choice{nodes[id].pending.size(), false};

    std::vector<CrashState> states;
    std::set<FolderImage> seen;
    // Nodes without an entry in choices give their durable bytes. A state whose files equal an
    // earlier one is dropped, so the first description of a given folder is the one kept.
    const auto add = [&](const std::map<std::size_t, Choice>& choices, const std::string& how) {
        CrashState s;
        for (const auto& [name, id] : files) {
            const auto c = choices.find(id);
            s.files[name] = c == choices.end() ? nodes[id].durable : Persisted(nodes[id], c->second);
        }
        if (!seen.insert(s.files).second) return;
        s.how = how;
        states.push_back(std::move(s));
    };
    // The state with everything kept comes first.
    add(all, "every write persisted");
    // For each open file, each kept count from 0 up to one less than its pending count is tried,
    // with old bytes and with zeros. Keeping all of them is the state already added. Example: 3
    // pending writes give up to 6 states for that file.
    for (std::size_t id : open) {
        std::string name;
        for (const auto& f : files)
            if (f.second == id) name = f.first;
        for (std::size_t kept = 0; kept < nodes[id].pending.size(); ++kept) {
            for (bool zeros : {false, true}) {
                auto choices = all;
                choices[id] = Choice{kept, zeros};
                add(choices, name + ": " + std::to_string(kept) + " of " + std::to_string(nodes[id].pending.size()) +
                                 " unflushed writes persisted, the rest " + (zeros ? "zeros" : "old bytes"));
            }
        }
    }
    // Lastly every open file loses all its pending writes together, first as old bytes, then as
    // zeros.
    for (bool zeros : {false, true}) {
        std::map<std::size_t, Choice> none;
        for (std::size_t id : open) none[id] = Choice{0, zeros};
        add(none, std::string("no unflushed write persisted, all ") + (zeros ? "zeros" : "old bytes"));
    }
    return states;
}

}  // namespace plat::portable
