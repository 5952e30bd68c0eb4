/*
 * Drives the host side of the link with a queue of control requests and a queue of outgoing blocks
 * and frames. A wake-up starts the enumeration if it is due, advances the control request at the
 * head, then polls the data endpoints. Results come back as completions, and the enumeration is a
 * chain of them, each queuing the next requests behind those already waiting. The last request,
 * data alternate 1, sets function_active_, which opens the data path. One recursive mutex guards
 * the state, and a generation number voids completions that outlive an attach or unplug.
 */
#include "sim_usb_host.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// Blocks and frames waiting for the device.
constexpr size_t kMaxQueued = 64;
// A lone datagram's place in a block: after the 12-byte header and a 16-byte pointer table.
constexpr size_t kNtbFirstDatagram = 28;

// Compared byte for byte with the 16 bytes at offset 4 of a platform capability, so both tables
// are kept in wire order.
const uint8_t kWebUsbUuid[16] = {0x38, 0xB6, 0x08, 0x34, 0xA9, 0x09, 0xA0, 0x47,
                                 0x8B, 0xFD, 0xA0, 0x76, 0x88, 0x15, 0xB6, 0x65};
const uint8_t kMsOs20Uuid[16] = {0xDF, 0x60, 0xDD, 0xD8, 0x89, 0x45, 0xC7, 0x4C,
                                 0x9C, 0xD2, 0x65, 0x9D, 0x9E, 0x64, 0x8A, 0x9F};

uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
// The high half is widened before the shift; as a promoted int it could overflow into the sign
// bit.
uint32_t get32(const uint8_t* p) {
    return get16(p) | (uint32_t(get16(p + 2)) << 16);
}
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}

UsbSetup make_setup(uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint16_t length) {
    UsbSetup setup;
    setup.bmRequestType = type;
    setup.bRequest = request;
    setup.wValue = value;
    setup.wIndex = index;
    setup.wLength = length;
    return setup;
}

// Splits a received transfer block into its frames; false when it is malformed.
bool parse_block(const std::vector<uint8_t>& block, std::vector<std::pair<size_t, size_t>>* frames) {
    if(block.size() < 12 || get32(block.data()) != USB_NCM_NTH16_SIGNATURE || get16(&block[4]) != 12) return false;
    size_t total = get16(&block[8]);
    if(total > block.size()) return false;
    size_t ndp = get16(&block[10]);
    // The limit of 8 tables ends the walk even when the next-table links form a loop.
    for(int chain = 0; ndp != 0 && chain < 8; chain++) {
        if(ndp + 16 > total || get32(&block[ndp]) != USB_NCM_NDP16_SIGNATURE) return false;
        size_t length = get16(&block[ndp + 4]);
        if(length < 16 || ndp + length > total) return false;
        for(size_t entry = ndp + 8; entry + 4 <= ndp + length; entry += 4) {
            size_t offset = get16(&block[entry]);
            size_t size = get16(&block[entry + 2]);
            // A zero offset or size marks the end of the table, even if its stated length leaves
            // room for more entries.
            if(offset == 0 || size == 0) break;
            if(offset + size > total) return false;
            frames->emplace_back(offset, size);
        }
        ndp = get16(&block[ndp + 6]);
    }
    return true;
}

} // namespace

// Keeps the low byte of each 16-bit unit: 06 03 41 00 42 00 gives "AB".
std::string sim_usb_string_text(const std::vector<uint8_t>& d) {
    if(d.size() < 2 || d[0] != d.size() || d[1] != UsbDescTypeString || (d.size() & 1) != 0) return {};
    std::string text;
    for(size_t i = 2; i + 1 < d.size(); i += 2) text.push_back(char(d[i]));
    return text;
}

SimUsbHost::SimUsbHost(SimUsbLink& link) : link_(link) {
    link_.set_host_wake([this] { wake(); });
}

SimUsbHost::~SimUsbHost() {
    // The wake callback captures `this`, so it is taken off the link before the members go away.
    link_.set_host_wake(nullptr);
}

