#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Tar archives over a byte stream the caller supplies.
 *
 * Reading accepts ustar and signature-less classic headers. The stream is only ever read forwards, with one
 * exception: microtar_rewind seeks to offset 0. A seek is asked for only when the position must change, so a
 * forward-only source (a decompressor) works as long as it can skip ahead.
 *
 * Writing produces classic headers without the "ustar" signature: mode 0644 for files and 0755 for
 * directories, owner, group and modification time 0, names of at most 100 bytes.
 */

#define MICROTAR_BLOCK_SIZE 512
#define MICROTAR_NAME_MAX 100

typedef enum {
    MicrotarStatusOk = 0,
    MicrotarStatusFailure = -1, /* misuse: wrong mode, data beyond the entry, an entry left short */
    MicrotarStatusReadFail = -2, /* the read callback failed or the stream ended inside a block */
    MicrotarStatusWriteFail = -3, /* the write callback failed or wrote less than asked */
    MicrotarStatusSeekFail = -4, /* the seek callback failed */
    MicrotarStatusBadChecksum = -5, /* a header whose checksum does not match */
    MicrotarStatusNullRecord = -6, /* end of archive: a header whose checksum field starts with a zero byte */
    MicrotarStatusNameTooLong = -7, /* a name to write that does not fit the 100-byte field */
    MicrotarStatusBadHeader = -8, /* a size field that is not a number */
} MicrotarStatus;

/* Entry types (the header's type byte; a zero type byte is reported as MICROTAR_TYPE_FILE). */
#define MICROTAR_TYPE_FILE '0'
#define MICROTAR_TYPE_HARDLINK '1'
#define MICROTAR_TYPE_SYMLINK '2'
#define MICROTAR_TYPE_DIRECTORY '5'
#define MICROTAR_TYPE_GNU_LONG_NAME 'L'
#define MICROTAR_TYPE_GNU_LONG_LINK 'K'
#define MICROTAR_TYPE_PAX_EXTENDED 'x'
#define MICROTAR_TYPE_PAX_GLOBAL 'g'

typedef struct {
    /* Return the bytes read (0 at the end of the stream) or a negative value on error. */
    int32_t (*read)(void* context, void* data, size_t size);
    /* Return the bytes written or a negative value on error. */
    int32_t (*write)(void* context, const void* data, size_t size);
    /* Move to an absolute offset from the start of the archive, which may lie past its end (a damaged size
     * field): fail then. 0 on success. */
    int (*seek)(void* context, uint64_t offset);
    /* Release the stream; 0 on success. May be null. */
    int (*close)(void* context);
} MicrotarOps;

typedef struct {
    char name[MICROTAR_NAME_MAX + 1]; /* the 100-byte name field, always NUL-terminated */
    char linkname[MICROTAR_NAME_MAX + 1];
    char type;
    uint32_t mode;
    uint32_t owner;
    uint32_t group;
    uint64_t size;
    uint64_t mtime;
    /* The entry's real name is longer than the name field holds: a ustar prefix or a preceding long-name
     * record carries part of it. `name` is then only a fragment and must not be used as the entry's path. */
    bool name_incomplete;
} MicrotarHeader;

typedef enum {
    MicrotarModeRead = 0,
    MicrotarModeWrite = 1,
} MicrotarMode;

/* The state of one open archive; embed it and treat the fields as private. */
typedef struct {
    MicrotarOps ops;
    void* context;
    MicrotarMode mode;
    uint64_t position; /* stream offset of the callbacks' cursor */
    uint64_t header_offset; /* offset of the current entry's header */
    uint64_t data_remaining; /* reading: unread data bytes; writing: data bytes still owed */
    uint64_t data_size; /* size of the current entry's data */
    bool have_header; /* reading: `header` holds the entry at header_offset */
    bool entry_open; /* writing: a header was written and its data not yet padded */
    bool stream_lost; /* reading: a read or seek failed; only a rewind recovers */
    MicrotarHeader header;
} Microtar;

/** Prepares `tar` for the given stream; nothing is read or written yet. */
void microtar_open(Microtar* tar, const MicrotarOps* ops, void* context, MicrotarMode mode);

/** Calls the close callback (if any). Writing archives must be finalised first. */
MicrotarStatus microtar_close(Microtar* tar);

/** Reads the header of the current entry. Extension records (long names, pax headers) before it are consumed
 * and noted in `name_incomplete`. */
MicrotarStatus microtar_read_header(Microtar* tar, MicrotarHeader* header);

/** Moves to the entry after the current one. */
MicrotarStatus microtar_next(Microtar* tar);

/** Back to the first entry (seeks the stream to offset 0). */
MicrotarStatus microtar_rewind(Microtar* tar);

/** Reads up to `size` bytes of the current entry's data; *read_size says how many (0 at the entry's end). */
MicrotarStatus microtar_read_data(Microtar* tar, void* data, size_t size, size_t* read_size);

/** Writes a header for a file of `size` bytes; the data follows with microtar_write_data. */
MicrotarStatus microtar_write_file_header(Microtar* tar, const char* name, uint64_t size);

/** Writes a header for a directory. */
MicrotarStatus microtar_write_dir_header(Microtar* tar, const char* name);

/** Writes data of the current file entry; more than its header announced is refused. */
MicrotarStatus microtar_write_data(Microtar* tar, const void* data, size_t size);

/** Pads the current entry's data to a whole block; fails when less data was written than announced. */
MicrotarStatus microtar_end_entry(Microtar* tar);

/** Ends the current entry and writes the two end-of-archive records. */
MicrotarStatus microtar_finalize(Microtar* tar);

/** Text of a status, for logs. */
const char* microtar_strerror(MicrotarStatus status);

#ifdef __cplusplus
}
#endif
