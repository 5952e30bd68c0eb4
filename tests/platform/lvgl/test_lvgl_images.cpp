// Pictures in the layer: binary images and PNG files through the decoders and their cache, canvases, bars and
// QR codes.

#include "lv_test.h"
#include "lv_test_fs.h"

#include <golden.h>
#include <sim_png.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the image path from raw bytes to screen pixels, along with the widgets built on it.
// Helpers put together binary image files and flatten decoded pictures to one byte order, so that
// decoder results for different formats compare against plain byte lists. Later tests open files
// through the decoder and its cache, then through image objects, using an in-memory drive that
// counts opens. The canvas, bar and QR code tests work on the widgets' own geometry and buffers.
// Pictures obtained straight from a decode function are freed by the test, while those opened
// through the decoder are closed.
std::vector<uint8_t> bin_file(lv_color_format_t cf, uint32_t w, uint32_t h, const std::vector<uint8_t>& data,
                              uint32_t stride = 0) {
    lv_image_header_t header{};
    header.magic = LV_IMAGE_HEADER_MAGIC;
    header.cf = cf;
    header.w = w;
    header.h = h;
    // Zero stands for the smallest stride that holds a row. Neither the stride nor the data length
    // is checked against the size here, which lets tests build files that contradict their own
    // header.
    header.stride = stride ? stride : lv_image_min_stride(cf, w);
    std::vector<uint8_t> out(LV_IMAGE_HEADER_SIZE);
    lv_image_header_to_bytes(&header, out.data());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Each pixel as B, G, R, A after decoding.
std::vector<uint8_t> decoded_bgra(const lv_image_dsc_t* d) {
    std::vector<uint8_t> out;
    // Whole bytes per pixel, so this suits decoded formats only. I1 never gets here because it
    // decodes to ARGB8888.
    const uint32_t px = lv_color_format_get_size(lv_color_format_t(d->header.cf));
    for(uint32_t y = 0; y < d->header.h; y++) {
        for(uint32_t x = 0; x < d->header.w; x++) {
            // Rows are stepped by the header's stride, so padding bytes never reach the result:
            // with a stride of 3 and a width of 2, the third byte of each row is skipped.
            const uint8_t* p = d->data + y * d->header.stride + x * px;
            switch(d->header.cf) {
            case LV_COLOR_FORMAT_L8:
                out.insert(out.end(), {p[0], p[0], p[0], 255});
                break;
            case LV_COLOR_FORMAT_A8:
                // A8 has no colour of its own and is reported as black with the stored alpha.
                out.insert(out.end(), {0, 0, 0, p[0]});
                break;
            case LV_COLOR_FORMAT_AL88:
                out.insert(out.end(), {p[0], p[0], p[0], p[1]});
                break;
            case LV_COLOR_FORMAT_RGB888:
                out.insert(out.end(), {p[0], p[1], p[2], 255});
                break;
            default:
                // Copies four bytes as they stand, which is right for ARGB8888, the one remaining
                // format the tests decode to.
                out.insert(out.end(), p, p + 4);
                break;
            }
        }
    }
    return out;
}

// One row of the format table. A stride of 0 asks bin_file for the minimum, and decoded_cf can
// differ from cf, as it does for I1. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct BinCase {
    const char* name;
    lv_color_format_t cf;
    uint32_t w, h, stride;
    std::vector<uint8_t> data;
    uint32_t decoded_cf;
    std::vector<uint8_t> bgra;
};

class BinaryImage : public ::testing::TestWithParam<BinCase> {};

TEST_P(BinaryImage, DecodesEveryFormat) {
    const BinCase& c = GetParam();
    std::vector<uint8_t> file = bin_file(c.cf, c.w, c.h, c.data, c.stride);
    lv_image_dsc_t* d = lv_image_decode_bin(file.data(), uint32_t(file.size()));
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(c.decoded_cf, d->header.cf);
    EXPECT_EQ(c.w, d->header.w);
    EXPECT_EQ(c.h, d->header.h);
    EXPECT_EQ(c.bgra, decoded_bgra(d));
    lv_image_dsc_free(d);
    // One byte short of the rows is refused.
    file.pop_back();
    // This works because every table row supplies exactly stride times height bytes, plus the
    // palette for I1. In the padded L8 case the missing byte is mere padding, and the file is
    // still refused.
    EXPECT_EQ(nullptr, lv_image_decode_bin(file.data(), uint32_t(file.size())));
}

