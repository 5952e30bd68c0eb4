#pragma once

// Faults a person or a test injects into the running device through the control console: a task that crashes
// or hangs, the power cut (the process ends at once, as a pulled battery would: nothing is flushed), and the
// faults the supervisor reacts to that nothing else on this board causes: a JavaScript fatal error, the smart-home
// service's reboot notice, a co-processor link error and a card partition without a file system.

namespace sim_host {

/** Exit code of a power cut. */
constexpr int kPowerCutExitCode = 73;

/** Registers the words crash, hang, power-cut, tasks, js-fatal, matter-will-reboot, link-error and
 * partition-lost, and the kernel's fault handler. */
void faults_register();

} // namespace sim_host