// Forgets one connection. Requests still queued are dropped without their callbacks being run. The
// frame counters, the block sequence number, the spare buffers and the threads' holds carry over;
// so do the old block parameters, which stay unused until function_active_ is set again.
void SimUsbHost::reset_state() {
    pending_.clear();
    stage_ = Stage::None;
    enumerated_ = false;
    error_.clear();
    descriptors_ = SimUsbDescriptors{};
    comm_interface_ = data_interface_ = 0xFF;
    ep_notify_ = ep_in_ = ep_out_ = 0;
    function_active_ = false;
    network_connected_ = false;
    out_.clear();
    // Completions already collected carry the old number and give up when they see the new one.
    generation_++;
}

void SimUsbHost::attach(UsbSpeed speed) {
    std::lock_guard lock(mutex_);
    reset_state();
    attached_ = true;
    reset_sent_ = false;
    speed_ = speed;
    start_if_connected();
}

void SimUsbHost::start_if_connected() {
    // reset_sent_ limits this to one bus reset per attach. If the device has not connected yet,
    // nothing happens here and a later wake-up tries again.
    if(!attached_ || reset_sent_ || !link_.device_connected()) return;
    reset_sent_ = true;
    link_.bus_reset(speed_);
    enumerate();
}

void SimUsbHost::unplug() {
    std::lock_guard lock(mutex_);
    reset_state();
    attached_ = false;
    link_.unplug();
}

void SimUsbHost::suspend() {
    std::lock_guard lock(mutex_);
    link_.suspend();
}

void SimUsbHost::resume() {
    std::lock_guard lock(mutex_);
    link_.resume();
}

bool SimUsbHost::enumerated() {
    std::lock_guard lock(mutex_);
    return enumerated_;
}

std::string SimUsbHost::error() {
    std::lock_guard lock(mutex_);
    return error_;
}

SimUsbDescriptors SimUsbHost::descriptors() {
    std::lock_guard lock(mutex_);
    return descriptors_;
}

bool SimUsbHost::network_connected() {
    std::lock_guard lock(mutex_);
    return network_connected_;
}

int SimUsbHost::enumerations() {
    std::lock_guard lock(mutex_);
    return enumerations_;
}

uint64_t SimUsbHost::frames_from_device() {
    std::lock_guard lock(mutex_);
    return frames_from_device_;
}

uint64_t SimUsbHost::blocks_from_device() {
    std::lock_guard lock(mutex_);
    return blocks_from_device_;
}

void SimUsbHost::set_frame_handler(FrameHandler handler) {
    std::lock_guard lock(mutex_);
    frame_handler_ = std::move(handler);
}

void SimUsbHost::fail(const std::string& what) {
    // Only the first problem is kept, since later ones often follow from it. Recording it does not
    // stop the enumeration; a callback does that by returning before it queues more.
    if(error_.empty()) error_ = what;
}

void SimUsbHost::control(const UsbSetup& setup, std::vector<uint8_t> out, ControlDone done) {
    std::lock_guard lock(mutex_);
    enqueue(setup, std::move(out), std::move(done));
}

// Requests run strictly one after another in queue order, and callbacks may call this to append
// more. With others waiting, the new one is started by run_control when its turn comes.
void SimUsbHost::enqueue(const UsbSetup& setup, std::vector<uint8_t> out, ControlDone done) {
    pending_.push_back(Pending{setup, std::move(out), std::move(done)});
    if(pending_.size() == 1) {
        // nothing running: start at once (the device answers through the link's wake-ups)
        std::vector<std::function<void()>> completions;
        run_control(&completions);
        for(auto& completion : completions) completion();
    }
}

void SimUsbHost::get_descriptor(uint8_t type, uint8_t index, uint16_t langid, uint16_t length, ControlDone done) {
    // The descriptor type goes in the high byte of wValue and the index in the low byte, so string
    // (3) number 2 is 0x0302.
    enqueue(make_setup(0x80, UsbRequestGetDescriptor, uint16_t((type << 8) | index), langid, length), {},
            std::move(done));
}

bool SimUsbHost::send_block(std::vector<uint8_t> block) {
    std::lock_guard lock(mutex_);
    // Before the function is active the OUT endpoint is not known, so nothing may be queued.
    if(!function_active_ || out_.size() >= kMaxQueued) return false;
    out_.push_back(Out{true, std::move(block)});
    wake();
    return true;
}

