/*
 * Connects the microtar library to storage files through two callback tables, one for plain
 * archives and one that decompresses while reading. Opening picks the table, in auto mode from the
 * file's first bytes. Unpacking walks the archive header by header, filters and checks names, and
 * copies data in chunks under a byte budget and an entry limit kept in the archive object.
 * Building writes a header, data blocks and an end for each file, and needs one finalize call
 * after the last entry.
 */
#include "toolbox/tar/tar_archive.h"

#include <core/check.h>
#include <core/kernel.h>
#include <core/log.h>
#include <microtar.h>
#include <toolbox/compress/compress.h>
#include <toolbox/path.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define TAG "TarArch"

#define TAR_COPY_BUFFER_SIZE 16384
#define TAR_HEATSHRINK_INPUT_BUFFER 16384
#define TAR_OPEN_ATTEMPTS 10
#define TAR_OPEN_RETRY_MS 25
#define TAR_DIR_NAME_MAX 256
// Kept free on the destination's volume whatever the archive asks for.
#define TAR_RESERVED_BYTES (1024u * 1024u)

namespace {

// "HSDS" file header of heatshrink archives.
struct HeatshrinkStreamHeader {
    uint8_t magic[4];
    uint8_t version;
    uint8_t window_sz2;
    uint8_t lookahead_sz2;
};
// The header is read straight into this struct, and its size is also the offset where the
// compressed data starts, so padding would break both.
static_assert(sizeof(HeatshrinkStreamHeader) == 7);

const uint8_t heatshrink_magic[4] = {'H', 'S', 'D', 'S'};

// Context of compressed_ops. The stream is borrowed from the archive; the decoder and this struct
// are released by compressed_close. header_skip is where the decoder's input begins: 7 for
// heatshrink, whose header is parsed here, and 0 for gzip.
struct CompressStream {
    File* stream;
    CompressStreamDecoder* decoder;
    size_t header_skip;
};

} // namespace

struct TarArchive {
    Storage* storage;
    File* stream;
    Microtar tar;
    tar_unpack_file_cb unpack_cb;
    void* unpack_cb_context;
    TarArchiveEntryDone done_cb;
    void* done_cb_context;
    TarArchiveStopCheck stop_cb;
    void* stop_cb_context;
    uint64_t max_bytes;
    uint32_t max_entries;
    // Of the last unpack.
    uint64_t budget; /**< the bytes it may write: the limit, or less on a fuller volume */
    // Includes the finished chunks of a file that failed halfway. It must not pass budget, or the
    // subtraction in extract_file would wrap.
    uint64_t written;
    uint32_t entries;
    bool stopped;
    CompressStream* compressed;
    bool is_open;
};

