// The command "matter": a sub-shell over the Matter service (the switch, its start-up mode, reset, commissioning,
// the fabrics, the certification declaration) that shows Matter events and switch changes as notifications.

#include <matter.h>

#include <cli/cli.h>
#include <containers/pipe.h>

#include <core/check.h>
#include <core/message_queue.h>
#include <core/record.h>
#include <core/teko_string.h>
#include <core/thread.h>

#include <cstdio>
#include <cstring>

namespace {

// Runs a nested shell on the caller's pipe until the user leaves it. The commands call the service
// directly and may block on it. News from the service takes another way: on_event and on_switch
// format a line and put it in the notes queue, and a separate notifier thread prints it to the
// shell. All of this hangs on one MatterCli on the stack of matter_cli_command, so the sources,
// the notifier and the shell must be shut down in that order before it returns.
constexpr uint32_t kNoteDepth = 8;
constexpr size_t kNoteSize = 64;

struct SwitchStateDesc {
    const char* color;
    const char* label;
};
// Indexed by the switch state, with unknown first; format_switch also falls back on that first
// entry.
constexpr SwitchStateDesc kSwitchStates[] = {{"\e[33m", "UNKNOWN"}, {"\e[31m", "OFF"}, {"\e[32m", "ON"}};
// The position is the value passed on as MatterSwitchStartupMode, so the order must follow that
// enum.
constexpr const char* kStartupModes[] = {"OFF", "ON", "TOGGLE", "LAST"};
struct CertificationDesc {
    const char* name;
    const char* description;
};
// Tied to the service by position, not by text: "development" here is index 1, which the service
// stores as "dev".
constexpr CertificationDesc kCertifications[] = {{"production", "for end users"},
                                                 {"development", "for in-house development and testing"},
                                                 {"certification", "for performing certification testing"}};
constexpr const char* kStateNames[] = {"", "started", "complete", "failed"};

// Copied whole into the queue, so the text needs no owner. A note with end set is not printed but
// stops the notifier.
struct Note {
    bool end;
    char text[kNoteSize];
};

struct MatterCli {
    Matter* matter;
    CliRegistry* commands;
    CliShell* shell;
    TekoPubSubSubscription* subscription;
    TekoStateSub* switch_state_sub;
    // Notifications wait here for the shell: the hub and the cell call on the service's thread, which must not
    // wait for a shell that may itself be waiting for the service.
    TekoMessageQueue* notes;
    TekoThread* notifier;
};

void format_switch(char* out, size_t size, uint8_t state) {
    // A value outside the table, such as 7, is shown as UNKNOWN instead of reading past its end.
    const SwitchStateDesc& d = kSwitchStates[state < 3 ? state : 0];
    std::snprintf(out, size, "Switch: %s%s%s", d.color, d.label, "\e[0m");
}

void note(MatterCli* cli, const char* text) {
    Note n = {};
    std::snprintf(n.text, sizeof(n.text), "%s", text);
    // A time-out of 0 because this runs on the service's thread: with eight notes waiting the next
    // one is lost rather than the service held up.
    teko_message_queue_put(cli->notes, &n, 0);
}

int32_t notifier_body(void* context) {
    auto* cli = static_cast<MatterCli*>(context);
    Note n;
    // Notes queued ahead of the end note are still printed, as the queue is emptied in order.
    while(teko_message_queue_get(cli->notes, &n, TekoWaitForever) == TekoStatusOk && !n.end) {
        TekoString* text = teko_string_alloc_set_str(n.text);
        cli_shell_notification_print(cli->shell, text);
        teko_string_free(text);
    }
    return 0;
}

void on_event(const void* message, void* context) {
    auto* cli = static_cast<MatterCli*>(context);
    const auto* event = static_cast<const MatterEvent*>(message);
    char text[kNoteSize];
    switch(event->type) {
    case MatterEventTypeCommissioning: {
        const uint8_t s = event->commissioning.status;
        // A status of 4 or more has no name in the table and prints as empty.
        std::snprintf(text, sizeof(text), "Commissioning status: %s", s < 4 ? kStateNames[s] : "");
        break;
    }
    case MatterEventTypeFabricCountChanged:
        std::snprintf(text, sizeof(text), "Fabrics count: %zu", size_t(event->fabric_count));
        break;
    default:
        text[0] = '\0';
        break;
    }
    note(cli, text);
}

void on_switch(const void* value, void* context) {
    char text[kNoteSize];
    format_switch(text, sizeof(text), *static_cast<const uint8_t*>(value));
    note(static_cast<MatterCli*>(context), text);
}

void print_line(const char* text) {
    std::printf("%s\r\n", text);
}

// Only queues the request. The new state appears later through on_switch, when the service's cell
// changes.
void switch_command(PipeSide*, TekoString* args, void* context) {
    auto* cli = static_cast<MatterCli*>(context);
    if(teko_string_cmpi_str(args, "on") == 0) {
        matter_set_switch_state(cli->matter, MatterSwitchStateOn);
    } else if(teko_string_cmpi_str(args, "off") == 0) {
        matter_set_switch_state(cli->matter, MatterSwitchStateOff);
    } else {
        print_line("Usage: switch <state>");
        print_line("  state: on|off");
    }
}

void startup_command(PipeSide*, TekoString* args, void* context) {
    auto* cli = static_cast<MatterCli*>(context);
    // Compared without regard to case, so "Toggle" gives mode 2. An empty or unknown word falls
    // through to the usage text.
    for(uint8_t mode = 0; mode < 4; mode++) {
        if(teko_string_cmpi_str(args, kStartupModes[mode]) == 0) {
            matter_set_switch_startup_mode(cli->matter, MatterSwitchStartupMode(mode));
            return;
        }
    }
    print_line("Usage: startup <mode>");
    print_line("  mode: off|on|toggle|last");
}

void reset_command(PipeSide*, TekoString*, void* context) {
    matter_factory_reset(static_cast<MatterCli*>(context)->matter, MatterRebootAutomatically);
    print_line("Done. Device will reboot shortly.");
}

// The shell waits here while the service asks the peer for the codes, and notifications can still
// be printed by the notifier meanwhile.
void comm_command(PipeSide*, TekoString*, void* context) {
    MatterCommissioningInfo info = {};
    if(matter_enable_commissioning(static_cast<MatterCli*>(context)->matter, &info) != MatterStatusOk) {
        std::printf("\e[31mfailed to enable commissioning\r\n\e[0m");
        return;
    }
    // The service copies the code arrays as raw bytes, so the last byte is forced to zero before
    // printf reads them as strings.
    info.qr_code[sizeof(info.qr_code) - 1] = '\0';
    info.manual_code[sizeof(info.manual_code) - 1] = '\0';
    std::printf("Manual pairing code : %s\r\n", info.manual_code);
    std::printf("QR code payload     : %s\r\n", info.qr_code);
    std::printf("Ready to pair for   : %lu seconds\r\n", static_cast<unsigned long>(info.window_duration_s));
}

void fabrics_command(PipeSide*, TekoString*, void* context) {
    MatterCommissionedFabrics fabrics = {};
    if(matter_get_commissioned_fabrics(static_cast<MatterCli*>(context)->matter, &fabrics) != MatterStatusOk) {
        std::printf("\e[31mfailed to get fabrics\r\n\e[0m");
    } else if(fabrics.count > 0) {
        std::printf("device is commissioned to %lu fabrics\r\n", static_cast<unsigned long>(fabrics.count));
    } else {
        print_line("device is not commissioned to any fabric");
    }
}

const char* certification_name(uint8_t type) {
    // MatterCertificationTypeNone lies behind the table and is shown as not set.
    return type < 3 ? kCertifications[type].name : "(not set)";
}

// Without an exact name, case included, it lists the state and the choices. "Configured" and
// "effective" are what the service loaded at its start; a type stored a moment ago does not show
// up there until the restart it asks for. The two differ when the wanted file could not be read
// and a later one was taken.
void cd_command(PipeSide*, TekoString* args, void* context) {
    auto* cli = static_cast<MatterCli*>(context);
    for(uint8_t type = 0; type < 3; type++) {
        if(teko_string_cmp_str(args, kCertifications[type].name) == 0) {
            if(matter_set_certification_config(cli->matter, MatterCertificationType(type)) == MatterStatusOk) {
                print_line("Done. Please do a manual hardware reset of both chips.");
            } else {
                print_line("Failed to set configuration");
            }
            return;
        }
    }
    MatterCertificationConfig config = {MatterCertificationTypeNone, MatterCertificationTypeNone};
    matter_get_certification_config(cli->matter, &config);
    std::printf("configured CD : %s\r\n", certification_name(config.wanted));
    std::printf("effective  CD : %s\r\n", certification_name(config.actual));
    print_line("\r\nuse `cd <certificate_name>` to configure new CD");
    print_line("\r\navailable CDs:");
    for(const CertificationDesc& d : kCertifications) std::printf("\t%s:\t%s\r\n", d.name, d.description);
}

void banner(void* context) {
    auto* cli = static_cast<MatterCli*>(context);
    // A local copy from the cell, so the banner shows the state at the moment it is drawn.
    MatterSwitchState state = MatterSwitchStateUnknown;
    teko_state_get(matter_get_switch_state(cli->matter), &state);
    char text[kNoteSize];
    format_switch(text, sizeof(text), state);
    print_line("");
    print_line("\e[30m\e[107m   \xE2\x86\x93  Matter  \e[0m");
    print_line("\e[30m\e[107m  \xE2\x86\x97 \xE2\x86\x96 CLI     \e[0m");
    print_line("");
    std::printf("  %s\r\n", text);
}

} // namespace

