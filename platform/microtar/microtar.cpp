/*
 * Reads and writes tar archives through the caller's callbacks, block by block and without heap
 * memory. When reading, microtar_read_header parses and caches the current entry, and
 * microtar_read_data and microtar_next work out stream offsets from that cached state. When
 * writing, a header opens an entry, its data is counted down in data_remaining, and end_entry pads
 * it before the next header or the end-of-archive blocks. Both directions share `position`, which
 * the exact-read and exact-write helpers advance. A failed read or seek sets stream_lost, which
 * blocks further reading until microtar_rewind succeeds.
 */
#include "microtar.h"

#include <cstdio>
#include <cstring>

namespace {

// Header field offsets and sizes within the 512-byte block.
constexpr size_t kName = 0, kNameLen = 100;
constexpr size_t kMode = 100, kOwner = 108, kGroup = 116, kNumLen = 8;
constexpr size_t kSize = 124, kMtime = 136, kBigNumLen = 12;
constexpr size_t kChecksum = 148, kChecksumLen = 8;
constexpr size_t kType = 156;
constexpr size_t kLinkname = 157;
// Six bytes are compared here, the terminating NUL included: that tells POSIX "ustar" from the old
// GNU form, which has a blank in the sixth byte.
constexpr size_t kMagic = 257;
constexpr size_t kPrefix = 345;

// The 12-byte size field keeps its last byte for a NUL. The limit is 8589934591, one byte short of
// 8 GiB.
constexpr uint64_t kMaxOctalSize = 077777777777ull; // 11 octal digits
// Keeps each request within what the callbacks' int32_t result can report.
constexpr size_t kMaxCallbackChunk = size_t{1} << 30;

using Block = uint8_t[MICROTAR_BLOCK_SIZE];

// Data takes up whole blocks in the archive: 0 stays 0, 1 and 512 give 512, 513 gives 1024.
uint64_t round_up(uint64_t size) {
    return (size + MICROTAR_BLOCK_SIZE - 1) / MICROTAR_BLOCK_SIZE * MICROTAR_BLOCK_SIZE;
}

MicrotarStatus seek_to(Microtar* tar, uint64_t offset) {
    if(tar->stream_lost) return MicrotarStatusReadFail;
    if(tar->position == offset) return MicrotarStatusOk;
    if(tar->ops.seek == nullptr || tar->ops.seek(tar->context, offset) != 0) {
        // After a failed seek the real cursor is unknown, so `position` can no longer be relied on
        // for the comparison above.
        tar->stream_lost = true;
        return MicrotarStatusSeekFail;
    }
    tar->position = offset;
    return MicrotarStatusOk;
}

// Reads exactly `size` bytes; the stream ending first is a failure like an error.
// After a failed read the source may have moved by an unknown amount: further reads fail until a rewind.
MicrotarStatus read_exact(Microtar* tar, void* data, size_t size) {
    if(tar->stream_lost) return MicrotarStatusReadFail;
    auto* out = static_cast<uint8_t*>(data);
    while(size > 0) {
        const size_t ask = size < kMaxCallbackChunk ? size : kMaxCallbackChunk;
        const int32_t got = tar->ops.read(tar->context, out, ask);
        // 0 would loop forever, and a count above `ask` would make `size` wrap and push `out` past
        // the buffer.
        if(got <= 0 || static_cast<size_t>(got) > ask) {
            tar->stream_lost = true;
            return MicrotarStatusReadFail;
        }
        out += got;
        size -= static_cast<size_t>(got);
        tar->position += static_cast<uint64_t>(got);
    }
    return MicrotarStatusOk;
}

// A partial write is carried on with the rest; a result of zero, below zero or above the request
// fails. `position` then still counts the bytes accepted earlier.
MicrotarStatus write_exact(Microtar* tar, const void* data, size_t size) {
    const auto* in = static_cast<const uint8_t*>(data);
    while(size > 0) {
        const size_t ask = size < kMaxCallbackChunk ? size : kMaxCallbackChunk;
        const int32_t put = tar->ops.write(tar->context, in, ask);
        if(put <= 0 || static_cast<size_t>(put) > ask) return MicrotarStatusWriteFail;
        in += put;
        size -= static_cast<size_t>(put);
        tar->position += static_cast<uint64_t>(put);
    }
    return MicrotarStatusOk;
}

MicrotarStatus write_zeros(Microtar* tar, size_t count) {
    static const Block zeros = {};
    while(count > 0) {
        const size_t step = count < sizeof zeros ? count : sizeof zeros;
        const MicrotarStatus status = write_exact(tar, zeros, step);
        if(status != MicrotarStatusOk) return status;
        count -= step;
    }
    return MicrotarStatusOk;
}

// Octal numbers are space- or NUL-terminated and may have leading spaces; GNU tar stores numbers that do not
// fit as big-endian base-256 with the top bit of the first byte set.
bool parse_number(const uint8_t* field, size_t len, uint64_t* value) {
    *value = 0;
    // The second-highest bit is the sign. In a 12-byte field, 80, six zero bytes, 02 and four zero
    // bytes (hex) give 2 * 2^32 = 8589934592, the first size that eleven octal digits cannot hold.
    if(field[0] & 0x80) {
        if(field[0] & 0x40) return false; // negative
        uint64_t v = field[0] & 0x3F;
        for(size_t i = 1; i < len; i++) {
            // Tested before the shift, while the top byte is still there to be lost; the octal
            // loop guards its top three bits the same way.
            if(v >> 56) return false;
            v = (v << 8) | field[i];
        }
        *value = v;
        return true;
    }
    // "0000644" gives 420. A field of blanks or one starting with NUL counts as a valid 0, and
    // whatever follows the terminator is ignored.
    size_t i = 0;
    while(i < len && field[i] == ' ') i++;
    uint64_t v = 0;
    for(; i < len && field[i] != 0 && field[i] != ' '; i++) {
        if(field[i] < '0' || field[i] > '7' || (v >> 61)) return false;
        v = v * 8 + (field[i] - '0');
    }
    *value = v;
    return true;
}

// The checksum was computed with its own field taken as eight blanks, so those bytes are replaced
// while summing. The two sums differ only for bytes from 0x80 up: 0xC3 adds 195 to one and -61 to
// the other.
bool checksum_matches(const Block block) {
    uint64_t stored = 0;
    if(!parse_number(block + kChecksum, kChecksumLen, &stored)) return false;
    uint32_t unsigned_sum = 0;
    int32_t signed_sum = 0;
    for(size_t i = 0; i < MICROTAR_BLOCK_SIZE; i++) {
        const uint8_t byte = (i >= kChecksum && i < kChecksum + kChecksumLen) ? ' ' : block[i];
        unsigned_sum += byte;
        signed_sum += static_cast<int8_t>(byte);
    }
    // Some old writers summed signed chars.
    return stored == unsigned_sum || static_cast<int64_t>(stored) == signed_sum;
}

// `out` needs len + 1 bytes, because a full field has no NUL of its own.
void copy_field(char* out, const uint8_t* field, size_t len) {
    size_t n = 0;
    while(n < len && field[n] != 0) n++;
    std::memcpy(out, field, n);
    out[n] = 0;
}

// Streams a pax extended header's records ("<len> <key>=<value>\n") and tells whether one of them sets "path".
MicrotarStatus pax_sets_path(Microtar* tar, uint64_t size, bool* sets_path) {
    *sets_path = false;
    // A record's length counts its own digits, the blank and the newline: "12 path=a/b\n" is 12
    // bytes. The state lives outside the chunk loop, so a record may span blocks.
    enum { Length, Key, Rest } state = Length;
    uint64_t record_len = 0, record_used = 0;
    // One byte more than "path" needs, so a longer key ends up with another key_len and does not
    // match.
    char key[5];
    size_t key_len = 0;
    bool key_overflow = false;
    Block chunk;
    while(size > 0) {
        const size_t step = size < sizeof chunk ? static_cast<size_t>(size) : sizeof chunk;
        const MicrotarStatus status = read_exact(tar, chunk, step);
        if(status != MicrotarStatusOk) return status;
        size -= step;
        for(size_t i = 0; i < step; i++) {
            const uint8_t c = chunk[i];
            record_used++;
            switch(state) {
            case Length:
                // record_used already counts this byte, so a blank with no digit before it is
                // refused.
                if(c == ' ' && record_used > 1) {
                    state = Key;
                    key_len = 0;
                    key_overflow = false;
                } else if(c >= '0' && c <= '9' && record_len < (1ull << 40)) {
                    record_len = record_len * 10 + (c - '0');
                } else {
                    return MicrotarStatusBadHeader;
                }
                break;
            case Key:
                if(c == '=') {
                    if(!key_overflow && key_len == 4 && std::memcmp(key, "path", 4) == 0) *sets_path = true;
                    state = Rest;
                } else if(key_len < sizeof key) {
                    key[key_len++] = static_cast<char>(c);
                } else {
                    key_overflow = true;
                }
                break;
            case Rest:
                break;
            }
            if(state == Length) continue; // the length is still being read
            // Checked from the blank after the length onwards, so a length too small to hold even
            // its own prefix is caught as well.
            if(record_used > record_len) return MicrotarStatusBadHeader;
            if(record_used == record_len) {
                // A record must have had its '=' and must end in a newline exactly where its
                // length says.
                if(state != Rest || c != '\n') return MicrotarStatusBadHeader;
                state = Length;
                record_len = 0;
                record_used = 0;
            }
        }
    }
    // Data that stops inside a record is an error; an empty extended header is accepted and sets
    // no path.
    return state == Length && record_used == 0 ? MicrotarStatusOk : MicrotarStatusBadHeader;
}

// The value must fit in len - 1 octal digits, since only that many characters are copied. 0644 in
// an 8-byte field becomes "0000644" and a NUL.
void format_octal(uint8_t* field, size_t len, uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llo", static_cast<int>(len - 1), static_cast<unsigned long long>(value));
    std::memcpy(field, text, len - 1);
    field[len - 1] = 0;
}

// Succeeds when no entry is open, so callers need not check first. For 700 bytes of data it writes
// 324 zeros to reach 1024; for a whole number of blocks it writes none. An entry still owed data
// stays open.
MicrotarStatus end_entry(Microtar* tar) {
    if(!tar->entry_open) return MicrotarStatusOk;
    if(tar->data_remaining > 0) return MicrotarStatusFailure;
    const MicrotarStatus status = write_zeros(tar, static_cast<size_t>(round_up(tar->data_size) - tar->data_size));
    if(status != MicrotarStatusOk) return status;
    tar->entry_open = false;
    return MicrotarStatusOk;
}

MicrotarStatus write_header(Microtar* tar, const char* name, uint64_t size, char type, uint32_t mode) {
    if(tar == nullptr || name == nullptr || tar->mode != MicrotarModeWrite) return MicrotarStatusFailure;
    const size_t name_len = std::strlen(name);
    // A name of exactly 100 bytes fills the field without a NUL. This check and the size check
    // come before end_entry, so a refused header writes nothing and leaves the previous entry
    // open.
    if(name_len > kNameLen) return MicrotarStatusNameTooLong;
    if(size > kMaxOctalSize) return MicrotarStatusFailure;
    MicrotarStatus status = end_entry(tar);
    if(status != MicrotarStatusOk) return status;

    Block block = {};
    std::memcpy(block + kName, name, name_len);
    format_octal(block + kMode, kNumLen, mode);
    format_octal(block + kOwner, kNumLen, 0);
    format_octal(block + kGroup, kNumLen, 0);
    format_octal(block + kSize, kBigNumLen, size);
    format_octal(block + kMtime, kBigNumLen, 0);
    block[kType] = static_cast<uint8_t>(type);
    // Must come after the other fields are set and before the sum, which counts this field as
    // blanks. The largest possible sum, 512 * 255 = 130560, is 377000 in octal and fits six
    // digits.
    std::memset(block + kChecksum, ' ', kChecksumLen);
    uint32_t sum = 0;
    for(uint8_t byte : block) sum += byte;
    format_octal(block + kChecksum, 7, sum); // six digits and a NUL; the eighth byte stays a space

    status = write_exact(tar, block, sizeof block);
    if(status != MicrotarStatusOk) return status;
    tar->header_offset = tar->position - MICROTAR_BLOCK_SIZE;
    tar->data_size = size;
    tar->data_remaining = size;
    // Set for empty files and directories too; end_entry then has nothing to pad and just clears
    // it.
    tar->entry_open = true;
    return MicrotarStatusOk;
}

} // namespace

