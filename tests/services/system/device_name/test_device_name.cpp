// Device information and the device name: validation, the query's last fact, the name service on the card
// model with the cloud link's stand-in (settings file, cell, the "state" message), and `device_info`.

#include <device_info.h>
#include <device_name.h>
#include <mqtt_stand_in.h>

#include <shell_test.h>
#include <storage_board.h>

#include <core/record.h>

#include <FreeRTOS.h>
#include <task.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The order shows where a name breaks two rules: 21 digits and a tab give the illegal character,
// not the length. The row of punctuation is 21 characters long and answers "too long", which
// proves that all of its characters are accepted. Twenty characters is the longest name that
// passes.
TEST(DeviceNameValidate, EachRuleInItsOrder) {
    struct Case {
        const char* name;
        DeviceNameError error;
    };
    const Case cases[] = {
        {"", DeviceNameErrorEmpty},
        {"   ", DeviceNameErrorOnlySpaces},
        {"Desk 1", DeviceNameErrorNone},
        {"Desk \"1\"", DeviceNameErrorNone},
        {"a!()-_=+;:,.?'|#$%^&*", DeviceNameErrorTooLong},
        {"[]{}/\\\"<>@ x", DeviceNameErrorNone},
        {"12345678901234567890", DeviceNameErrorNone},
        {"123456789012345678901", DeviceNameErrorTooLong},
        {"\xC3\xA9", DeviceNameErrorIllegalChar},
        {"Desk\t1", DeviceNameErrorIllegalChar},
        {"Desk~", DeviceNameErrorIllegalChar},
        {"123456789012345678901\t", DeviceNameErrorIllegalChar},
    };
    for(const Case& c : cases) EXPECT_EQ(c.error, device_name_validate(c.name)) << '"' << c.name << '"';
}

// The defaulted comparison includes `last`, so comparing two lists of facts also checks which one
// was marked final.
struct Fact {
    std::string key, value;
    bool last;
    bool operator==(const Fact&) const = default;
};

// Copies both texts, because a segment may pass a temporary, as two_facts does with its joined
// key.
void collect(const char* key, const char* value, bool last, void* context) {
    static_cast<std::vector<Fact>*>(context)->push_back({key, value, last});
}

// Gives a wrong `last` both times: true with a fact still to come, and false on its final one.
// With '_' as the separator the first key arrives as "a_b".
void two_facts(PropertyValueCallback print, char separator, void*, void* context) {
    print((std::string("a") + separator + "b").c_str(), "1", true,
          context); // a segment's own "last" is ignored
    print("c", "2", false, context);
}

// A registered segment with nothing to say. Placed last, it means that the final fact comes from
// an earlier segment, so the position of a segment cannot decide `last`.
void no_facts(PropertyValueCallback, char, void*, void*) {}

// Claims to be final although, in the "two segments" case, two more facts follow it.
void one_fact(PropertyValueCallback print, char, void*, void* context) {
    print("d", "3", true, context);
}

class DeviceInfoQuery : public sim_test::CoreTest {};