// In the I1 case the row byte 0xA0 starts with bits 1, 0, 1 and so picks entries 1, 0, 1, while
// 0x40 picks 0, 1, 0. The 99s in the padded L8 case must not turn up in the expected pixels.
INSTANTIATE_TEST_SUITE_P(
    Table, BinaryImage,
    ::testing::Values(
        // Palette (B, G, R, A) of two entries, then rows of bits, most significant first, padded to bytes.
        BinCase{"I1",
                LV_COLOR_FORMAT_I1,
                3,
                2,
                0,
                {0, 0, 0, 255, 9, 8, 7, 255, 0xA0, 0x40},
                LV_COLOR_FORMAT_ARGB8888,
                {9, 8, 7, 255, 0, 0, 0, 255, 9, 8, 7, 255, 0, 0, 0, 255, 9, 8, 7, 255, 0, 0, 0, 255}},
        BinCase{"A8", LV_COLOR_FORMAT_A8, 2, 1, 0, {0x10, 0xF0}, LV_COLOR_FORMAT_A8, {0, 0, 0, 0x10, 0, 0, 0, 0xF0}},
        BinCase{"L8WithPaddedStride",
                LV_COLOR_FORMAT_L8,
                2,
                2,
                3,
                {1, 2, 99, 3, 4, 99},
                LV_COLOR_FORMAT_L8,
                {1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255, 4, 4, 4, 255}},
        BinCase{"AL88",
                LV_COLOR_FORMAT_AL88,
                1,
                2,
                0,
                {0x40, 0x80, 0xFF, 0x01},
                LV_COLOR_FORMAT_AL88,
                {0x40, 0x40, 0x40, 0x80, 0xFF, 0xFF, 0xFF, 0x01}},
        BinCase{"RGB888",
                LV_COLOR_FORMAT_RGB888,
                2,
                1,
                0,
                {1, 2, 3, 4, 5, 6},
                LV_COLOR_FORMAT_RGB888,
                {1, 2, 3, 255, 4, 5, 6, 255}},
        BinCase{"ARGB8888", LV_COLOR_FORMAT_ARGB8888, 1, 1, 0, {1, 2, 3, 4}, LV_COLOR_FORMAT_ARGB8888, {1, 2, 3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BinaryImage, RefusesBadHeaders) {
    // Exactly enough for 4 by 4 pixels of three bytes, so the cases that use it are not refused
    // for missing pixel data.
    const std::vector<uint8_t> rgb(3 * 4 * 4, 0x55);
    struct Bad {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"magic",
         [&] {
             auto f = bin_file(LV_COLOR_FORMAT_RGB888, 4, 4, rgb);
             // The magic is the first byte of the file, and everything after it stays valid.
             f[0] = 0x18;
             return f;
         }()},
        {"format", bin_file(LV_COLOR_FORMAT_RGB565, 4, 4, rgb)},
        {"zero width", bin_file(LV_COLOR_FORMAT_RGB888, 0, 4, rgb)},
        {"zero height", bin_file(LV_COLOR_FORMAT_RGB888, 4, 0, rgb)},
        {"stride below a row", bin_file(LV_COLOR_FORMAT_RGB888, 4, 4, rgb, 11)},
        {"wider than the limit", bin_file(LV_COLOR_FORMAT_A8, LV_IMAGE_MAX_SIDE + 1, 1, std::vector<uint8_t>(5000))},
        {"header cut",
         [&] {
             auto f = bin_file(LV_COLOR_FORMAT_RGB888, 4, 4, rgb);
             // Too short to hold even the header, so the decoder has to check the length before it
             // reads the fields.
             f.resize(11);
             return f;
         }()},
    };
    // The case name is streamed into the message because all cases share this one check.
    for(const Bad& c : cases) EXPECT_EQ(nullptr, lv_image_decode_bin(c.file.data(), uint32_t(c.file.size()))) << c.name;
}

TEST(PngImage, DecodesToArgb8888AndRefusesWhatItCannotRead) {
    // Width, height, channels, then the samples. One grey channel must spread to blue, green and
    // red with full alpha.
    sim_png::Image grey{3, 1, 1, {0, 0x80, 0xFF}};
    std::vector<uint8_t> png = sim_png::encode(grey);
    lv_image_dsc_t* d = lv_image_decode_png(png.data(), uint32_t(png.size()));
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(LV_COLOR_FORMAT_ARGB8888, d->header.cf);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 255, 0x80, 0x80, 0x80, 255, 255, 255, 255, 255}), decoded_bgra(d));
    lv_image_dsc_free(d);
    sim_png::Image rgb{2, 1, 3, {1, 2, 3, 4, 5, 6}};
    png = sim_png::encode(rgb);
    d = lv_image_decode_png(png.data(), uint32_t(png.size()));
    ASSERT_NE(nullptr, d);
    // PNG stores red first and the decoded picture blue first, so 1, 2, 3 comes back as 3, 2, 1.
    EXPECT_EQ((std::vector<uint8_t>{3, 2, 1, 255, 6, 5, 4, 255}), decoded_bgra(d));
    lv_image_dsc_free(d);
    // The closing IEND chunk takes 12 bytes, so cutting 20 also damages the end of the chunk
    // before it.
    std::vector<uint8_t> cut(png.begin(), png.end() - 20);
    EXPECT_EQ(nullptr, lv_image_decode_png(cut.data(), uint32_t(cut.size())));
    // A header claiming more than the limit is refused before any pixel is read.
    sim_png::Image wide{LV_IMAGE_MAX_SIDE + 1, 1, 1, std::vector<uint8_t>(LV_IMAGE_MAX_SIDE + 1, 0)};
    png = sim_png::encode(wide);
    EXPECT_EQ(nullptr, lv_image_decode_png(png.data(), uint32_t(png.size())));
}

