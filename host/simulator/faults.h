#pragma once

// Faults a person or a test injects into the running device through the control console: a task that crashes
// or hangs, and the power cut (the process ends at once, as a pulled battery would: nothing is flushed).

namespace sim_host {

/** Exit code of a power cut. */
constexpr int kPowerCutExitCode = 73;

/** Registers the words crash, hang, power-cut and tasks, and the kernel's fault handler. */
void faults_register();

} // namespace sim_host