extern "C" {

// Copies the callback table, so `ops` may go away afterwards, but `context` is kept as a pointer
// and must outlive the archive's use. Zeroing puts the first header at offset 0.
void microtar_open(Microtar* tar, const MicrotarOps* ops, void* context, MicrotarMode mode) {
    std::memset(tar, 0, sizeof *tar);
    tar->ops = *ops;
    tar->context = context;
    tar->mode = mode;
}

MicrotarStatus microtar_close(Microtar* tar) {
    if(tar == nullptr) return MicrotarStatusFailure;
    const int result = tar->ops.close ? tar->ops.close(tar->context) : 0;
    // Cleared even when closing failed, so a second call does not reach the stream again and
    // reports success.
    tar->ops.close = nullptr;
    return result == 0 ? MicrotarStatusOk : MicrotarStatusFailure;
}

// Repeated calls return the cached header without touching the stream until microtar_next or
// microtar_rewind drops it. Otherwise it reads blocks from header_offset, passing over extension
// records until a real entry turns up; only then is the state updated.
MicrotarStatus microtar_read_header(Microtar* tar, MicrotarHeader* header) {
    if(tar == nullptr || header == nullptr || tar->mode != MicrotarModeRead) return MicrotarStatusFailure;
    if(tar->have_header) {
        *header = tar->header;
        return MicrotarStatusOk;
    }
    MicrotarStatus status = seek_to(tar, tar->header_offset);
    if(status != MicrotarStatusOk) return status;

    bool name_incomplete = false;
    for(;;) {
        Block block;
        status = read_exact(tar, block, sizeof block);
        if(status != MicrotarStatusOk) return status;
        // Must precede the checksum test: an all-zero block has a stored value of 0 but a sum of
        // 256 (eight blanks), and would be reported as a bad checksum.
        if(block[kChecksum] == 0) return MicrotarStatusNullRecord;
        if(!checksum_matches(block)) return MicrotarStatusBadChecksum;

        MicrotarHeader h = {};
        uint64_t value = 0;
        // The position of everything after this header depends on the size, so unlike the fields
        // below it cannot fall back to 0.
        if(!parse_number(block + kSize, kBigNumLen, &h.size)) return MicrotarStatusBadHeader;
        // Damaged secondary fields read as 0: nothing here depends on them.
        h.mode = parse_number(block + kMode, kNumLen, &value) ? static_cast<uint32_t>(value) : 0;
        h.owner = parse_number(block + kOwner, kNumLen, &value) ? static_cast<uint32_t>(value) : 0;
        h.group = parse_number(block + kGroup, kNumLen, &value) ? static_cast<uint32_t>(value) : 0;
        h.mtime = parse_number(block + kMtime, kBigNumLen, &value) ? value : 0;
        h.type = block[kType] == 0 ? MICROTAR_TYPE_FILE : static_cast<char>(block[kType]);
        copy_field(h.name, block + kName, kNameLen);
        copy_field(h.linkname, block + kLinkname, kNameLen);

        const uint64_t data_offset = tar->position;
        // With the header at 0 and a size of 700, data starts at 512 and the next header is at
        // 1536.
        const uint64_t next_offset = data_offset + round_up(h.size);
        // A global pax header is not among these and reaches the caller as an entry of type 'g'.
        if(h.type == MICROTAR_TYPE_GNU_LONG_NAME || h.type == MICROTAR_TYPE_GNU_LONG_LINK ||
           h.type == MICROTAR_TYPE_PAX_EXTENDED) {
            // These describe the entry that follows; their own data is not an entry.
            if(h.type == MICROTAR_TYPE_GNU_LONG_NAME) {
                // The long name itself is not read, only noted. A long link record concerns the
                // link target and sets nothing.
                name_incomplete = true;
            } else if(h.type == MICROTAR_TYPE_PAX_EXTENDED) {
                bool sets_path = false;
                status = pax_sets_path(tar, h.size, &sets_path);
                if(status != MicrotarStatusOk) return status;
                // Combined with the earlier value, so a pax header without a path does not undo a
                // long-name record before it.
                name_incomplete = name_incomplete || sets_path;
            }
            // Skips the padding after pax data, or the whole data of the other two kinds.
            status = seek_to(tar, next_offset);
            if(status != MicrotarStatusOk) return status;
            continue;
        }

        // Only the POSIX signature has a prefix field; old GNU headers keep other data there.
        if(std::memcmp(block + kMagic, "ustar", 6) == 0 && block[kPrefix] != 0) name_incomplete = true;
        h.name_incomplete = name_incomplete;

        tar->header = h;
        tar->have_header = true;
        // Points past any extension records to the entry's own header, from which data reads and
        // microtar_next count.
        tar->header_offset = data_offset - MICROTAR_BLOCK_SIZE;
        tar->data_size = h.size;
        tar->data_remaining = h.size;
        *header = h;
        return MicrotarStatusOk;
    }
}

// Reads the current header first if that has not been done, since its size gives the distance; two
// calls in a row therefore skip an entry. At the end of the archive the null-record status is
// passed on and nothing moves.
MicrotarStatus microtar_next(Microtar* tar) {
    if(tar == nullptr || tar->mode != MicrotarModeRead) return MicrotarStatusFailure;
    MicrotarHeader header;
    const MicrotarStatus status = microtar_read_header(tar, &header);
    if(status != MicrotarStatusOk) return status;
    // The stream moves lazily, on the next header or data read.
    tar->header_offset += MICROTAR_BLOCK_SIZE + round_up(tar->data_size);
    tar->have_header = false;
    return MicrotarStatusOk;
}

MicrotarStatus microtar_rewind(Microtar* tar) {
    if(tar == nullptr || tar->mode != MicrotarModeRead) return MicrotarStatusFailure;
    tar->have_header = false;
    tar->header_offset = 0;
    // Set before the seek, so that a failure leaves reading blocked. The callback is called
    // directly because seek_to refuses a lost stream and would skip the seek whenever `position`
    // already reads 0.
    tar->stream_lost = true;
    if(tar->ops.seek == nullptr || tar->ops.seek(tar->context, 0) != 0) return MicrotarStatusSeekFail;
    tar->stream_lost = false;
    tar->position = 0;
    return MicrotarStatusOk;
}

// Successive calls continue where the last one stopped. On a failed read *read_size stays 0 and
// data_remaining is unchanged, though part of the buffer may have been filled.
MicrotarStatus microtar_read_data(Microtar* tar, void* data, size_t size, size_t* read_size) {
    if(tar == nullptr || read_size == nullptr || (data == nullptr && size > 0) || tar->mode != MicrotarModeRead) {
        return MicrotarStatusFailure;
    }
    *read_size = 0;
    MicrotarHeader header;
    MicrotarStatus status = microtar_read_header(tar, &header);
    if(status != MicrotarStatusOk) return status;
    // Compared in 64 bits; the result is at most `size`, so the cast below loses nothing.
    const uint64_t take64 = size < tar->data_remaining ? size : tar->data_remaining;
    const auto take = static_cast<size_t>(take64);
    if(take == 0) return MicrotarStatusOk;
    // With the header at 1024, a size of 700 and 200 bytes left, this is 1024 + 512 + 500 = 2036.
    status = seek_to(tar, tar->header_offset + MICROTAR_BLOCK_SIZE + (tar->data_size - tar->data_remaining));
    if(status != MicrotarStatusOk) return status;
    status = read_exact(tar, data, take);
    if(status != MicrotarStatusOk) return status;
    tar->data_remaining -= take;
    *read_size = take;
    return MicrotarStatusOk;
}

MicrotarStatus microtar_write_file_header(Microtar* tar, const char* name, uint64_t size) {
    return write_header(tar, name, size, MICROTAR_TYPE_FILE, 0644);
}

// With a size of 0, microtar_write_data refuses any bytes for the entry.
MicrotarStatus microtar_write_dir_header(Microtar* tar, const char* name) {
    return write_header(tar, name, 0, MICROTAR_TYPE_DIRECTORY, 0755);
}

// May be called many times per entry. After a failed write data_remaining is not reduced, so the
// entry still counts as short.
MicrotarStatus microtar_write_data(Microtar* tar, const void* data, size_t size) {
    if(tar == nullptr || (data == nullptr && size > 0) || tar->mode != MicrotarModeWrite || !tar->entry_open ||
       size > tar->data_remaining) {
        return MicrotarStatusFailure;
    }
    const MicrotarStatus status = write_exact(tar, data, size);
    if(status != MicrotarStatusOk) return status;
    tar->data_remaining -= size;
    return MicrotarStatusOk;
}

// Optional between entries, because the next header and microtar_finalize end the open entry
// themselves.
MicrotarStatus microtar_end_entry(Microtar* tar) {
    if(tar == nullptr || tar->mode != MicrotarModeWrite) return MicrotarStatusFailure;
    return end_entry(tar);
}

// An entry left short fails here before any end block is written. The stream stays open; closing
// it is up to microtar_close.
MicrotarStatus microtar_finalize(Microtar* tar) {
    if(tar == nullptr || tar->mode != MicrotarModeWrite) return MicrotarStatusFailure;
    const MicrotarStatus status = end_entry(tar);
    if(status != MicrotarStatusOk) return status;
    return write_zeros(tar, 2 * MICROTAR_BLOCK_SIZE);
}

// Returns string literals, which the caller must not free; a value outside the enum gets the last
// text.
const char* microtar_strerror(MicrotarStatus status) {
    switch(status) {
    case MicrotarStatusOk:
        return "success";
    case MicrotarStatusFailure:
        return "failure";
    case MicrotarStatusReadFail:
        return "could not read";
    case MicrotarStatusWriteFail:
        return "could not write";
    case MicrotarStatusSeekFail:
        return "could not seek";
    case MicrotarStatusBadChecksum:
        return "bad checksum";
    case MicrotarStatusNullRecord:
        return "null record";
    case MicrotarStatusNameTooLong:
        return "name too long";
    case MicrotarStatusBadHeader:
        return "bad header";
    }
    return "unknown error";
}

} // extern "C"
