// The simulator: prepares the board (clock mode, state folder, seed, reset by re-execution) and starts the
// firmware as the chip's reset handler would.

#include "checks.h"
#include "control.h"
#include "device_words.h"
#include "keystore_words.h"
#include "facts_words.h"
#include "light_words.h"
#include "display_views.h"
#include "faults.h"
#include "options.h"
#include "power_words.h"
#include "state_folder.h"
#include "usb_forward.h"
#include "wifi_forward.h"

#include "sim_board_chips.h"
#include "sim_board_state.h"
#include "sim_bh1730.h"
#include "sim_bq25798.h"
#include "sim_context.h"
#include "sim_cpu.h"
#include "sim_emmc_factory.h"
#include "sim_identity.h"
#include "sim_kernel.h"
#include "sim_rng.h"
#include "sim_rtc.h"
#include "sim_usart.h"

#include <boot_to_update.h>
#include <main.h>
#include <power.h>
#include <teko_hal_rtc.h>
#include <version/version.h>

#include <cerrno>
#include <ctime>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <linux/close_range.h>
#include <vector>

namespace {

std::string g_program;
std::vector<std::string> g_arguments;

void reexecute() {
    std::fflush(stdout);
    std::fflush(stderr);
    // A reset may come from the crash path: the arguments are built on the host's heap, not the firmware's.
    SimContextScope host(SimContextHost);
    const uint64_t elapsed_ms = sim_clock_now_ns() / 1000000u;
    sim_host::control_prepare_reset(sim_clock_now_ns());
    std::vector<std::string> arguments = sim_host::arguments_after_reset(g_arguments, elapsed_ms);
    arguments.insert(arguments.begin(), g_program);
    std::vector<char*> argv;
    for(std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // What the program holds open goes with the old image: a library's socket left open (a forwarded
    // connection of the user-mode stacks) would keep its peer waiting for ever. The state folder's lock stays.
    const char* lock = std::getenv("VELMORA_SIM_LOCK_FD");
    const unsigned kept = lock ? unsigned(std::strtoul(lock, nullptr, 10)) : 0;
    if(kept > 3) close_range(3, kept - 1, CLOSE_RANGE_CLOEXEC);
    close_range(kept >= 3 ? kept + 1 : 3, ~0u, CLOSE_RANGE_CLOEXEC);
    execv("/proc/self/exe", argv.data());
    std::perror("velmora-sim: reset failed");
}

// The console's last bytes are still on the wire when the run ends; they would reach the terminal.
void drain_console() {
    sim_usart_drain(&sim_usart6);
}

void stop_run(void*) {
    std::string missing;
    if(sim_host::checks_pending_failure(missing)) {
        std::fprintf(stderr, "velmora-sim: check failed: %s\n", missing.c_str());
        sim_host::checks_end_run(sim_host::kCheckFailedExitCode);
    }
    sim_host::checks_end_run(0);
}

void tap_console(void*, const char* text, size_t size) {
    sim_host::checks_console_text(text, size);
}

// The random generator's seed of a real-time run without --seed: each start of a device differs, as on a chip.
uint64_t host_seed() {
    uint64_t seed = 0;
    if(getrandom(&seed, sizeof(seed), 0) != ssize_t(sizeof(seed))) seed = uint64_t(time(nullptr));
    return seed;
}

// A new state folder gets a chip identity drawn from the seed, so runs on fresh folders are the same run.
void seed_identity(uint64_t seed, const std::string& state_dir) {
    struct stat info;
    if(stat((state_dir + "/identity.txt").c_str(), &info) == 0) return;
    uint8_t uid[SIM_IDENTITY_UID_SIZE];
    uint64_t state = seed;
    for(size_t i = 0; i < sizeof(uid); i++) {
        // splitmix64
        state += 0x9E3779B97F4A7C15u;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        uid[i] = uint8_t(z ^ (z >> 31));
    }
    sim_identity_set_uid(uid);
}

// The battery calibration the factory writes onto a new card's backup volume: the simulated battery's table, in
// the calibration file's layout (magic, version 0, then little-endian tolerance, range, points and the rows).
bool write_factory_calibration(const std::string& state_dir) {
    const PowerBatCalibration* cal = power_get_crude_calibration();
    std::string folder = state_dir + "/fat/part1";
    for(const char* part : {"/recovery", "/resources", "/power"}) {
        folder += part;
        if(mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    std::string bytes = std::string("qrvbcal") + char(0);
    for(const uint16_t value : {cal->tolerance, cal->current_range, cal->percent_points, cal->current_points}) {
        bytes += char(value & 0xFF);
        bytes += char(value >> 8);
    }
    bytes.append(reinterpret_cast<const char*>(cal->curves), size_t(cal->current_points) * (cal->percent_points + 4u));
    FILE* file = std::fopen((folder + "/factory.bat_cal").c_str(), "wb");
    if(!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    // A peer that leaves (a control client, a forwarded connection) must cost a write its EPIPE, not the run.
    std::signal(SIGPIPE, SIG_IGN);
    g_program = argv[0];
    g_arguments = sim_host::split_option_values(std::vector<std::string>(argv + 1, argv + argc));
    // A run stopped by a signal keeps its last lines also when its output goes to a file or a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    sim_host::Options options;
    std::string error;
    // The forwarding options are taken out of a copy: a reset re-executes with every argument.
    std::vector<std::string> arguments = g_arguments;
    sim_host::ViewOptions view_options;
    if(!sim_host::usb_forward_take_options(arguments, error) ||
       !sim_host::wifi_forward_take_options(arguments, error) ||
       !sim_host::views_take_options(arguments, view_options, error) ||
       !sim_host::parse_options(arguments, options, error)) {
        std::fprintf(stderr, "velmora-sim: %s\n%s%s%s%s", error.c_str(), sim_host::usage(),
                     sim_host::usb_forward_usage(), sim_host::wifi_forward_usage(), sim_host::views_usage());
        return 2;
    }
    if(options.help) {
        std::printf("%s%s%s%s", sim_host::usage(), sim_host::usb_forward_usage(), sim_host::wifi_forward_usage(),
                    sim_host::views_usage());
        return 0;
    }
    sim_host::faults_register();
    sim_host::device_words_register();
    sim_host::power_words_register();
    sim_host::light_words_register();
    sim_host::keystore_words_register();
    sim_host::facts_words_register();
    sim_host::views_register_words();
    sim_host::checks_register_words();
    if(!options.script.empty() && !sim_host::control_load_script(options.script, error)) {
        std::fprintf(stderr, "velmora-sim: %s\n", error.c_str());
        return 2;
    }
    // Looked at before the folder's files are made: an empty one is from a start that stopped before the board ran.
    struct stat rtc_file;
    const bool new_clock = stat((options.state_dir + "/rtc.bin").c_str(), &rtc_file) != 0 || rtc_file.st_size == 0;
    if(!sim_host::state_folder_prepare(options.state_dir, error)) {
        std::fprintf(stderr, "velmora-sim: %s\n", error.c_str());
        return 2;
    }

    seed_identity(options.seed, options.state_dir);
    if(!sim_board_state_open(options.state_dir.c_str()) || !sim_rtc_state_open(options.state_dir.c_str())) {
        std::fprintf(stderr, "velmora-sim: cannot use the state folder %s: %s\n", options.state_dir.c_str(),
                     std::strerror(errno));
        return 2;
    }
    sim_board_chips_open(options.state_dir.c_str(), version_get_githash(version_get()));
    // Ship mode cuts the supply: the run ends as the device goes dark; a power reset restarts it.
    sim_bq25798_set_power_switch_handler(
        [](int value, void*) {
            if(value != 2) sim_cpu_reset();
            drain_console();
            std::fprintf(stderr, "velmora-sim: the charger cut the power\n");
            std::fflush(stdout);
            std::fflush(stderr);
            _exit(0);
        },
        nullptr);
    // The console port USART6 is the simulator's standard output.
    sim_usart_attach_output(&sim_usart6, STDOUT_FILENO);
    sim_usart_set_output_tap(&sim_usart6, tap_console, nullptr);
    sim_cpu_set_power_off_hook(drain_console);
    // Before the card's set-up: a fault at the first card writes catches the making of a new card.
    sim_host::control_start_script();
    struct stat card_file;
    const bool new_card = stat((options.state_dir + "/emmc.img").c_str(), &card_file) != 0;
    if(!sim_emmc_board_setup(options.state_dir.c_str(), nullptr)) {
        std::fprintf(stderr, "velmora-sim: %s\n", sim_emmc_board_setup_error());
        return 2;
    }
    if(new_card && !write_factory_calibration(options.state_dir)) {
        std::fprintf(stderr, "velmora-sim: cannot write the battery calibration into %s/fat/part1: %s\n",
                     options.state_dir.c_str(), std::strerror(errno));
        return 2;
    }
    // The host has no SRAM where the update stage runs: the loader's jump leaves the image in this file.
    const std::string sram_image = options.state_dir + "/sram.bin";
    platform_boot_set_stage_file(sram_image.c_str());
    sim_rng_set_seed(options.seed_given || options.clock == SimClockModeVirtual ? options.seed : host_seed());
    sim_clock_set_mode(options.clock);
    if(new_clock) {
        // A new board leaves the factory with its clock set and running on the backup battery.
        int64_t start = options.start_time;
        if(start < 0) start = options.clock == SimClockModeReal ? int64_t(time(nullptr)) : sim_host::kVirtualStartTime;
        sim_rtc_factory_start(start);
        sim_rtc_backup_write(0, TEKO_HAL_RTC_MARKER);
    }
    sim_bh1730_set_light(float(options.lux), 0.1f);
    if(!sim_host::usb_forward_start(options.clock == SimClockModeReal, error) ||
       !sim_host::wifi_forward_start(options.clock == SimClockModeReal, error) ||
       !sim_host::views_start(options.state_dir, view_options, error)) {
        std::fprintf(stderr, "velmora-sim: %s\n", error.c_str());
        return 2;
    }
    sim_cpu_set_reset_handler(reexecute);
    sim_cpu_set_interactive(isatty(STDIN_FILENO) != 0);
    if(options.cpu_affinity != -2) sim_kernel_set_cpu_affinity(options.cpu_affinity);
    sim_kernel_set_wait_limit_ms(options.wait_limit_ms);
    if(options.run_for_ms >= 0) {
        sim_event_schedule_at(sim_clock_now_ns() + uint64_t(options.run_for_ms) * 1000000u, stop_run, nullptr);
    }

    sim_host::control_board_started();
    if(!sim_host::control_start_console(options.state_dir, error)) {
        std::fprintf(stderr, "velmora-sim: %s\n", error.c_str());
    }

    // From here on the main thread runs firmware code, as after the chip's reset.
    sim_context_set(SimContextTask);
    firmware_main();
    std::fprintf(stderr, "velmora-sim: the firmware returned\n");
    return 1;
}