extern "C" void matter_cli_command(PipeSide* pipe, TekoString*, void*) {
    // The shell, the callbacks and the notifier thread all keep the address of this local, so none
    // of them may still be active when the function returns.
    MatterCli cli = {};
    // Gives the service up to a second to appear. Nothing has been set up yet on the early return,
    // so there is nothing to undo.
    cli.matter = static_cast<Matter*>(teko_record_open_ex(RECORD_MATTER, 1000));
    if(cli.matter == nullptr) {
        std::printf("\e[31mMatter is not running\r\n\e[0m");
        return;
    }
    cli.commands = cli_registry_alloc();
    cli.shell = cli_shell_alloc(banner, &cli, pipe, cli.commands, nullptr);
    cli_shell_set_prompt(cli.shell, "matter");
    // The queue must exist before the subscriptions below, because their callbacks put notes into
    // it from the service's thread.
    cli.notes = teko_message_queue_alloc(kNoteDepth, sizeof(Note));
    cli.notifier = teko_thread_alloc_ex("MatterCliNote", 2048, notifier_body, &cli);
    teko_thread_start(cli.notifier);
    cli.subscription = teko_pubsub_subscribe(matter_get_pubsub(cli.matter), on_event, &cli);
    cli.switch_state_sub = teko_state_get_subscribe(matter_get_switch_state(cli.matter), nullptr, on_switch, &cli);
    const CliCommandFlag flags = CliCommandFlagUseShellThread;
    cli_registry_add_command(cli.commands, "switch", flags, switch_command, &cli);
    cli_registry_add_command(cli.commands, "startup", flags, startup_command, &cli);
    cli_registry_add_command(cli.commands, "reset", flags, reset_command, &cli);
    cli_registry_add_command(cli.commands, "comm", flags, comm_command, &cli);
    cli_registry_add_command(cli.commands, "fabrics", flags, fabrics_command, &cli);
    cli_registry_add_command(cli.commands, "cd", flags, cd_command, &cli);
    cli_shell_start(cli.shell);
    cli_shell_join(cli.shell);
    // The sources go first: once both subscriptions have ended, no further note can land behind
    // the end note.
    teko_pubsub_unsubscribe(matter_get_pubsub(cli.matter), cli.subscription);
    teko_state_unsubscribe(cli.switch_state_sub);
    Note end = {};
    end.end = true;
    // Waits for a free place, unlike note: if the end note were dropped, the join below would
    // never return.
    teko_message_queue_put(cli.notes, &end, TekoWaitForever);
    teko_thread_join(cli.notifier);
    teko_thread_free(cli.notifier);
    teko_message_queue_free(cli.notes);
    // Freed only after the join, as the notifier prints to this shell until it ends.
    cli_shell_free(cli.shell);
    cli_registry_free(cli.commands);
    teko_record_close(RECORD_MATTER);
}
