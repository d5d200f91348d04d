// Bench: the set of emulated devices both transports serve. It owns the
// devices, their time line (restart: leave the bus, come back under the
// stored identity with new paths), delayed replies, input streaming and the
// record of every report written. All of it is guarded by one lock, so a
// receive thread may read while another thread writes or the test changes a
// device. Transports call the ...Locked operations while holding lock().
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device_spec.h"
#include "firmware.h"

namespace sim {

using Clock = std::chrono::steady_clock;
using DeviceId = int;

struct WrittenReport {
    std::string path;
    int interface_number = 0;
    Bytes bytes;  // exactly what the host wrote, report id byte included
};

struct InputReport {
    int interface_number = 0;
    int collection = 0;
    Bytes bytes;  // exactly what the host reads
};

// A path of one appearance of a device. Linux-style paths serve a whole
// interface (collection -1); Windows-style paths one collection.
struct Endpoint {
    std::string path;
    int interface_number = 0;
    int collection = -1;
};

struct BenchEvent {
    enum Kind { Added, Removed, Input } kind = Input;
    DeviceId device = 0;
    unsigned appearance = 0;
    InputReport input;
};

// What an open handle is bound to: one appearance of one device.
struct Target {
    DeviceId device = 0;
    unsigned appearance = 0;
    int interface_number = 0;
    int collection = -1;
};

class Bench {
public:
    Bench() = default;
    Bench(const Bench &) = delete;
    Bench &operator=(const Bench &) = delete;

    // ---- control ----
    DeviceId plug(const DeviceSpec &spec);
    // Plugs every device of a set file; false (and nothing plugged) when it cannot be read.
    bool plugSet(const std::string &file, std::string *error = nullptr);
    void unplug(DeviceId id);  // gone now; open handles fail; no return on its own
    void replug(DeviceId id);  // back (new paths) after an unplug
    void removeAll();
    std::vector<DeviceId> devices() const;
    std::optional<DeviceId> find(const std::string &name) const;
    bool present(DeviceId id) const;
    std::vector<std::string> paths(DeviceId id) const;
    DeviceSpec spec(DeviceId id) const;
    FirmwareState state(DeviceId id) const;
    void editState(DeviceId id, const std::function<void(FirmwareState &)> &edit);
    void addFault(DeviceId id, const Fault &fault);
    void clearFaults(DeviceId id);
    void setIdentitySticks(DeviceId id, bool on);
    void setComesBackAs(DeviceId id, std::optional<Identity> identity);
    void setNeverBack(DeviceId id, bool on);  // the next restart leaves for good
    std::vector<WrittenReport> writes(DeviceId id) const;
    void clearWrites(DeviceId id);
    // Input reports carrying a 32-bit little-endian sequence number from 0,
    // at `rate_hz`, on one collection.
    void startStream(DeviceId id, double rate_hz, int interface_number, int collection);
    void stopStream(DeviceId id);
    uint64_t droppedInputs(DeviceId id) const;
    // Waits until the predicate holds over the bench; false on time-out.
    bool waitFor(const std::function<bool(Bench &)> &pred, std::chrono::milliseconds timeout);

    // ---- transport side ----
    std::unique_lock<std::mutex> lock() const { return std::unique_lock<std::mutex>(mu_); }
    std::condition_variable &changed() const { return cv_; }
    // Where events go (under the lock): the transport's open handles or nodes.
    // Set once, before devices are plugged.
    void setSink(std::function<void(const BenchEvent &)> sink) { sink_ = std::move(sink); }
    // Runs the time line up to `now` and hands what happened to the sink.
    void advanceLocked(Clock::time_point now);
    Clock::time_point nextEventLocked() const;
    std::optional<Target> resolveLocked(const std::string &path) const;
    bool aliveLocked(const Target &t) const;
    // One host write through `path`; the count hidapi reports, or -1 with `error`.
    int writeLocked(const Target &t, const std::string &path, const Bytes &data,
                    Clock::time_point now, std::string *error);
    struct Record {
        DeviceId device;
        const DeviceSpec *spec;
        const Identity *identity;
        const std::vector<Endpoint> *endpoints;
    };
    std::vector<Record> presentLocked() const;
    const DeviceSpec *specLocked(DeviceId id) const;
    void noteDroppedLocked(DeviceId id, uint64_t n);
    // A transport that can only offer one path style (device nodes) forces it
    // on every device plugged afterwards.
    void forcePathStyle(std::optional<PathStyle> style) { forced_style_ = style; }

private:
    struct Stream {
        bool on = false;
        double rate_hz = 0;
        Clock::time_point t0;
        uint64_t next_seq = 0;
        int interface_number = 0;
        int collection = 0;
    };
    struct Dev {
        DeviceId id = 0;
        DeviceSpec spec;
        Firmware fw;
        bool present = false;
        bool unplugged = false;
        unsigned appearance = 0;
        std::optional<Clock::time_point> leave_at;
        std::optional<Clock::time_point> back_at;
        std::vector<Endpoint> endpoints;
        std::multimap<Clock::time_point, InputReport> pending;
        Stream stream;
        std::vector<WrittenReport> writes;
        uint64_t dropped = 0;
    };

    Dev *dev(DeviceId id);
    const Dev *dev(DeviceId id) const;
    void appear(Dev &d, Clock::time_point at);
    void leave(Dev &d);
    void runStream(Dev &d, Clock::time_point until);
    void notify() { cv_.notify_all(); }
    void catchUp() const;  // lock held

    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<std::unique_ptr<Dev>> devs_;
    std::vector<BenchEvent> queued_;
    std::function<void(const BenchEvent &)> sink_;
    DeviceId next_id_ = 1;
    unsigned next_node_ = 0;
    std::optional<PathStyle> forced_style_;
    unsigned next_instance_ = 1;
};

}  // namespace sim