bool SimUsbHost::send_frame(const uint8_t* frame, size_t length) {
    if(length == 0 || length > USB_NCM_MAX_SEGMENT) return false;
    std::lock_guard lock(mutex_);
    // An early test with the usual layout: a 1514-byte frame needs 28 + 1514 = 1542 bytes, which
    // fits a limit of 2048. A true result is no promise of delivery, as fill_block still drops a
    // frame that the real alignment or the armed transfer's size leaves no room for.
    if(!function_active_ || out_.size() >= kMaxQueued || kNtbFirstDatagram + length > ntb_out_max_) return false;
    std::vector<uint8_t> data;
    // A new buffer is made only when no spare is left, so queued and spare frame buffers together
    // stay within kMaxQueued.
    if(!spare_.empty()) {
        data = std::move(spare_.back());
        spare_.pop_back();
    }
    data.assign(frame, frame + length);
    out_.push_back(Out{false, std::move(data)});
    // A holding thread skips the wake-up, but its frames sit in the common queue, so a wake-up
    // from the device or another thread may send them before the release. The queue limit applies
    // during a hold too.
    if(holding(std::this_thread::get_id()) == holds_.end()) wake();
    return true;
}

// Call with mutex_ held, and do not use the iterator after holds_ changes.
std::vector<std::pair<std::thread::id, int>>::iterator SimUsbHost::holding(std::thread::id thread) {
    return std::find_if(holds_.begin(), holds_.end(), [thread](const auto& hold) { return hold.first == thread; });
}

void SimUsbHost::hold_frames() {
    std::lock_guard lock(mutex_);
    auto hold = holding(std::this_thread::get_id());
    if(hold == holds_.end()) holds_.emplace_back(std::this_thread::get_id(), 1);
    else hold->second++;
}

void SimUsbHost::release_frames() {
    std::lock_guard lock(mutex_);
    auto hold = holding(std::this_thread::get_id());
    // Two holds need two releases: the first leaves the count at 1 and returns here. A release
    // without a hold does nothing.
    if(hold == holds_.end() || --hold->second > 0) return;
    holds_.erase(hold);
    if(function_active_) send_out();
}

