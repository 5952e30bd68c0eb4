/*
 * Runs the power service on one thread, which owns the charger's state. An event loop feeds that
 * thread from four sides: requests in a message queue, charger interrupts passed on through a
 * semaphore, the USB PD queue, and a periodic tick that reads the charger and works out charge,
 * battery state and events. The public functions at the end mostly fill a PowerMessage and post
 * it; those that need an answer wait on a lock in the message until the handler is done. Setup
 * must finish before the record is created, as clients reach the service through it.
 */
#include "power_i.h"

#include <core/check.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/record.h>
#include <intercom.h>
#include <storage.h>
#include <teko_hal_cortex.h>
#include <teko_hal_gpio.h>
#include <teko_hal_i2c.h>
#include <teko_hal_i2c_config.h>
#include <teko_hal_nvm.h>
#include <teko_hal_power.h>
#include <teko_hal_resources_pins.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

TekoHalI2cBusHandle* const kBus = &teko_hal_i2c_handle_1;

// Indexed by PowerBatteryState, as are the two event tables below, so the order must follow that
// enum: Normal, Low, Critical.
const char* const kStateNames[] = {"Normal", "Low", "Critical"};
const PowerEventType kStartEvents[] = {PowerEventBatteryNormalStart, PowerEventBatteryLowStart,
                                       PowerEventBatteryCriticalStart};
const PowerEventType kStopEvents[] = {PowerEventBatteryNormalStop, PowerEventBatteryLowStop,
                                      PowerEventBatteryCriticalStop};

struct FlagName {
    uint8_t bit;
    const char* text;
};
// Names for the debug log alone. Bits without an entry, such as 11, 13 and 23, still appear in the
// hexadecimal line that on_interrupt writes first.
const FlagName kIrqFlags[] = {
    {0, "\tVbus present"},
    {1, "\tAC1 present"},
    {2, "\tAC2 present"},
    {3, "\tPower good"},
    {4, "\tPoor source"},
    {5, "\tWatchdog"},
    {6, "\tVindpm Votg"},
    {7, "\tIindpm Iotg"},
    {8, "\tBC1.2 done"},
    {9, "\tVbat present"},
    {10, "\tThermal regulation"},
    {12, "\tVbus status"},
    {14, "\tICO status"},
    {15, "\tCharge status"},
    {16, "\tTop off timer"},
    {17, "\tPre charge timer"},
    {18, "\tTrickle charge timer"},
    {19, "\tFast charge timer"},
    {20, "\tVsys min regulation"},
    {21, "\tADC done"},
    {22, "\tDP DM done"},
    {24, "\tThermal shutdown"},
    {25, "\tThermal warm"},
    {26, "\tThermal cool"},
    {27, "\tThermal cold"},
    {28, "\tVbat OTG low"},
};

// Events go out on the power thread, so a subscriber's callback that made a waiting request to
// this service would block the thread that has to answer it.
void publish(Power* power, PowerEventType type) {
    const PowerEvent event = {uint8_t(type)};
    teko_pubsub_publish(power->event_pubsub, &event);
}

bool vbus_present(const Bq25798ChargerStatus& status) {
    return status.status[0] & 0x01;
}

bool battery_present(const Bq25798ChargerStatus& status) {
    return status.status[2] & 0x01;
}

void set_charger_enable(Power* power, bool enable) {
    TEKO_LOG_D(POWER_TAG, "Charger enable: %s", enable ? "true" : "false");
    power->charger_enabled = enable;
    teko_hal_i2c_acquire(kBus);
    bq25798_charge_enable(kBus, enable);
    teko_hal_i2c_release(kBus);
}

// The sign of the action decides: below 0 stops charging, above 0 starts it again, and 0 leaves
// the charger as it is. charger_stopped_by_limit records that the limit switched the charger off,
// so that handle_set_charge_limit can undo it later.
void limit_battery_charge(Power* power) {
    const int action = power_charge_limit_action(uint32_t(power->settings.charge_limit), power->info.charge);
    if(action < 0) {
        TEKO_LOG_D(POWER_TAG, "Charge limit exceeded");
        power->charger_stopped_by_limit = true;
        set_charger_enable(power, false);
    } else if(action > 0) {
        TEKO_LOG_D(POWER_TAG, "Discharge limit exceeded");
        power->charger_stopped_by_limit = false;
        set_charger_enable(power, true);
    }
}

