/*
 * Simulates USB HID devices on a bench. Each plugged device gets a firmware model, endpoint paths
 * in Linux or Windows style, an optional periodic input stream and a queue of delayed replies.
 * Every public call takes the lock. Several queries first catch up to now: they deliver due
 * replies and stream reports, carry out pending leaves and returns after a reboot, and hand the
 * queued Added, Removed and Input events to the sink. Writes frame the data as the platform would,
 * feed it to the firmware and schedule its replies, unplug or restart. Each appearance counts up,
 * so a target resolved from a path stops being alive once its device has left.
 */
#include "bench.h"

#include <algorithm>
#include <cstdio>

namespace sim {

namespace {

// Reports a stream may owe a device that nobody read for a long time; what
// lies further back is dropped as a real device's endpoint would.
constexpr uint64_t kStreamCatchUpMax = 4096;

// Looks up the collection by its index within the interface of that number. Returns null for an
// unknown interface or an index out of range, negative included.
const CollectionSpec *collectionOf(const DeviceSpec &s, int iface, int coll) {
    for (const auto &i : s.interfaces)
        if (i.number == iface && coll >= 0 && size_t(coll) < i.collections.size())
            return &i.collections[size_t(coll)];
    return nullptr;
}

const InterfaceSpec *interfaceOf(const DeviceSpec &s, int iface) {
    for (const auto &i : s.interfaces)
        if (i.number == iface)
            return &i;
    return nullptr;
}

// Returns the index of the first collection with the vendor role, or −1 when there is none; writes
// reach the firmware only through this collection.
int vendorCollection(const InterfaceSpec &i) {
    for (size_t c = 0; c < i.collections.size(); ++c)
        if (i.collections[c].role == Role::Vendor)
            return int(c);
    return -1;
}

}  // namespace

Bench::Dev *Bench::dev(DeviceId id) {
    for (auto &d : devs_)
        if (d->id == id)
            return d.get();
    return nullptr;
}

const Bench::Dev *Bench::dev(DeviceId id) const {
    for (auto &d : devs_)
        if (d->id == id)
            return d.get();
    return nullptr;
}

// Rebuilds the endpoints from scratch. Linux style gives one hidraw node per interface, numbered
// on from earlier devices. Windows style gives one path per collection, with interface and
// collection markers only when there is more than one of each. The instance counter changes on
// every appearance, so a device that comes back gets new paths. Its vendor and product come from
// the firmware's active identity.
void Bench::appear(Dev &d, Clock::time_point at) {
    d.present = true;
    ++d.appearance;
    d.endpoints.clear();
    const unsigned instance = next_instance_++;
    const Identity &id = d.fw.state().active;
    for (const auto &i : d.spec.interfaces) {
        if (d.spec.path_style == PathStyle::Linux) {
            d.endpoints.push_back({"/dev/hidraw" + std::to_string(next_node_++), i.number, -1});
            continue;
        }
        for (size_t c = 0; c < i.collections.size(); ++c) {
            char buf[160];
            std::string markers;
            if (d.spec.interfaces.size() > 1) {
                std::snprintf(buf, sizeof buf, "&mi_%02x", unsigned(i.number));
                markers += buf;
            }
            if (i.collections.size() > 1) {
                std::snprintf(buf, sizeof buf, "&col%02x", unsigned(c + 1));
                markers += buf;
            }
            std::snprintf(buf, sizeof buf,
                          "\\\\?\\hid#vid_%04x&pid_%04x%s#7&%08x&0&%04u"
                          "#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                          id.vendor_id, id.product_id, markers.c_str(), 0x1a2b0000u + instance,
                          unsigned(c));
            d.endpoints.push_back({buf, i.number, int(c)});
        }
    }
    // A running stream restarts its count from report 0 at the appearance time.
    if (d.stream.on) {
        d.stream.t0 = at;
        d.stream.next_seq = 0;
    }
    queued_.push_back({BenchEvent::Added, d.id, d.appearance, {}});
}

// Drops any pending replies and any scheduled leave. The Removed event carries the appearance that
// is ending, and back_at is left for the caller to set or clear.
void Bench::leave(Dev &d) {
    d.present = false;
    d.leave_at.reset();
    d.pending.clear();
    queued_.push_back({BenchEvent::Removed, d.id, d.appearance, {}});
}

DeviceId Bench::plug(const DeviceSpec &spec) {
    auto l = lock();
    auto d = std::make_unique<Dev>();
    d->id = next_id_++;
    d->spec = spec;
    // A forced path style overrides the spec's, and a positive stream rate in the spec starts the
    // stream at once. The Added event waits in the queue until the next catch-up hands it to the
    // sink.
    if (forced_style_)
        d->spec.path_style = *forced_style_;
    d->fw = Firmware(spec.firmware);
    if (spec.stream.rate_hz > 0)
        d->stream = {true, spec.stream.rate_hz,          {},
                     0,    spec.stream.interface_number, spec.stream.collection};
    appear(*d, Clock::now());
    const DeviceId id = d->id;
    devs_.push_back(std::move(d));
    notify();
    return id;
}

bool Bench::plugSet(const std::string &file, std::string *error) {
    // On a load failure nothing is plugged. Otherwise each spec is plugged in order, each under
    // its own lock.
    auto set = loadDeviceSet(file, error);
    if (!set)
        return false;
    for (const auto &s : *set)
        plug(s);
    return true;
}

void Bench::unplug(DeviceId id) {
    auto l = lock();
    // Marks the device unplugged so no scheduled return brings it back; it stays on the bench for
    // replug.
    if (Dev *d = dev(id)) {
        if (d->present)
            leave(*d);
        d->unplugged = true;
        d->back_at.reset();
        notify();
    }
}

void Bench::replug(DeviceId id) {
    auto l = lock();
    // Only an absent device comes back, with a new appearance and fresh paths; its firmware is not
    // restarted here.
    if (Dev *d = dev(id); d && !d->present) {
        d->unplugged = false;
        d->back_at.reset();
        appear(*d, Clock::now());
        notify();
    }
}

void Bench::removeAll() {
    auto l = lock();
    // Removed events for present devices are queued before all devices are forgotten; they reach
    // the sink at the next catch-up.
    for (auto &d : devs_)
        if (d->present)
            leave(*d);
    devs_.clear();
    notify();
}

std::vector<DeviceId> Bench::devices() const {
    auto l = lock();
    std::vector<DeviceId> ids;
    for (auto &d : devs_)
        ids.push_back(d->id);
    return ids;
}

std::optional<DeviceId> Bench::find(const std::string &name) const {
    auto l = lock();
    // The first device with that name in plug order wins.
    for (auto &d : devs_)
        if (d->spec.name == name)
            return d->id;
    return std::nullopt;
}

bool Bench::present(DeviceId id) const {
    auto l = lock();
    catchUp();
    const Dev *d = dev(id);
    return d && d->present;
}

std::vector<std::string> Bench::paths(DeviceId id) const {
    auto l = lock();
    catchUp();
    std::vector<std::string> out;
    if (const Dev *d = dev(id); d && d->present)
        for (const auto &e : d->endpoints)
            out.push_back(e.path);
    return out;
}

// Does not catch up, and returns a default spec for an unknown id.
DeviceSpec Bench::spec(DeviceId id) const {
    auto l = lock();
    const Dev *d = dev(id);
    return d ? d->spec : DeviceSpec{};
}

FirmwareState Bench::state(DeviceId id) const {
    auto l = lock();
    catchUp();
    const Dev *d = dev(id);
    return d ? d->fw.state() : FirmwareState{};
}

void Bench::editState(DeviceId id, const std::function<void(FirmwareState &)> &edit) {
    auto l = lock();
    // The edit runs under the bench lock; waiters are woken even when the id is unknown.
    if (Dev *d = dev(id))
        edit(d->fw.state());
    notify();
}

void Bench::addFault(DeviceId id, const Fault &fault) {
    auto l = lock();
    if (Dev *d = dev(id))
        d->fw.addFault(fault);
}

void Bench::clearFaults(DeviceId id) {
    auto l = lock();
    if (Dev *d = dev(id)) {
        // Resets the identity-sticks, comes-back-as and never-back options along with the faults.
        d->fw.clearFaults();
        d->fw.setIdentitySticks(false);
        d->fw.setComesBackAs(std::nullopt);
        d->fw.setNeverBack(false);
    }
}

void Bench::setIdentitySticks(DeviceId id, bool on) {
    auto l = lock();
    if (Dev *d = dev(id))
        d->fw.setIdentitySticks(on);
}

void Bench::setComesBackAs(DeviceId id, std::optional<Identity> identity) {
    auto l = lock();
    if (Dev *d = dev(id))
        d->fw.setComesBackAs(std::move(identity));
}

void Bench::setNeverBack(DeviceId id, bool on) {
    auto l = lock();
    if (Dev *d = dev(id))
        d->fw.setNeverBack(on);
}

std::vector<WrittenReport> Bench::writes(DeviceId id) const {
    auto l = lock();
    catchUp();
    const Dev *d = dev(id);
    return d ? d->writes : std::vector<WrittenReport>{};
}

void Bench::clearWrites(DeviceId id) {
    auto l = lock();
    if (Dev *d = dev(id))
        d->writes.clear();
}

void Bench::startStream(DeviceId id, double rate_hz, int interface_number, int collection) {
    auto l = lock();
    if (Dev *d = dev(id)) {
        // Restarts the stream from report 0 at the current time; a rate of zero or below switches
        // it off.
        d->stream = {rate_hz > 0, rate_hz, Clock::now(), 0, interface_number, collection};
        notify();
    }
}

void Bench::stopStream(DeviceId id) {
    auto l = lock();
    if (Dev *d = dev(id))
        d->stream.on = false;
}

uint64_t Bench::droppedInputs(DeviceId id) const {
    auto l = lock();
    catchUp();
    const Dev *d = dev(id);
    return d ? d->dropped : 0;
}

void Bench::noteDroppedLocked(DeviceId id, uint64_t n) {
    if (Dev *d = dev(id))
        d->dropped += n;
}

// Polls the predicate outside the lock, so it can call the bench's locking methods. Between polls
// it waits at most 5 ms, so it notices both notify() calls and the plain passage of time, such as
// a stream report falling due.
bool Bench::waitFor(const std::function<bool(Bench &)> &pred, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (pred(*this))
            return true;
        if (Clock::now() >= deadline)
            return false;
        auto l = lock();
        cv_.wait_until(l, std::min(deadline, Clock::now() + std::chrono::milliseconds(5)));
    }
}

