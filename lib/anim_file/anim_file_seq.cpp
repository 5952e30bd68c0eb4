// Section switching and frame stepping: which frame is drawn next, and the flags each call reports.

#include "anim_file_i.h"

#include <core/check.h>

#include <cmath>
#include <cstring>

#include <toolbox/dsp.h>

namespace {

size_t frame_record_size(const uint8_t* hdr) {
    const size_t mask_length = size_t(hdr[1] | hdr[2] << 8);
    const size_t pixel_length = size_t(hdr[3] | hdr[4] << 8);
    return ANIM_FILE_FRAME_HEADER_SIZE + (mask_length + 7) / 8 + pixel_length;
}

bool anim_file_seq_render_frame(AnimFile* anim, size_t offset) {
    if(!anim->img.buffer_cutout.data) return false;
    uint8_t* hdr = anim->seq.frame_hdr;
    if(!anim_file_source_read(anim, offset, hdr, ANIM_FILE_FRAME_HEADER_SIZE)) return false;
    const uint8_t joint = hdr[0];
    const unsigned mask_kind = joint >> 4, pixel_kind = joint & 0x0F;
    const size_t mask_length = size_t(hdr[1] | hdr[2] << 8);
    const size_t pixel_length = size_t(hdr[3] | hdr[4] << 8);
    if(joint > 0x4F || pixel_kind >= AnimFilePixelEncodingMAX) return false;
    if(mask_kind == AnimFileMaskEncodingFullyBlack || mask_kind == AnimFileMaskEncodingFullyWhite) {
        if(mask_length != 0) return false;
    } else if(mask_length > anim->meta.header.max_mask_length) {
        return false;
    }
    if(pixel_kind != AnimFilePixelEncodingRaw && pixel_length > anim->meta.header.max_pixel_length) return false;
    const size_t mask_bytes = (mask_length + 7) / 8;
    if(mask_bytes &&
       !anim_file_source_read(anim, offset + ANIM_FILE_FRAME_HEADER_SIZE, anim->mask.mask_buffer, mask_bytes))
        return false;
    AnimFileBuffer& a = anim->img.buffer_a;
    if(pixel_length > a.max_bytes) return false;
    if(pixel_length &&
       !anim_file_source_read(anim, offset + ANIM_FILE_FRAME_HEADER_SIZE + mask_bytes, a.data, pixel_length))
        return false;
    a.content = AnimFileBufferContentFromFile;
    a.filled_bytes = pixel_length;
    anim->seq.loaded_frame_offset = offset;
    return anim_file_img_full_decode(anim);
}

uint32_t take_external_flags(AnimFile* anim) {
    const uint32_t flags = anim->seq.external_flags;
    anim->seq.external_flags = 0;
    return flags;
}

uint32_t anim_file_seq_draw_requested_and_go_to_next(AnimFile* anim) {
    auto& seq = anim->seq;
    if(seq.requested_frame_offset == seq.loaded_frame_offset) {
        if(seq.frame_idx != seq.last_frame_idx) {
            seq.frame_idx++;
            seq.requested_frame_offset = seq.loaded_frame_offset + frame_record_size(seq.frame_hdr);
        } else if(anim->start.is_pending) {
            anim_file_start_make_active(anim, anim->start.pending);
        } else if(anim->start.active.flags & AnimFilePlayFlagLoop) {
            seq.frame_idx = anim->start.active.start;
            seq.requested_frame_offset = anim->start.active.start_offset;
            seq.external_flags |= AnimFileFrameFlagLooping;
        } else {
            seq.external_flags |= AnimFileFrameFlagFinished;
            return take_external_flags(anim);
        }
    }
    if(!anim_file_seq_render_frame(anim, seq.requested_frame_offset)) return AnimFileFrameFlagError;
    uint32_t flags = take_external_flags(anim);
    if(seq.frame_idx == seq.last_frame_idx) flags |= AnimFileFrameFlagLast;
    return flags;
}

} // namespace

void anim_file_start_make_active(AnimFile* anim, const AnimFileRange& range) {
    anim->start.active = range;
    anim->start.is_pending = false;
    anim->seq.frame_idx = range.start;
    anim->seq.last_frame_idx = range.end;
    anim->seq.requested_frame_offset = range.start_offset;
    anim->seq.external_flags |= AnimFileFrameFlagSwitchToRequested;
}

bool anim_file_set_section(AnimFile* anim, uint32_t play_flags, const char* name) {
    teko_check(anim && name);
    bool found = false;
    AnimFileRange range = {};
    anim_file_load_iterate_sections(anim, [&](uint32_t, const AnimFileSection& s) {
        if(std::strcmp(s.name, name) == 0) {
            found = true;
            range = {s.start, s.end, s.frame_offs, play_flags};
        }
        return true;
    });
    if(!found) return false;
    // A range just selected and not yet drawn has not played, even when its first frame is its last: waiting
    // for it keeps a chained request (a menu's transition, then the item) from skipping it unseen.
    const bool last_frame_shown = anim->seq.frame_idx == anim->start.active.end &&
                                  anim->seq.requested_frame_offset == anim->seq.loaded_frame_offset;
    if((play_flags & AnimFilePlayFlagFinishCurrent) && !last_frame_shown) {
        anim->start.pending = range;
        anim->start.is_pending = true;
        return true;
    }
    anim_file_start_make_active(anim, range);
    return true;
}

AnimFileFrameInfo anim_file_frame(AnimFile* anim) {
    teko_check(anim);
    AnimFileFrameInfo info;
    info.index = anim->seq.frame_idx;
    info.flags = anim_file_seq_draw_requested_and_go_to_next(anim);
    if(info.flags & AnimFileFrameFlagError) anim_file_log_error();
    return info;
}

void anim_file_set_out_buf(AnimFile* anim, size_t width, size_t height, void* buffer) {
    teko_check(anim && buffer);
    if(anim->options != AnimFileOptionIntermediateInternalBuffer)
        teko_check(width == anim->meta.info.width && height == anim->meta.info.height, "AnimFile: buffer size");
    AnimFileBuffer& cut = anim->img.buffer_cutout;
    cut.data = static_cast<uint8_t*>(buffer);
    cut.max_bytes = width * height * 4;
    cut.filled_bytes = 0;
    cut.content = AnimFileBufferContentUninitialized;
    anim->img.cutout_w = width;
    anim->img.cutout_h = height;
    if(!dsp_2d_kernel_is_normalized(3, anim->img.cutout_kernel)) anim_file_set_offset(anim, 0, 0);
}

void anim_file_set_offset(AnimFile* anim, float x, float y) {
    teko_check(anim);
    if(std::fabs(x) > 0.001f || std::fabs(y) > 0.001f)
        teko_check(anim->options == AnimFileOptionIntermediateInternalBuffer, "AnimFile: offset needs the option");
    // Beyond this no pixel of any picture stays in view, and the integer part must fit an int.
    constexpr float limit = 1 << 20;
    teko_check(std::fabs(x) < limit && std::fabs(y) < limit, "AnimFile: offset out of range");
    const float fx = std::floor(x), fy = std::floor(y);
    anim->img.cutout_x = int(fx);
    anim->img.cutout_y = int(fy);
    dsp_2d_kernel_subpixel_translate(3, anim->img.cutout_kernel, fx - x, fy - y);
    if(anim->seq.loaded_frame_offset != 0 && !anim_file_seq_render_frame(anim, anim->seq.loaded_frame_offset))
        anim_file_log_error();
}