// Stop of the old state goes out before Start of the new one, and the field changes in between.
// Going from Normal to Low publishes BatteryNormalStop, then BatteryLowStart; an unchanged state
// publishes nothing.
void battery_state_transition(Power* power, PowerBatteryState next) {
    if(next == power->battery_state) return;
    TEKO_LOG_D(POWER_TAG, "Battery state transition: %s -> %s", kStateNames[power->battery_state], kStateNames[next]);
    publish(power, kStopEvents[power->battery_state]);
    power->battery_state = next;
    publish(power, kStartEvents[next]);
}

__attribute__((noreturn)) void halt_after_off() {
    // The charger cuts the supply; nothing may run meanwhile.
    for(;;) teko_delay_ms(1000);
}

// Subscribers hear of the shutdown while there is still power, and the bus is taken after that, so
// the event goes out with the bus released.
void handle_shutdown(Power* power) {
    publish(power, PowerEventShutdown);
    teko_hal_i2c_acquire(kBus);
    bq25798_power_switch(kBus, Bq25798PowerOff);
    teko_hal_i2c_release(kBus);
}

// The cases that restart this chip have no break: they count on the reset or jump not coming back.
// The two modes for the 917 alone return, which lets the waiting caller go on.
void handle_reboot(Power* power, PowerRebootMode mode) {
    switch(mode) {
    case PowerRebootNormal917:
        // Through the link, which must sync again with the chip it reset; a board without it has no link to lose.
        if(teko_record_exists(RECORD_INTERCOM)) {
            intercom_reset_other_side(static_cast<Intercom*>(teko_record_open(RECORD_INTERCOM)));
            teko_record_close(RECORD_INTERCOM);
        } else {
            teko_hal_power_reset_917(false);
        }
        return;
    case PowerRebootHardware:
        publish(power, PowerEventShutdown);
        teko_hal_i2c_acquire(kBus);
        bq25798_power_switch(kBus, Bq25798PowerReset);
        teko_hal_i2c_release(kBus);
        teko_delay_ms(100);
        teko_crash("Should never happen");
    case PowerRebootNormal:
        publish(power, PowerEventShutdown);
        teko_hal_power_reset_917(false);
        teko_hal_power_reset();
    case PowerRebootNormalU5:
        publish(power, PowerEventShutdown);
        teko_hal_power_reset();
    case PowerRebootDfuU5:
        publish(power, PowerEventShutdown);
        teko_hal_cortex_jump(TekoHalCortexJumpDFU);
    case PowerRebootDfu917:
        publish(power, PowerEventShutdown);
        teko_hal_power_reset_917(true);
        return;
    }
    teko_crash("Unknown reboot mode");
}