// Packs the frames at the head of the queue into one 16-bit block, as many as the device's block parameters
// allow: one pointer table after the header, each datagram at the divisor and remainder the device asked for.
uint32_t SimUsbHost::fill_block(uint8_t* buffer, uint32_t capacity, void* context) {
    auto* self = static_cast<SimUsbHost*>(context);
    // Next position at or after `at` that leaves `remainder` when divided by `divisor`: with 4 and
    // 2, 29 becomes 30 and 31 becomes 34. A divisor of 0 means no alignment.
    auto align = [](size_t at, size_t divisor, size_t remainder) {
        if(divisor == 0) return at;
        size_t aligned = (at + divisor - 1 - remainder) / divisor * divisor + remainder;
        return aligned < at ? aligned + divisor : aligned;
    };
    // Offsets and the block length are 16-bit fields, which caps the block at 0xFFFF whatever the
    // device allows.
    const size_t limit = std::min<size_t>({capacity, self->ntb_out_max_, 0xFFFF});
    const size_t max_datagrams = self->ntb_out_max_datagrams_ == 0 ? SIZE_MAX : self->ntb_out_max_datagrams_;
    const size_t ndp = align(12, self->ntb_out_alignment_, 0);
    // Where a block of the first k queued frames ends.
    auto block_end = [&](size_t k) {
        // The table has 8 bytes of header, an entry of 4 for each frame and a zero entry to end
        // it. Each further frame moves all the data by 4 bytes, so the end is worked out afresh:
        // with the table at 12 and 4-byte alignment, one 60-byte frame ends at 28 + 60 = 88, two
        // at 32 + 60 + 60 = 152.
        size_t end = ndp + 8 + 4 * (k + 1);
        for(size_t i = 0; i < k; i++)
            end = align(end, self->ntb_out_divisor_, self->ntb_out_remainder_) + self->out_[i].data.size();
        return end;
    };
    // A frame that does not fit even alone is one the device cannot take: dropped, as a driver would.
    while(!self->out_.empty() && !self->out_.front().raw && block_end(1) > limit) {
        self->spare_.push_back(std::move(self->out_.front().data));
        self->out_.pop_front();
    }
    // The longest run of frames whose block fits.
    size_t count = 0;
    // The size test must come first, because block_end(count + 1) reads out_[count]. A raw block
    // ends the run, which keeps the queue's order.
    while(count < self->out_.size() && count < max_datagrams && !self->out_[count].raw && block_end(count + 1) <= limit)
        count++;
    if(count == 0) return 0; // nothing to send: the transfer stays armed
    size_t at = ndp + 8 + 4 * (count + 1);
    // Also clears the link to a next table and the closing zero entry, neither of which is written
    // below.
    std::memset(buffer, 0, at);
    put32(buffer, USB_NCM_NTH16_SIGNATURE);
    put16(buffer + 4, 12);
    put16(buffer + 6, self->sequence_++);
    put16(buffer + 10, uint16_t(ndp));
    put32(buffer + ndp, USB_NCM_NDP16_SIGNATURE);
    put16(buffer + ndp + 4, uint16_t(8 + 4 * (count + 1)));
    for(size_t i = 0; i < count; i++) {
        std::vector<uint8_t>& frame = self->out_.front().data;
        size_t offset = align(at, self->ntb_out_divisor_, self->ntb_out_remainder_);
        // Clears the alignment gap, so that no bytes left in the device's buffer end up in the
        // block.
        std::memset(buffer + at, 0, offset - at);
        std::memcpy(buffer + offset, frame.data(), frame.size());
        put16(buffer + ndp + 8 + 4 * i, uint16_t(offset));
        put16(buffer + ndp + 10 + 4 * i, uint16_t(frame.size()));
        // The size has to be read before the buffer is moved to the spares.
        at = offset + frame.size();
        self->spare_.push_back(std::move(frame));
        self->out_.pop_front();
    }
    // The total length is known only now that the last frame is placed.
    put16(buffer + 8, uint16_t(at));
    return uint32_t(at);
}

// Sends until the queue is empty or the endpoint is not armed. What remains waits for the next
// wake-up, so callers need not retry. Call with mutex_ held and the function active.
void SimUsbHost::send_out() {
    while(!out_.empty()) {
        if(out_.front().raw) {
            const std::vector<uint8_t>& block = out_.front().data;
            if(!link_.put_out(ep_out_, block.data(), uint32_t(block.size()))) return;
            out_.pop_front();
        } else if(!link_.put_out_in_place(ep_out_, fill_block, this)) {
            if(!out_.empty() && out_.front().raw) continue; // frames were dropped up to a raw block
            return;
        }
    }
}

void SimUsbHost::wake() {
    std::vector<std::function<void()>> completions;
    {
        std::lock_guard lock(mutex_);
        if(!attached_) return;
        // Comes first, so that the wake-up announcing the device's connection also starts the
        // enumeration.
        start_if_connected();
        run_control(&completions);
        poll_function(&completions);
    }
    for(auto& completion : completions) completion();
}

