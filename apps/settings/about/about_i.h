#pragma once

#include "about.h"

#include <app_shell.h>
#include <label.h>

#include <core/teko_string.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ABOUT_APPID "about"

typedef enum : uint32_t {
    AboutSceneIdMain = 0,
    AboutSceneIdGeneral = 1,
    AboutSceneIdFirmware = 2,
    AboutSceneIdCompliance = 3,
    AboutSceneIdLibsList = 4,
    AboutSceneIdLibInfo = 5,
    AboutSceneIdMax = 6,
} AboutSceneId;

/** The main menu's items are their own events; the library list's are the index plus one. */
typedef enum : uint32_t {
    AboutEventAboutToExit = 0,
    AboutEventGeneral = 1,
    AboutEventFirmware = 2,
    AboutEventCompliance = 3,
    AboutEventLibs = 4,
} AboutEvent;

typedef struct {
    AppShell* shell;
    /** The library chosen in the list. */
    uint32_t license_lib_index;
} About;

extern const Scene about_scene_main;
extern const Scene about_scene_general;
extern const Scene about_scene_firmware;
extern const Scene about_scene_compliance;
extern const Scene about_scene_libs_list;
extern const Scene about_scene_lib_info;
extern const SceneArray about_scenes[AboutSceneIdMax];

/** What the General screen tells. A null address is one the co-processor has not reported: its line is left out. */
typedef struct {
    const char* device_name;
    const uint8_t* uid;
    size_t uid_size;
    uint8_t hw_version;
    uint8_t hw_target;
    uint8_t hw_body;
    uint8_t hw_connect;
    const char* wifi_mac;
    const char* ble_mac;
    const uint8_t* usb_mac; /**< 6 bytes */
} AboutGeneralFacts;

typedef struct {
    const char* version;
    const char* branch;
    const char* commit;
    const char* api_version;
    const char* build_date;
    uint32_t uptime_s;
} AboutFirmwareFacts;

/** The screens' texts, with inline colours ("#" in a value is written "##"). */
void about_general_text(TekoString* out, const AboutGeneralFacts* facts);
void about_firmware_text(TekoString* out, const AboutFirmwareFacts* facts);
void about_compliance_info_text(TekoString* out, const char* fcc_id, const char* ic_id);
void about_compliance_message_text(TekoString* out);

/** The text screens' pair of labels (General, Firmware). */
typedef struct {
    Label* front_label;
    Label* back_label;
} AboutTextScene;

void about_text_scene_enter(About* about, AboutTextScene* scene, const char* text);
void about_text_scene_exit(About* about, AboutTextScene* scene);
/** A window a sub-screen scrolled: still and at its top again. GUI lock held. */
void about_rest_window(Widget* window);
/** Back on a sub-screen: its location off the bar, the screen below back. */
bool about_sub_scene_event(About* about, const SceneManagerEvent* event);

#ifdef __cplusplus
}
#endif
