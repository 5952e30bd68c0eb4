// The image module: files through the layer's decoders, the load-error icon, raw pixels and opacity.

#include <image.h>

#include <builtin_images.h>
#include <crash_test.h>
#include <gui_test.h>
#include <lv_test_fs.h>

#include <gtest/gtest.h>

namespace {

// Sets sources on an image module and checks the pixels that reach the display, the widget's size
// and the inner LVGL image. The file tests put a tiny one-colour picture, built here byte by byte,
// on an in-memory drive, and change it under the same path to tell cached from fresh loads. The
// raw tests pass pixel arrays, whose byte count must match the format and size.
std::vector<uint8_t> l8_file(uint32_t w, uint32_t h, uint8_t value) {
    lv_image_header_t header{};
    // One byte per pixel and no padding make the stride equal to the width, so exactly w * h bytes
    // must follow the header.
    header.magic = LV_IMAGE_HEADER_MAGIC;
    header.cf = LV_COLOR_FORMAT_L8;
    header.w = w;
    header.h = h;
    header.stride = w;
    std::vector<uint8_t> out(LV_IMAGE_HEADER_SIZE);
    lv_image_header_to_bytes(&header, out.data());
    out.resize(out.size() + w * h, value);
    return out;
}

lv_obj_t* inner(Image* image) {
    return lv_obj_get_child(&image_get_base(image)->obj, 0);
}

TEST(ImageModule, ShowsFilesAndTheLoadErrorIconForOthers) {
    gui_test::run([](gui_test::Displays& d) {
        lv_test::MemoryDrive drive;
        drive.files["/ext/a.image"] = l8_file(3, 2, 200);
        Image* image = image_alloc(d.root(WidgetDisplayBack));
        EXPECT_TRUE(image_set_source(image, "/ext/a.image"));
        d.refresh();
        EXPECT_EQ(200, *d.back.px(2, 1));
        EXPECT_EQ(3, lv_obj_get_width(&image_get_base(image)->obj));
        // A failed load returns false but still changes the source: the icon replaces the old
        // picture and the widget grows from 3 to 9 pixels wide.
        EXPECT_FALSE(image_set_source(image, "/ext/missing.image"));
        EXPECT_EQ(&I_load_error_9x9, lv_image_get_src(inner(image)));
        d.refresh();
        EXPECT_EQ(9, lv_obj_get_width(&image_get_base(image)->obj));
        EXPECT_EQ(255, *d.back.px(0, 0)) << "the icon's frame";
        // A changed file shows only after its cached picture is dropped.
        EXPECT_TRUE(image_set_source(image, "/ext/a.image"));
        drive.files["/ext/a.image"] = l8_file(3, 2, 50);
        EXPECT_TRUE(image_set_source(image, "/ext/a.image"));
        d.refresh();
        EXPECT_EQ(200, *d.back.px(0, 0));
        EXPECT_TRUE(image_set_source_no_cache(image, "/ext/a.image"));
        d.refresh();
        EXPECT_EQ(50, *d.back.px(0, 0));
        // Null clears the image and counts as success, so no load-error icon appears.
        EXPECT_TRUE(image_set_source(image, nullptr));
        EXPECT_EQ(nullptr, lv_image_get_src(inner(image)));
        image_free(image);
    });
}

TEST(ImageModule, RawPixelsAreCopiedAndShownAtTheirOpacity) {
    gui_test::run([](gui_test::Displays& d) {
        Image* image = image_alloc(d.root(WidgetDisplayFront));
        // 2 * 2 pixels of 3 bytes make 12. Every byte differs, so a swapped channel or pixel would
        // show: the last byte, 120, is channel 2 of (1, 1).
        uint8_t bgr[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
        image_set_source_raw(image, ImageColorFormatBGR888, 2, 2, bgr, sizeof(bgr));
        bgr[0] = 0; // the module keeps its own copy
        d.refresh();
        EXPECT_EQ(10, d.front.px(0, 0)[0]);
        EXPECT_EQ(120, d.front.px(1, 1)[2]);
        image_set_opacity(image, 128);
        lv_obj_invalidate(&image_get_base(image)->obj);
        d.refresh();
        // Over black, 120 * 128 / 255 is about 60.
        EXPECT_EQ(60, d.front.px(1, 1)[2]);
        // One pixel of full brightness and full alpha. The opacity of 128 set earlier still
        // applies to the new source.
        const uint8_t la[2] = {255, 255};
        image_set_source_raw(image, ImageColorFormatLA88, 1, 1, la, sizeof(la));
        d.refresh();
        EXPECT_EQ(128, d.front.px(0, 0)[1]) << "white at half opacity";
        EXPECT_EQ(0, d.front.px(1, 1)[2]) << "the old picture is gone";
        image_free(image);
    });
}

TEST(ImageModuleDeathTest, RawSizesMustMatchTheFormat) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_CRASH(gui_test::run([](gui_test::Displays& d) {
                     Image* image = image_alloc(d.root(WidgetDisplayFront));
                     // One byte short of the 12 that a 2x2 picture needs in this format.
                     uint8_t bgr[11] = {};
                     image_set_source_raw(image, ImageColorFormatBGR888, 2, 2, bgr, sizeof(bgr));
                 }),
                 "");
    EXPECT_CRASH(gui_test::run([](gui_test::Displays& d) {
                     Image* image = image_alloc(d.root(WidgetDisplayFront));
                     uint8_t bgr[12] = {};
                     // The size is right for three bytes per pixel, so only the format, one past
                     // the last valid value, can cause the crash.
                     image_set_source_raw(image, ImageColorFormatsCount, 2, 2, bgr, sizeof(bgr));
                 }),
                 "");
}

} // namespace
