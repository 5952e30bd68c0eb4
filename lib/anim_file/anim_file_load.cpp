// Opening: the source, the header, the sections chunk and the checks that make every later read bounded.

#include "anim_file_i.h"

#include <core/check.h>
#include <core/log.h>
#include <core/memmgr.h>

#include <cstdlib>
#include <cstring>

namespace {

// Exactly eight characters without a terminator, so compare it with memcmp and not as a string.
constexpr char kSignature[8] = {'b', 'i', 'c', 'y', 'c', 'l', 'e', '1'};

uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool anim_file_load_header(AnimFile* anim) {
    // Read as raw bytes and decoded field by field, because the struct's layout differs from the
    // file's: the first 32-bit length sits at byte 18, where the compiler would align it to 20.
    uint8_t raw[ANIM_FILE_HEADER_SIZE];
    if(!anim_file_source_read(anim, 0, raw, sizeof(raw))) return false;
    AnimFileHeader& h = anim->meta.header;
    std::memcpy(h.signature, raw, 8);
    h.flags = raw[8];
    h.width = raw[9];
    h.height = raw[10];
    h.color_format = raw[11];
    h.max_mask_length = le16(raw + 12);
    h.max_pixel_length = le16(raw + 14);
    h.fps = raw[16];
    h.unused = raw[17];
    h.sections_chunk_length = le32(raw + 18);
    h.frames_chunk_length = le32(raw + 22);
    h.section_count = le32(raw + 26);
    h.frame_count = le32(raw + 30);
    if(std::memcmp(h.signature, kSignature, sizeof(kSignature)) != 0) return false;
    // The format later indexes kBlockSizes, so it must be bounded here.
    if(h.color_format >= AnimFileColorFormatMAX) return false;
    if(h.flags != 0) return false;
    if(h.section_count == 0 || h.frame_count == 0) return false;
    // A picture without pixels has nothing to show and would make every buffer empty.
    if(h.width == 0 || h.height == 0) return false;
    // Added in 64 bits, so two huge lengths cannot wrap round to a match. The sizes must agree
    // exactly: a cut file and one with trailing bytes are both refused.
    const uint64_t expected = uint64_t(ANIM_FILE_HEADER_SIZE) + h.sections_chunk_length + h.frames_chunk_length;
    return expected == anim->source.size;
}

bool anim_file_load_sections(AnimFile* anim) {
    const uint32_t length = anim->meta.header.sections_chunk_length;
    // Also keeps length - 1 below from wrapping.
    if(length == 0) return false;
    // The chunk's length comes from the file: refuse what the heap cannot hold.
    anim->meta.sections = static_cast<uint8_t*>(memmgr_try_alloc(length));
    if(!anim->meta.sections) return false;
    if(!anim_file_source_read(anim, ANIM_FILE_HEADER_SIZE, anim->meta.sections, length)) return false;
    // The section walk looks for the end of each name without a bound of its own, so it depends on
    // this final 0.
    return anim->meta.sections[length - 1] == 0;
}

// Section 0 covers every frame from the first; every other section lies within the frames, so stepping from
// any of them stays inside the file.
bool anim_file_load_validate_sections(AnimFile* anim) {
    const AnimFileHeader& h = anim->meta.header;
    const uint64_t frames_start = uint64_t(ANIM_FILE_HEADER_SIZE) + h.sections_chunk_length;
    const uint64_t frames_end = frames_start + h.frames_chunk_length;
    bool has_first = false;
    const bool walked = anim_file_load_iterate_sections(anim, [&](uint32_t index, const AnimFileSection& s) {
        if(index == 0) {
            // The first record must be "default" and span all frames: with 10 frames it runs from
            // 0 to 9 and points at the start of the frames chunk.
            if(std::strcmp(s.name, "default") != 0 || s.start != 0 || s.end != h.frame_count - 1 ||
               s.frame_offs != frames_start)
                return false;
            has_first = true;
        }
        if(s.start > s.end || s.end >= h.frame_count) return false;
        // Widened before the addition, as an offset near the 32-bit limit would wrap. Only room
        // for the frame's header is checked here, not for its body.
        return s.frame_offs >= frames_start && uint64_t(s.frame_offs) + ANIM_FILE_FRAME_HEADER_SIZE <= frames_end;
    });
    // A chunk too short for a single record walks successfully without a visit, so has_first has
    // to be tested as well.
    return walked && has_first;
}

} // namespace

AnimFile* anim_file_open(AnimFile* anim) {
    // The order matters: the header gives the chunk's length, validation needs the chunk loaded
    // and ended by 0, and the image buffers are sized from the header. The first failure skips the
    // rest.
    bool ok = anim_file_load_header(anim) && anim_file_load_sections(anim) && anim_file_load_validate_sections(anim) &&
              anim_file_mask_init(anim) && anim_file_img_alloc(anim);
    if(ok) {
        const AnimFileHeader& h = anim->meta.header;
        anim->meta.color_format = AnimFileColorFormat(h.color_format);
        anim->meta.info = {h.width, h.height, h.fps, h.frame_count};
        ok = anim_file_set_section(anim, AnimFilePlayFlagNone, "default");
    }
    if(!ok) {
        anim_file_log_error();
        // Releases the reader whichever step failed, so the caller's pointer is dead once null is
        // returned.
        anim_file_free(anim);
        return nullptr;
    }
    return anim;
}

namespace {

// Checks no bounds itself; call it through anim_file_source_read, which does.
bool memory_read(AnimFileSource* source, uint64_t offset, void* buffer, size_t size) {
    std::memcpy(buffer, source->memory + offset, size);
    return true;
}

} // namespace

void anim_file_log_error(void) {
    TEKO_LOG_E(ANIM_FILE_TAG, "Error! Enable ANIM_FILE_DETAILED_ERRORS for detail");
}

bool anim_file_source_read(AnimFile* anim, uint64_t offset, void* buffer, size_t size) {
    AnimFileSource& s = anim->source;
    // Subtracts instead of adding offset and size, which could overflow. In a source of 100 bytes,
    // a read of 10 at 90 passes and one of 11 fails.
    if(offset > s.size || size > s.size - offset) return false;
    return s.read(&s, offset, buffer, size);
}

AnimFile* anim_file_alloc_from_memory(const void* data, size_t size, AnimFileOption option) {
    teko_check(data);
    teko_check(option < AnimFileOptionMAX);
    // The zeros matter: pointers not yet set are null, so anim_file_free works after any failed
    // opening step, and a null `close` means there is nothing to close.
    auto* anim = static_cast<AnimFile*>(calloc(1, sizeof(AnimFile)));
    anim->source.read = memory_read;
    // Not copied: the caller's memory must stay valid and unchanged until the reader is freed.
    anim->source.memory = static_cast<const uint8_t*>(data);
    anim->source.size = size;
    anim->options = option;
    return anim_file_open(anim);
}

void anim_file_free(AnimFile* anim) {
    teko_check(anim);
    anim_file_img_free(anim);
    free(anim->mask.mask_buffer);
    free(anim->meta.sections);
    // The source lives inside the reader, so it has to be closed before the reader itself is
    // freed.
    if(anim->source.close) anim->source.close(&anim->source);
    free(anim);
}

AnimFileInfo anim_file_info(const AnimFile* anim) {
    teko_check(anim);
    return anim->meta.info;
}