// Advances the control transfer at the head of the queue as far as the device allows.
void SimUsbHost::run_control(std::vector<std::function<void()>>* completions) {
    while(!pending_.empty()) {
        Pending& head = pending_.front();
        const UsbSetup& s = head.setup;
        bool in = (s.bmRequestType & USB_REQ_DIR_IN) != 0;
        if(stage_ == Stage::None) {
            if(!link_.device_connected()) return;
            in_data_.clear();
            link_.setup(s);
            // Without a data stage the transfer goes straight to the status stage, which is IN.
            // With data, the status runs opposite to it: IN data ends with an empty OUT, OUT data
            // with an empty IN.
            stage_ = s.wLength == 0 ? Stage::StatusIn : (in ? Stage::DataIn : Stage::DataOut);
            return; // the device answers after its task ran
        }
        bool finished = false;
        ControlResult result;
        // Tested before the stage, since the device may refuse in the data or the status stage.
        // The callback then gets stalled = true and no data.
        if(link_.ep0_stalled()) {
            result.stalled = true;
            finished = true;
        } else if(stage_ == Stage::DataIn) {
            if(!link_.take_in(0x80, &in_data_, s.wLength)) return;
            stage_ = Stage::StatusOut;
            // Tries the status stage at once, as the device may already have armed it; if not, the
            // next pass returns and a wake-up resumes there.
            continue;
        } else if(stage_ == Stage::StatusOut) {
            if(!link_.put_out(0x00, nullptr, 0)) return;
            result.data = in_data_;
            finished = true;
        } else if(stage_ == Stage::DataOut) {
            if(!link_.put_out(0x00, head.out.data(), uint32_t(head.out.size()))) return;
            stage_ = Stage::StatusIn;
            continue;
        } else if(stage_ == Stage::StatusIn) {
            std::vector<uint8_t> none;
            if(!link_.take_in(0x80, &none, 0)) return;
            finished = true;
        }
        if(!finished) return;
        // Moved out before the pop, which destroys the request that `head` and `s` refer to.
        ControlDone done = std::move(head.done);
        pending_.pop_front();
        stage_ = Stage::None;
        uint64_t generation = generation_;
        if(done) {
            // Completions run in order after the lock is dropped; one from before an unplug is void.
            completions->push_back([this, done, result, generation] {
                std::vector<std::function<void()>> more;
                {
                    std::lock_guard lock(mutex_);
                    if(generation != generation_) return;
                    // Runs with mutex_ held, so callbacks may change the host's state directly and
                    // queue requests; the mutex is recursive.
                    done(result);
                    // the device may have armed its data endpoints while answering
                    poll_function(&more);
                }
                for(auto& completion : more) completion();
            });
        }
    }
}

void SimUsbHost::poll_function(std::vector<std::function<void()>>* completions) {
    if(!function_active_) return;
    std::vector<uint8_t> data;
    // Drains all waiting notifications, so the last connection state reported wins.
    while(link_.take_in(ep_notify_, &data, 64)) {
        if(data.size() >= 8 && data[0] == 0xA1 && data[1] == USB_NCM_NOTIFY_NETWORK_CONNECTION)
            network_connected_ = get16(&data[2]) == 1;
    }
    while(link_.take_in(ep_in_, &data)) {
        std::vector<std::pair<size_t, size_t>> frames;
        if(!parse_block(data, &frames)) {
            fail("malformed transfer block from the device");
            // A bad block is recorded and skipped, not counted, and the next one is still read.
            continue;
        }
        frames_from_device_ += frames.size();
        blocks_from_device_++;
        if(frame_handler_) {
            // The handler is copied and the block shared, so both live until the completion runs.
            // A handler replaced in the meantime still gets this block.
            FrameHandler handler = frame_handler_;
            auto block = std::make_shared<std::vector<uint8_t>>(std::move(data));
            completions->push_back([handler, block, frames] {
                for(auto& [offset, size] : frames) handler(block->data() + offset, size);
            });
            data = {};
        }
    }
    // Runs on each poll, because the wake-up may mean that the OUT endpoint was armed again.
    send_out();
}