namespace {

// ---- stream callbacks: plain file ----

int32_t file_read(void* context, void* data, size_t size) {
    File* file = static_cast<File*>(context);
    size_t got = storage_file_read(file, data, size);
    // A short read without an error is the end of the file and is returned as a count; -1 is kept
    // for failures.
    if(got < size && storage_file_get_error(file) != FSE_OK) return -1;
    return int32_t(got);
}

int32_t file_write(void* context, const void* data, size_t size) {
    File* file = static_cast<File*>(context);
    return int32_t(storage_file_write(file, data, size));
}

// An offset past the archive's end comes from a damaged size field: taken as is, the seek would wrap (the file
// API takes 32 bits) and the walk would go round for ever.
int file_seek(void* context, uint64_t offset) {
    File* file = static_cast<File*>(context);
    // An offset equal to the size still passes. Without the 32-bit test, 4294967808 would be cut
    // to 512 and lead back to an early block.
    if(offset > storage_file_size(file) || offset > UINT32_MAX) return -1;
    return storage_file_seek(file, uint32_t(offset), true) ? 0 : -1;
}

int file_close(void* context) {
    return storage_file_close(static_cast<File*>(context)) ? 0 : -1;
}

const MicrotarOps file_ops = {file_read, file_write, file_seek, file_close};

// ---- stream callbacks: compressed file ----

ssize_t compressed_source(void* context, uint8_t* buffer, size_t size) {
    File* file = static_cast<File*>(context);
    size_t got = storage_file_read(file, buffer, size);
    if(got == 0 && storage_file_get_error(file) != FSE_OK) return -1;
    return ssize_t(got);
}

int32_t compressed_read(void* context, void* data, size_t size) {
    auto* cs = static_cast<CompressStream*>(context);
    ssize_t got = compress_stream_decoder_read(cs->decoder, static_cast<uint8_t*>(data), size);
    return got < 0 ? -1 : int32_t(got);
}

int compressed_seek(void* context, uint64_t offset) {
    auto* cs = static_cast<CompressStream*>(context);
    if(offset > SIZE_MAX) return -1;
    // A restart needs both steps: the file goes back to just past the header, and the decoder
    // drops the state it built from the earlier input.
    if(offset == 0) {
        if(!storage_file_seek(cs->stream, uint32_t(cs->header_skip), true)) return -1;
        return compress_stream_decoder_reset(cs->decoder) ? 0 : -1;
    }
    // Decompression runs forwards, so a target behind the current position is refused. At position
    // 2048, a seek to 512 fails, while 4096 is left to the decoder.
    if(offset < compress_stream_decoder_tell(cs->decoder)) return -1;
    return compress_stream_decoder_seek(cs->decoder, offset) ? 0 : -1;
}

int compressed_close(void* context) {
    auto* cs = static_cast<CompressStream*>(context);
    // The decoder takes its input from the stream, so it goes first. The File itself is closed
    // here but freed in tar_archive_free.
    compress_stream_decoder_free(cs->decoder);
    bool ok = storage_file_close(cs->stream);
    delete cs;
    return ok ? 0 : -1;
}

// There is no write callback because open_compressed opens microtar in read mode.
const MicrotarOps compressed_ops = {compressed_read, nullptr, compressed_seek, compressed_close};

// ---- helpers ----

bool detect(TarArchive* archive, const char* path, TarOpenMode* mode) {
    // A separate handle keeps archive->stream unopened, so tar_archive_open can open it afresh at
    // byte 0 in the mode found here.
    File* file = storage_file_alloc(archive->storage);
    bool ok = storage_file_open(file, path, FSAM_READ, FSOM_OPEN_EXISTING);
    if(!ok) {
        TEKO_LOG_E(TAG, "Cannot open file: %s", path);
    } else {
        uint8_t head[4] = {};
        // The two reads are judged apart, so a compressed archive shorter than 265 bytes is still
        // recognised by its first four.
        const bool have_head = storage_file_read(file, head, sizeof(head)) == sizeof(head);
        // A ustar header has its magic and version at byte 257. The literal compared below is
        // split because "\0" followed directly by "00" would be one octal escape. Tar files
        // without this exact signature, such as GNU tar's own format, reach the last branch and
        // are opened as plain tar all the same.
        uint8_t signature[8] = {};
        const bool have_signature = storage_file_seek(file, 257, true) &&
                                    storage_file_read(file, signature, sizeof(signature)) == sizeof(signature);
        if(have_head && std::memcmp(head, heatshrink_magic, 4) == 0) {
            TEKO_LOG_D(TAG, "Heatshrink detected");
            *mode = TarOpenModeReadHeatshrink;
        } else if(have_head && head[0] == 0x1F && head[1] == 0x8B && head[2] == 0x08) {
            TEKO_LOG_D(TAG, "Gzip detected");
            *mode = TarOpenModeReadGzip;
        } else if(have_signature && std::memcmp(signature,
                                                "ustar\0"
                                                "00",
                                                8) == 0) {
            TEKO_LOG_D(TAG, "Tarball detected");
            *mode = TarOpenModeRead;
        } else {
            TEKO_LOG_W(TAG, "File format cannot be recognized, assuming TAR");
            *mode = TarOpenModeRead;
        }
    }
    storage_file_close(file);
    storage_file_free(file);
    return ok;
}

bool open_compressed(TarArchive* archive, TarOpenMode mode) {
    auto* cs = new CompressStream{archive->stream, nullptr, 0};
    if(mode == TarOpenModeReadHeatshrink) {
        HeatshrinkStreamHeader header{};
        if(storage_file_read(archive->stream, &header, sizeof(header)) != sizeof(header) ||
           std::memcmp(header.magic, heatshrink_magic, 4) != 0) {
            delete cs;
            return false;
        }
        const CompressConfigHeatshrink config = {header.window_sz2, header.lookahead_sz2, TAR_HEATSHRINK_INPUT_BUFFER};
        cs->decoder =
            compress_stream_decoder_alloc(CompressTypeHeatshrink, &config, compressed_source, archive->stream);
        cs->header_skip = sizeof(header);
    } else {
        cs->decoder = compress_stream_decoder_alloc(CompressTypeGzip, nullptr, compressed_source, archive->stream);
    }
    if(!cs->decoder) {
        delete cs;
        return false;
    }
    // From here on cs is released by compressed_close. On the failures above it is deleted at
    // once, and the caller closes the stream.
    archive->compressed = cs;
    microtar_open(&archive->tar, &compressed_ops, cs, MicrotarModeRead);
    return true;
}

// A name that could reach outside the destination: any ".." component ('\' separates too on FAT).
bool leaves_destination(const char* name) {
    const char* part = name;
    for(const char* p = name;; p++) {
        if(*p == '/' || *p == '\\' || *p == '\0') {
            // The terminator counts as a separator, so the last component is tested too: "a/.." is
            // caught. "a..b" and "..." pass, because the whole component must be two dots.
            if(p - part == 2 && part[0] == '.' && part[1] == '.') return true;
            if(*p == '\0') return false;
            part = p + 1;
        }
    }
}

// destination + the name's components; "." and empty components are dropped (GNU tar writes "./name" for an
// archive of "."), since the FAT layer refuses them. False when nothing is left of the name.
bool entry_target(const char* destination, const char* name, TekoString* target) {
    // This does not look for "..", so callers run leaves_destination first. For the destination
    // "/ext/x", "./a//b" gives "/ext/x/a/b". A leading slash is just an empty component, so "/a"
    // also lands below the destination.
    teko_string_set_str(target, destination);
    bool any = false;
    const char* part = name;
    for(const char* p = name;; p++) {
        if(*p == '/' || *p == '\\' || *p == '\0') {
            const size_t length = size_t(p - part);
            if(length > 0 && !(length == 1 && part[0] == '.')) {
                std::string component(part, length);
                path_append(target, component.c_str());
                any = true;
            }
            if(*p == '\0') return any;
            part = p + 1;
        }
    }
}

// Returns an open file that the caller must close and free, or null after 10 failed tries with a
// 25 ms pause after each. `failure` is a format string that takes the path and then an int, the
// tries left. With make_parent the parent folders are created before the open; for reading it is
// false, so a missing source leaves no folders behind.
File* open_with_retries(Storage* storage, const char* path, FS_AccessMode access, FS_OpenMode open_mode,
                        bool make_parent, const char* failure) {
    File* file = storage_file_alloc(storage);
    TekoString* parent = teko_string_alloc();
    path_extract_dirname(path, parent);
    for(int left = TAR_OPEN_ATTEMPTS - 1; left >= 0; left--) {
        if(make_parent && !storage_simply_mkpath(storage, teko_string_get_cstr(parent))) {
            TEKO_LOG_W(TAG, "Failed to create parent path '%s', retries: %d", teko_string_get_cstr(parent), left);
        } else if(storage_file_open(file, path, access, open_mode)) {
            teko_string_free(parent);
            return file;
        } else {
            TEKO_LOG_W(TAG, failure, path, left);
        }
        storage_file_close(file);
        teko_delay_ms(TAR_OPEN_RETRY_MS);
    }
    teko_string_free(parent);
    storage_file_free(file);
    return nullptr;
}

// Once the callback has answered true it is not asked again: the flag holds for the rest of the
// run, so a stop inside a file also ends the entry loop.
bool stop_asked(TarArchive* archive) {
    if(!archive->stopped && archive->stop_cb && archive->stop_cb(archive->stop_cb_context)) {
        TEKO_LOG_W(TAG, "Stopped on request");
        archive->stopped = true;
    }
    return archive->stopped;
}

bool extract_file(TarArchive* archive, const char* target) {
    // Tested before the file is created, so an entry that does not fit leaves nothing behind.
    // Comparing with the remainder avoids a sum that a huge size could overflow. With a budget of
    // 1000 and 900 written, 100 bytes pass and 101 fail.
    if(archive->tar.header.size > archive->budget - archive->written) {
        TEKO_LOG_E(TAG, "More than %llu bytes at \"%s\"", (unsigned long long)archive->budget,
                   archive->tar.header.name);
        return false;
    }
    File* out = open_with_retries(archive->storage, target, FSAM_WRITE, FSOM_CREATE_ALWAYS, true,
                                  "Failed to open '%s', retries: %d");
    if(!out) return false;
    std::vector<uint8_t> buffer(TAR_COPY_BUFFER_SIZE);
    bool ok = true;
    uint64_t remaining = archive->tar.header.size;
    // The stop check runs before each chunk of up to 16 KiB. An empty file skips the loop and is
    // simply created.
    while(ok && remaining > 0) {
        // A read that succeeds with no bytes while some are still due has to count as a failure,
        // or the loop would never end.
        size_t got = 0;
        if(stop_asked(archive)) {
            ok = false;
        } else if(microtar_read_data(&archive->tar, buffer.data(), buffer.size(), &got) != MicrotarStatusOk ||
                  got == 0) {
            ok = false;
        } else if(storage_file_write(out, buffer.data(), got) != got) {
            ok = false;
        } else {
            remaining -= got;
            archive->written += got;
        }
    }
    // A failed close fails the entry, so the done callback is not called for a file that may be
    // incomplete.
    if(!storage_file_close(out)) ok = false;
    storage_file_free(out);
    return ok;
}

} // namespace

