// The recorder: what the layer did to the files, in order.
#include "record.h"

#include <cstring>

#include "internal.h"

namespace plat::portable {

namespace {
// Events in the order the layer performed them; only ResetRecord empties it, so a later run's
// events follow an earlier run's unless the tests reset in between.
std::vector<FileEvent> g_events;
// Neighbouring writes join up to the size of a file's buffer.
constexpr std::size_t kJoinedBytes = 1 << 18;
}  // namespace

// Hands out the live vector itself, so callers read and may clear what was recorded.
std::vector<FileEvent>& Recorded() { return g_events; }

void ResetRecord() {
    Recording = false;
    g_events.clear();
}

namespace internal {

void RecordCreate(const std::string& host) {
    if (Recording) g_events.push_back({FileEvent::Kind::Create, host, {}, 0, {}});
}

void RecordWrite(const std::string& host, std::uint64_t offset, const void* data, std::size_t count) {
    // An empty write leaves no event, so it neither adds nor breaks a join.
    if (!Recording || count == 0) return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (!g_events.empty()) {
        FileEvent& last = g_events.back();
        // A write extends the last event only when that event is a write to the same host path
        // ending exactly at this offset, and the joined bytes stay within kJoinedBytes: 100 bytes
        // at 0 then 50 at 100 become one event of 150 bytes at 0, while 50 at 120 starts a new
        // event. Any event in between, a Flush included, ends the join.
        if (last.kind == FileEvent::Kind::Write && last.path == host &&
            last.offset + last.bytes.size() == offset && last.bytes.size() + count <= kJoinedBytes) {
            last.bytes.insert(last.bytes.end(), bytes, bytes + count);
            return;
        }
    }
    g_events.push_back({FileEvent::Kind::Write, host, {}, offset, std::vector<std::uint8_t>(bytes, bytes + count)});
}

void RecordFlush(const std::string& host) {
    if (Recording) g_events.push_back({FileEvent::Kind::Flush, host, {}, 0, {}});
}

void RecordRename(const std::string& from, const std::string& to) {
    if (Recording) g_events.push_back({FileEvent::Kind::Rename, from, to, 0, {}});
}

void RecordRemove(const std::string& host) {
    if (Recording) g_events.push_back({FileEvent::Kind::Remove, host, {}, 0, {}});
}

}  // namespace internal

}  // namespace plat::portable
