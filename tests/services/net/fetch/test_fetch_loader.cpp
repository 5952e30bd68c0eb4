// The downloader on the card against python3's http.server, in real time: what it leaves on the card for a
// whole download, an error page, a short body, a stop, and a file it cannot make.

#include <storage_board.h>

#include <host_relay.h>
#include <update_server.h>

#include <fetch_loader.h>
#include <network.h>
#include <wifi.h>

#include <core/kernel.h>
#include <core/thread.h>
#include <teko_hal_random.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A plain copy of the result. Watch itself cannot be returned by value from the finished download,
// since its atomic member is not copyable.
struct Outcome {
    int status;
    std::string states;
};

// Written by the loader's callbacks and polled by the test. A status of -1 means the done callback
// has not run yet; `states` is read only after it has.
struct Watch {
    std::atomic<int> status{-1};
    std::string states;
};

class FetchLoaderTest : public board_test::StorageBoard {
  protected:
    void SetUp() override {
        board_test::StorageBoard::SetUp();
        publish_storage_ = true;
        clock_ = SimClockModeReal;
        // The size is checked again on the card, where a whole download must leave 100000 bytes.
        std::ofstream(root_.path() + "/bundle.tar", std::ios::binary) << std::string(100000, 'b');
        server_ = std::make_unique<sim_test::UpdateServer>(root_.path());
        ASSERT_TRUE(server_->ready());
        attach();
    }

    // Makes the asynchronous loader blocking: it starts the download, polls until the done
    // callback stores a status, then frees the loader.
    static Outcome download(const char* url, const char* path, bool stop_at_body = false) {
        Watch outcome;
        FetchLoader* loader = fetch_loader_alloc();
        fetch_loader_set_callback_context(loader, &outcome);
        fetch_loader_set_state_callback(loader, [](const char* state, void* context) {
            static_cast<Watch*>(context)->states += std::string(state) + ";";
        });
        fetch_loader_set_done_callback(
            loader, [](FetchStatus status, void* context) { static_cast<Watch*>(context)->status.store(int(status)); });
        fetch_loader_start(loader, url, path);
        while(outcome.status.load() < 0) {
            // The stalled server sends its first bytes and nothing more: a stop then is one mid-way.
            if(stop_at_body) {
                // Gives the connection and the first bytes 300 ms to arrive, then stops once.
                // Clearing the flag lets the later rounds only wait for the status.
                teko_delay_ms(300);
                fetch_loader_stop(loader);
                stop_at_body = false;
            }
            teko_delay_ms(5);
        }
        // Freed while `outcome` is still in scope, because the loader's callbacks hold its
        // address.
        fetch_loader_free(loader);
        return {outcome.status.load(), outcome.states};
    }

    // Boots the card and the network and runs `body` with a relay on port 80 only, so URLs here
    // carry no other port. The relay lasts until `body` returns.
    void with_network(const std::function<void()>& body) {
        boot([&](Storage*) {
            teko_hal_random_init();
            teko_thread_start(teko_thread_alloc_service("WifiSrv", 4096, wifi_srv, nullptr));
            network_on_system_start();
            sim_test::HostRelay relay("127.0.0.1", 80, server_->port());
            ASSERT_TRUE(relay.listening());
            body();
        });
    }

    sim_test::TempFolder root_{"fetch_loader_root"};
    std::unique_ptr<sim_test::UpdateServer> server_;
};

// `states` lists every state text in order, each closed by ";", so an extra or missing report
// fails the case.
struct Case {
    const char* url;
    FetchStatus status;
    const char* states;
    bool file_left;
};

// The order of the cases matters. The first leaves a file at the path they all share, so the 404
// that follows must also get rid of an earlier download's file.
TEST_F(FetchLoaderTest, OnlyAWholeSuccessfulDownloadLeavesItsFile) {
    const Case cases[] = {
        {"http://127.0.0.1/bundle.tar", FetchStatusOk, "Connecting to server...;", true},
        {"http://127.0.0.1/status/404", FetchStatusError, "Connecting to server...;Server answered HTTP 404;", false},
        {"http://127.0.0.1/status/500", FetchStatusError, "Connecting to server...;Server answered HTTP 500;", false},
        {"http://127.0.0.1/close/1000", FetchStatusError, "Connecting to server...;Incomplete response body;", false},
    };
    with_network([&] {
        for(const Case& c : cases) {
            SCOPED_TRACE(c.url);
            // The device's /ext/update/bundle.tar is the file that host_path finds as
            // update/bundle.tar, so the checks below look at the card from the host's side.
            Outcome outcome = download(c.url, "/ext/update/bundle.tar");
            EXPECT_EQ(outcome.status, int(c.status));
            EXPECT_EQ(outcome.states, c.states);
            EXPECT_EQ(std::filesystem::exists(host_path(2, "update/bundle.tar")), c.file_left);
            if(c.file_left) {
                EXPECT_EQ(std::filesystem::file_size(host_path(2, "update/bundle.tar")), 100000u);
            }
        }
        Outcome stopped = download("http://127.0.0.1/stall", "/ext/update/bundle.tar", true);
        EXPECT_EQ(stopped.status, int(FetchStatusAborted));
        EXPECT_FALSE(std::filesystem::exists(host_path(2, "update/bundle.tar")));
        // A path that runs through a file cannot be made: no state text, no connection.
        ASSERT_EQ(download("http://127.0.0.1/bundle.tar", "/ext/update/bundle.tar").status, int(FetchStatusOk));
        // The download just before put a regular file at bundle.tar, so this path would need that
        // file to be a folder.
        Outcome unmade = download("http://127.0.0.1/bundle.tar", "/ext/update/bundle.tar/x");
        EXPECT_EQ(unmade.status, int(FetchStatusError));
        EXPECT_EQ(unmade.states, "");
    });
}

} // namespace