// Takes one reading of the charger and brings the stored state up to date. The reads share one
// hold of the bus, and ok stands to the right of &&, so a failed read does not keep the following
// ones from being made.
void update_info(Power* power) {
    Bq25798ChargerStatus status = {};
    Bq25798ChargerFault fault = {};
    Bq25798AdcValues adc = {};
    teko_hal_i2c_acquire(kBus);
    bool ok = bq25798_get_charger_status(kBus, &status);
    ok = bq25798_get_charger_fault(kBus, &fault) && ok;
    ok = bq25798_get_adc_values(kBus, &adc) && ok;
    const bool enabled = bq25798_is_charge_enabled(kBus);
    teko_hal_i2c_release(kBus);
    if(!ok) {
        // The last good values stay: one failed transfer must not read as an empty battery.
        TEKO_LOG_W(POWER_TAG, "Charger read failed");
        return;
    }

    // shipping_mode_wait is set at start when shipping mode was asked for while USB was plugged
    // in; the supply is cut on the first good reading without USB.
    if(power->shipping_mode_wait && !vbus_present(status)) {
        TEKO_LOG_I(POWER_TAG, "Entering shipping mode...");
        handle_shutdown(power);
        halt_after_off();
    }

    if(!power->state.battery_ready && battery_present(status)) {
        power->state.battery_ready = true;
        publish(power, PowerEventBatteryPresent);
        TEKO_LOG_I(POWER_TAG, "Battery is ready");
    } else if(power->state.battery_ready && !battery_present(status)) {
        power->state.battery_ready = false;
        publish(power, PowerEventBatteryNotPresent);
        TEKO_LOG_I(POWER_TAG, "Battery is not present");
    }
    power->state.usb_connected = vbus_present(status);

    // A value still at 0, as after start, is replaced by the reading itself, since a filter
    // climbing from 0 would need many ticks. From 2500 mV up, one tenth of each new reading goes
    // in: 3700 held and 3800 read gives 3710.
    if(power->info.voltage_battery < 2500.0f) {
        power->info.voltage_battery = float(adc.bat_v);
    } else {
        power->info.voltage_battery = 0.9f * power->info.voltage_battery + 0.1f * float(adc.bat_v);
    }

    const Bq25798ChargerStatusChargeStat stat = bq25798_status_charge(&status);
    const bool charging = stat == Bq25798ChargerStatusChargeStatTrickle || stat == Bq25798ChargerStatusChargeStatPre ||
                          stat == Bq25798ChargerStatusChargeStatFast || stat == Bq25798ChargerStatusChargeStatTaper ||
                          stat == Bq25798ChargerStatusChargeStatTopOff;
    if(charging != power->is_charging) {
        power->is_charging = charging;
        power->info.is_charging = charging;
        publish(power, PowerEventChargingStateUpdate);
    }

    // The calibration table turns voltage and current into a percentage, which power_charge_smooth
    // joins to the previous value. charge_last keeps the fraction between ticks, while the
    // published charge is rounded: 54.6 is shown as 55.
    const uint8_t q = power_get_battery_charge(power->bat_cal, adc.bat_v, adc.bat_i);
    power->charge_last = power_charge_smooth(power->charge_last, q, adc.bat_i);
    const uint8_t charge = uint8_t(std::lround(power->charge_last));
    // The limit is looked at when the whole percentage changes, so an unchanged charge does not
    // rewrite the charger on each tick.
    if(charge != power->info.charge) {
        power->info.charge = charge;
        publish(power, PowerEventChargeAmountUpdate);
        limit_battery_charge(power);
    }

    power->info.is_full_charged = stat == Bq25798ChargerStatusChargeStatTermination;
    power->info.current_battery = adc.bat_i;
    // The field is unsigned and a negative current would turn into a huge one, so it is stored as
    // 0.
    power->info.current_usb = uint32_t(adc.usb_i < 0 ? 0 : adc.usb_i);
    power->info.voltage_usb = float(adc.usb_v);
    power->info.temperature_charger = adc.temp_charger;
    power->info.temperature_battery = adc.temp_bat_pct;
    power->info.charge_ilim_usb = power->input_current_limit;
    power->info.charge_ilim_battery = power->charger_current_limit;
    power->info.charge_enabled = enabled;
    power->info.charge_level_limit = uint32_t(power->settings.charge_limit);
    std::memcpy(power->info.debug.charger_status, status.status, sizeof status.status);
    std::memcpy(power->info.debug.charger_fault, fault.fault, sizeof fault.fault);

    // PD starts once, and not before the charger reports fast charging or a later stage; trickle
    // and pre-charge do not count. The flag goes up before the start, so a report made during it
    // already finds PD marked as started in handle_pd_update.
    if(!power->state.pd_initialized &&
       (stat == Bq25798ChargerStatusChargeStatFast || stat == Bq25798ChargerStatusChargeStatTaper ||
        stat == Bq25798ChargerStatusChargeStatTopOff || stat == Bq25798ChargerStatusChargeStatTermination)) {
        TEKO_LOG_I(POWER_TAG, "Initializing USB PD");
        power->state.pd_initialized = true;
        power_usb_pd_start(power->usb_pd);
    }

    battery_state_transition(power, power_battery_state_next(power->battery_state, power->info.charge, charging));
}

void tick(void* context) {
    auto* power = static_cast<Power*>(context);
    if(power->state.charger_alive) update_info(power);
    // Storage may come up after this service, so the tick looks for its record until the settings
    // have been read once. The defaults from power_alloc serve in the meantime.
    if(!power->settings_first_loaded && teko_record_exists(RECORD_STORAGE)) {
        power_settings_load(&power->settings);
        power->settings_first_loaded = true;
    }
}