TEST_F(DeviceInfoQuery, LastIsTheFinalFactWhicheverSegmentPrintsIt) {
    struct Case {
        const char* name;
        std::vector<DeviceInfoCallback> segments;
        std::vector<Fact> after_hardware;
    };
    const Case cases[] = {
        {"the last segment prints none", {two_facts, no_facts}, {{"a_b", "1", false}, {"c", "2", true}}},
        {"a segment after an empty one", {no_facts, one_fact}, {{"d", "3", true}}},
        {"two segments", {one_fact, two_facts}, {{"d", "3", false}, {"a_b", "1", false}, {"c", "2", true}}},
    };
    sim_test::run_on_thread([&] {
        device_info_on_system_start();
        auto* info = static_cast<DeviceInfo*>(teko_record_open(RECORD_DEVICE_INFO));
        std::vector<Fact> hardware;
        // With no segment registered this gives the built-in facts, which serve as the baseline.
        // Their number is taken from here and not written into the test.
        device_info_query(info, collect, '_', &hardware);
        for(const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Segments print in the order of registration, which the expected lists rely on.
            for(DeviceInfoCallback segment : c.segments) device_info_register_segment(info, segment, nullptr);
            std::vector<Fact> facts;
            device_info_query(info, collect, '_', &facts);
            ASSERT_EQ(hardware.size() + c.after_hardware.size(), facts.size());
            // Something follows the hardware facts in each case, so none of them may still carry
            // the mark that the final one had in the baseline.
            for(size_t i = 0; i < hardware.size(); i++) EXPECT_FALSE(facts[i].last) << facts[i].key;
            EXPECT_EQ(c.after_hardware, std::vector<Fact>(facts.begin() + hardware.size(), facts.end()));
            // Brings the query back to the hardware facts, so the next case does not inherit these
            // segments.
            for(DeviceInfoCallback segment : c.segments) device_info_unregister_segment(info, segment);
        }
        std::vector<Fact> alone;
        device_info_query(info, collect, '_', &alone);
        // Equality covers `last` as well: the final hardware fact has to be marked final again.
        EXPECT_EQ(hardware, alone) << "unregistering removes every segment of the callback";
        teko_record_close(RECORD_DEVICE_INFO);
    });
}

class DeviceNameService : public board_test::StorageBoard {
  protected:
    void SetUp() override {
        board_test::StorageBoard::SetUp();
        attach();
    }

