// Image decoders and their cache. Files and descriptors may come from outside (uploads, the card), so every
// size is checked against the data before it is trusted, and pixel buffers come from the try-allocation: a
// picture the heap cannot hold is refused rather than stopping the system.

#include "lv_private.h"

#include <png.h>

#include <cstring>

namespace {

// Turns picture files and in-memory descriptors into pixels the renderer can draw, sharing decoded
// results through a reference-counted list. Opening looks in the list first; on a miss it checks
// the header, decodes, and adds an entry, except that a descriptor in a format other than I1 is
// handed back as it is. An open that took an entry needs a matching close, since neither trimming
// nor dropping frees an entry in use. Decoded pictures are single heap blocks, so one free
// releases descriptor and pixels together.
bool supported_format(uint32_t cf) {
    switch(cf) {
    case LV_COLOR_FORMAT_I1:
    case LV_COLOR_FORMAT_A8:
    case LV_COLOR_FORMAT_L8:
    case LV_COLOR_FORMAT_AL88:
    case LV_COLOR_FORMAT_RGB888:
    case LV_COLOR_FORMAT_ARGB8888:
        return true;
    default:
        return false;
    }
}

// A header the renderer can rely on: its format, a size within limits and rows that fit the stride.
bool header_valid(const lv_image_header_t& h) {
    return h.magic == LV_IMAGE_HEADER_MAGIC && supported_format(h.cf) && h.w > 0 && h.h > 0 &&
           h.w <= LV_IMAGE_MAX_SIDE && h.h <= LV_IMAGE_MAX_SIDE &&
           h.stride >= lv_image_min_stride(lv_color_format_t(h.cf), h.w);
}

// The palette lies ahead of the rows: an I1 picture with stride 2 and height 10 needs 8 + 20 = 28
// bytes. The sum is 64-bit so that it cannot wrap before it is compared with the real size.
uint64_t pixel_bytes(const lv_image_header_t& h) {
    return uint64_t(lv_image_palette_size(lv_color_format_t(h.cf))) + uint64_t(h.stride) * h.h;
}

// One block for the descriptor and its pixels.
lv_image_dsc_t* dsc_alloc(uint64_t bytes) {
    // Keeps the length within data_size and leaves room to add the descriptor's size in a 32-bit
    // size_t.
    if(bytes > 0x7FFFFFFFu) return nullptr;
    auto* dsc = static_cast<lv_image_dsc_t*>(lv_malloc_try(sizeof(lv_image_dsc_t) + size_t(bytes)));
    if(!dsc) return nullptr;
    // The pixels start right behind the descriptor. The header is left for the caller to fill in.
    dsc->data = reinterpret_cast<const uint8_t*>(dsc + 1);
    dsc->data_size = uint32_t(bytes);
    return dsc;
}

// I1 pictures become ARGB8888 through their two-colour palette, which is what the renderer draws.
lv_image_dsc_t* expand_indexed(const lv_image_header_t& h, const uint8_t* data) {
    lv_image_dsc_t* out = dsc_alloc(uint64_t(h.w) * h.h * 4);
    if(!out) return nullptr;
    // The cast relies on both structs having the same layout for the fields used here.
    lv_draw_buf_init(reinterpret_cast<lv_draw_buf_t*>(out), h.w, h.h, LV_COLOR_FORMAT_ARGB8888, 0,
                     const_cast<uint8_t*>(out->data), out->data_size);
    const uint8_t* palette = data;
    const uint8_t* bits = data + lv_image_palette_size(LV_COLOR_FORMAT_I1);
    uint8_t* d = const_cast<uint8_t*>(out->data);
    for(uint32_t y = 0; y < h.h; y++) {
        // Source rows follow the stride, which may be wider than the pixels need; the output is
        // written without gaps between rows.
        const uint8_t* row = bits + size_t(y) * h.stride;
        for(uint32_t x = 0; x < h.w; x++, d += 4) {
            // The leftmost pixel is the highest bit: x = 10 reads byte 1 and shifts it by 7 - 2 =
            // 5.
            const unsigned index = (row[x >> 3] >> (7 - (x & 7))) & 1;
            std::memcpy(d, palette + index * 4, 4);
        }
    }
    return out;
}

// Reads pixel_bytes(h) bytes from data without a check of its own, so the caller must have
// compared that with what it holds.
lv_image_dsc_t* copy_direct(const lv_image_header_t& h, const uint8_t* data) {
    lv_image_dsc_t* out = dsc_alloc(pixel_bytes(h));
    if(!out) return nullptr;
    out->header = h;
    std::memcpy(const_cast<uint8_t*>(out->data), data, out->data_size);
    return out;
}

bool is_png(const uint8_t* data, uint32_t size) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

// The whole file, or null when it cannot be read or held.
uint8_t* read_file(const char* path, uint32_t* size) {
    lv_fs_file_t f;
    if(lv_fs_open(&f, path, LV_FS_MODE_RD) != LV_FS_RES_OK) return nullptr;
    uint32_t length = 0;
    uint8_t* data = nullptr;
    // The length is found by seeking to the end, then the file is rewound for the read. An empty
    // file counts as a failure.
    if(lv_fs_seek(&f, 0, LV_FS_SEEK_END) == LV_FS_RES_OK && lv_fs_tell(&f, &length) == LV_FS_RES_OK && length &&
       lv_fs_seek(&f, 0, LV_FS_SEEK_SET) == LV_FS_RES_OK) {
        data = static_cast<uint8_t*>(lv_malloc_try(length));
        uint32_t got = 0;
        // A short read is thrown away as well, so a returned buffer is always filled to its
        // length.
        if(data && (lv_fs_read(&f, data, length, &got) != LV_FS_RES_OK || got != length)) {
            lv_free(data);
            data = nullptr;
        }
    }
    lv_fs_close(&f);
    *size = length;
    return data;
}

// Reads no more than the first 24 bytes, so asking for a picture's size stays cheap. Success says
// nothing about the pixel data, and a damaged file can still fail when it is opened.
bool file_header(const char* path, lv_image_header_t* header) {
    lv_fs_file_t f;
    if(lv_fs_open(&f, path, LV_FS_MODE_RD) != LV_FS_RES_OK) return false;
    uint8_t head[24] = {};
    uint32_t got = 0;
    const bool read = lv_fs_read(&f, head, sizeof(head), &got) == LV_FS_RES_OK;
    lv_fs_close(&f);
    if(!read) return false;
    if(is_png(head, got)) {
        // IHDR is the first chunk of a PNG, with the width at bytes 16 to 19 and the height at 20
        // to 23, high byte first: 00 00 01 40 is 320.
        if(got < 24 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
        const uint32_t w = uint32_t(head[16]) << 24 | uint32_t(head[17]) << 16 | uint32_t(head[18]) << 8 | head[19];
        const uint32_t h = uint32_t(head[20]) << 24 | uint32_t(head[21]) << 16 | uint32_t(head[22]) << 8 | head[23];
        if(w == 0 || h == 0 || w > LV_IMAGE_MAX_SIDE || h > LV_IMAGE_MAX_SIDE) return false;
        std::memset(header, 0, sizeof(*header));
        header->magic = LV_IMAGE_HEADER_MAGIC;
        // Whatever the colour type in the file, lv_image_decode_png delivers four bytes a pixel,
        // so that is what is reported.
        header->cf = LV_COLOR_FORMAT_ARGB8888;
        header->w = w;
        header->h = h;
        header->stride = w * 4;
        return true;
    }
    if(got < LV_IMAGE_HEADER_SIZE) return false;
    lv_image_header_from_bytes(header, head);
    return header_valid(*header);
}

// The cache of decoded pictures: files by path, descriptors by address (only those that needed a copy).
struct CacheEntry {
    CacheEntry* next;
    // Set for files only, as variable is for descriptors only; the other one stays null.
    char* path;
    const void* variable;
    lv_image_dsc_t* decoded;
    lv_image_header_t header; // of the source
    // Number of open decoder descriptors using this entry.
    uint32_t refs;
    // Dropped while in use: later opens pass it over and the last close frees it.
    bool dropped;
    // Value of cache_clock at the latest open; the smallest is the oldest.
    uint32_t last_use;
};

// Counts pixel bytes only. A single 256 x 256 ARGB8888 picture takes 256 * 256 * 4 = 262144 bytes
// and fills it exactly.
constexpr uint32_t kCacheBytes = 256 * 1024;
CacheEntry* cache_head;
uint32_t cache_clock;

bool entry_matches(const CacheEntry* e, const void* src, lv_image_src_t type) {
    // Files match by the text of the path, descriptors by address and not by content.
    if(type == LV_IMAGE_SRC_FILE) return e->path && std::strcmp(e->path, static_cast<const char*>(src)) == 0;
    return e->variable == src;
}

void entry_free(CacheEntry* e) {
    lv_image_dsc_free(e->decoded);
    lv_free(e->path);
    lv_free(e);
}

void entry_unlink(CacheEntry* e) {
    // Walking the links rather than the entries lets the head be unlinked like any other.
    for(CacheEntry** p = &cache_head; *p; p = &(*p)->next) {
        if(*p == e) {
            *p = e->next;
            return;
        }
    }
}

// Keeps the unused pictures within the cache's size, oldest out first.
void cache_trim() {
    for(;;) {
        uint64_t total = 0;
        CacheEntry* oldest = nullptr;
        for(CacheEntry* e = cache_head; e; e = e->next) {
            // Entries in use count towards the total but cannot be chosen, so the cache can stay
            // above its limit until they are closed.
            total += e->decoded->data_size;
            if(!e->refs && (!oldest || e->last_use < oldest->last_use)) oldest = e;
        }
        if(total <= kCacheBytes || !oldest) return;
        entry_unlink(oldest);
        entry_free(oldest);
    }
}

lv_image_dsc_t* decode_file(const char* path) {
    uint32_t size = 0;
    uint8_t* data = read_file(path, &size);
    if(!data) return nullptr;
    lv_image_dsc_t* out = is_png(data, size) ? lv_image_decode_png(data, size) : lv_image_decode_bin(data, size);
    // The file's bytes can go, as both decoders return a block of their own.
    lv_free(data);
    return out;
}

} // namespace

lv_image_src_t lv_image_src_get_type(const void* src) {
    if(!src) return LV_IMAGE_SRC_UNKNOWN;
    // A descriptor is told from a string by its first byte alone, so its header has to come first
    // in the struct, with the magic in that byte.
    const uint8_t first = *static_cast<const uint8_t*>(src);
    if(first == LV_IMAGE_HEADER_MAGIC) return LV_IMAGE_SRC_VARIABLE;
    if(first >= 0x20 && first <= 0x7F) return LV_IMAGE_SRC_FILE;
    if(first >= 0x80) return LV_IMAGE_SRC_SYMBOL;
    return LV_IMAGE_SRC_UNKNOWN;
}

// The 16-bit fields are stored low byte first: 0x40 then 0x01 is 320. Reading bytes makes this
// independent of the alignment of b.
void lv_image_header_from_bytes(lv_image_header_t* header, const uint8_t b[LV_IMAGE_HEADER_SIZE]) {
    std::memset(header, 0, sizeof(*header));
    header->magic = b[0];
    header->cf = b[1];
    header->flags = uint32_t(b[2] | b[3] << 8);
    header->w = uint32_t(b[4] | b[5] << 8);
    header->h = uint32_t(b[6] | b[7] << 8);
    header->stride = uint32_t(b[8] | b[9] << 8);
    header->reserved = uint32_t(b[10] | b[11] << 8);
}

void lv_image_header_to_bytes(const lv_image_header_t* h, uint8_t b[LV_IMAGE_HEADER_SIZE]) {
    const uint32_t fields[6] = {h->flags, h->w, h->h, h->stride, h->reserved, 0};
    b[0] = uint8_t(h->magic);
    b[1] = uint8_t(h->cf);
    // The inverse of lv_image_header_from_bytes: five fields go to bytes 2 to 11, and the sixth
    // array element is not written.
    for(int i = 0; i < 5; i++) {
        b[2 + 2 * i] = uint8_t(fields[i]);
        b[3 + 2 * i] = uint8_t(fields[i] >> 8);
    }
}

uint32_t lv_image_palette_size(lv_color_format_t cf) {
    switch(cf) {
    case LV_COLOR_FORMAT_I1:
        // Two colours of four bytes each. The indexed formats below have an answer here too,
        // though supported_format turns them down.
        return 2 * 4;
    case LV_COLOR_FORMAT_I2:
        return 4 * 4;
    case LV_COLOR_FORMAT_I4:
        return 16 * 4;
    case LV_COLOR_FORMAT_I8:
        return 256 * 4;
    default:
        return 0;
    }
}

uint32_t lv_image_min_stride(lv_color_format_t cf, uint32_t w) {
    switch(cf) {
    case LV_COLOR_FORMAT_I1:
    case LV_COLOR_FORMAT_A1:
        // Rounds up to whole bytes: 10 pixels at one bit give 17 / 8 = 2, and 5 pixels at four
        // bits give 6 / 2 = 3.
        return (w + 7) / 8;
    case LV_COLOR_FORMAT_I2:
    case LV_COLOR_FORMAT_A2:
        return (w + 3) / 4;
    case LV_COLOR_FORMAT_I4:
    case LV_COLOR_FORMAT_A4:
        return (w + 1) / 2;
    default:
        return w * lv_color_format_get_size(cf);
    }
}

lv_image_dsc_t* lv_image_decode_bin(const uint8_t* data, uint32_t size) {
    // Must come first: it also keeps the subtraction below from wrapping.
    if(!data || size < LV_IMAGE_HEADER_SIZE) return nullptr;
    lv_image_header_t h;
    lv_image_header_from_bytes(&h, data);
    // Bytes left over after the pixels are accepted, missing ones are not.
    if(!header_valid(h) || pixel_bytes(h) > size - LV_IMAGE_HEADER_SIZE) return nullptr;
    const uint8_t* pixels = data + LV_IMAGE_HEADER_SIZE;
    return h.cf == LV_COLOR_FORMAT_I1 ? expand_indexed(h, pixels) : copy_direct(h, pixels);
}

lv_image_dsc_t* lv_image_decode_png(const uint8_t* data, uint32_t size) {
    if(!data || !is_png(data, size)) return nullptr;
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if(!png_image_begin_read_from_memory(&image, data, size)) return nullptr;
    // Checked before the pixels are read: libpng itself would take pictures of a million pixels a side.
    if(image.width == 0 || image.height == 0 || image.width > LV_IMAGE_MAX_SIDE || image.height > LV_IMAGE_MAX_SIDE) {
        png_image_free(&image);
        return nullptr;
    }
    // Blue, green, red, alpha in memory is ARGB8888 as a little-endian 32-bit value.
    image.format = PNG_FORMAT_BGRA;
    lv_image_dsc_t* out = dsc_alloc(uint64_t(image.width) * image.height * 4);
    if(!out) {
        png_image_free(&image);
        return nullptr;
    }
    // A row stride of 0 makes libpng pack the rows, which matches the width * height * 4 bytes
    // allocated.
    if(!png_image_finish_read(&image, nullptr, const_cast<uint8_t*>(out->data), 0, nullptr)) {
        png_image_free(&image);
        lv_free(out);
        return nullptr;
    }
    lv_draw_buf_init(reinterpret_cast<lv_draw_buf_t*>(out), image.width, image.height, LV_COLOR_FORMAT_ARGB8888, 0,
                     const_cast<uint8_t*>(out->data), out->data_size);
    return out;
}

void lv_image_dsc_free(lv_image_dsc_t* dsc) {
    lv_free(dsc);
}

lv_result_t lv_image_decoder_get_info(const void* src, lv_image_header_t* header) {
    switch(lv_image_src_get_type(src)) {
    case LV_IMAGE_SRC_VARIABLE: {
        const auto* dsc = static_cast<const lv_image_dsc_t*>(src);
        // The descriptor's own data_size bounds what its header may claim.
        if(!header_valid(dsc->header) || !dsc->data || pixel_bytes(dsc->header) > dsc->data_size)
            return LV_RESULT_INVALID;
        *header = dsc->header;
        return LV_RESULT_OK;
    }
    case LV_IMAGE_SRC_FILE:
        return file_header(static_cast<const char*>(src), header) ? LV_RESULT_OK : LV_RESULT_INVALID;
    default:
        return LV_RESULT_INVALID;
    }
}

lv_result_t lv_image_decoder_open(lv_image_decoder_dsc_t* dsc, const void* src, const void*) {
    // Starting from zero means a failed open leaves no entry behind for a close to release.
    std::memset(dsc, 0, sizeof(*dsc));
    dsc->src = src;
    dsc->src_type = lv_image_src_get_type(src);
    // A cached file is not read again, not even for its header.
    if(dsc->src_type == LV_IMAGE_SRC_FILE || dsc->src_type == LV_IMAGE_SRC_VARIABLE) {
        for(CacheEntry* e = cache_head; e; e = e->next) {
            // A hit does not look at the source again, so a changed file or changed I1 pixels show
            // up only after lv_image_cache_drop.
            if(!e->dropped && entry_matches(e, src, dsc->src_type)) {
                e->refs++;
                e->last_use = ++cache_clock;
                dsc->header = e->header;
                dsc->decoded = e->decoded;
                dsc->entry = e;
                return LV_RESULT_OK;
            }
        }
    }
    if(lv_image_decoder_get_info(src, &dsc->header) != LV_RESULT_OK) return LV_RESULT_INVALID;
    if(dsc->src_type == LV_IMAGE_SRC_VARIABLE && dsc->header.cf != LV_COLOR_FORMAT_I1) {
        // Drawn straight from the caller's memory, without an entry; the descriptor must stay
        // alive while it is open.
        dsc->decoded = static_cast<const lv_image_dsc_t*>(src);
        return LV_RESULT_OK;
    }
    lv_image_dsc_t* decoded = nullptr;
    if(dsc->src_type == LV_IMAGE_SRC_FILE) {
        decoded = decode_file(static_cast<const char*>(src));
    } else {
        const auto* var = static_cast<const lv_image_dsc_t*>(src);
        decoded = expand_indexed(var->header, var->data);
    }
    if(!decoded) return LV_RESULT_INVALID;
    auto* e = static_cast<CacheEntry*>(lv_malloc_zeroed(sizeof(CacheEntry)));
    LV_ASSERT_MALLOC(e);
    if(dsc->src_type == LV_IMAGE_SRC_FILE) {
        const size_t n = std::strlen(static_cast<const char*>(src)) + 1;
        // The entry can outlive the caller's string, so it keeps its own copy.
        e->path = static_cast<char*>(lv_malloc(n));
        LV_ASSERT_MALLOC(e->path);
        std::memcpy(e->path, src, n);
    } else {
        e->variable = src;
    }
    e->decoded = decoded;
    e->header = dsc->header;
    // Counted before cache_trim runs below, which therefore cannot evict the new entry even if it
    // exceeds the limit alone.
    e->refs = 1;
    e->last_use = ++cache_clock;
    e->next = cache_head;
    cache_head = e;
    dsc->decoded = decoded;
    dsc->entry = e;
    cache_trim();
    return LV_RESULT_OK;
}

void lv_image_decoder_close(lv_image_decoder_dsc_t* dsc) {
    auto* e = static_cast<CacheEntry*>(dsc->entry);
    if(e) {
        LV_ASSERT(e->refs > 0);
        e->refs--;
        if(!e->refs && e->dropped) {
            entry_unlink(e);
            entry_free(e);
        } else {
            // An entry no longer in use stays for the next open, unless the cache is over its
            // limit.
            cache_trim();
        }
    }
    // Also clears the entry pointer, so closing the same descriptor again does nothing to the
    // cache.
    std::memset(dsc, 0, sizeof(*dsc));
}

// A null source drops every entry.
void lv_image_cache_drop(const void* src) {
    const lv_image_src_t type = lv_image_src_get_type(src);
    CacheEntry** p = &cache_head;
    while(*p) {
        CacheEntry* e = *p;
        if(src && !entry_matches(e, src, type)) {
            p = &e->next;
            continue;
        }
        if(e->refs) {
            // Someone still draws from these pixels. The entry stays linked, and is still counted,
            // until its last close.
            e->dropped = true;
            p = &e->next;
            continue;
        }
        *p = e->next;
        entry_free(e);
    }
}

uint32_t lv_image_cache_get_count(void) {
    uint32_t n = 0;
    for(CacheEntry* e = cache_head; e; e = e->next) n++;
    return n;
}