void on_interrupt(TekoEventLoopObject, void* context) {
    auto* power = static_cast<Power*>(context);
    // Takes the count that woke the loop. The semaphore holds at most 1, so a burst of edges is
    // served by one pass that reads the flags together.
    teko_check(teko_semaphore_acquire(power->gpio_semaphore, 0) == TekoStatusOk);
    teko_hal_i2c_acquire(kBus);
    uint32_t flags = 0;
    bq25798_get_charger_irq_flags(kBus, &flags);
    TEKO_LOG_D(POWER_TAG, "Charger Interrupt flags: %08lX", static_cast<unsigned long>(flags));
    for(const FlagName& flag : kIrqFlags) {
        if(flags & (1u << flag.bit)) TEKO_LOG_D(POWER_TAG, "%s", flag.text);
    }
    Bq25798ChargerStatus status = {};
    bq25798_get_charger_status(kBus, &status);
    // Bit 0 says that VBUS is concerned, and the status tells whether it is there now. The input
    // limit is written again when it is; the event goes out when the stored state differs.
    if(flags & 0x01) {
        const bool present = vbus_present(status);
        if(present) bq25798_set_input_current_limit(kBus, power->input_current_limit);
        if(present != power->state.usb_connected) {
            power->state.usb_connected = present;
            publish(power, PowerEventUsbConnectionStateUpdate);
        }
    }
    bq25798_adc_enable(kBus, true);
    teko_hal_i2c_release(kBus);
}

// The interrupt side just releases the semaphore; the bus work is left to on_interrupt on the
// power thread.
void irq_callback(void* context) {
    teko_semaphore_release(static_cast<Power*>(context)->gpio_semaphore);
}

void handle_pd_update(Power* power, uint32_t voltage, uint32_t current) {
    TEKO_LOG_I(POWER_TAG, "USB PD Mode: %.3fV %.3fA", double(voltage) / 1000.0, double(current) / 1000.0);
    PowerUsbPdCapability caps = {};
    power_usb_pd_get_capabilities(power->usb_pd, &caps);
    TEKO_LOG_I(POWER_TAG, "PD Capabilities: %u (default %.3fA)", unsigned(caps.cap_number),
               double(caps.passive_mode_current) / 1000.0);
    for(uint8_t i = 0; i < caps.cap_number; i++) {
        const PowerPdCapability& c = caps.cap[i];
        if(c.is_fixed) {
            TEKO_LOG_I(POWER_TAG, "[%u] fixed %.3fV %.3fA", unsigned(c.pdo_id), double(c.voltage_min) / 1000.0,
                       double(c.current_max) / 1000.0);
        } else {
            TEKO_LOG_I(POWER_TAG, "[%u] PPS %.3f-%.3fV %.3fA", unsigned(c.pdo_id), double(c.voltage_min) / 1000.0,
                       double(c.voltage_max) / 1000.0, double(c.current_max) / 1000.0);
        }
    }
    power->pd_info.voltage_set = voltage;
    power->pd_info.current_max = current;
    power->pd_info.cc_line = caps.cc_line;
    power->pd_info.cap_id = caps.cap_id_current;
    power->pd_info.passive_mode_current = caps.passive_mode_current;
    power->pd_info.cap_number = caps.cap_number;
    std::memcpy(power->pd_info.cap, caps.cap, sizeof caps.cap);
    // A 5 V contract with a source that offers more than one capability is followed by a request
    // for 9000 mV, where current 0 stands for the capability's maximum. A new contract comes back
    // as another report; at 9000 mV this test no longer holds, so nothing more is asked.
    if(voltage == 5000 && caps.cap_number > 1 && power->state.pd_initialized) {
        power_usb_pd_request_power(power->usb_pd, 9000, 0);
    }
    // The charger takes at most 3300 mA in.
    power->input_current_limit = current > 3300 ? 3300 : current;
    // The limit is kept as well as written, since on_interrupt writes it again when VBUS returns.
    // A contract of 5000 mA leaves 3300 here.
    teko_hal_i2c_acquire(kBus);
    bq25798_set_input_current_limit(kBus, power->input_current_limit);
    teko_hal_i2c_release(kBus);
}

void handle_set_charge_limit(Power* power, int limit) {
    power->settings.charge_limit = limit;
    power_settings_save(&power->settings);
    power->info.charge_level_limit = uint32_t(limit);
    // Say the charger was stopped at a limit of 80 and the limit now goes to 100. When the action
    // for 100 is 0, the charger is switched on again here; one that a user had switched off stays
    // off, as charger_stopped_by_limit is false then.
    if(power_charge_limit_action(uint32_t(limit), power->info.charge) == 0 && (limit >= 100 || limit <= 10)) {
        // A limit that no longer acts hands back the charger it had stopped.
        if(power->charger_stopped_by_limit) {
            power->charger_stopped_by_limit = false;
            set_charger_enable(power, true);
        }
        return;
    }
    limit_battery_charge(power);
}