void Bench::runStream(Dev &d, Clock::time_point until) {
    Stream &s = d.stream;
    if (!s.on || until < s.t0)
        return;
    const CollectionSpec *c = collectionOf(d.spec, s.interface_number, s.collection);
    if (!c)
        return;
    const double elapsed = std::chrono::duration<double>(until - s.t0).count();
    // Report n falls due at t0 + n / rate. For example, at 100 Hz and 25 ms after t0, due is 3,
    // covering reports 0, 1 and 2. When more than 4096 are owed, the older ones are counted as
    // dropped and only the last 4096 are queued.
    const uint64_t due = uint64_t(elapsed * s.rate_hz) + 1;  // report 0 goes at t0
    if (due <= s.next_seq)
        return;
    if (due - s.next_seq > kStreamCatchUpMax) {
        d.dropped += due - kStreamCatchUpMax - s.next_seq;
        s.next_seq = due - kStreamCatchUpMax;
    }
    // Each report is zero-filled at the host input size. The report id comes first when the
    // collection has one, then the sequence number in little-endian order in up to four bytes, cut
    // short when the report is smaller.
    const size_t size = hostInputSize(*c);
    const size_t at = c->report_id ? 1 : 0;
    for (; s.next_seq < due; ++s.next_seq) {
        InputReport r{s.interface_number, s.collection, Bytes(size, 0)};
        if (c->report_id)
            r.bytes[0] = c->report_id;
        for (size_t b = 0; b < 4 && at + b < size; ++b)
            r.bytes[at + b] = uint8_t(s.next_seq >> (8 * b));
        queued_.push_back({BenchEvent::Input, d.id, d.appearance, std::move(r)});
    }
}

