// The progress bar and QR code modules.

#include <progress_bar.h>
#include <qr_code.h>

#include <crash_test.h>
#include <gui_test.h>

#include <gtest/gtest.h>

namespace {

// Checks the progress bar's fill width and the QR code's module count, size and pixels, each on
// the back display. Both modules wrap an inner LVGL object, reached as child 0 of the module's
// base widget. The last test expects a crash when the text is too long to encode.
TEST(ProgressBarModule, FillsItsValueInPercentOfTheBar) {
    gui_test::run([](gui_test::Displays& d) {
        Widget* holder = widget_alloc(d.root(WidgetDisplayBack));
        widget_set_size(holder, 60, 6);
        ProgressBar* bar = progress_bar_alloc(holder);
        lv_obj_t* fill = lv_obj_get_child(&progress_bar_get_base(bar)->obj, 0);
        // On a bar of 60 pixels, 50 percent is 60 * 50 / 100 = 30. Values outside 0 to 100 are
        // clamped: 150 fills all 60 pixels and -5 none.
        struct {
            int32_t value, width;
        } cases[] = {{50, 30}, {0, 0}, {100, 60}, {150, 60}, {-5, 0}};
        for(const auto& c : cases) {
            progress_bar_set_value(bar, c.value);
            lv_obj_update_layout(fill);
            EXPECT_EQ(c.width, lv_obj_get_width(fill)) << c.value;
            EXPECT_EQ(6, lv_obj_get_height(fill));
        }
        EXPECT_EQ(60, lv_obj_get_width(&progress_bar_get_base(bar)->obj));
        EXPECT_STREQ("widget-progress-bar-fill", lv_obj_get_class(fill)->name);
    });
}

TEST(QrCodeModule, EncodesItsText) {
    gui_test::run([](gui_test::Displays& d) {
        QRCode* qr = qr_code_alloc(d.root(WidgetDisplayBack));
        // 42 pixels over 21 modules make two pixels per module, so (0, 0) lies in the corner
        // module and (2, 2) in the next one along the diagonal.
        qr_code_set_size(qr, 42);
        qr_code_set_data(qr, "hello");
        lv_obj_t* code = lv_obj_get_child(&qr_code_get_base(qr)->obj, 0);
        EXPECT_EQ(21, lv_qrcode_get_modules(code));
        EXPECT_STREQ("qr_code-qr", lv_obj_get_class(code)->name);
        d.refresh();
        EXPECT_EQ(42, lv_obj_get_width(&qr_code_get_base(qr)->obj));
        EXPECT_EQ(0, *d.back.px(0, 0)) << "a finder pattern's dark corner";
        EXPECT_EQ(255, *d.back.px(2, 2)) << "its light ring";
        qr_code_free(qr);
    });
}

TEST(QrCodeModuleDeathTest, TooMuchTextIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_CRASH(gui_test::run([](gui_test::Displays& d) {
                     QRCode* qr = qr_code_alloc(d.root(WidgetDisplayBack));
                     // The largest QR code holds 2953 bytes, so 3000 cannot fit at any size.
                     qr_code_set_data(qr, std::string(3000, 'x').c_str());
                 }),
                 "");
}

} // namespace