void SimUsbHost::enumerate() {
    // First read of the device descriptor: 64 bytes, as hosts do before they know the packet size.
    get_descriptor(UsbDescTypeDevice, 0, 0, 64, [this](const ControlResult& r) {
        if(r.stalled || r.data.size() < 8) return fail("device descriptor (first read)");
    });
    enqueue(make_setup(0x00, UsbRequestSetAddress, 1, 0, 0), {}, [this](const ControlResult& r) {
        if(r.stalled) fail("set address stalled");
    });
    get_descriptor(UsbDescTypeDevice, 0, 0, 18, [this](const ControlResult& r) {
        if(r.stalled) return fail("device descriptor stalled");
        descriptors_.device = r.data;
        std::string problem = sim_usb_check_device(r.data);
        // Stops the chain: without a good device descriptor nothing more is queued, and
        // enumerated_ stays false.
        if(!problem.empty()) return fail(problem);
        uint16_t bcd = get16(&r.data[2]);
        if(bcd >= 0x0200) {
            get_descriptor(UsbDescTypeQualifier, 0, 0, 10, [this](const ControlResult& q) {
                // A stall is no error here. The qualifier then stays empty, and the other-speed
                // configuration is not asked for.
                if(!q.stalled) descriptors_.qualifier = q.data;
            });
        }
        // Nine bytes are enough to learn the total length, which the second read then asks for in
        // full.
        get_descriptor(UsbDescTypeConfiguration, 0, 0, 9, [this](const ControlResult& c) {
            if(c.stalled || c.data.size() < 9) return fail("configuration header");
            get_descriptor(UsbDescTypeConfiguration, 0, 0, get16(&c.data[2]), [this](const ControlResult& full) {
                descriptors_.configuration = full.data;
                // A stalled read leaves the data empty, which the check reports as a bad header.
                std::string problem = sim_usb_check_configuration(full.data, UsbDescTypeConfiguration);
                if(!problem.empty()) fail(problem);
            });
        });
        if(bcd >= 0x0201) {
            get_descriptor(UsbDescTypeBos, 0, 0, 5, [this](const ControlResult& b) {
                if(b.stalled || b.data.size() < 5) return fail("BOS header");
                get_descriptor(UsbDescTypeBos, 0, 0, get16(&b.data[2]), [this](const ControlResult& full) {
                    descriptors_.bos = full.data;
                    std::string problem = sim_usb_check_bos(full.data);
                    if(!problem.empty()) return fail(problem);
                    // platform capabilities: ask the vendor requests they name
                    const auto& d = full.data;
                    // Starts after the BOS header, whose length is d[0]. A platform capability
                    // (type 5) needs 20 bytes to hold its UUID; each branch then asks for the
                    // length its own fields take up.
                    for(size_t at = d[0]; at + 3 <= d.size() && d[at] >= 3; at += d[at]) {
                        if(d[at + 1] != UsbDescTypeDeviceCapability || d[at + 2] != 5 || d[at] < 20) continue;
                        const uint8_t* uuid = &d[at + 4];
                        if(std::memcmp(uuid, kWebUsbUuid, 16) == 0 && d[at] >= 24) {
                            uint8_t code = d[at + 22], page = d[at + 23];
                            enqueue(make_setup(0xC0, code, page, 2, 255), {}, [this](const ControlResult& u) {
                                if(u.stalled) return fail("WebUSB URL stalled");
                                descriptors_.webusb_url = u.data;
                            });
                        } else if(std::memcmp(uuid, kMsOs20Uuid, 16) == 0 && d[at] >= 28) {
                            uint16_t length = get16(&d[at + 24]);
                            uint8_t code = d[at + 26];
                            enqueue(make_setup(0xC0, code, 0, 7, length), {}, [this](const ControlResult& m) {
                                if(m.stalled) return fail("Microsoft OS 2.0 set stalled");
                                descriptors_.ms_os_20 = m.data;
                                std::string problem = sim_usb_check_ms_os_20(m.data);
                                if(!problem.empty()) fail(problem);
                            });
                        }
                    }
                });
            });
        }
        get_descriptor(UsbDescTypeString, 0, 0, 255, [this](const ControlResult& s) {
            if(s.stalled || s.data.size() < 4) return fail("language list");
            descriptors_.strings[0] = s.data;
            langid_ = get16(&s.data[2]);
            const auto& dev = descriptors_.device;
            for(uint8_t index : {dev[14], dev[15], dev[16]}) {
                // Index 0 means that the device has no such string.
                if(index == 0) continue;
                get_descriptor(UsbDescTypeString, index, langid_, 255, [this, index](const ControlResult& t) {
                    if(t.stalled) return fail("string " + std::to_string(index) + " stalled");
                    descriptors_.strings[index] = t.data;
                    std::string problem = sim_usb_check_string(t.data);
                    if(!problem.empty()) fail(problem);
                });
            }
            if(!descriptors_.qualifier.empty()) {
                get_descriptor(UsbDescTypeOtherSpeedConfig, 0, 0, 9, [this](const ControlResult& c) {
                    if(c.stalled || c.data.size() < 9) return fail("other-speed configuration header");
                    get_descriptor(
                        UsbDescTypeOtherSpeedConfig, 0, 0, get16(&c.data[2]), [this](const ControlResult& full) {
                            descriptors_.other_speed = full.data;
                            std::string problem = sim_usb_check_configuration(full.data, UsbDescTypeOtherSpeedConfig);
                            if(!problem.empty()) fail(problem);
                        });
                });
            }
            // Everything read: choose the configuration.
            enqueue(make_setup(0x00, UsbRequestSetConfiguration, 1, 0, 0), {}, [this](const ControlResult& c) {
                if(c.stalled) return fail("set configuration stalled");
                after_configuration();
            });
        });
    });
}

