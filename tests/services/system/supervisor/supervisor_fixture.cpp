// The link state, the log storage and the low-power arbiter as the supervisor's tests record them; the link's
// channels, which nothing of these tests opens.

#include "supervisor_fixture.h"

#include <anim_player_class.h>
#include <lvgl.h>

namespace supervisor_test {

Recorded g;

} // namespace supervisor_test

using supervisor_test::g;

extern "C" {
// Hands out the state that run allocates before it starts the supervisor; the fixture's link
// helper later sets the same object.
TekoState* intercom_get_state(const Intercom*) {
    return g.link;
}
// The Matter service the fixture serves without a link never opens a channel.
IntercomChannel* intercom_channel_open(Intercom*, IntercomChannelId, IntercomRxCallback, void*) {
    return nullptr;
}
size_t intercom_tx(IntercomChannel*, const void*, size_t, uint32_t) {
    return 0;
}
void intercom_reset_other_side(Intercom*) {}
void low_power_lock(LowPower*) {
    g.locks++;
}
void low_power_unlock(LowPower*) {
    g.unlocks++;
}
// Writes a real file whose text carries the call's number, so the first call leaves "dump 1" for a
// test to read on the host. An existing file is replaced, so earlier logs survive only if the
// caller picks a free name.
bool log_storage_dump(LogStorage*, const char* path) {
    g.dumps++;
    File* file = storage_file_alloc(g.storage);
    bool ok = storage_file_open(file, path, FSAM_WRITE, FSOM_CREATE_ALWAYS);
    const std::string text = "dump " + std::to_string(g.dumps);
    // A failed open skips the write, and a short write counts as failure; the file is closed and
    // freed either way.
    ok = ok && storage_file_write(file, text.data(), text.size()) == text.size();
    storage_file_close(file);
    storage_file_free(file);
    return ok;
}
void log_storage_suspend_remote(LogStorage*) {
    g.suspends++;
}
void log_storage_resume_remote(LogStorage*) {}
}

extern "C" const lv_obj_class_t status_view_lvgl_class;

namespace supervisor_test {

namespace {

// Finds the view by its widget class, so other children of the system layer don't matter. Returns
// null when the display has none. The GUI lock must be held.
lv_obj_t* status_view_on(Gui* gui, GuiDisplayId display) {
    auto* root = reinterpret_cast<lv_obj_t*>(gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdSystem), display));
    for(uint32_t i = 0; i < lv_obj_get_child_count(root); i++) {
        lv_obj_t* child = lv_obj_get_child(root, int32_t(i));
        if(lv_obj_check_type(child, &status_view_lvgl_class)) return child;
    }
    return nullptr;
}

bool hidden(lv_obj_t* obj) {
    return lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN);
}

std::string text_of(lv_obj_t* label) {
    return hidden(label) ? "(none)" : lv_label_get_text(label);
}

} // namespace

// The module's parts as it builds them: a container holding the static icon's box, the animated icon's player
// and the labels' container (primary, then auxiliary).
std::map<std::string, std::string> view_parts(Gui* gui, GuiDisplayId display) {
    lv_obj_t* view = status_view_on(gui, display);
    // These are the values watch_views starts from, so a view not yet created records no change.
    if(!view) return {{"view", "hidden"}, {"primary", "(none)"}, {"auxiliary", "(none)"}, {"icon", "none"}};
    lv_obj_t* inner = lv_obj_get_child(view, 0);
    lv_obj_t* icon_box = lv_obj_get_child(inner, 0);
    lv_obj_t* player = lv_obj_get_child(inner, 1);
    lv_obj_t* labels = lv_obj_get_child(inner, 2);
    std::string icon = "none";
    if(!hidden(icon_box)) {
        // An LVGL image source is a descriptor or a path string. A descriptor begins with the
        // magic byte, which tells the two apart; one of 8 by 8 pixels reads as "built-in 8x8".
        const auto* image = static_cast<const lv_image_dsc_t*>(lv_image_get_src(lv_obj_get_child(icon_box, 0)));
        icon = !image ? "(not loaded)"
               : image->header.magic == LV_IMAGE_HEADER_MAGIC
                   ? "built-in " + std::to_string(image->header.w) + "x" + std::to_string(image->header.h)
                   : std::string(reinterpret_cast<const char*>(image));
    } else if(!hidden(player)) {
        const char* path = reinterpret_cast<AnimPlayer*>(player)->file_path;
        icon = std::string(path ? path : "?") + " (animated)";
    }
    return {{"view", hidden(view) ? "hidden" : "shown"},
            {"primary", text_of(lv_obj_get_child(labels, 0))},
            {"auxiliary", text_of(lv_obj_get_child(labels, 1))},
            {"icon", icon}};
}

int32_t Supervisor::watch_views(void* context) {
    auto* self = static_cast<Supervisor*>(context);
    // Indexed by display id, so the order must follow GuiDisplayId.
    const char* const names[GuiDisplayIdMax] = {"front", "back"};
    std::map<std::string, std::string> last;
    // Starting from a hidden view keeps that state out of the lists: a warning that comes and goes
    // leaves "shown", "hidden" and no leading "hidden".
    for(const char* name : names) {
        for(const char* part : {"view", "primary", "auxiliary", "icon"}) {
            last[std::string(name) + " " + part] = std::string(part) == "view"   ? "hidden"
                                                   : std::string(part) == "icon" ? "none"
                                                                                 : "(none)";
        }
    }
    while(self->watching_) {
        // One lock spans both displays, so a round sees them at the same moment. It is released
        // before the sleep to let the GUI work; a value that comes and goes between two rounds is
        // not recorded.
        gui_lock(self->gui);
        for(int d = 0; d < GuiDisplayIdMax; d++) {
            for(const auto& [part, value] : view_parts(self->gui, GuiDisplayId(d))) {
                const std::string key = std::string(names[d]) + " " + part;
                if(last[key] != value) {
                    last[key] = value;
                    self->changes_[key].push_back(value);
                }
            }
        }
        gui_unlock(self->gui);
        teko_delay_ms(10);
    }
    return 0;
}

} // namespace supervisor_test
