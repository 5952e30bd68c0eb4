// The tar block reader over an archive held in memory, as the archive layer drives it: every header, every
// entry's data in chunks of the size byte 0 picks, then a rewind and a second walk that must see the same
// entries. A second reader takes the archive from a forward-only source.

#include <microtar.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Archive bytes reach each tar reader through kOps, with a Memory as context that keeps that
// reader's own position. walk drains a reader into a list of entries, and the entry point compares
// three such lists: names, types and sizes between the first two, the count alone for the
// forward-only one. A malformed archive just ends a walk early; a disagreement between walks
// aborts.
constexpr int kEntryLimit = 64;

struct Memory {
    const uint8_t* data;
    size_t size;
    size_t at;
    bool forward_only;
};

int32_t memory_read(void* context, void* out, size_t size) {
    auto* m = static_cast<Memory*>(context);
    // at never exceeds size, so the subtraction cannot wrap; at the end of the archive n is 0 and
    // the read reports zero bytes.
    size_t n = std::min(size, m->size - m->at);
    std::memcpy(out, m->data + m->at, n);
    m->at += n;
    return int32_t(n);
}

int memory_seek(void* context, uint64_t offset) {
    auto* m = static_cast<Memory*>(context);
    if(offset > m->size) return -1;
    // Seeking to the current position is still allowed: with at = 1024, offset 1024 succeeds and
    // 512 fails.
    if(m->forward_only && offset < m->at) return -1;
    m->at = offset;
    return 0;
}

const MicrotarOps kOps = {memory_read, nullptr, memory_seek, nullptr};

struct Entry {
    std::string name;
    char type;
    uint64_t size;
    uint64_t data_read;
};

std::vector<Entry> walk(Microtar* tar, size_t chunk) {
    std::vector<Entry> entries;
    std::vector<uint8_t> buffer(chunk);
    // The cap is the same for every walk, so an archive with more than 64 entries still gives
    // lists of equal length.
    for(int i = 0; i < kEntryLimit; i++) {
        MicrotarHeader header;
        if(microtar_read_header(tar, &header) != MicrotarStatusOk) break;
        if(std::strlen(header.name) > MICROTAR_NAME_MAX || std::strlen(header.linkname) > MICROTAR_NAME_MAX)
            std::abort();
        Entry entry = {header.name, header.type, header.size, 0};
        for(;;) {
            size_t got = 0;
            if(microtar_read_data(tar, buffer.data(), buffer.size(), &got) != MicrotarStatusOk) break;
            if(got > buffer.size()) std::abort();
            if(got == 0) break;
            entry.data_read += got;
            if(entry.data_read > header.size) std::abort();
        }
        // An entry is kept even when reading its data failed, so broken data alone does not drop
        // it from a list.
        entries.push_back(entry);
        if(microtar_next(tar) != MicrotarStatusOk) break;
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if(size < 1) return 0;
    // Ranges from 1 to 1021, never 0, so a read that gives no bytes means the end of the data, not
    // an empty buffer.
    size_t chunk = 1 + size_t(data[0]) * 4;
    Memory memory = {data + 1, size - 1, 0, false};
    Microtar tar;
    microtar_open(&tar, &kOps, &memory, MicrotarModeRead);
    std::vector<Entry> first = walk(&tar, chunk);
    if(microtar_rewind(&tar) != MicrotarStatusOk) std::abort();
    // A different chunk size from the first walk: the entries found must not depend on how their
    // data was read.
    std::vector<Entry> second = walk(&tar, 512);
    if(first.size() != second.size()) std::abort();
    for(size_t i = 0; i < first.size(); i++) {
        if(first[i].name != second[i].name || first[i].type != second[i].type || first[i].size != second[i].size)
            std::abort();
    }
    microtar_close(&tar);

    Memory stream = {data + 1, size - 1, 0, true};
    Microtar forward;
    microtar_open(&forward, &kOps, &stream, MicrotarModeRead);
    std::vector<Entry> third = walk(&forward, chunk);
    if(third.size() != first.size()) std::abort();
    microtar_close(&forward);
    return 0;
}
