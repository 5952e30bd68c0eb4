#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PipeSide PipeSide;
typedef struct TekoString TekoString;

typedef enum {
    VelmoraInternalApplicationFlagDefault = 0,
    VelmoraInternalApplicationFlagInsomniaSafe = 1,
} VelmoraInternalApplicationFlag;

/** A row of the service and application tables. */
typedef struct {
    int32_t (*app)(void* context);
    const char* name;
    const char* appid;
    size_t stack_size;
    VelmoraInternalApplicationFlag flags;
} VelmoraInternalApplication;

/** A row of the start-up hook table. */
typedef struct {
    void (*callback)(void);
    size_t stack_size;
} VelmoraInternalOnStartHook;

/** A row of the command table; `flags` holds command-flag bits. */
typedef struct {
    void (*callback)(PipeSide* pipe, TekoString* args, void* context);
    const char* name;
    size_t stack_size;
    uint8_t flags;
} VelmoraInternalCommandApplication;

extern const VelmoraInternalApplication VELMORA_SERVICES[];
extern const size_t VELMORA_SERVICES_COUNT;
extern const VelmoraInternalOnStartHook VELMORA_ON_SYSTEM_START[];
extern const size_t VELMORA_ON_SYSTEM_START_COUNT;
extern const VelmoraInternalApplication VELMORA_SYSTEM_APPS[];
extern const size_t VELMORA_SYSTEM_APPS_COUNT;
extern const VelmoraInternalApplication VELMORA_APPS[];
extern const size_t VELMORA_APPS_COUNT;
extern const VelmoraInternalApplication VELMORA_DEBUG_APPS[];
extern const size_t VELMORA_DEBUG_APPS_COUNT;
extern const VelmoraInternalApplication VELMORA_SETTINGS_APPS[];
extern const size_t VELMORA_SETTINGS_APPS_COUNT;
extern const VelmoraInternalCommandApplication VELMORA_CLI_COMMANDS[];
extern const size_t VELMORA_CLI_COMMANDS_COUNT;
extern const char VELMORA_AUTORUN_APP_NAME[];

#ifdef __cplusplus
}
#endif