void handle_message(Power* power, PowerMessage& m) {
    switch(m.type) {
    case PowerMessageTypeOff:
        handle_shutdown(power);
        halt_after_off();
    case PowerMessageTypeReboot:
        handle_reboot(power, m.reboot_mode);
        break;
    case PowerMessageTypeGetInfo:
        *m.power_info = power->info;
        break;
    case PowerMessageTypeIsUsbConnected:
        *m.param_bool = power->state.usb_connected;
        break;
    case PowerMessageTypeIsBatteryReady:
        *m.param_bool = power->state.battery_ready;
        break;
    case PowerMessageTypeChargeEnable:
        // With the flag cleared, handle_set_charge_limit no longer takes a charger switched off
        // here for one stopped by the limit.
        power->charger_stopped_by_limit = false;
        set_charger_enable(power, *m.param_bool);
        break;
    case PowerMessageTypeSetChargeLimit:
        handle_set_charge_limit(power, *m.param_int);
        break;
    case PowerMessageTypeSetChargeCurrent:
        power->charger_current_limit = uint32_t(*m.param_int);
        teko_hal_i2c_acquire(kBus);
        bq25798_set_charge_current_limit(kBus, power->charger_current_limit);
        teko_hal_i2c_release(kBus);
        break;
    case PowerMessageTypePdGetInfo:
        *m.pd_info = power->pd_info;
        break;
    case PowerMessageTypePdRequest:
        if(power->state.battery_ready && power->state.pd_initialized) {
            power_usb_pd_request_power(power->usb_pd, m.pd_mode.voltage, m.pd_mode.current);
        }
        break;
    case PowerMessageTypeLoadBatCal: {
        // The message owns the path, so it is freed whether or not the file loads. A null result
        // keeps the table in use; otherwise the new table is in place before the old one goes, as
        // update_info needs bat_cal on each reading.
        PowerBatCalibration* cal = power_load_bat_calibration(m.param_str_owned);
        free(m.param_str_owned);
        if(cal) {
            PowerBatCalibration* old = power->bat_cal;
            power->bat_cal = cal;
            power_free_bat_calibration(old);
        }
        break;
    }
    case PowerMessageTypeUsbPdUpdate:
        handle_pd_update(power, m.pd_mode.voltage, m.pd_mode.current);
        break;
    case PowerMessageTypeCanPowerOff:
        *m.param_bool = power->state.charger_alive && !power->state.usb_connected;
        break;
    case PowerMessageTypeCount:
        teko_crash("Unknown power message");
    }
}

void messages_arrived(TekoEventLoopObject, void* context) {
    auto* power = static_cast<Power*>(context);
    PowerMessage message;
    teko_check(teko_message_queue_get(power->message_queue, &message, 0) == TekoStatusOk);
    teko_check(unsigned(message.type) < PowerMessageTypeCount);
    handle_message(power, message);
    // Unlocked after the handler, since answers are written through pointers into the waiting
    // caller's stack frame.
    if(message.lock) api_lock_unlock(message.lock);
}

// With wait set, the call returns after the message has been handled, so it may carry pointers to
// the caller's locals; without it, the message must own what it points to. Waiting on the power
// thread itself would block for good, because that thread does the unlocking.
void post(Power* power, PowerMessage message, bool wait) {
    teko_check(power);
    if(wait) message.lock = api_lock_alloc_locked();
    teko_check(teko_message_queue_put(power->message_queue, &message, TekoWaitForever) == TekoStatusOk);
    if(wait) api_lock_wait_unlock_and_free(message.lock);
}

bool ask_bool(Power* power, PowerMessageType type) {
    bool value = false;
    PowerMessage m = {};
    m.type = type;
    m.param_bool = &value;
    post(power, m, true);
    return value;
}

