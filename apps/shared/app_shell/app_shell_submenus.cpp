/*
 * Keeps a pair of identical lists, one per display, in step, so that one call changes both. Each
 * function takes the GUI lock around its two list calls, so other holders of the lock never find
 * one list changed and the other not. The pair is a plain value held by the caller: alloc comes
 * first, and free nulls both pointers, so a later add, select or free fails its check.
 */
#include "app_shell_submenus.h"

#include <gui.h>

#include <core/check.h>

extern "C" {

AppShellSubmenus app_shell_submenus_alloc(AppShell* shell) {
    Gui* gui = app_shell_get_gui(shell);
    gui_lock(gui);
    const AppShellSubmenus lists = {submenu_alloc(app_shell_get_front_scene_window(shell)),
                                    submenu_alloc(app_shell_get_back_scene_window(shell))};
    widget_set_scrollbar_enabled(submenu_get_base(lists.front), true);
    widget_set_scrollbar_enabled(submenu_get_base(lists.back), true);
    gui_unlock(gui);
    return lists;
}

void app_shell_submenus_add_item(AppShell* shell, AppShellSubmenus* lists, const char* text, const char* auxiliary_text,
                                 uint32_t index, SubmenuItemCallback callback, void* context) {
    teko_check(lists && lists->front && lists->back);
    Gui* gui = app_shell_get_gui(shell);
    gui_lock(gui);
    submenu_add_item(lists->front, text, auxiliary_text, index, callback, context);
    // The back row gets no callback, so choosing a row is reported once, by the front list.
    submenu_add_item(lists->back, text, auxiliary_text, index, nullptr, nullptr);
    gui_unlock(gui);
}

void app_shell_submenus_select(AppShell* shell, AppShellSubmenus* lists, uint32_t index) {
    teko_check(lists && lists->front && lists->back);
    Gui* gui = app_shell_get_gui(shell);
    gui_lock(gui);
    submenu_set_selected_item_index(lists->front, index);
    submenu_set_selected_item_index(lists->back, index);
    gui_unlock(gui);
}

void app_shell_submenus_free(AppShell* shell, AppShellSubmenus* lists) {
    teko_check(lists && lists->front && lists->back);
    Gui* gui = app_shell_get_gui(shell);
    gui_lock(gui);
    submenu_free(lists->front);
    submenu_free(lists->back);
    gui_unlock(gui);
    *lists = {};
}

} // extern "C"
