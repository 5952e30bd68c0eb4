// The back display showing every picture format, and bars with a QR code, against the golden pictures.

#include "lv_test.h"
#include "lv_test_fs.h"
#include "scenes.h"

#include <golden.h>

#include <cmath>

namespace {

using lv_test::box;
using lv_test::screen_of;

// Draws pictures, bars and a QR code on a simulated back display and compares the whole screen
// with stored golden pictures. The first test builds one synthetic picture per colour format and
// shows it twice, once from a descriptor in memory and once as a file on an in-memory drive, so
// both paths appear in one golden. The second sets up three bars and a QR code with explicit
// styles. In both tests the refresh must come before the comparison, because that is what puts the
// objects into the display's buffer.
constexpr uint32_t kSide = 24;

// A picture of the format: a diagonal ramp inside a disc; outside the disc alpha formats are transparent.
std::vector<uint8_t> picture(lv_color_format_t cf, uint32_t* stride) {
    *stride = lv_image_min_stride(cf, kSide);
    // Palette bytes, where the format has them, come first and the rows follow. The zero fill
    // matters for I1, whose pixels are only ever ORed in.
    std::vector<uint8_t> out(lv_image_palette_size(cf) + *stride * kSide, 0);
    uint8_t* rows = out.data() + lv_image_palette_size(cf);
    if(cf == LV_COLOR_FORMAT_I1) {
        const uint8_t palette[8] = {0x20, 0x20, 0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        std::copy(palette, palette + 8, out.begin());
    }
    for(uint32_t y = 0; y < kSide; y++) {
        for(uint32_t x = 0; x < kSide; x++) {
            // The centre lies between pixels 11 and 12, so the disc is symmetric. At (0, 11) the
            // distance is just over 11.5, which leaves the outermost rows and columns outside the
            // disc.
            const float dx = float(x) - 11.5f, dy = float(y) - 11.5f;
            const bool inside = std::sqrt(dx * dx + dy * dy) < 11.5f;
            // Runs from 0 at (0, 0) to 46 * 255 / 46 = 255 at (23, 23), so it never overflows a
            // byte.
            const uint8_t ramp = uint8_t((x + y) * 255 / (2 * (kSide - 1)));
            const uint8_t alpha = inside ? 255 : 0;
            uint8_t* p = rows + y * *stride;
            switch(cf) {
            case LV_COLOR_FORMAT_I1:
                // I1 gets a checkerboard of 4-pixel squares instead of the ramp. The leftmost
                // pixel is the top bit: x = 4, y = 0 sets 0x08 in byte 0.
                if(((x / 4) + (y / 4)) % 2) p[x / 8] |= uint8_t(0x80 >> (x % 8));
                break;
            case LV_COLOR_FORMAT_A8:
                p[x] = inside ? ramp : 0;
                break;
            case LV_COLOR_FORMAT_L8:
                p[x] = ramp;
                break;
            case LV_COLOR_FORMAT_AL88:
                p[2 * x] = ramp, p[2 * x + 1] = alpha;
                break;
            case LV_COLOR_FORMAT_RGB888:
                // Bytes go in as blue, green, red. With x at most 23 the red value stops at 230.
                p[3 * x] = ramp, p[3 * x + 1] = uint8_t(255 - ramp), p[3 * x + 2] = uint8_t(x * 10);
                break;
            default:
                // Inside the disc alpha runs from 128 to 255, so the backdrop shows through more
                // strongly towards the upper left.
                p[4 * x] = ramp, p[4 * x + 1] = uint8_t(255 - ramp), p[4 * x + 2] = uint8_t(y * 10),
                      p[4 * x + 3] = uint8_t(alpha ? 128 + ramp / 2 : 0);
                break;
            }
        }
    }
    return out;
}

TEST(LvGolden, ImageFormatsBack) {
    lv_test::run([] {
        lv_test::MemoryDrive drive;
        lv_test::Display d;
        lv_test::make_back(d);
        lv_obj_t* scr = screen_of(d, 0x000000);
        // A mid-grey band under the lower half shows what alpha lets through.
        box(scr, 0, 40, 160, 40, 0x606060);
        const lv_color_format_t formats[] = {LV_COLOR_FORMAT_I1,   LV_COLOR_FORMAT_A8,     LV_COLOR_FORMAT_L8,
                                             LV_COLOR_FORMAT_AL88, LV_COLOR_FORMAT_RGB888, LV_COLOR_FORMAT_ARGB8888};
        std::vector<std::vector<uint8_t>> pixels;
        // Sized up front so that the addresses passed to lv_image_set_src stay the same through
        // the loop.
        std::vector<lv_image_dsc_t> dscs(6);
        for(int i = 0; i < 6; i++) {
            uint32_t stride = 0;
            pixels.push_back(picture(formats[i], &stride));
            lv_image_dsc_t& dsc = dscs[size_t(i)];
            dsc.header.magic = LV_IMAGE_HEADER_MAGIC;
            dsc.header.cf = formats[i];
            dsc.header.w = kSide;
            dsc.header.h = kSide;
            dsc.header.stride = stride;
            // When the outer vector grows it moves the inner ones, and a moved vector keeps its
            // heap block, so this pointer stays valid in later passes.
            dsc.data = pixels.back().data();
            dsc.data_size = uint32_t(pixels.back().size());
            // Top row from memory, bottom row from ".image" files of the same pictures.
            lv_obj_t* mem = lv_image_create(scr);
            lv_obj_set_pos(mem, 2 + i * 26, 4);
            lv_image_set_src(mem, &dsc);
            std::vector<uint8_t> file(LV_IMAGE_HEADER_SIZE);
            lv_image_header_to_bytes(&dsc.header, file.data());
            file.insert(file.end(), pixels.back().begin(), pixels.back().end());
            const std::string path = "/ext/f" + std::to_string(i) + ".image";
            drive.files[path] = file;
            lv_obj_t* from_file = lv_image_create(scr);
            lv_obj_set_pos(from_file, 2 + i * 26, 48);
            lv_image_set_src(from_file, path.c_str());
            // A8 stores coverage but no colour, so white is supplied through the style to stand
            // out from the black screen.
            if(formats[i] == LV_COLOR_FORMAT_A8) {
                lv_obj_set_style_image_recolor(mem, lv_color_white(), LV_PART_MAIN);
                lv_obj_set_style_image_recolor(from_file, lv_color_white(), LV_PART_MAIN);
            }
        }
        // A PNG on the right edge, and one at half opacity.
        sim_png::Image png{12, 12, 3, std::vector<uint8_t>(12 * 12 * 3)};
        // Only the first of three channels is written, giving a red ramp in reading order that
        // ends at 143 * 255 / 143 = 255.
        for(uint32_t i = 0; i < 12 * 12; i++) png.pixels[i * 3] = uint8_t(i * 255 / 143);
        drive.files["/ext/p.png"] = sim_png::encode(png);
        lv_obj_t* a = lv_image_create(scr);
        // Columns 146 to 157 overlap the last picture (132 to 155). This object is created later,
        // so it is drawn on top.
        lv_obj_set_pos(a, 158 - 12, 10);
        lv_image_set_src(a, "/ext/p.png");
        lv_obj_t* b = lv_image_create(scr);
        lv_obj_set_pos(b, 158 - 12, 54);
        lv_image_set_src(b, "/ext/p.png");
        lv_obj_set_style_image_opa(b, LV_OPA_50, LV_PART_MAIN);
        lv_refr_now(d.disp);
        EXPECT_TRUE(golden::matches("image_formats_back", d.image()));
    });
}

TEST(LvGolden, BarQrBack) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        lv_obj_t* scr = screen_of(d, 0x000000);
        const int32_t values[] = {0, 35, 100};
        for(int i = 0; i < 3; i++) {
            lv_obj_t* bar = lv_bar_create(scr);
            // Dropping the theme's styles leaves the golden dependent only on what is set below.
            lv_obj_remove_style_all(bar);
            lv_obj_set_pos(bar, 4, 10 + i * 12);
            lv_obj_set_size(bar, 80, 6);
            lv_obj_set_style_bg_color(bar, lv_color_hex(0x333333), LV_PART_MAIN);
            lv_obj_set_style_bg_opa(bar, LV_OPA_COVER, LV_PART_MAIN);
            lv_obj_set_style_radius(bar, 3, LV_PART_MAIN);
            lv_obj_set_style_bg_color(bar, lv_color_hex(0xE0E0E0), LV_PART_INDICATOR);
            lv_obj_set_style_bg_opa(bar, LV_OPA_COVER, LV_PART_INDICATOR);
            lv_obj_set_style_radius(bar, 3, LV_PART_INDICATOR);
            // On the default range of 0 to 100, the 80-pixel bar fills 0, 28 and 80 pixels for the
            // three values.
            lv_bar_set_value(bar, values[i], LV_ANIM_OFF);
        }
        lv_obj_t* qr = lv_qrcode_create(scr);
        lv_obj_set_pos(qr, 94, 7);
        lv_qrcode_set_size(qr, 66);
        lv_qrcode_set_dark_color(qr, lv_color_black());
        lv_qrcode_set_light_color(qr, lv_color_white());
        const char text[] = "https://example.com/pair?id=42";
        // The length leaves out the terminating zero, so 30 bytes are encoded.
        ASSERT_EQ(LV_RESULT_OK, lv_qrcode_update(qr, text, sizeof(text) - 1));
        lv_refr_now(d.disp);
        EXPECT_TRUE(golden::matches("bar_qr_back", d.image()));
    });
}

} // namespace
