// `crypto_backup` against the simulated co-processor's user-data area and the card in virtual time: create,
// verify, restore after a change, remove, and the faults (a refused chunk, a read that runs over, silence, a link
// that cannot send, frames the command must drop).

#include <crypto_backup.h>

#include <intercom.h>
#include <shell_test.h>
#include <sim_coprocessor.h>
#include <sim_coprocessor_keystore.h>
#include <sim_gpio.h>
#include <sim_usart.h>
#include <storage_board.h>
#include <teko_hal_serial_control.h>

#include <core/kernel.h>
#include <core/record.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// Types the crypto_backup command into a shell and checks its printed text, the file on the card
// and the bytes in the simulated co-processor. The fixture resets the serial ports and the
// simulated peer, run boots storage, waits for the link and opens the shell, and type sends a line
// and gathers the answer. The simulator's faults are switches that the second test turns on and
// off between commands, so the order of its steps matters: a fault is cleared before a step that
// needs the link to work.
extern "C" void crypto_backup_client_command(PipeSide* pipe, TekoString* args, void* context);

namespace {

// Returns a copy, so an area taken earlier can be compared with the one after a change.
std::vector<uint8_t> area() {
    std::vector<uint8_t> bytes(SIM_COPROCESSOR_USER_DATA_SIZE);
    sim_coprocessor_user_data_get(bytes.data());
    return bytes;
}

class CryptoBackupCommand : public board_test::StorageBoard {
  protected:
    void SetUp() override {
        StorageBoard::SetUp();
        publish_storage_ = true;
        attach();
        // Only stored here: the resets of the ports and the co-processor below are done before
        // this hook starts the link service.
        before_storage_ = [] {
            teko_hal_serial_control_init();
            TekoThread* link = teko_thread_alloc_service("IntercomSrv", 2048, intercom_srv, nullptr);
            teko_thread_start(link);
        };
        sim_gpio_reset();
        for(SimUsart* serial : {&sim_usart1, &sim_usart2, &sim_usart6}) sim_usart_reset(serial);
        // The version is set between detach and attach, so the peer already holds the same version
        // string as the firmware when it appears on the link.
        sim_coprocessor_detach();
        sim_coprocessor_set_version(intercom_get_version_string());
        sim_coprocessor_attach();
        sim_coprocessor_keystore_attach(nullptr);
    }

    void run(const std::function<void(cli_test::Terminal&)>& body) {
        boot([&](Storage* storage) {
            // create writes a file to the backup storage and remove deletes it, so the storage has
            // to be writable.
            storage_backup_set_readonly(storage, false);
            teko_delay_ms(200); // the link comes up
            shell_test::with_shell({{"crypto_backup", crypto_backup_client_command, CliCommandFlagDefault, 4096}},
                                   body);
        });
    }

    // The command's output until its "RET:" line (or the usage).
    static std::string type(cli_test::Terminal& t, const std::string& line) {
        std::string out = t.exchange(line + "\r", 100);
        // Polls at most 400 times 100 ms, 40 seconds of virtual time. After that the output so far
        // is returned, so a command that never answers fails the caller's search for its text
        // instead of hanging the test.
        for(int i = 0; i < 400 && out.find("RET: ") == std::string::npos &&
                       out.find("verify user_data NWP\r\n") == std::string::npos;
            i++) {
            teko_delay_ms(100);
            out += t.take();
        }
        return out;
    }

