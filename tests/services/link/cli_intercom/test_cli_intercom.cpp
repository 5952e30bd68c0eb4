// The co-processor's command line through the bridge, against the simulated co-processor's small command
// line in virtual time: a whole session, frames the bridge must drop, every way a connection ends, a second
// `sl_cli`, an unannounced channel and a receive stream that stays full.

#include <cli_intercom.h>

#include "intercom_fixture.h"

#include <cli_test.h>
#include <sim_coprocessor_channels.h>

#include <cli/cli.h>
#include <core/kernel.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace intercom_test;

// Drives the `sl_cli` command from a shell's terminal and checks both the text that comes back and
// what the simulated co-processor counted. with_bridge boots the link in a process of its own,
// puts the bridge and the command on top of it and hands the registry to the test body. open_shell
// and close_shell give that body as many terminals on the one registry as it needs. Time is
// virtual, so the waits in milliseconds are there to let the other threads run.
const char kPrompt[] = ">: ";

// The test holds alices_side and types through it. bobs_side belongs to the shell, which frees it
// when it exits.
struct Shell {
    PipeSideBundle bundle;
    CliShell* shell;
    cli_test::Terminal terminal;
};

Shell* open_shell(CliRegistry* registry) {
    PipeSideBundle bundle = pipe_alloc(8192, 1);
    CliShell* shell = cli_shell_alloc([](void*) {}, nullptr, bundle.bobs_side, registry, nullptr);
    cli_shell_free_pipe_on_exit(shell);
    cli_shell_start(shell);
    auto* out = new Shell{bundle, shell, cli_test::Terminal(bundle.alices_side)};
    // Gives the shell time to print its greeting and first prompt, which take() then throws away,
    // so later exchanges return only their own text.
    teko_delay_ms(20);
    out->terminal.take();
    return out;
}

// The order matters: freeing the test's side breaks the pipe, which makes the shell's thread end,
// and only then can the join return. Joining first would wait for a shell that is still waiting
// for input.
void close_shell(Shell* shell) {
    pipe_free(shell->bundle.alices_side);
    cli_shell_join(shell->shell);
    cli_shell_free(shell->shell);
    delete shell;
}

