// The linked account's e-mail and the pairing code with its countdown, each as a front and a back copy built
// from the GUI's modules.

#include "account_settings_i.h"

#include <font_registry.h>
#include <image.h>

#include <lvgl.h>

#include <core/check.h>
#include <toolbox/color.h>

#include <cstdlib>

namespace {

constexpr const char* kFont7 = "/ext/apps_assets/shared/fonts/vorn_regular_7.font";
constexpr const char* kBold10 = "/ext/apps_assets/shared/fonts/vorn_bold_10.font";
constexpr const char* kSuperscript7 = "/ext/apps_assets/shared/fonts/vorn_superscript_7.font";
constexpr const char* kSpinner = "/ext/apps_assets/shared/animations/spinner_front_8x8.anim";

Label* text(Widget* parent, const char* font, uint32_t colour, const char* content) {
    Label* label = label_alloc(parent);
    label_set_font(label, font);
    label_set_text_color(label, color_hex_to_rgb(colour));
    label_set_text(label, content);
    widget_set_size_content(label_get_base(label));
    return label;
}

Image* picture(Widget* parent, const char* path) {
    Image* image = image_alloc(parent);
    image_set_source(image, path);
    widget_set_size_content(image_get_base(image));
    return image;
}

} // namespace

struct AccountInfoView {
    FlexLayout* row;
    Image* image;
    FlexLayout* column;
    Label* connected;
    Label* email;
    Label* arrow;
};

struct LinkPinView {
    FlexLayout* column;
    FlexLayout* row;
    Image* lock;
    AnimPlayer* spinner;
    Label* code;
    Countdown* timer;
    Label* hint;
    LinkPinViewCallback callback;
    void* context;
};

namespace {

// GUI thread, lock held.
void countdown_done(void* context) {
    auto* view = static_cast<LinkPinView*>(context);
    // Once: the countdown calls at every redraw at zero until the view waits again.
    countdown_stop(view->timer);
    if(view->callback) view->callback(view->context);
}

} // namespace

