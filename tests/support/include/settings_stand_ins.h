#pragma once

// Settings files that tests keep off the card, for the services whose settings are read through a link seam
// (the service calls the file's load and save; a test program links these in its place).
//   teko_test_sysctl_flags: the system-control flags, kept in memory: a load returns what the last save stored.
//   teko_test_usb_network_defaults: the USB network's settings, always the defaults.

#include <sysctl_settings.h>

namespace sim_test {

/** The flags the stand-in file holds; zero until a save or the test sets them. */
SysctlSettingsV1& sysctl_flags();

} // namespace sim_test