TEST(ImageCache, FilesAreDecodedOnceUntilDropped) {
    lv_test::run([] {
        lv_test::MemoryDrive drive;
        drive.files["/ext/a.image"] = bin_file(LV_COLOR_FORMAT_L8, 2, 1, {7, 8});
        drive.files["/ext/b.png"] = sim_png::encode(sim_png::Image{1, 1, 1, {9}});
        // Three bytes cannot hold a header, so this file exists but cannot be decoded, unlike the
        // missing one below.
        drive.files["/ext/bad.image"] = {1, 2, 3};
        lv_image_header_t header;
        ASSERT_EQ(LV_RESULT_OK, lv_image_decoder_get_info("/ext/b.png", &header));
        EXPECT_EQ(LV_COLOR_FORMAT_ARGB8888, header.cf);
        EXPECT_EQ(LV_RESULT_INVALID, lv_image_decoder_get_info("/ext/bad.image", &header));
        EXPECT_EQ(LV_RESULT_INVALID, lv_image_decoder_get_info("/ext/missing.image", &header));
        // A path with a drive letter in front reaches the same file as the plain path.
        ASSERT_EQ(LV_RESULT_OK, lv_image_decoder_get_info("C:/ext/a.image", &header));
        EXPECT_EQ(LV_COLOR_FORMAT_L8, header.cf);
        EXPECT_EQ(2u, header.w);

        lv_image_decoder_dsc_t first, second;
        ASSERT_EQ(LV_RESULT_OK, lv_image_decoder_open(&first, "/ext/a.image", nullptr));
        // Taken after the first open, so that reads made by the header queries and by that open do
        // not count.
        const uint32_t opens = drive.opens;
        ASSERT_EQ(LV_RESULT_OK, lv_image_decoder_open(&second, "/ext/a.image", nullptr));
        EXPECT_EQ(opens, drive.opens) << "the second open comes from the cache";
        // Both handles share one decoded picture, which is why the entry must outlive the first
        // close.
        EXPECT_EQ(first.decoded, second.decoded);
        EXPECT_EQ(8, first.decoded->data[1]);
        // Dropped while open: it stays until closed, and the next open reads the file again.
        drive.files["/ext/a.image"] = bin_file(LV_COLOR_FORMAT_L8, 2, 1, {7, 6});
        lv_image_cache_drop("/ext/a.image");
        EXPECT_EQ(8, first.decoded->data[1]);
        lv_image_decoder_close(&first);
        lv_image_decoder_close(&second);
        // Zero also shows that the header queries above, b.png included, left no entry behind.
        EXPECT_EQ(0u, lv_image_cache_get_count());
        ASSERT_EQ(LV_RESULT_OK, lv_image_decoder_open(&first, "/ext/a.image", nullptr));
        EXPECT_EQ(6, first.decoded->data[1]);
        lv_image_decoder_close(&first);
        // Closing the last handle does not evict an entry that was not dropped. It stays for the
        // next open.
        EXPECT_EQ(1u, lv_image_cache_get_count());
        // A null path drops every entry rather than a single file's.
        lv_image_cache_drop(nullptr);
        EXPECT_EQ(0u, lv_image_cache_get_count());
    });
}

