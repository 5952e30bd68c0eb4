#include "cli_commands.h"

#include <applications.h>
#include <loader.h>

#include <core/check.h>
#include <core/record.h>
#include <teko_hal_nvm.h>

namespace {

// A ParallelUnsafe command holds the loader's lock for its run, so no app starts meanwhile.
bool lock_loader(void*) {
    auto* loader = static_cast<Loader*>(teko_record_open(RECORD_LOADER));
    const bool locked = loader_lock(loader);
    teko_record_close(RECORD_LOADER);
    return locked;
}

void unlock_loader(void*) {
    auto* loader = static_cast<Loader*>(teko_record_open(RECORD_LOADER));
    loader_unlock(loader);
    teko_record_close(RECORD_LOADER);
}

const CliAppGuard kLoaderGuard = {lock_loader, unlock_loader, nullptr};

} // namespace

extern "C" {

void cli_on_system_start(void) {
    cli_set_app_guard(&kLoaderGuard);
    CliRegistry* registry = cli_registry_alloc();
    for(size_t i = 0; i < VELMORA_CLI_COMMANDS_COUNT; i++) {
        const VelmoraInternalCommandApplication& row = VELMORA_CLI_COMMANDS[i];
        cli_registry_add_command_ex(registry, row.name, CliCommandFlag(row.flags), row.callback, nullptr,
                                    row.stack_size);
    }
    // Published complete: whoever opens "cli" finds every row.
    teko_record_create(RECORD_CLI, registry);
    cli_command_update_debug_mode();
}

void cli_command_update_debug_mode(void) {
    auto* registry = static_cast<CliRegistry*>(teko_record_open(RECORD_CLI));
    if(teko_hal_nvm_is_flag_set(TekoHalNvmFlagDebug)) {
        cli_registry_add_command(registry, "gpio", CliCommandFlagDefault, cli_command_gpio, nullptr);
        cli_registry_add_command(registry, "otp", CliCommandFlagDefault, cli_command_otp, nullptr);
    } else {
        cli_registry_delete_command(registry, "gpio");
        cli_registry_delete_command(registry, "otp");
    }
    teko_record_close(RECORD_CLI);
}

} // extern "C"
