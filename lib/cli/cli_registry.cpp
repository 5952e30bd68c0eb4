#include "cli/cli.h"

#include <core/check.h>
#include <core/mutex.h>

#include <map>
#include <string>

struct CliRegistry {
    // Ordered by name, so help and completion list the commands the same way every time.
    std::map<std::string, CliRegistryCommand> commands;
    TekoMutex* mutex;
};

namespace {

class Locked {
  public:
    explicit Locked(CliRegistry* registry) : registry_(registry) {
        teko_check(teko_mutex_acquire(registry_->mutex, TekoWaitForever) == TekoStatusOk);
    }
    ~Locked() { teko_check(teko_mutex_release(registry_->mutex) == TekoStatusOk); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

  private:
    CliRegistry* registry_;
};

void release(CliRegistryCommand& command) {
    if(command.run_semaphore) teko_semaphore_free(command.run_semaphore);
    command.run_semaphore = nullptr;
}

} // namespace

extern "C" {

CliRegistry* cli_registry_alloc(void) {
    auto* registry = new CliRegistry();
    registry->mutex = teko_mutex_alloc(TekoMutexTypeRecursive);
    return registry;
}

void cli_registry_free(CliRegistry* registry) {
    teko_check(registry);
    teko_check(teko_mutex_acquire(registry->mutex, TekoWaitForever) == TekoStatusOk);
    for(auto& [name, command] : registry->commands) release(command);
    teko_mutex_free(registry->mutex);
    delete registry;
}

void cli_registry_add_command_ex(CliRegistry* registry, const char* name, CliCommandFlag flags,
                                 CliCommandExecuteCallback callback, void* context, size_t stack_size) {
    teko_check(registry);
    teko_check(name);
    teko_check(callback);
    teko_check(!((flags & CliCommandFlagUseShellThread) && (flags & CliCommandFlagDontAttachStdio)));
    std::string key(name);
    teko_check(key.find(' ') == std::string::npos);
    CliRegistryCommand command = {context, callback, flags, stack_size, nullptr};
    if(flags & CliCommandFlagExclusive) command.run_semaphore = teko_semaphore_alloc(1, 1);
    Locked lock(registry);
    auto found = registry->commands.find(key);
    if(found != registry->commands.end()) {
        release(found->second);
        found->second = command;
    } else {
        registry->commands.emplace(std::move(key), command);
    }
}

void cli_registry_add_command(CliRegistry* registry, const char* name, CliCommandFlag flags,
                              CliCommandExecuteCallback callback, void* context) {
    cli_registry_add_command_ex(registry, name, flags, callback, context, CLI_COMMAND_STACK_SIZE_DEFAULT);
}

void cli_registry_delete_command(CliRegistry* registry, const char* name) {
    teko_check(registry);
    teko_check(name);
    std::string key(name);
    const char* blanks = " \t\r\n";
    const size_t first = key.find_first_not_of(blanks);
    if(first == std::string::npos) {
        key.clear();
    } else {
        key = key.substr(first, key.find_last_not_of(blanks) - first + 1);
    }
    for(char& c : key)
        if(c == ' ') c = '_';
    Locked lock(registry);
    auto found = registry->commands.find(key);
    if(found == registry->commands.end()) return;
    release(found->second);
    registry->commands.erase(found);
}

bool cli_registry_get_command(CliRegistry* registry, const TekoString* name, CliRegistryCommand* result) {
    teko_check(registry);
    teko_check(name);
    teko_check(result);
    Locked lock(registry);
    auto found = registry->commands.find(std::string(teko_string_get_cstr(name), teko_string_size(name)));
    if(found == registry->commands.end()) return false;
    *result = found->second;
    return true;
}

void cli_registry_lock(CliRegistry* registry) {
    teko_check(registry);
    teko_check(teko_mutex_acquire(registry->mutex, TekoWaitForever) == TekoStatusOk);
}

void cli_registry_unlock(CliRegistry* registry) {
    teko_check(registry);
    teko_check(teko_mutex_release(registry->mutex) == TekoStatusOk);
}

void cli_registry_walk(CliRegistry* registry, CliRegistryWalkCallback callback, void* context) {
    teko_check(registry);
    teko_check(callback);
    Locked lock(registry);
    for(const auto& [name, command] : registry->commands) callback(name.c_str(), &command, context);
}

} // extern "C"