// Finds the network function in the stored configuration, then queues the requests that start it.
// The order matters: the block parameters must be known before alternate 1 lets frames flow.
void SimUsbHost::after_configuration() {
    const auto& c = descriptors_.configuration;
    uint8_t current = 0xFF, alternate = 0;
    uint8_t strings[2] = {0, 0};
    for(size_t at = 0; at + 2 <= c.size() && c[at] >= 2; at += c[at]) {
        if(c[at + 1] == UsbDescTypeInterface) {
            current = c[at + 2];
            alternate = c[at + 3];
            if(c[at + 5] == 0x02 && c[at + 6] == 0x0D) {
                comm_interface_ = current;
                strings[0] = c[at + 8];
            } else if(c[at + 5] == 0x0A && comm_interface_ != 0xFF) {
                data_interface_ = current;
            }
        } else if(c[at + 1] == UsbDescTypeCsInterface && c[at + 2] == 0x0F) {
            strings[1] = c[at + 3]; // Ethernet functional descriptor: MAC address string
        } else if(c[at + 1] == UsbDescTypeEndpoint) {
            uint8_t ep = c[at + 2];
            if(current == comm_interface_) ep_notify_ = ep;
            else if(current == data_interface_ && alternate == 1) (USB_EP_IS_IN(ep) ? ep_in_ : ep_out_) = ep;
        }
    }
    if(comm_interface_ == 0xFF || data_interface_ == 0xFF || ep_in_ == 0 || ep_out_ == 0 || ep_notify_ == 0)
        return fail("no complete network function in the configuration");
    for(uint8_t index : strings) {
        if(index == 0) continue;
        get_descriptor(UsbDescTypeString, index, langid_, 255, [this, index](const ControlResult& t) {
            if(t.stalled) return fail("string " + std::to_string(index) + " stalled");
            descriptors_.strings[index] = t.data;
            std::string problem = sim_usb_check_string(t.data);
            if(!problem.empty()) fail(problem);
        });
    }
    enqueue(make_setup(0xA1, USB_NCM_REQ_GET_NTB_PARAMETERS, 0, comm_interface_, USB_NCM_NTB_PARAMETERS_LENGTH), {},
            [this](const ControlResult& r) {
                if(r.stalled || r.data.size() != USB_NCM_NTB_PARAMETERS_LENGTH) return fail("block parameters");
                descriptors_.ntb_parameters = r.data;
                // These five limit what fill_block may build for the device; a datagram count of 0
                // means no limit.
                ntb_out_max_ = get32(&r.data[16]);
                ntb_out_divisor_ = get16(&r.data[20]);
                ntb_out_remainder_ = get16(&r.data[22]);
                ntb_out_alignment_ = get16(&r.data[24]);
                ntb_out_max_datagrams_ = get16(&r.data[26]);
            });
    enqueue(make_setup(0x01, UsbRequestSetInterface, 0, data_interface_, 0), {}, [this](const ControlResult& r) {
        if(r.stalled) fail("data alternate 0 stalled");
    });
    enqueue(make_setup(0x01, UsbRequestSetInterface, 1, data_interface_, 0), {}, [this](const ControlResult& r) {
        if(r.stalled) return fail("data alternate 1 stalled");
        // From here on frames are accepted and the data endpoints polled, even if an earlier check
        // failed. In that case enumerated_ stays false, though the run is still counted.
        function_active_ = true;
        enumerated_ = error_.empty();
        enumerations_++;
    });
}