void Bench::advanceLocked(Clock::time_point now) {
    for (auto &dp : devs_) {
        Dev &d = *dp;
        // Loops until this device's state stops changing. A present device delivers replies and
        // stream reports only up to its leave time, then leaves; the return is set after the
        // firmware's reboot time unless the device is unplugged or never-back. An absent device
        // whose return is due restarts its firmware and appears at the return time rather than
        // now. The loop then runs again, so a stream that restarted meanwhile still catches up to
        // now.
        for (;;) {
            if (d.present) {
                const Clock::time_point until = d.leave_at ? std::min(now, *d.leave_at) : now;
                while (!d.pending.empty() && d.pending.begin()->first <= until) {
                    queued_.push_back({BenchEvent::Input, d.id, d.appearance,
                                       std::move(d.pending.begin()->second)});
                    d.pending.erase(d.pending.begin());
                }
                runStream(d, until);
                if (d.leave_at && *d.leave_at <= now) {
                    const Clock::time_point left = *d.leave_at;
                    leave(d);
                    if (!d.unplugged && !d.fw.neverBack())
                        d.back_at = left + std::chrono::milliseconds(d.fw.state().reboot_ms);
                    continue;
                }
                break;
            }
            if (d.back_at && *d.back_at <= now && !d.unplugged) {
                const Clock::time_point at = *d.back_at;
                d.back_at.reset();
                d.fw.restart();
                appear(d, at);
                continue;
            }
            break;
        }
    }
    std::vector<BenchEvent> out;
    // The queue is swapped out before delivery, so each event reaches the sink once, grouped by
    // device in plug order rather than sorted by time across devices.
    out.swap(queued_);
    if (sink_)
        for (const auto &e : out)
            sink_(e);
}

