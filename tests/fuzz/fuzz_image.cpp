// A binary image file (".bin", ".image") as the card or an upload holds it. A picture it accepts must have
// the size its header says, with every row inside the pixels.

#include <lvgl.h>

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    lv_image_dsc_t* dsc = lv_image_decode_bin(file.data(), uint32_t(file.size()));
    if(!dsc) return 0;
    const lv_image_header_t& h = dsc->header;
    if(h.w == 0 || h.h == 0 || uint64_t(h.stride) * h.h > dsc->data_size) std::abort();
    volatile uint8_t sink = 0;
    for(uint32_t i = 0; i < dsc->data_size; i++) sink = uint8_t(sink + dsc->data[i]);
    lv_image_dsc_free(dsc);
    return 0;
}
