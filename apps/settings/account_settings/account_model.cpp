/*
 * Stands between the account screens and the cloud link: it turns the link's events and status
 * into the model's own, and adds a time limit to the wait for a PIN. Events come in on the link's
 * thread and the timeout on the timer's, and both leave through report, so the registered callback
 * must cope with either thread. Requests and queries go straight to the link.
 */
#include "account_settings_i.h"

#include <mqtt.h>

#include <core/check.h>
#include <core/kernel.h>
#include <core/pubsub.h>
#include <core/record.h>
#include <core/timer.h>

#include <cstdlib>

struct AccountModel {
    Mqtt* mqtt;
    TekoPubSubSubscription* mqtt_event_sub;
    TekoTimer* link_timeout_timer;
    AccountModelEventCallback callback;
    void* context;
};

namespace {

// Drops the event when no callback is set, as is the case right after allocation. pin is null and
// expires_at 0 for all but AccountModelEventPinGot.
void report(AccountModel* model, AccountModelEvent event, const char* pin, int64_t expires_at) {
    if(model->callback) model->callback(event, pin, expires_at, model->context);
}

// The cloud link's thread.
void mqtt_event_callback(const void* message, void* context) {
    auto* model = static_cast<AccountModel*>(context);
    const auto* event = static_cast<const MqttEvent*>(message);
    switch(event->type) {
    case MqttEventTypeLinkPinReceived:
        // The wait is over; left running, the timer would later report a timeout for a PIN that
        // did arrive.
        teko_timer_stop(model->link_timeout_timer);
        report(model, AccountModelEventPinGot, event->link_pin.pin, event->link_pin.expires_at);
        break;
    case MqttEventTypeLinkDone:
        report(model, AccountModelEventLinkDone, nullptr, 0);
        break;
    case MqttEventTypeUnlinked:
        report(model, AccountModelEventUnlinked, nullptr, 0);
        break;
    default:
        // Says only that something changed; the listener asks account_model_get_state for the
        // result.
        report(model, AccountModelEventStateChange, nullptr, 0);
        break;
    }
}

// The timer thread.
void link_timeout(void* context) {
    report(static_cast<AccountModel*>(context), AccountModelEventPinTimeout, nullptr, 0);
}

} // namespace

extern "C" {

AccountModel* account_model_alloc(void) {
    auto* model = static_cast<AccountModel*>(calloc(1, sizeof(AccountModel)));
    teko_check(model);
    model->mqtt = static_cast<Mqtt*>(teko_record_open(RECORD_MQTT));
    model->mqtt_event_sub = teko_pubsub_subscribe(mqtt_get_pubsub(model->mqtt), mqtt_event_callback, model);
    model->link_timeout_timer = teko_timer_alloc(link_timeout, TekoTimerTypeOnce, model);
    return model;
}

void account_model_free(AccountModel* model) {
    teko_check(model);
    model->callback = nullptr;
    // Unsubscribing needs the link's pubsub, so it comes before the record is closed.
    teko_pubsub_unsubscribe(mqtt_get_pubsub(model->mqtt), model->mqtt_event_sub);
    teko_timer_free(model->link_timeout_timer);
    teko_record_close(RECORD_MQTT);
    free(model);
}

void account_model_set_event_callback(AccountModel* model, AccountModelEventCallback callback, void* context) {
    // The context goes in before the callback, as report acts as soon as it finds a callback.
    model->context = context;
    model->callback = callback;
}

AccountModelState account_model_get_state(AccountModel* model) {
    switch(mqtt_get_status(model->mqtt)) {
    case MqttStatusConnectedLinked:
        return AccountModelStateConnectedLinked;
    case MqttStatusConnectedNotLinked:
        return AccountModelStateConnectedNotLinked;
    default:
        return AccountModelStateNotConnected;
    }
}

// Goes by the session info and not by the connection status that account_model_get_state reads.
bool account_model_is_linked(AccountModel* model) {
    MqttSessionInfo info = {};
    mqtt_get_session_info(model->mqtt, &info);
    return info.is_valid;
}

void account_model_get_email(AccountModel* model, TekoString* email) {
    MqttSessionInfo info = {};
    // The caller's string is lent to the link as the place to write the address.
    info.email = email;
    mqtt_get_session_info(model->mqtt, &info);
}

bool account_model_request_link_pin(AccountModel* model) {
    // Started before the request, because the PIN arrives on another thread: if it came before a
    // later start, the timer would run on and report a false timeout. A refused request stops it
    // again.
    teko_timer_start(model->link_timeout_timer, teko_ms_to_ticks(ACCOUNT_MODEL_PIN_TIMEOUT_MS));
    if(mqtt_request_link_pin(model->mqtt)) return true;
    teko_timer_stop(model->link_timeout_timer);
    return false;
}

void account_model_unlink(AccountModel* model) {
    mqtt_unlink(model->mqtt);
}

} // extern "C"