    // A file that cannot be opened gives an empty vector, so a missing file and an empty one look
    // the same to the caller.
    std::vector<uint8_t> file() const {
        std::ifstream in(host_path(1, "crypto_backup.bin"), std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(CryptoBackupCommand, CreateVerifyRestoreAndRemove) {
    run([&](cli_test::Terminal& t) {
        // Taken before the first command; both the file and the restored area are measured against
        // it.
        const std::vector<uint8_t> original = area();
        std::string out = type(t, "crypto_backup create");
        EXPECT_NE(out.find("\e[32mData successfully created to /bkp/crypto_backup.bin\r\n\e[0m"), std::string::npos)
            << out;
        EXPECT_NE(out.find("RET: 0"), std::string::npos);
        EXPECT_NE(out.find("\rProgress: 100% \r\n"), std::string::npos);
        // Compared inside EXPECT_TRUE, so a mismatch prints the file's size and not thousands of
        // bytes.
        EXPECT_TRUE(file() == original) << file().size();
        EXPECT_NE(type(t, "crypto_backup verify").find("RET: 0"), std::string::npos);

        // A second create reads the whole area, then finds the file there.
        out = type(t, "crypto_backup create");
        EXPECT_NE(out.find("Error: Failed to create to /bkp/crypto_backup.bin"), std::string::npos) << out;
        EXPECT_NE(out.find("RET: 1"), std::string::npos);

        // XOR with 0xFF flips all eight bits, so the byte differs whatever it was: 0x0F becomes
        // 0xF0.
        sim_coprocessor_user_data_poke(100, uint8_t(original[100] ^ 0xFF));
        out = type(t, "crypto_backup verify");
        EXPECT_NE(out.find("Error: Data verification failed to /bkp/crypto_backup.bin"), std::string::npos) << out;
        EXPECT_NE(out.find("RET: 1"), std::string::npos);
        out = type(t, "crypto_backup restore");
        EXPECT_NE(out.find("\rProgress: 100%, write: 20480 bytes\r\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Data successfully restored to /bkp/crypto_backup.bin"), std::string::npos) << out;
        EXPECT_NE(out.find("RET: 0"), std::string::npos);
        // The whole area is compared, so the restore must mend byte 100 and leave the others as
        // they were.
        EXPECT_EQ(area(), original);

        out = type(t, "crypto_backup remove");
        EXPECT_NE(out.find("may result in the device not functioning properly"), std::string::npos);
        EXPECT_NE(out.find("RET: 1"), std::string::npos);
        // Without "Yes" the command only warns and returns 1; the backup must still be there.
        EXPECT_FALSE(file().empty());
        EXPECT_NE(type(t, "crypto_backup remove Yes").find("File /bkp/crypto_backup.bin removed successfully"),
                  std::string::npos);

        // The usage ends without a "RET:" line, so here type stops at the line about verify.
        out = type(t, "crypto_backup");
        EXPECT_NE(out.find("Usage:\r\ncrypto_backup <cmd> <args>\r\nCmd list:\r\n\tcreate\t\t - create user_data NWP"
                           "\r\n\tremove\t\t - remove user_data NWP\r\n"),
                  std::string::npos)
            << out;
    });
}

TEST_F(CryptoBackupCommand, FaultsEndInRetOneAndLeaveTheLinkWorking) {
    run([&](cli_test::Terminal& t) {
        // An ASSERT, since the restores and verifies below need this file.
        ASSERT_NE(type(t, "crypto_backup create").find("RET: 0"), std::string::npos);
        // The 20th chunk refused: NwpDeinit still goes out.
        sim_coprocessor_backup_set_nack_chunk(19);
        // Read before the restore and compared as a difference, so what the create has already
        // counted does not matter.
        const uint32_t deinits = sim_coprocessor_backup_count(3);
        std::string out = type(t, "crypto_backup restore");
        EXPECT_NE(out.find("Error: User data write failed"), std::string::npos) << out;
        EXPECT_NE(out.find("RET: 1"), std::string::npos);
        // Nineteen accepted chunks and the refused one: nothing more is written after the refusal.
        // No earlier step of this test restores, so the total can be compared directly.
        EXPECT_EQ(sim_coprocessor_backup_count(1), 19u + 1u);
        EXPECT_EQ(sim_coprocessor_backup_count(3), deinits + 1);
        sim_coprocessor_backup_set_nack_chunk(-1);

        // One frame more than the area holds: dropped on the receive thread, and the read fails; the thread
        // still hands the keys' channel its events.
        static std::atomic<int> key_events{0};
        auto* intercom = static_cast<Intercom*>(teko_record_open(RECORD_INTERCOM));
        // The callback is a plain function pointer and its lambda can capture nothing, so the
        // counter is static; it is atomic because another thread raises it.
        intercom_channel_open(
            intercom, IntercomChannelIdInput, [](const uint8_t*, size_t, void*) { key_events++; }, nullptr);
        teko_record_close(RECORD_INTERCOM);
        sim_coprocessor_backup_set_overlong(true);
        out = type(t, "crypto_backup verify");
        EXPECT_NE(out.find("Error: Received more than 20480 bytes"), std::string::npos) << out;
        EXPECT_NE(out.find("RET: 1"), std::string::npos);
        sim_coprocessor_backup_set_overlong(false);
        const uint8_t key[4] = {1, 0, 0, 0};
        ASSERT_TRUE(sim_coprocessor_send(IntercomChannelIdInput, key, sizeof(key)));
        // Waits up to 20 times 10 ms, and stops as soon as the event is counted.
        for(int i = 0; i < 20 && key_events.load() == 0; i++) teko_delay_ms(10);
        EXPECT_EQ(key_events.load(), 1);

        // Frames the command must drop, between runs and of a wrong size; then it works as before.
        const uint8_t junk[600] = {};
        sim_coprocessor_send(SIM_COPROCESSOR_BACKUP_CHANNEL, junk, sizeof(junk));
        uint8_t ask[CRYPTO_BACKUP_FRAME_SIZE];
        // This frame is well formed, unlike the 600 zero bytes before it, so it must be dropped
        // because no run is waiting for it.
        crypto_backup_frame_build(ask, CryptoBackupCmdAsk, 0, nullptr, 0);
        sim_coprocessor_send(SIM_COPROCESSOR_BACKUP_CHANNEL, ask, sizeof(ask));
        // Gives both frames time to arrive before the next command starts; otherwise they could
        // fall into its run.
        teko_delay_ms(100);
        EXPECT_NE(type(t, "crypto_backup restore").find("RET: 0"), std::string::npos);

        sim_coprocessor_backup_set_silent(true);
        out = type(t, "crypto_backup verify");
        EXPECT_NE(out.find("Error: NWP initialization timeout"), std::string::npos) << out;
        EXPECT_NE(out.find("RET: 1"), std::string::npos);

        // The link cannot send at all: the command ends in failure instead of waiting on the link.
        sim_coprocessor_backup_set_silent(false);
        // Silence is switched off first, so the timeout comes from the held line alone. This fault
        // stays on, which is why it is the last step.
        sim_coprocessor_inject(SimCoprocessorFaultCtsHeld);
        out = type(t, "crypto_backup create");
        EXPECT_NE(out.find("Error: NWP initialization timeout"), std::string::npos) << out;
        EXPECT_NE(out.find("RET: 1"), std::string::npos);
    });
}

} // namespace