void Bench::catchUp() const {
    // Const queries call this, so just looking at the bench moves simulated time forward and may
    // deliver events to the sink.
    const_cast<Bench *>(this)->advanceLocked(Clock::now());
}

// Returns the earliest scheduled moment: a pending reply, a leave, the next stream report, or the
// return of an absent device that is not unplugged. Returns max() when nothing is scheduled.
Clock::time_point Bench::nextEventLocked() const {
    Clock::time_point next = Clock::time_point::max();
    for (auto &dp : devs_) {
        const Dev &d = *dp;
        if (d.present) {
            if (!d.pending.empty())
                next = std::min(next, d.pending.begin()->first);
            if (d.leave_at)
                next = std::min(next, *d.leave_at);
            if (d.stream.on && d.stream.rate_hz > 0) {
                const auto t = d.stream.t0 + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(
                                                     double(d.stream.next_seq) / d.stream.rate_hz));
                next = std::min(next, t);
            }
        } else if (d.back_at && !d.unplugged) {
            next = std::min(next, *d.back_at);
        }
    }
    return next;
}

std::optional<Target> Bench::resolveLocked(const std::string &path) const {
    for (auto &dp : devs_) {
        // Only present devices are searched, so the path of a device that has left resolves to
        // nothing.
        if (!dp->present)
            continue;
        for (const auto &e : dp->endpoints)
            if (e.path == path)
                return Target{dp->id, dp->appearance, e.interface_number, e.collection};
    }
    return std::nullopt;
}