extern "C" {

TarArchive* tar_archive_alloc(Storage* storage) {
    teko_check(storage);
    // Value-initialised, so the callbacks start as null and is_open as false. The storage is
    // borrowed and must outlive the archive.
    auto* archive = new TarArchive{};
    archive->storage = storage;
    archive->max_bytes = TAR_ARCHIVE_DEFAULT_MAX_BYTES;
    archive->max_entries = TAR_ARCHIVE_DEFAULT_MAX_ENTRIES;
    archive->stream = storage_file_alloc(storage);
    return archive;
}

void tar_archive_free(TarArchive* archive) {
    teko_check(archive);
    // Closing still uses archive->stream through the callbacks, so it has to come before the
    // stream is freed.
    if(archive->is_open) microtar_close(&archive->tar);
    storage_file_free(archive->stream);
    delete archive;
}

bool tar_archive_open(TarArchive* archive, const char* path, TarOpenMode mode) {
    teko_check(archive && path);
    teko_check(!archive->is_open, "Archive already open");
    // A value outside the enum would otherwise fall through to open_compressed and be treated as
    // gzip.
    switch(mode) {
    case TarOpenModeRead:
    case TarOpenModeWrite:
    case TarOpenModeReadHeatshrink:
    case TarOpenModeReadGzip:
    case TarOpenModeReadAuto:
        break;
    default:
        return false;
    }
    if(mode == TarOpenModeReadAuto && !detect(archive, path, &mode)) return false;

    const bool write = mode == TarOpenModeWrite;
    if(!storage_file_open(archive->stream, path, write ? FSAM_WRITE : FSAM_READ,
                          write ? FSOM_CREATE_ALWAYS : FSOM_OPEN_EXISTING)) {
        storage_file_close(archive->stream);
        return false;
    }
    if(mode == TarOpenModeRead || mode == TarOpenModeWrite) {
        microtar_open(&archive->tar, &file_ops, archive->stream, write ? MicrotarModeWrite : MicrotarModeRead);
    } else if(!open_compressed(archive, mode)) {
        storage_file_close(archive->stream);
        return false;
    }
    // Set last, so after a failed open the archive counts as closed and another open may be tried.
    archive->is_open = true;
    return true;
}

void tar_archive_set_unpack_limits(TarArchive* archive, uint64_t max_bytes, uint32_t max_entries) {
    teko_check(archive);
    // max_bytes is turned into the budget when an unpack starts, while max_entries is read at
    // every entry, so a change made from a callback affects the running unpack through max_entries
    // alone.
    archive->max_bytes = max_bytes;
    archive->max_entries = max_entries;
}

void tar_archive_set_file_callback(TarArchive* archive, tar_unpack_file_cb callback, void* context) {
    teko_check(archive);
    archive->unpack_cb = callback;
    archive->unpack_cb_context = context;
}

void tar_archive_set_entry_done_callback(TarArchive* archive, TarArchiveEntryDone callback, void* context) {
    teko_check(archive);
    archive->done_cb = callback;
    archive->done_cb_context = context;
}

void tar_archive_set_stop_check(TarArchive* archive, TarArchiveStopCheck check, void* context) {
    teko_check(archive);
    archive->stop_cb = check;
    archive->stop_cb_context = context;
}

bool tar_archive_was_stopped(const TarArchive* archive) {
    teko_check(archive);
    return archive->stopped;
}

bool tar_archive_unpack_to(TarArchive* archive, const char* destination, TarArchiveNameConverter converter) {
    teko_check(archive && destination);
    teko_check(archive->is_open);
    TEKO_LOG_I(TAG, "Restoring '%s'", destination);
    // Cleared before the rewind, so tar_archive_was_stopped speaks of this run even if the rewind
    // fails.
    archive->written = 0;
    archive->entries = 0;
    archive->stopped = false;
    if(microtar_rewind(&archive->tar) != MicrotarStatusOk) return false;
    // A small archive may expand to fill the card (a gzip of zeros): the volume keeps a reserve.
    archive->budget = archive->max_bytes ? archive->max_bytes : UINT64_MAX;
    uint64_t total = 0;
    uint64_t free_space = 0;
    bool read_only = false;
    // Measured once, before the first entry. With 5 MiB free the room is 4 MiB; with 1 MiB or less
    // it is 0, and just empty files and folders fit. If the query fails, max_bytes alone sets the
    // budget.
    if(storage_common_fs_info(archive->storage, destination, &total, &free_space, &read_only) == FSE_OK) {
        const uint64_t room = free_space > TAR_RESERVED_BYTES ? free_space - TAR_RESERVED_BYTES : 0;
        if(room < archive->budget) archive->budget = room;
    }

    TekoString* name = teko_string_alloc();
    TekoString* target = teko_string_alloc();
    bool ok = false;
    for(;;) {
        if(stop_asked(archive)) break;
        MicrotarHeader header;
        MicrotarStatus status = microtar_read_header(&archive->tar, &header);
        // The null record that ends a tar is the one way to success; the other exits from the loop
        // leave ok false.
        if(status == MicrotarStatusNullRecord) {
            ok = true;
            break;
        }
        if(status != MicrotarStatusOk) {
            TEKO_LOG_E(TAG, "Damaged archive: %s", microtar_strerror(status));
            break;
        }
        // Tested after the header is read, so an archive with exactly max_entries entries still
        // reaches its null record and succeeds.
        if(archive->max_entries && archive->entries == archive->max_entries) {
            TEKO_LOG_E(TAG, "More than %lu entries", (unsigned long)archive->max_entries);
            break;
        }
        archive->entries++;

        const bool is_dir = header.type == MICROTAR_TYPE_DIRECTORY;
        const bool is_file = header.type == MICROTAR_TYPE_FILE;
        bool failed = false;
        bool written = false;
        if(header.name_incomplete) {
            // Never extract under a fragment of the real name.
            TEKO_LOG_W(TAG, "skipping entry with a name too long for the header: \"%s\"", header.name);
        } else if(archive->unpack_cb && !archive->unpack_cb(header.name, is_dir, archive->unpack_cb_context)) {
            TEKO_LOG_W(TAG, "filter: skipping entry \"%s\"", header.name);
        } else if(is_dir) {
            // Folder names do not go through the converter. A name like "./" leaves no target,
            // which is neither a failure nor reported as done.
            if(leaves_destination(header.name)) {
                TEKO_LOG_W(TAG, "skipping entry outside the destination: \"%s\"", header.name);
            } else if(entry_target(destination, header.name, target)) {
                failed = !storage_simply_mkpath(archive->storage, teko_string_get_cstr(target));
                written = !failed;
            }
        } else if(is_file) {
            TEKO_LOG_D(TAG, "Extracting %u bytes to '%s'", unsigned(header.size), header.name);
            teko_string_set_str(name, header.name);
            if(converter) converter(name);
            // Checked after the conversion, because the converter may itself bring in ".." or
            // leave the name empty.
            if(leaves_destination(teko_string_get_cstr(name))) {
                TEKO_LOG_W(TAG, "skipping entry outside the destination: \"%s\"", teko_string_get_cstr(name));
            } else if(!entry_target(destination, teko_string_get_cstr(name), target)) {
                TEKO_LOG_W(TAG, "skipping file entry without a name: \"%s\"", header.name);
            } else {
                failed = !extract_file(archive, teko_string_get_cstr(target));
                written = !failed;
            }
        } else {
            TEKO_LOG_W(TAG, "not extracting unsupported type \"%s\"", header.name);
        }
        // The callback gets the name stored in the archive, not the converted one.
        if(written && archive->done_cb) archive->done_cb(header.name, is_dir, archive->done_cb_context);
        if(failed) break;
        // Skipped entries need this step too, since their data has not been read.
        const MicrotarStatus next = microtar_next(&archive->tar);
        if(next != MicrotarStatusOk) {
            TEKO_LOG_E(TAG, "Damaged archive: %s", microtar_strerror(next));
            break;
        }
    }
    teko_string_free(name);
    teko_string_free(target);
    return ok;
}

bool tar_archive_dir_add_element(TarArchive* archive, const char* dirpath) {
    teko_check(archive && dirpath);
    return microtar_write_dir_header(&archive->tar, dirpath) == MicrotarStatusOk;
}

// Starts a file entry: the data blocks that follow must add up to data_len, and
// tar_archive_file_finalize ends the entry before the next header.
bool tar_archive_file_add_header(TarArchive* archive, const char* path, int32_t data_len) {
    teko_check(archive && path);
    if(data_len < 0) return false;
    return microtar_write_file_header(&archive->tar, path, uint64_t(data_len)) == MicrotarStatusOk;
}

bool tar_archive_file_add_data_block(TarArchive* archive, const uint8_t* block, int32_t len) {
    teko_check(archive && block);
    if(len < 0) return false;
    return microtar_write_data(&archive->tar, block, size_t(len)) == MicrotarStatusOk;
}

bool tar_archive_file_finalize(TarArchive* archive) {
    teko_check(archive);
    return microtar_end_entry(&archive->tar) == MicrotarStatusOk;
}

bool tar_archive_finalize(TarArchive* archive) {
    teko_check(archive);
    return microtar_finalize(&archive->tar) == MicrotarStatusOk;
}

// The size goes into the header first, so exactly that many bytes must follow: a shorter source
// fails, a longer one is cut there. 40000 bytes are copied as 16384, 16384 and 7232. A negative
// size is refused with the header, and 0 writes an entry without data.
bool tar_archive_add_file(TarArchive* archive, const char* fs_file_path, const char* archive_fname, int32_t file_size) {
    teko_check(archive && fs_file_path && archive_fname);
    File* src = open_with_retries(archive->storage, fs_file_path, FSAM_READ, FSOM_OPEN_EXISTING, false,
                                  "Failed to open '%s', reties: %d");
    if(!src) return false;
    std::vector<uint8_t> buffer(TAR_COPY_BUFFER_SIZE);
    bool ok = tar_archive_file_add_header(archive, archive_fname, file_size);
    int32_t left = file_size;
    while(ok && left > 0) {
        size_t want = std::min<size_t>(buffer.size(), size_t(left));
        size_t got = storage_file_read(src, buffer.data(), want);
        ok = got == want && tar_archive_file_add_data_block(archive, buffer.data(), int32_t(got));
        left -= int32_t(got);
    }
    ok = ok && tar_archive_file_finalize(archive);
    storage_file_close(src);
    storage_file_free(src);
    return ok;
}

// Adds the folder's content recursively; the top folder gets no entry of its own. With "/ext/a"
// and the prefix "b", a file c is read from "/ext/a/c" and stored as "b/c". A failure in a
// subfolder ends the walk at the levels above it too.
bool tar_archive_add_dir(TarArchive* archive, const char* fs_full_path, const char* path_prefix) {
    teko_check(archive && fs_full_path);
    teko_check(path_prefix);
    TEKO_LOG_I(TAG, "Backing up '%s', '%s'", fs_full_path, path_prefix);
    File* dir = storage_file_alloc(archive->storage);
    bool ok = storage_dir_open(dir, fs_full_path);
    char name[TAR_DIR_NAME_MAX];
    TekoString* element = teko_string_alloc();
    TekoString* entry_name = teko_string_alloc();
    while(ok) {
        FileInfo info;
        if(!storage_dir_read(dir, &info, name, sizeof(name))) break;
        teko_string_printf(element, "%s/%s", fs_full_path, name);
        if(path_prefix[0]) {
            teko_string_printf(entry_name, "%s/%s", path_prefix, name);
        } else {
            teko_string_set_str(entry_name, name);
        }
        if(file_info_is_dir(&info)) {
            // The folder's own header comes before its content, which also keeps empty folders in
            // the archive.
            ok = tar_archive_dir_add_element(archive, teko_string_get_cstr(entry_name)) &&
                 tar_archive_add_dir(archive, teko_string_get_cstr(element), teko_string_get_cstr(entry_name));
        } else {
            // tar_archive_add_file takes an int32_t, so the size is tested before the cast; one
            // file above 2147483647 bytes fails the whole call.
            ok = info.size <= INT32_MAX && tar_archive_add_file(archive, teko_string_get_cstr(element),
                                                                teko_string_get_cstr(entry_name), int32_t(info.size));
        }
    }
    teko_string_free(element);
    teko_string_free(entry_name);
    storage_dir_close(dir);
    storage_file_free(dir);
    return ok;
}

} // extern "C"