TEST(ImageObject, TakesOnlyWhatADecoderAccepts) {
    lv_test::run([] {
        lv_test::MemoryDrive drive;
        drive.files["/ext/a.image"] = bin_file(LV_COLOR_FORMAT_L8, 5, 3, std::vector<uint8_t>(15, 200));
        lv_test::Display d;
        lv_test::make_back(d);
        lv_obj_t* img = lv_image_create(lv_screen_active());
        char path[] = "/ext/a.image";
        lv_image_set_src(img, path);
        // Index 5 is the 'a', so the caller's buffer now names a file that is not on the drive.
        path[5] = 'X'; // the image keeps a copy of its path
        EXPECT_STREQ("/ext/a.image", static_cast<const char*>(lv_image_get_src(img)));
        // The object was given no size, so the layout must take 5 by 3 from the picture.
        lv_obj_update_layout(img);
        EXPECT_EQ(5, lv_obj_get_width(img));
        EXPECT_EQ(3, lv_obj_get_height(img));
        lv_refr_now(d.disp);
        // (4, 2) is the picture's last pixel and (5, 2) the first one beyond its right edge.
        EXPECT_EQ(200, *d.px(4, 2));
        EXPECT_EQ(0, *d.px(5, 2));
        // The argument points at the object's own copy of the path, so that copy must not be
        // released before the new one is made.
        lv_image_set_src(img, lv_image_get_src(img));
        EXPECT_STREQ("/ext/a.image", static_cast<const char*>(lv_image_get_src(img))) << "its own path set again";
        // A source that cannot be decoded clears the old one instead of leaving it in place.
        lv_image_set_src(img, "/ext/missing.image");
        EXPECT_EQ(nullptr, lv_image_get_src(img));
        lv_obj_delete(img);
        EXPECT_EQ(1u, lv_image_cache_get_count()) << "kept for the next user, released by its object";
    });
}

