// The link state, the log storage and the low-power arbiter as the supervisor's tests record them.

#include "supervisor_fixture.h"

namespace supervisor_test {

Recorded g;

} // namespace supervisor_test

using supervisor_test::g;

extern "C" {
TekoState* intercom_get_state(const Intercom*) {
    return g.link;
}
void low_power_lock(LowPower*) {
    g.locks++;
}
void low_power_unlock(LowPower*) {
    g.unlocks++;
}
bool log_storage_dump(LogStorage*, const char* path) {
    g.dumps++;
    File* file = storage_file_alloc(g.storage);
    bool ok = storage_file_open(file, path, FSAM_WRITE, FSOM_CREATE_ALWAYS);
    const std::string text = "dump " + std::to_string(g.dumps);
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
