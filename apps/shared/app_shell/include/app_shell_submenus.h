#pragma once

// A text list in the shell's two windows, as settings scenes make them: the same rows on both displays, moving
// together with the keys; only the front rows call back. Each call takes the GUI lock.

#include "app_shell.h"

#include <submenu.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    Submenu* front;
    Submenu* back;
} AppShellSubmenus;

/** Both lists, empty, with their scrollbars. */
AppShellSubmenus app_shell_submenus_alloc(AppShell* shell);
/** One row on each display; `auxiliary_text` may be null. */
void app_shell_submenus_add_item(AppShell* shell, AppShellSubmenus* lists, const char* text, const char* auxiliary_text,
                                 uint32_t index, SubmenuItemCallback callback, void* context);
/** Focuses the row with this index on both displays (none: no change). */
void app_shell_submenus_select(AppShell* shell, AppShellSubmenus* lists, uint32_t index);
void app_shell_submenus_free(AppShell* shell, AppShellSubmenus* lists);

#ifdef __cplusplus
}
#endif