// One boot: the link, the "cli" registry with `sl_cli`, the bridge, and `body` on a TekoThread.
void with_bridge(uint32_t served, const std::function<void(CliRegistry*)>& body) {
    in_fresh_process([&] {
        power_on();
        // Set before the link starts, because the co-processor announces its served channels
        // during start-up.
        sim_coprocessor_set_served(served);
        sim_coprocessor_channels_attach();
        sim_test::run([&] {
            start();
            CliRegistry* registry = cli_registry_alloc();
            // The exclusive flag is what makes the registry refuse a second `sl_cli` while one is
            // running.
            cli_registry_add_command_ex(registry, "sl_cli", CliCommandFlagExclusive, cli_command_sl_cli, nullptr, 2048);
            teko_record_create(RECORD_CLI, registry);
            TekoThread* service = teko_thread_alloc_ex("CliIntercomSrv", 2048, cli_intercom_srv, nullptr);
            kept().push_back(service);
            teko_thread_start(service);
            // Waits until the bridge has created its record, so the body cannot run the command
            // before the bridge exists.
            teko_record_open(RECORD_CLI_INTERCOM);
            sim_test::advance_ms(100);
            sim_test::run_as_thread([&] {
                body(registry);
                teko_thread_stdout_flush();
            });
            stop();
        });
    });
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for(size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST(CliIntercom, ASessionReachesTheCoprocessorAndItsDisconnectWordBringsThePromptBack) {
    with_bridge(SIM_COPROCESSOR_DEFAULT_SERVED, [](CliRegistry* registry) {
        Shell* shell = open_shell(registry);
        const std::string opened = shell->terminal.exchange("sl_cli\r", 100);
        EXPECT_EQ("sl_cli\r\n" SIM_COPROCESSOR_CLI_PROMPT, opened);
        EXPECT_EQ(1u, sim_coprocessor_cli_spawns());
        EXPECT_EQ("help\r\nhelp, exit\r\nsl> ", shell->terminal.exchange("help\r", 100));

        // Frames the bridge drops, the connection going on.
        const std::vector<std::vector<uint8_t>> bad = {
            {0x8A, 'a', 'b', 'c', 'd', 'e'}, // Data claiming 10 bytes with 5
            {0x82, 'a'}, // claiming 2 with 1
            {0x80}, // Data of nothing
            {0x00}, // Spawn from the co-processor
            {0x41}, // Disconnect with a length
            {0x40, 'x'}, // Disconnect with a payload
            {0xC1, 'x'}, // type 3
        };
        // The top two bits of the first byte are the type and the low six the length: 0x8A is Data
        // (0x80) with length 10, but only 5 bytes follow.
        for(const auto& frame : bad) sim_coprocessor_cli_send_raw(frame.data(), frame.size());
        teko_delay_ms(50);
        EXPECT_EQ("", shell->terminal.take());
        EXPECT_TRUE(sim_coprocessor_cli_connected());
        // The log may or may not have a colour reset after the tag. A line matches only one of the
        // two patterns, so the sum counts each drop once, 7 in all.
        EXPECT_EQ(bad.size(), count(log_text(), "[CliIntercom] \x1b[0mDropped a frame") +
                                  count(log_text(), "[CliIntercom] Dropped a frame"))
            << log_text();

        // 63 bytes of payload in one message, more than one message in a row.
        const std::string long_text(200, 'z');
        // Six bits of length allow 63 bytes a message, so 200 characters go as 63 + 63 + 63 + 11
        // and must arrive joined in order.
        sim_coprocessor_cli_send_text(long_text.c_str());
        teko_delay_ms(50);
        EXPECT_EQ(long_text, shell->terminal.take());

        const std::string ended = shell->terminal.exchange("exit\r", 300);
        EXPECT_NE(std::string::npos, ended.find("exit\r\nbye\r\n")) << ended;
        EXPECT_NE(std::string::npos, ended.find(kPrompt)) << "the shell's prompt is back: " << ended;
        // The co-processor ended this session itself, and the bridge still answers with its own
        // Disconnect, once.
        EXPECT_EQ(1u, sim_coprocessor_cli_disconnects()) << "every end sends Disconnect";
        EXPECT_NE(std::string::npos, shell->terminal.exchange("sl_cli\r", 100).find(SIM_COPROCESSOR_CLI_PROMPT))
            << "a second session after the first";
        EXPECT_EQ(2u, sim_coprocessor_cli_spawns());
        shell->terminal.exchange("exit\r", 300);
        close_shell(shell);
    });
}

TEST(CliIntercom, ASecondSlCliIsRefusedAndClosingTheTerminalSendsDisconnect) {
    with_bridge(SIM_COPROCESSOR_DEFAULT_SERVED, [](CliRegistry* registry) {
        Shell* first = open_shell(registry);
        Shell* second = open_shell(registry);
        first->terminal.exchange("sl_cli\r", 100);
        const std::string refused = second->terminal.exchange("sl_cli\r", 100);
        EXPECT_NE(std::string::npos, refused.find("\x1b[31mcommand `sl_cli` can only be run once")) << refused;
        // The refusal comes before anything reaches the co-processor, so the first session's Spawn
        // is still the only one.
        EXPECT_EQ(1u, sim_coprocessor_cli_spawns());
        // The TCP connection closing breaks the pipe.
        pipe_free(first->bundle.alices_side);
        // The steps of close_shell are spread out here, so that the Disconnect can be checked
        // between the break of the pipe and the join.
        teko_delay_ms(300);
        EXPECT_EQ(1u, sim_coprocessor_cli_disconnects());
        EXPECT_FALSE(sim_coprocessor_cli_connected());
        cli_shell_join(first->shell);
        cli_shell_free(first->shell);
        delete first;
        EXPECT_NE(std::string::npos, second->terminal.exchange("sl_cli\r", 100).find(SIM_COPROCESSOR_CLI_PROMPT))
            << "the bridge is free again";
        second->terminal.exchange("exit\r", 300);
        close_shell(second);
    });
}

TEST(CliIntercom, AnUnannouncedChannelGivesTheRedErrorAndThePrompt) {
    // Clearing the channel's bit leaves the rest of the link as usual, so only the command line
    // stays silent.
    with_bridge(SIM_COPROCESSOR_DEFAULT_SERVED & ~(1u << SIM_COPROCESSOR_CLI_CHANNEL), [](CliRegistry* registry) {
        Shell* shell = open_shell(registry);
        const std::string reply = shell->terminal.exchange("sl_cli\r", 300);
        EXPECT_NE(std::string::npos, reply.find("\x1b[31mThe co-processor's command line did not answer\x1b[0m"))
            << reply;
        EXPECT_NE(std::string::npos, reply.find(kPrompt)) << reply;
        close_shell(shell);
    });
}

TEST(CliIntercom, AFullReceiveStreamDropsBytesWithinABoundedWaitAndTheLinkGoesOn) {
    with_bridge(SIM_COPROCESSOR_DEFAULT_SERVED, [](CliRegistry*) {
        // Nobody attached: every byte stays in the 4096-byte stream.
        const std::string text(63, 'q');
        // 70 messages of 63 bytes are 4410, which is 314 more than the stream holds. After 65 of
        // them 4095 bytes are in, so the 66th finds room for a single byte.
        for(int i = 0; i < 70; i++) sim_coprocessor_cli_send_text(text.c_str());
        const uint32_t began = teko_get_tick();
        teko_delay_ms(2000);
        EXPECT_GE(teko_get_tick() - began, 2000u);
        EXPECT_NE(std::string::npos, log_text().find("Receive stream full")) << log_text();
        EXPECT_EQ(IntercomStatusOk, status(static_cast<::Intercom*>(teko_record_open(RECORD_INTERCOM))))
            << "the link's receive thread was never stalled for good";
        // Pairs with the open inside the status check above.
        teko_record_close(RECORD_INTERCOM);
    });
}

} // namespace