extern "C" {

AccountInfoView* account_info_view_alloc(Widget* parent, bool is_back) {
    teko_check(parent);
    auto* view = static_cast<AccountInfoView*>(calloc(1, sizeof(AccountInfoView)));
    teko_check(view);
    const char* font = is_back ? FONT_REGISTRY_PATH_REGULAR_9 : FONT_REGISTRY_PATH_REGULAR_5;
    view->row = flex_layout_alloc(parent, FlexLayoutTypeRow);
    flex_layout_set_align(view->row, FlexLayoutAlignStart, FlexLayoutAlignCenter, FlexLayoutAlignCenter);
    flex_layout_set_spacing(view->row, is_back ? 6 : 2);
    Widget* row = flex_layout_get_base(view->row);
    if(is_back) widget_set_padding(row, 5, 5, 5, 5);
    view->image = picture(row, is_back ? "/ext/apps_assets/account_settings/images/account_back_11x11.image"
                                       : "/ext/apps_assets/account_settings/images/account_front_ok_8x8.image");
    view->column = flex_layout_alloc(row, FlexLayoutTypeColumn);
    flex_layout_set_align(view->column, FlexLayoutAlignCenter, FlexLayoutAlignStart, FlexLayoutAlignStart);
    flex_layout_set_spacing(view->column, is_back ? 2 : 0);
    flex_layout_set_child_widget_grow(view->row, flex_layout_get_base(view->column), 1);
    view->connected = text(flex_layout_get_base(view->column), font, is_back ? 0xFFFFFF : 0x22C55E, "Connected");
    view->email = text(flex_layout_get_base(view->column), is_back ? kFont7 : font, 0xFFFFFF, "");
    widget_set_width(label_get_base(view->email), LV_PCT(100));
    label_set_long_content_mode(view->email, LabelLongContentModeScroll);
    view->arrow = text(row, font, 0xFFFFFF, ">");
    return view;
}

void account_info_view_free(AccountInfoView* view) {
    teko_check(view);
    label_free(view->arrow);
    label_free(view->email);
    label_free(view->connected);
    flex_layout_free(view->column);
    image_free(view->image);
    flex_layout_free(view->row);
    free(view);
}

void account_info_view_set_state(AccountInfoView* view, const char* email) {
    label_set_text(view->email, email);
}

LinkPinView* link_pin_view_alloc(Widget* parent, bool is_back) {
    teko_check(parent);
    auto* view = static_cast<LinkPinView*>(calloc(1, sizeof(LinkPinView)));
    teko_check(view);
    view->column = flex_layout_alloc(parent, FlexLayoutTypeColumn);
    flex_layout_set_align(view->column, FlexLayoutAlignCenter, FlexLayoutAlignCenter, FlexLayoutAlignCenter);
    flex_layout_set_spacing(view->column, 5);
    view->row = flex_layout_alloc(flex_layout_get_base(view->column), FlexLayoutTypeRow);
    flex_layout_set_align(view->row, is_back ? FlexLayoutAlignCenter : FlexLayoutAlignStart,
                          is_back ? FlexLayoutAlignEnd : FlexLayoutAlignCenter, FlexLayoutAlignCenter);
    flex_layout_set_spacing(view->row, is_back ? 4 : 2);
    Widget* row = flex_layout_get_base(view->row);
    widget_set_height_content(row);
    view->lock = picture(row, is_back ? "/ext/apps_assets/account_settings/images/lock_back_11x11.image"
                                      : "/ext/apps_assets/account_settings/images/lock_front_12x12.image");
    view->spinner = anim_player_alloc(row);
    widget_set_size_content(anim_player_get_base(view->spinner));
    anim_player_set_source(view->spinner, kSpinner);
    anim_player_start(view->spinner);
    view->code = text(row, kBold10, 0xFFFFFF, "");
    widget_set_visible(label_get_base(view->code), false);
    view->timer = countdown_alloc(row);
    widget_set_size_content(countdown_get_base(view->timer));
    countdown_set_text_color(view->timer, color_hex_to_rgb(0xA0A0A0));
    countdown_set_text_font(view->timer, is_back ? kFont7 : kSuperscript7);
    countdown_set_callback(view->timer, countdown_done, view);
    widget_set_visible(countdown_get_base(view->timer), false);
    if(is_back) {
        view->hint = text(flex_layout_get_base(view->column), kFont7, 0x888888,
                          "Enter this code on\n" ACCOUNT_SETTINGS_LINK_SITE);
    } else {
        // The countdown sits in the lower right corner, out of the row.
        widget_set_ignore_layout(countdown_get_base(view->timer), true);
        widget_set_align(countdown_get_base(view->timer), AlignBottomRight);
        widget_set_pos_y(countdown_get_base(view->timer), 1);
    }
    return view;
}

void link_pin_view_free(LinkPinView* view) {
    teko_check(view);
    if(view->hint) label_free(view->hint);
    countdown_free(view->timer);
    label_free(view->code);
    anim_player_free(view->spinner);
    image_free(view->lock);
    flex_layout_free(view->row);
    flex_layout_free(view->column);
    free(view);
}

void link_pin_view_set_state(LinkPinView* view, const char* pin, int64_t expires_at) {
    const bool shown = pin != nullptr;
    widget_set_visible(anim_player_get_base(view->spinner), !shown);
    widget_set_visible(label_get_base(view->code), shown);
    widget_set_visible(countdown_get_base(view->timer), shown);
    if(shown) {
        label_set_text(view->code, pin);
        countdown_begin(view->timer, time_t(expires_at), CountdownDirectionTimeLeft, CountdownShowHourWhenNonZero);
    } else {
        label_set_text(view->code, "");
        countdown_stop(view->timer);
    }
}

void link_pin_view_set_callback(LinkPinView* view, LinkPinViewCallback callback, void* context) {
    view->context = context;
    view->callback = callback;
}

} // extern "C"