// Must run on the service's own thread, whose id is kept for power_on_usb_pd_update. calloc leaves
// flags false and numbers 0, so the code below sets the defaults that differ or matter to the
// reader.
Power* power_alloc() {
    auto* power = static_cast<Power*>(calloc(1, sizeof(Power)));
    power->thread = teko_thread_get_current_id();
    power->event_loop = teko_event_loop_alloc();
    power->message_queue = teko_message_queue_alloc(4, sizeof(PowerMessage));
    power->gpio_semaphore = teko_semaphore_alloc(1, 0);
    power->input_current_limit = POWER_INPUT_CURRENT_MA;
    power->charger_current_limit = POWER_CHARGE_CURRENT_MA;
    power->charger_enabled = true;
    power->battery_state = PowerBatteryStateNormal;
    // Drops const because the field also holds tables loaded from files, which do get freed. This
    // built-in one serves until such a file has been read.
    power->bat_cal = const_cast<PowerBatCalibration*>(power_get_crude_calibration());
    // Lies below any real percentage, so it cannot be mistaken for a charge already measured.
    power->charge_last = -1.0f;
    power->settings.charge_limit = 100;
    power->info.charge_level_limit = 100;
    teko_event_loop_subscribe_message_queue(power->event_loop, power->message_queue, TekoEventLoopEventIn,
                                            messages_arrived, power);
    TekoMessageQueue* pd_queue = nullptr;
    power->usb_pd = power_usb_pd_alloc(power, &pd_queue);
    teko_event_loop_subscribe_message_queue(power->event_loop, pd_queue, TekoEventLoopEventIn, power_usb_pd_msg_handler,
                                            power->usb_pd);
    teko_event_loop_tick_set(power->event_loop, POWER_TICK_MS, tick, power);
    PowerMessage load = {};
    load.type = PowerMessageTypeLoadBatCal;
    load.param_str_owned = strdup(POWER_BAT_CAL_PATH);
    // The queue has just been made and holds 4 messages, so a put without waiting succeeds; the
    // file is read once the loop runs.
    teko_check(teko_message_queue_put(power->message_queue, &load, 0) == TekoStatusOk);
    power->event_pubsub = teko_pubsub_alloc();
    return power;
}

void power_run(Power* power) {
    TEKO_LOG_I(POWER_TAG, "Configuring interrupt source");
    // Hooked up before the charger is configured: an edge during setup stays in the semaphore
    // until the loop starts.
    teko_event_loop_subscribe_semaphore(power->event_loop, power->gpio_semaphore, TekoEventLoopEventIn, on_interrupt,
                                        power);
    teko_hal_gpio_init(&gpio_bq25798_irq, GpioModeInterruptFall, GpioPullNo, GpioSpeedLow);
    teko_hal_gpio_add_int_callback(&gpio_bq25798_irq, irq_callback, power);

    TEKO_LOG_I(POWER_TAG, "Initializing charger");
    teko_hal_i2c_acquire(kBus);
    if(bq25798_init(kBus)) {
        TEKO_LOG_I(POWER_TAG, "Charger is ready");
        power->state.charger_alive = true;
        bq25798_reset(kBus);
        bq25798_set_cfg(kBus);
    } else {
        TEKO_LOG_E(POWER_TAG, "Charger is absent");
    }
    Bq25798ChargerStatus status = {};
    if(power->state.charger_alive && bq25798_get_charger_status(kBus, &status)) {
        power->state.usb_connected = vbus_present(status);
        // Marked here so the first tick does not announce the battery a second time.
        power->state.battery_ready = battery_present(status);
    }
    teko_hal_i2c_release(kBus);
    if(power->state.battery_ready) {
        publish(power, PowerEventBatteryPresent);
        TEKO_LOG_I(POWER_TAG, "Battery is present");
    } else {
        publish(power, PowerEventBatteryNotPresent);
        TEKO_LOG_I(POWER_TAG, "Battery is not present");
    }

    power->state.pd_initialized = false;
    power->info.voltage_battery = 0;
    if(power->state.charger_alive) {
        teko_hal_i2c_acquire(kBus);
        bq25798_set_charge_current_limit(kBus, power->charger_current_limit);
        bq25798_set_charge_voltage_limit(kBus, POWER_CHARGE_VOLTAGE_MV);
        teko_hal_i2c_release(kBus);
    }

    if(teko_hal_nvm_is_flag_set(TekoHalNvmFlagRebootIntoShippingMode)) {
        // Cleared before acting on it, so the next start is a normal one and not another way into
        // shipping mode.
        teko_hal_nvm_reset_flag(TekoHalNvmFlagRebootIntoShippingMode);
        power->shipping_mode_wait = true;
        if(power->state.usb_connected) {
            TEKO_LOG_I(POWER_TAG, "Awaiting for USB to be disconnected to enter shipping mode...");
        } else {
            TEKO_LOG_I(POWER_TAG, "Entering shipping mode...");
            handle_shutdown(power);
            halt_after_off();
        }
    }

    // Created last, so a client that opens it finds the charger setup done. The battery event
    // above came too early for such a client, which can ask power_is_battery_ready instead.
    teko_record_create(RECORD_POWER, power);
    TEKO_LOG_I(POWER_TAG, "Running event loop");
    for(;;) teko_event_loop_run(power->event_loop);
}

} // namespace