TEST(Canvas, PixelsStayInsideTheBuffer) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_front(d);
        // Guard bytes after each buffer show writes past its end.
        struct Case {
            // Sizes for 4 by 3 pixels: 48 bytes, 36 bytes, and for I1 an 8-byte palette plus three
            // rows of one byte.
            lv_color_format_t cf;
            size_t bytes;
        } cases[] = {
            {LV_COLOR_FORMAT_ARGB8888, 4 * 4 * 3}, {LV_COLOR_FORMAT_RGB888, 3 * 4 * 3}, {LV_COLOR_FORMAT_I1, 8 + 3}};
        for(const Case& c : cases) {
            std::vector<uint8_t> buf(c.bytes + 8, 0xEE);
            // The first c.bytes bytes start at zero and the last 8 keep 0xEE as the guard.
            std::fill(buf.begin(), buf.begin() + long(c.bytes), 0);
            lv_obj_t* canvas = lv_canvas_create(lv_screen_active());
            lv_canvas_set_buffer(canvas, buf.data(), 4, 3, c.cf);
            // The fields are blue, green, red, alpha, so entry 1 equals the colour 0x010203 used
            // below. That lets the I1 canvas read back the same values as the others.
            lv_canvas_set_palette(canvas, 1, lv_color32_t{3, 2, 1, 255});
            // Each value is tried on both axes. 3 is the last column but one row too far: in the
            // ARGB8888 buffer (0, 3) would start at byte 48, the first guard byte.
            for(int32_t p : {-1, 4, 3, 1000, -1000}) {
                lv_canvas_set_px(canvas, p, 0, lv_color_hex(0x010203), 255);
                lv_canvas_set_px(canvas, 0, p, lv_color_hex(0x010203), 255);
            }
            // The last pixel of the buffer, right before the guard, written through the variant
            // that requests no redraw.
            lv_canvas_set_px_no_invalidate(canvas, 3, 2, lv_color_hex(0x010203), 255);
            for(size_t i = c.bytes; i < buf.size(); i++) ASSERT_EQ(0xEE, buf[i]) << int(c.cf);
            const lv_color32_t px = lv_canvas_get_px(canvas, 3, 2);
            EXPECT_EQ(1, px.red) << int(c.cf);
            EXPECT_EQ(3, px.blue) << int(c.cf);
            // (3, 0) and (0, 3) were inside only on the x axis.
            EXPECT_EQ(1, lv_canvas_get_px(canvas, 3, 0).red) << int(c.cf);
            // Still clear, so the write to (0, 3) was dropped and not clamped to the last row.
            EXPECT_EQ(0, lv_canvas_get_px(canvas, 0, 2).red) << int(c.cf);
            // Filling must cover all 12 pixels and still leave the guard alone.
            lv_canvas_fill_bg(canvas, lv_color_hex(0x010203), 255);
            for(int32_t y = 0; y < 3; y++)
                for(int32_t x = 0; x < 4; x++) ASSERT_EQ(1, lv_canvas_get_px(canvas, x, y).red);
            for(size_t i = c.bytes; i < buf.size(); i++) ASSERT_EQ(0xEE, buf[i]) << int(c.cf);
            lv_obj_delete(canvas);
        }
    });
}

TEST(Canvas, LayerDrawsIntoTheBuffer) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_front(d);
        std::vector<uint8_t> buf(6 * 4 * 3, 0);
        lv_obj_t* canvas = lv_canvas_create(lv_screen_active());
        lv_canvas_set_buffer(canvas, buf.data(), 6, 4, LV_COLOR_FORMAT_RGB888);
        lv_obj_set_pos(canvas, 10, 5);
        lv_layer_t layer;
        // Drawing goes between init and finish, and the pixels are read only after finish. The
        // layer's coordinates are the canvas's own, so its position at (10, 5) plays no part here.
        lv_canvas_init_layer(canvas, &layer);
        lv_draw_rect_dsc_t dsc;
        lv_draw_rect_dsc_init(&dsc);
        dsc.bg_color = lv_color_hex(0xFF0000);
        lv_area_t a;
        lv_area_set(&a, 1, 1, 20, 2); // clipped to the buffer
        lv_draw_rect(&layer, &dsc, &a);
        lv_canvas_finish_layer(canvas, &layer);
        // Of columns 1 to 20 only 1 to 5 exist in the 6-pixel buffer. (5, 2) is the far corner of
        // what remains, and (0, 1) lies just left of the rectangle.
        EXPECT_EQ(255, lv_canvas_get_px(canvas, 5, 2).red);
        EXPECT_EQ(0, lv_canvas_get_px(canvas, 0, 1).red);
        lv_refr_now(d.disp);
        // Canvas pixel (5, 2) lands on screen at (10 + 5, 5 + 2). Index 2 is red, as pixels are
        // stored blue first.
        EXPECT_EQ(255, d.px(15, 7)[2]);
        EXPECT_EQ(0, d.px(16, 7)[2]);
    });
}

