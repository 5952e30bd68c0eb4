// An animation file as it would come from the card or an upload. Byte 0 picks the reader's option, the output
// size with the option (smaller or larger than the picture), and which sections and offsets are asked for; the
// rest is the file. Every frame must stay within the reader's and the caller's buffers (the sanitizers watch),
// and a good open must draw or refuse each frame without stopping.

#include <anim_file/anim_file.h>

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if(size < 2) return 0; // the control byte and at least one byte of file
    const uint8_t control = data[0];
    // The reader keeps pointing into the file: a copy of its own keeps the input's bounds exact.
    std::vector<uint8_t> file(data + 1, data + size);
    const AnimFileOption option = (control & 1) ? AnimFileOptionIntermediateInternalBuffer : AnimFileOptionNone;
    AnimFile* anim = anim_file_alloc_from_memory(file.data(), file.size(), option);
    if(!anim) return 0;
    const AnimFileInfo info = anim_file_info(anim);
    if(info.width == 0 || info.height == 0 || info.frames == 0) std::abort();
    size_t w = info.width, h = info.height;
    if(option == AnimFileOptionIntermediateInternalBuffer && (control & 2)) {
        // Smaller or larger than the picture.
        w = 1 + (control >> 4) % (2 * w);
        h = 1 + (control >> 2) % (2 * h);
    }
    std::vector<uint32_t> out(w * h);
    anim_file_set_out_buf(anim, w, h, out.data());
    static const char* const names[] = {"default", "a", "b", ""};
    for(int i = 0; i < 64; i++) {
        AnimFileFrameInfo frame = anim_file_frame(anim);
        if(frame.index >= info.frames) std::abort();
        if(i % 16 == 5) anim_file_set_section(anim, uint32_t(control >> 6), names[(i / 16) % 4]);
        if(option == AnimFileOptionIntermediateInternalBuffer && i == 9) anim_file_set_offset(anim, 0.5f, -0.25f);
    }
    anim_file_free(anim);
    return 0;
}
