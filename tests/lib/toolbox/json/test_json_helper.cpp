// JSON configuration files over the storage service on the card model.

#include <log_capture.h>
#include <storage_board.h>

#include <toolbox/json/json_helper.h>

#include <sim_emmc.h>

#include <filesystem>
#include <fstream>

namespace {

// Checks the JSON configuration calls from both sides of the card. A test puts a file there from
// the host or leaves it out, makes its calls inside a booted board, and compares the file from the
// host once the boot has returned. run() keeps the order attach, write, boot, so the content is in
// place before the storage service starts. The expected texts are compact JSON and fix the order
// of members too, because stored() parses and prints again without sorting. A handle goes through
// alloc, open, reads or writes, then free, and the file is judged after the free.
class JsonConfigTest : public board_test::StorageBoard {
  protected:
    // json_config_alloc() is given no Storage, so the service has to be published for the calls to
    // find it. Setting this in the constructor puts it ahead of any boot.
    JsonConfigTest() { publish_storage_ = true; }
    // `content`, when given, is the file "c.json" as the card holds it at start.
    void run(const std::function<void()>& body, const char* content = nullptr) {
        attach();
        // Null leaves the file absent, while "" still creates a file of zero length. Those are two
        // different starting states for the tests.
        if(content) write_host("c.json", content);
        boot([&](Storage*) { body(); });
    }
    // Volume 2 is what the calls under test see as /ext, so "c.json" here is "/ext/c.json" there.
    std::string host(const char* name) const { return host_path(2, name); }
    std::string read_host(const char* name) const {
        // A file that does not exist reads as an empty string, which stored() then reports as
        // "<not JSON>".
        std::ifstream in(host(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void write_host(const char* name, const std::string& text) const {
        // The temporary stream closes at the end of the statement, so the bytes are on the host
        // file before the caller goes on. Earlier content is truncated.
        std::ofstream(host(name), std::ios::binary) << text;
    }
    // Members of the stored object as compact text.
    std::string stored(const char* name) const {
        cJSON* root = cJSON_Parse(read_host(name).c_str());
        if(!root) return "<not JSON>";
        char* text = cJSON_PrintUnformatted(root);
        // The text is copied before it is freed. It is an allocation of its own, apart from the
        // tree, so both need releasing.
        std::string out = text;
        cJSON_free(text);
        cJSON_Delete(root);
        return out;
    }
};

TEST_F(JsonConfigTest, MissingFileFillsItselfWithDefaults) {
    run([] {
        JsonConfig* config = json_config_alloc();
        EXPECT_EQ(json_config_open(config, "/ext/audio.json"), JsonConfigStatusMissing);
        int value = 0;
        const int fallback = 5;
        // Missing is returned even though the value was supplied. The default goes to the caller
        // and also into the file, as the final check on {"key":5} shows.
        EXPECT_EQ(json_config_read_int(config, "key", &value, &fallback), JsonConfigStatusMissing);
        EXPECT_EQ(value, 5);
        int untouched = 9;
        // With no default there is nothing to hand back or store: the variable keeps its 9 and
        // "other" does not appear in the file.
        EXPECT_EQ(json_config_read_int(config, "other", &untouched, nullptr), JsonConfigStatusMissing);
        EXPECT_EQ(untouched, 9);
        EXPECT_EQ(json_config_free(config), JsonConfigStatusOk);
    });
    EXPECT_EQ(stored("audio.json"), R"({"key":5})");
}

// A file larger than the whole heap (written over the command line, say) is a bad file, not a fatal
// allocation at every boot: the defaults, a Warn line, and the file kept aside.
TEST_F(JsonConfigTest, AFileOverTheLimitIsSetAsideAndReadAsABadOne) {
    // Valid JSON of 2600 * 1024 + 25 = 2662425 bytes. Its volume of 50 differs from the default of
    // 70, so a value taken from the oversized file would show.
    const std::string huge = R"({"volume": 50, "pad": ")" + std::string(2600 * 1024, 'x') + "\"}";
    sim_test::LogCapture log;
    run(
        [] {
            JsonConfig* config = json_config_alloc();
            EXPECT_EQ(json_config_open(config, "/ext/c.json"), JsonConfigStatusMissing);
            float volume = 0;
            const float fallback = 70;
            EXPECT_EQ(json_config_read_number(config, "volume", &volume, &fallback), JsonConfigStatusMissing);
            EXPECT_EQ(volume, 70.0f);
            EXPECT_EQ(json_config_free(config), JsonConfigStatusOk);
        },
        huge.c_str());
    EXPECT_EQ(stored("c.json"), R"({"volume":70})");
    // The size alone is compared: a file set aside whole has the same length as what was written.
    EXPECT_EQ(read_host("c.json.bad").size(), huge.size());
    // Comparing with a list of one line also rules out a second warning.
    EXPECT_EQ(log.lines('W'),
              std::vector<std::string>{"JsonConfig: \"/ext/c.json\" is over 16384 bytes: kept aside, defaults used"})
        << log.text();
}

// A sibling left by a cut while it was written, beside a whole file: the file is taken and the sibling goes.
TEST_F(JsonConfigTest, ASiblingBesideAWholeFileIsRemoved) {
    run(
        [this] {
            // Written inside the body, when the service is already up. The text stops before its
            // closing brace and carries 3 instead of 50, so taking the sibling in place of the
            // file would be noticed.
            write_host("c.json.new", "{\"volume\": 3");
            JsonConfig* config = json_config_alloc();
            EXPECT_EQ(json_config_open(config, "/ext/c.json"), JsonConfigStatusOk);
            float volume = 0;
            // Without a default, 50 can come from the file alone.
            EXPECT_EQ(json_config_read_number(config, "volume", &volume, nullptr), JsonConfigStatusOk);
            EXPECT_EQ(volume, 50.0f);
            EXPECT_EQ(json_config_free(config), JsonConfigStatusOk);
        },
        R"({"volume": 50})");
    EXPECT_FALSE(std::filesystem::exists(host("c.json.new")));
}

TEST_F(JsonConfigTest, ReadsByTypeAndDefaultsReplaceOtherTypes) {
    run(
        [] {
            JsonConfig* config = json_config_alloc();
            EXPECT_EQ(json_config_open(config, "/ext/c.json"), JsonConfigStatusOk);
            int num = 0;
            const int five = 5;
            // The stored "5" is a string and is not converted. The default happens to have the
            // same digit, and the unquoted 5 in the final text proves the replacement.
            EXPECT_EQ(json_config_read_int(config, "num", &num, &five), JsonConfigStatusMissing);
            EXPECT_EQ(num, 5);
            float vol = 0;
            EXPECT_EQ(json_config_read_number(config, "vol", &vol, nullptr), JsonConfigStatusOk);
            EXPECT_EQ(vol, 70.0f);
            TekoString* name = teko_string_alloc();
            EXPECT_EQ(json_config_read_str(config, "name", name, "y"), JsonConfigStatusOk);
            EXPECT_STREQ(teko_string_get_cstr(name), "x");
            // A boolean does not pass for a string, so the member true is replaced by the string
            // "on".
            EXPECT_EQ(json_config_read_str(config, "flag", name, "on"), JsonConfigStatusMissing);
            EXPECT_STREQ(teko_string_get_cstr(name), "on");
            teko_string_free(name);
            // A written key moves to the end.
            EXPECT_EQ(json_config_write_bool(config, "vol", false), JsonConfigStatusOk);
            EXPECT_EQ(json_config_free(config), JsonConfigStatusOk);
        },
        R"({"num": "5", "vol": 70, "name": "x", "flag": true})");
    // The order follows from the replacements. From num, vol, name, flag, the default for num
    // gives vol, name, flag, num; the one for flag gives vol, name, num, flag; writing vol puts it
    // last.
    EXPECT_EQ(stored("c.json"), R"({"name":"x","num":5,"flag":"on","vol":false})");
}

TEST_F(JsonConfigTest, NumbersBeyondTheTypeReadAsMissing) {
    // An infinity would be written back as null, and a huge count would read as INT_MAX.
    run(
        [] {
            JsonConfig* config = json_config_alloc();
            EXPECT_EQ(json_config_open(config, "/ext/c.json"), JsonConfigStatusOk);
            const int five = 5;
            const float half = 0.5f;
            // `value` is the expected result in both branches, so rows that are refused hold the
            // default: 0.5 for number reads and 5 for int reads.
            struct Case {
                const char* key;
                bool as_int;
                JsonConfigStatus status;
                float value;
            } cases[] = {
                {"inf", false, JsonConfigStatusMissing, 0.5f},    {"bigf", false, JsonConfigStatusMissing, 0.5f},
                {"big", true, JsonConfigStatusMissing, 5.f},      {"low", true, JsonConfigStatusMissing, 5.f},
                {"edge", true, JsonConfigStatusOk, 2147483647.f}, {"small", false, JsonConfigStatusOk, -3.5f},
            };
            // 1e400 overflows even a double, 1e300 fits a double but not a float or an int, and
            // -2147483649 is one below the smallest int. 2147483647 is the largest int and has to
            // be accepted.
            for(const Case& c : cases) {
                SCOPED_TRACE(c.key);
                if(c.as_int) {
                    int value = 0;
                    EXPECT_EQ(json_config_read_int(config, c.key, &value, &five), c.status);
                    // Both sides round 2147483647 to the same float, so the comparison holds for
                    // the edge row.
                    EXPECT_EQ(float(value), c.value);
                } else {
                    float value = 0;
                    EXPECT_EQ(json_config_read_number(config, c.key, &value, &half), c.status);
                    EXPECT_EQ(value, c.value);
                }
            }
            EXPECT_EQ(json_config_free(config), JsonConfigStatusOk);
        },
        R"({"inf": 1e400, "bigf": 1e300, "big": 1e300, "low": -2147483649, "edge": 2147483647, "small": -3.5})");
    // The two accepted members stay where they were. The four refused ones were replaced by their
    // defaults and follow in the order they were read.
    EXPECT_EQ(stored("c.json"), R"({"edge":2147483647,"small":-3.5,"inf":0.5,"bigf":0.5,"big":5,"low":5})");
}

TEST_F(JsonConfigTest, AWriteReplacesEveryDuplicateOfItsKey) {
    run(
        [] {
            JsonConfig* config = json_config_alloc();
            EXPECT_EQ(json_config_open(config, "/ext/c.json"), JsonConfigStatusOk);
            EXPECT_EQ(json_config_write_int(config, "vol", 9), JsonConfigStatusOk);
            EXPECT_EQ(json_config_free(config), JsonConfigStatusOk);
            // A new handle reads the file again, so the 9 comes from the card and not from the
            // first handle's memory.
            config = json_config_alloc();
            EXPECT_EQ(json_config_open(config, "/ext/c.json"), JsonConfigStatusOk);
            int vol = 0;
            EXPECT_EQ(json_config_read_int(config, "vol", &vol, nullptr), JsonConfigStatusOk);
            EXPECT_EQ(vol, 9);
            EXPECT_EQ(json_config_free(config), JsonConfigStatusOk);
        },
        R"({"vol": 1, "name": "x", "vol": 2})");
    // Both old entries, 1 and 2, are gone. Had one stayed, the key would appear twice here.
    EXPECT_EQ(stored("c.json"), R"({"name":"x","vol":9})");
}

TEST_F(JsonConfigTest, SuccessfulReadsWriteNothing) {
    const std::string text = R"({"vol":70})";
    run(
        [] {
            JsonConfig* config = json_config_alloc();
            EXPECT_EQ(json_config_open(config, "/ext/c.json"), JsonConfigStatusOk);
            float vol = 0;
            // Differs from the stored 70, so a default used by mistake would show.
            const float fallback = 1;
            EXPECT_EQ(json_config_read_number(config, "vol", &vol, &fallback), JsonConfigStatusOk);
            EXPECT_EQ(json_config_free(config), JsonConfigStatusOk);
        },
        text.c_str());
    // The raw bytes are compared, because stored() would hide a change of layout.
    EXPECT_EQ(read_host("c.json"), text); // not even reformatted
}

TEST_F(JsonConfigTest, EmptyOrBrokenFileIsAnEmptyObject) {
    // Three ways to have no usable object: no text, an object cut in the middle of a member, and
    // valid JSON whose root is an array.
    for(const char* content : {"", "{\"vol\": ", "[1, 2]"}) {
        SCOPED_TRACE(content);
        run(
            [] {
                JsonConfig* config = json_config_alloc();
                EXPECT_EQ(json_config_open(config, "/ext/c.json"), JsonConfigStatusMissing);
                EXPECT_EQ(json_config_free(config), JsonConfigStatusOk);
            },
            content);
        // Opening and freeing is enough to leave a valid empty object in place of the bad content.
        EXPECT_EQ(stored("c.json"), "{}");
    }
}

TEST_F(JsonConfigTest, SingleShotOperations) {
    run([] {
        char path[] = "/ext/s.json";
        char key[] = "n";
        EXPECT_EQ(json_config_write_single_int(path, key, 3), JsonConfigStatusOk);
        // The second write opens the file anew and must keep "n" from the first, which the final
        // text checks.
        EXPECT_EQ(json_config_write_single_str(path, "s", "t"), JsonConfigStatusOk);
        float value = 0;
        float fallback = 2.5f;
        EXPECT_EQ(json_config_read_single_number(path, "n", &value, &fallback), JsonConfigStatusOk);
        EXPECT_EQ(value, 3.0f);
        // The backup partition is read-only: the open fails and the default is handed back.
        char readonly[] = "/bkp/s.json";
        // Cleared so that the 3 of the earlier read cannot be taken for the result.
        value = 0;
        EXPECT_EQ(json_config_read_single_number(readonly, "n", &value, &fallback), JsonConfigStatusError);
        EXPECT_EQ(value, 2.5f);
        EXPECT_EQ(json_config_write_single_number(readonly, "n", 1.f), JsonConfigStatusError);
    });
    EXPECT_EQ(stored("s.json"), R"({"n":3,"s":"t"})");
}

TEST_F(JsonConfigTest, FlushCutAtEveryTransferKeepsOldOrNewContent) {
    attach();
    // Old and new have the same length, so a mix of the two is found by content and not by size.
    const std::string old_value(40, 'o');
    const std::string new_value(40, 'n');
    bool reached_end = false;
    // Each round makes a later transfer of the second write fail. The bound of 100 ends the loop
    // if the write never gets through, and the last check then fails.
    for(uint32_t nth = 1; nth < 100 && !reached_end; nth++) {
        SCOPED_TRACE(nth);
        JsonConfigStatus flushed = JsonConfigStatusError;
        if(nth > 1) attach(false);
        boot([&](Storage*) {
            char path[] = "/ext/cut.json";
            // Sets a known old value first, since the round before may have left the new one.
            ASSERT_EQ(json_config_write_single_str(path, "v", old_value.c_str()), JsonConfigStatusOk);
            // Counted after the setup write, so nth = 1 is the first transfer of the write under
            // test. With a count of 30, the failing one is transfer 31.
            const uint32_t start = sim_emmc_transfer_count();
            sim_emmc_fail_transfer(start + nth, SimEmmcCrc);
            flushed = json_config_write_single_str(path, "v", new_value.c_str());
            // The count did not reach the armed transfer, so the write ended before it and no cut
            // point is left to try.
            reached_end = sim_emmc_transfer_count() < start + nth;
        });
        // Disarmed before the next boot, or a failure not yet used up could hit the checking
        // reads.
        sim_emmc_fail_transfer(0, SimEmmcOk);
        // The card is attached again with the files it held, as the open below expects to find
        // cut.json.
        attach(false);
        boot([&](Storage*) {
            JsonConfig* config = json_config_alloc();
            EXPECT_EQ(json_config_open(config, "/ext/cut.json"), JsonConfigStatusOk);
            TekoString* value = teko_string_alloc();
            EXPECT_EQ(json_config_read_str(config, "v", value, nullptr), JsonConfigStatusOk);
            // A reported success must mean the new value is stored. After a failure either value
            // will do, but it has to be whole.
            if(flushed == JsonConfigStatusOk) {
                EXPECT_STREQ(teko_string_get_cstr(value), new_value.c_str());
            } else {
                EXPECT_TRUE(teko_string_equal_str(value, old_value.c_str()) ||
                            teko_string_equal_str(value, new_value.c_str()))
                    << teko_string_get_cstr(value);
            }
            teko_string_free(value);
            json_config_free(config);
        });
    }
    EXPECT_TRUE(reached_end);
}

} // namespace
