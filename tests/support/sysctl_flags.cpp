#include "settings_stand_ins.h"

namespace {
SysctlSettingsV1 g_flags = {};
} // namespace

namespace sim_test {

SysctlSettingsV1& sysctl_flags() {
    return g_flags;
}

} // namespace sim_test

extern "C" void sysctl_settings_load(SysctlSettingsV1* settings) {
    *settings = g_flags;
}

extern "C" bool sysctl_settings_save(const SysctlSettingsV1* settings) {
    g_flags = *settings;
    return true;
}