bool Bench::aliveLocked(const Target &t) const {
    const Dev *d = dev(t.device);
    // A target from an earlier appearance is dead even after the device is back.
    return d && d->present && d->appearance == t.appearance;
}

// Returns the byte count as the platform would report it, or −1 with an error message. Every write
// that reaches a live interface with data is recorded exactly as given, before framing, even one
// the Windows checks then reject.
int Bench::writeLocked(const Target &t, const std::string &path, const Bytes &data,
                       Clock::time_point now, std::string *error) {
    Dev *d = dev(t.device);
    if (!d || !aliveLocked(t)) {
        if (error)
            *error = "device disconnected";
        return -1;
    }
    const InterfaceSpec *iface = interfaceOf(d->spec, t.interface_number);
    if (!iface || data.empty()) {
        if (error)
            *error = "nothing to write";
        return -1;
    }
    d->writes.push_back({path, t.interface_number, data});

    Bytes frame;
    int coll = -1;
    int written = int(data.size());
    if (d->spec.path_style == PathStyle::Windows) {
        // One collection per path; WriteFile wants its exact report id and
        // at most its output report length.
        const CollectionSpec &c = iface->collections[size_t(t.collection)];
        // Windows counts the report id byte in the output length. With a report id, the data must
        // start with that id and be at most kVendorReportSize bytes, and it goes to the firmware
        // whole. Without one, a leading 0 is required, one byte more is allowed, and the 0 is
        // stripped. Success reports the full output length, whatever was passed.
        const size_t out_len = kVendorReportSize + (c.report_id ? 0 : 1);
        if (c.role != Role::Vendor || data[0] != c.report_id || data.size() > out_len) {
            if (error)
                *error = "WriteFile: The parameter is incorrect.";
            return -1;
        }
        frame.assign(data.begin() + (c.report_id ? 0 : 1), data.end());
        coll = t.collection;
        written = int(out_len);
    } else {
        // As the kernel does: a leading report id 0 is not sent to the device.
        frame = data;
        if (frame[0] == 0)
            frame.erase(frame.begin());
        // With report ids, the first byte picks the collection, and the last match wins; a frame
        // left empty after stripping the 0 matches none. Without report ids, everything goes to
        // collection 0.
        if (usesReportIds(*iface)) {
            for (size_t c = 0; c < iface->collections.size() && !frame.empty(); ++c)
                if (iface->collections[c].report_id == frame[0])
                    coll = int(c);
        } else {
            coll = 0;
        }
    }
    if (coll < 0 || iface->collections[size_t(coll)].role != Role::Vendor ||
        coll != vendorCollection(*iface))
        return written;  // reports to a mouse collection are taken and ignored

    Response r = d->fw.handle(frame);
    // A write failure unplugs the device for good and reports a disconnect.
    if (r.write_fails) {
        leave(*d);
        d->unplugged = true;
        notify();
        if (error)
            *error = "device disconnected";
        return -1;
    }
    for (auto &rep : r.replies)
        d->pending.emplace(now + std::chrono::milliseconds(rep.delay_ms),
                           InputReport{t.interface_number, coll, rep.frame});
    // An unplug answer removes the device at once, and its leave also drops the replies just
    // scheduled. A restart answer schedules the leave after the firmware's leave delay, and
    // advanceLocked then arranges the return.
    if (r.unplug) {
        leave(*d);
        d->unplugged = true;
    } else if (r.restart) {
        d->leave_at = now + std::chrono::milliseconds(d->fw.state().leave_delay_ms);
    }
    notify();
    return written;
}

std::vector<Bench::Record> Bench::presentLocked() const {
    std::vector<Record> out;
    for (auto &dp : devs_)
        if (dp->present)
            out.push_back({dp->id, &dp->spec, &dp->fw.state().active, &dp->endpoints});
    return out;
}

const DeviceSpec *Bench::specLocked(DeviceId id) const {
    const Dev *d = dev(id);
    return d ? &d->spec : nullptr;
}

}  // namespace sim
