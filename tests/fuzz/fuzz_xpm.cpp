// An XPM2 text as the HTTP display API receives it: the three steps, pixels in both formats. A buffer it
// returns must have the header's size.

#include <xpm/xpm.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Xpm* xpm = xpm_alloc(text.c_str());
    if(xpm_decode_header(xpm) && xpm_decode_colors(xpm)) {
        const XpmHeaderData h = xpm_get_header_data(xpm);
        for(int format = 0; format < XpmPixelFormatsCount; format++) {
            size_t bytes = 0;
            void* pixels = xpm_decode_pixels(xpm, XpmPixelFormat(format), &bytes);
            if(pixels && bytes != size_t(h.width) * h.height * (format == XpmPixelFormatBGRA8888 ? 4 : 2)) std::abort();
            free(pixels);
        }
    }
    xpm_free(xpm);
    return 0;
}