TEST(Bar, IndicatorFollowsTheValueWithinTheRange) {
    // A bar taller than wide fills from the bottom; paddings shrink the box the indicator fills.
    struct Case {
        const char* name;
        int32_t w, h, pad;
        bool vertical;
    };
    // Each case leaves a content box 50 long and 4 across, the padded one through 54 - 2 * 2 and 8
    // - 2 * 2. The expected lengths are therefore the same for all three.
    const Case cases[] = {
        {"wide", 50, 4, 0, false},
        {"tall", 4, 50, 0, true},
        {"tall with paddings", 8, 54, 2, true},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lv_test::run([&] {
            lv_test::Display d;
            lv_test::make_back(d);
            lv_obj_t* bar = lv_bar_create(lv_screen_active());
            lv_obj_remove_style_all(bar);
            lv_obj_set_pos(bar, 10, 10);
            lv_obj_set_size(bar, c.w, c.h);
            lv_obj_set_style_pad_all(bar, c.pad, LV_PART_MAIN);
            // Coordinates are valid only after a layout pass, and the box read below serves every
            // later check.
            lv_obj_update_layout(bar);
            lv_area_t box;
            lv_obj_get_content_coords(bar, &box);
            // The indicator's length along the bar, and whether it starts at the box's fixed end.
            auto filled = [&] {
                lv_area_t a;
                lv_bar_get_indicator_area(bar, &a);
                if(c.vertical) {
                    // The top edge y1 is left out because it moves with the value. The bottom and
                    // both sides must stay on the box.
                    EXPECT_EQ(std::vector<int32_t>({a.x1, a.x2, a.y2}), std::vector<int32_t>({box.x1, box.x2, box.y2}));
                    return lv_area_get_height(&a);
                }
                EXPECT_EQ(std::vector<int32_t>({a.x1, a.y1, a.y2}), std::vector<int32_t>({box.x1, box.y1, box.y2}));
                return lv_area_get_width(&a);
            };
            lv_bar_set_value(bar, 40, LV_ANIM_OFF);
            // On the default range of 0 to 100, 40 % of 50 pixels is 20.
            EXPECT_EQ(20, filled());
            lv_bar_set_range(bar, 20, 30);
            EXPECT_EQ(30, lv_bar_get_value(bar)) << "clamped into the new range";
            lv_bar_set_value(bar, 25, LV_ANIM_OFF);
            // (25 - 20) * 50 / (30 - 20) = 25, so the length is measured from the range's start
            // and not from zero.
            EXPECT_EQ(25, filled());
            lv_bar_set_value(bar, -5, LV_ANIM_OFF);
            // -5 is clamped to the minimum of 20, which leaves nothing to fill. Area ends are
            // inclusive, so an empty indicator has its end before its start, and a length of zero
            // or less is accepted.
            EXPECT_LE(filled(), 0);
        });
    }
}

TEST(QrCode, EncodesTheSmallestVersionAndRefusesTooMuch) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        lv_obj_t* qr = lv_qrcode_create(lv_screen_active());
        EXPECT_EQ(LV_RESULT_OK, lv_qrcode_update(qr, "hello", 5));
        // A QR code of version v has 17 + 4 * v modules a side, so 21 is version 1, the smallest.
        EXPECT_EQ(21, lv_qrcode_get_modules(qr));
        // Finder patterns: dark corners, a light ring inside them.
        EXPECT_TRUE(lv_qrcode_get_module(qr, 0, 0));
        EXPECT_TRUE(lv_qrcode_get_module(qr, 20, 0));
        EXPECT_TRUE(lv_qrcode_get_module(qr, 0, 20));
        EXPECT_FALSE(lv_qrcode_get_module(qr, 1, 1));
        // The bottom right corner carries no finder pattern. This is a data module that happens to
        // be light for "hello", so another text may need another expectation.
        EXPECT_FALSE(lv_qrcode_get_module(qr, 20, 20));
        // More than the 2953 bytes the largest QR version can hold.
        std::string big(3000, 'x');
        EXPECT_EQ(LV_RESULT_INVALID, lv_qrcode_update(qr, big.data(), uint32_t(big.size())));
        // A refused update leaves the previous code in place.
        EXPECT_EQ(21, lv_qrcode_get_modules(qr));
        std::string url = "https://example.com/device/setup?code=1234567890";
        EXPECT_EQ(LV_RESULT_OK, lv_qrcode_update(qr, url.data(), uint32_t(url.size())));
        // 48 bytes exceed the 32 that version 2 holds at most, so version 3 is used: 17 + 4 * 3 =
        // 29. The code also grows again after the refusal.
        EXPECT_EQ(29, lv_qrcode_get_modules(qr));
    });
}

} // namespace