    // Reads the settings straight from the host's side of the card model, past the service. If the
    // file is missing the result is empty, and a search in it fails.
    std::string stored() const {
        std::ifstream in(host_path(2, "apps_data/device_name/settings.json"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

std::vector<std::string> published(Mqtt* mqtt) {
    std::vector<std::string> out;
    TekoString* topic = teko_string_alloc();
    TekoString* payload = teko_string_alloc();
    MqttQos qos;
    for(size_t i = 0; mqtt_stand_in_get_published(mqtt, i, topic, payload, &qos); i++)
        out.push_back(std::string(teko_string_get_cstr(topic)) + " " + std::to_string(qos) + " " +
                      teko_string_get_cstr(payload));
    teko_string_free(topic);
    teko_string_free(payload);
    return out;
}

// The application id is set before the start, so the thread has it from its first instruction. The
// body gets a null argument.
TekoThread* start_service(const char* name, const char* appid, TekoThreadCallback body) {
    TekoThread* thread = teko_thread_alloc_ex(name, 4096, body, nullptr);
    teko_thread_set_appid(thread, appid);
    teko_thread_start(thread);
    return thread;
}

TEST_F(DeviceNameService, StoresPublishesAndListsTheName) {
    boot(
        [&](Storage* storage) {
            // The services reach storage through this record, so it is created before they start.
            teko_record_create(RECORD_STORAGE, storage);
            start_service("MqttSrv", "mqtt", mqtt_srv);
            start_service("DeviceNameSrv", "device_name", device_name_srv);
            // Starts the name service ahead of the device information on purpose: after 50 ms it
            // must still be waiting, and the hook below lets it go on.
            teko_delay_ms(50);
            EXPECT_FALSE(teko_record_exists(RECORD_DEVICE_NAME)) << "waits for the hook's record";
            device_info_on_system_start();
            auto* device_name = static_cast<DeviceName*>(teko_record_open(RECORD_DEVICE_NAME));
            auto* mqtt = static_cast<Mqtt*>(teko_record_open(RECORD_MQTT));
            TekoString* name = teko_string_alloc();
            device_name_get(device_name, name);
            // The name while nothing has been stored yet.
            EXPECT_STREQ("Kestrin", teko_string_get_cstr(name));

            EXPECT_EQ(DeviceNameErrorNone, device_name_set(device_name, "Desk \"1\""));
            // Setting a name publishes at once, before any link status has been given. The quotes
            // are escaped, as the payload is JSON.
            EXPECT_EQ((std::vector<std::string>{"state 1 {\"name\":\"Desk \\\"1\\\"\"}"}), published(mqtt));
            device_name_get(device_name, name);
            EXPECT_STREQ("Desk \"1\"", teko_string_get_cstr(name));
            // The file has a tab after the colon where the published message has none, so the two
            // texts cannot share one expected string.
            EXPECT_NE(std::string::npos, stored().find("\"name\":\t\"Desk \\\"1\\\"\"")) << stored();

            EXPECT_EQ(DeviceNameErrorTooLong, device_name_set(device_name, "123456789012345678901"));
            EXPECT_EQ(DeviceNameErrorEmpty, device_name_set(device_name, ""));
            EXPECT_EQ(1u, mqtt_stand_in_published_count(mqtt)) << "a refused name is not published";
            device_name_get(device_name, name);
            EXPECT_STREQ("Desk \"1\"", teko_string_get_cstr(name));

            EXPECT_EQ(DeviceNameErrorNone, device_name_set(device_name, "back\\slash"));
            // Two messages exist by now, one for each accepted name. This status must not add a
            // third, and the linked one below must.
            mqtt_stand_in_set_status(mqtt, MqttStatusConnectedNotLinked);
            teko_delay_ms(20);
            EXPECT_EQ(2u, mqtt_stand_in_published_count(mqtt)) << "only a linked link asks for the name";
            mqtt_stand_in_set_status(mqtt, MqttStatusConnectedLinked);
            teko_delay_ms(20);
            ASSERT_EQ(3u, mqtt_stand_in_published_count(mqtt));
            // Index 2 is the message caused by the link: the current name again, with its
            // backslash doubled by the JSON escaping.
            EXPECT_EQ("state 1 {\"name\":\"back\\\\slash\"}", published(mqtt)[2]);

            std::string listed;
            shell_test::with_shell({{"device_info", cli_command_device_info}}, [&](cli_test::Terminal& terminal) {
                listed = terminal.exchange("device_info\r", 200);
            });
            const size_t name_at = listed.find("name                          : back\\slash\r\n");
            ASSERT_NE(std::string::npos, name_at) << listed;
            // The row's own colon lies after the start of its label, so a colon found before that
            // point has to belong to an earlier row.
            EXPECT_LT(listed.find(" : "), name_at) << "the hardware facts come first:\n" << listed;
            teko_string_free(name);
        },
        "test");
}

// The cloud link's hub calls on the link's thread with the hub locked, while the device-name thread may be
// publishing to the link: a burst of "linked" never waits (here the scheduler is held, where a wait would stop
// the system) and asks for one publication.
TEST_F(DeviceNameService, ABurstOfLinkedStatusesNeverWaitsAndPublishesOnce) {
    boot(
        [&](Storage* storage) {
            teko_record_create(RECORD_STORAGE, storage);
            start_service("MqttSrv", "mqtt", mqtt_srv);
            start_service("DeviceNameSrv", "device_name", device_name_srv);
            device_info_on_system_start();
            // Opened just for the wait: once the record exists, the service is ready for the
            // link's statuses.
            teko_record_open(RECORD_DEVICE_NAME);
            auto* mqtt = static_cast<Mqtt*>(teko_record_open(RECORD_MQTT));
            vTaskSuspendAll();
            // With the scheduler held, the name thread cannot run between the three calls. It sees
            // the whole burst at once after the resume and answers it with a single message.
            for(int n = 0; n < 3; n++) mqtt_stand_in_set_status(mqtt, MqttStatusConnectedLinked);
            xTaskResumeAll();
            teko_delay_ms(20);
            EXPECT_EQ((std::vector<std::string>{"state 1 {\"name\":\"Kestrin\"}"}), published(mqtt));
        },
        "test");
}

} // namespace