extern "C" {

int32_t power_srv_app(void*) {
    power_run(power_alloc());
    return 0;
}

TekoPubSub* power_get_pubsub(Power* power) {
    // Needs no message: the hub is made in power_alloc, before the record exists, and is not
    // replaced afterwards.
    teko_check(power);
    return power->event_pubsub;
}

void power_get_info(Power* power, PowerInfo* info) {
    teko_check(info);
    PowerMessage m = {};
    m.type = PowerMessageTypeGetInfo;
    m.power_info = info;
    post(power, m, true);
}

bool power_is_usb_connected(Power* power) {
    return ask_bool(power, PowerMessageTypeIsUsbConnected);
}

bool power_is_battery_ready(Power* power) {
    return ask_bool(power, PowerMessageTypeIsBatteryReady);
}

bool power_off(Power* power) {
    // Without the charger nothing would cut the supply after Shutdown, and storage would stay stopped.
    if(!ask_bool(power, PowerMessageTypeCanPowerOff)) return false;
    PowerMessage m = {};
    m.type = PowerMessageTypeOff;
    // Does not wait, because the handler halts and never gets to the unlock. True means that the
    // request is queued, not that the power is gone.
    post(power, m, false);
    return true;
}

void power_reboot(Power* power, PowerRebootMode mode) {
    PowerMessage m = {};
    m.type = PowerMessageTypeReboot;
    m.reboot_mode = mode;
    // For a mode that restarts this chip, the wait ends with the reset itself.
    post(power, m, true);
}

void power_charge_enable(Power* power, bool enable) {
    PowerMessage m = {};
    m.type = PowerMessageTypeChargeEnable;
    m.param_bool = &enable;
    post(power, m, true);
}

void power_set_charge_limit(Power* power, uint32_t limit) {
    int value = int(limit);
    PowerMessage m = {};
    m.type = PowerMessageTypeSetChargeLimit;
    m.param_int = &value;
    post(power, m, true);
}

void power_set_charge_current(Power* power, uint32_t current_ma) {
    int value = int(current_ma);
    PowerMessage m = {};
    m.type = PowerMessageTypeSetChargeCurrent;
    m.param_int = &value;
    post(power, m, true);
}

void power_get_pd_info(Power* power, PowerPdInfo* info) {
    teko_check(info);
    PowerMessage m = {};
    m.type = PowerMessageTypePdGetInfo;
    m.pd_info = info;
    post(power, m, true);
}

void power_set_pd_mode(Power* power, uint32_t voltage_mv) {
    PowerMessage m = {};
    m.type = PowerMessageTypePdRequest;
    m.pd_mode.voltage = voltage_mv;
    m.pd_mode.current = 0;
    post(power, m, true);
}

void power_load_bat_cal(Power* power, const char* path) {
    teko_check(path);
    PowerMessage m = {};
    m.type = PowerMessageTypeLoadBatCal;
    // The copy passes to the message, as the caller may free path as soon as this returns.
    m.param_str_owned = strdup(path);
    post(power, m, false);
}

void power_on_usb_pd_update(Power* power, uint32_t voltage_mv, uint32_t current_ma) {
    teko_check(power);
    PowerMessage m = {};
    m.type = PowerMessageTypeUsbPdUpdate;
    m.pd_mode.voltage = voltage_mv;
    m.pd_mode.current = current_ma;
    // The sink reports from the power thread itself: waiting there on a full queue would never end.
    if(teko_thread_get_current_id() == power->thread) {
        if(teko_message_queue_put(power->message_queue, &m, 0) != TekoStatusOk) {
            // With the queue full, the report is handled at once, ahead of the messages still
            // waiting in it.
            handle_pd_update(power, voltage_mv, current_ma);
        }
        return;
    }
    post(power, m, false);
}

} // extern "C"
