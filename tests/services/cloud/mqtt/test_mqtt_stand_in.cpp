// The cloud link's stand-in: what a test reads back of it, and that a long run of publishes keeps nothing
// more than that.

#include <mqtt_stand_in.h>

#include <core_test.h>

#include <core/memmgr.h>
#include <core/record.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class MqttStandIn : public sim_test::CoreTest {};

// The timer publishes a snapshot of about 570 bytes on every command.
TEST_F(MqttStandIn, ThousandsOfPublishesKeepOnlyTheLastFew) {
    sim_test::run_on_thread([] {
        teko_thread_start(teko_thread_alloc_service("MqttSrv", 2048, mqtt_srv, nullptr));
        auto* mqtt = static_cast<Mqtt*>(teko_record_open(RECORD_MQTT));
        const std::string snapshot(570, 's');
        auto publish = [&](int i) {
            const std::string payload = std::to_string(i) + snapshot;
            mqtt_publish(mqtt, MqttQosAtLeastOnce, "vorn/snapshot", payload.data(), payload.size());
        };
        for(int i = 0; i < 32; i++) publish(i);
        const size_t before = memmgr_get_free_heap();
        for(int i = 32; i < 5000; i++) publish(i);
#if !defined(TEKO_LIBC_HEAP)
        const size_t after = memmgr_get_free_heap();
        // The heap may lose at most 1% of what was free. The min() keeps the unsigned subtraction
        // from wrapping when more is free afterwards than before: the loss then counts as 0.
        EXPECT_LE(before - std::min(before, after), before / 100) << before << " before, " << after << " after";
#else
        (void)before;
#endif
        EXPECT_EQ(mqtt_stand_in_published_count(mqtt), 5000u);
        TekoString* topic = teko_string_alloc();
        TekoString* payload = teko_string_alloc();
        MqttQos qos = MqttQosMax;
        EXPECT_FALSE(mqtt_stand_in_get_published(mqtt, 0, topic, payload, &qos)) << "long gone";
        // The index counts from the first publish and does not shift as old messages drop out. Of
        // 5000, numbers 4984 to 4999 remain, which is 16 messages.
        EXPECT_FALSE(mqtt_stand_in_get_published(mqtt, 4983, topic, payload, &qos));
        ASSERT_TRUE(mqtt_stand_in_get_published(mqtt, 4984, topic, payload, &qos));
        EXPECT_EQ(std::string(teko_string_get_cstr(payload)).rfind("4984s", 0), 0u);
        ASSERT_TRUE(mqtt_stand_in_get_published(mqtt, 4999, topic, payload, &qos));
        EXPECT_STREQ(teko_string_get_cstr(topic), "vorn/snapshot");
        EXPECT_EQ(std::string(teko_string_get_cstr(payload)).rfind("4999s", 0), 0u);
        EXPECT_EQ(qos, MqttQosAtLeastOnce);
        EXPECT_FALSE(mqtt_stand_in_get_published(mqtt, 5000, topic, payload, &qos));
        teko_string_free(payload);
        teko_string_free(topic);
        teko_record_close(RECORD_MQTT);
    });
}

} // namespace
