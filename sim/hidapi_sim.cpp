// The hidapi C API over the bench of emulated devices, with hidapi's framing:
// report id first on writes (a leading 0 for unnumbered reports), reads that
// wait up to their time-out and return 0 when nothing came, -1 and an error
// text once the device is gone.
#include <hidapi/hidapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <set>
#include <string>

#include "sim_control.h"

// One open handle. Input reports wait in `queue` until a read takes them. `identity`, `descriptor`
// and `info` are captured once at open, and `info` is owned by the handle and freed in hid_close.
struct hid_device_ {
    sim::Target target;
    std::string path;
    std::deque<sim::Bytes> queue;
    // Replaced at open by the device spec's input_buffer, raised to at least 1 so a handle can
    // always hold one report.
    size_t capacity = 64;
    bool blocking = true;
    std::wstring error;
    sim::Identity identity;
    sim::Bytes descriptor;
    hid_device_info *info = nullptr;
};

namespace {

// Every handle between hid_open_path and hid_close; sink walks this set to deliver input reports.
std::set<hid_device *> g_handles;  // guarded by the bench lock
std::wstring g_error;              // guarded by the bench lock
// Set by ensureInit so the sink is registered only once per process.
bool g_sink_set = false;
// Set on the first ensureInit, which makes hid_init plug the device set and open the transcript
// only on that first call.
bool g_set_loaded = false;
FILE *g_transcript = nullptr;

// Copies each byte to one wide character, so only ASCII text comes through unchanged.
std::wstring widen(const std::string &s) {
    return std::wstring(s.begin(), s.end());
}

// Writes one line per transfer, such as "> path 0A 01 ...", and flushes it at once so the file
// stays complete if the process stops mid-run.
void transcript(const char *dir, const std::string &path, const unsigned char *b, size_t n) {
    if (!g_transcript)
        return;
    std::fprintf(g_transcript, "%s %s", dir, path.c_str());
    for (size_t i = 0; i < n; ++i)
        std::fprintf(g_transcript, " %02X", b[i]);
    std::fputc('\n', g_transcript);
    std::fflush(g_transcript);
}

// Delivers input reports to every open handle of that interface (and, for a
// Windows-style path, that collection), as the kernel copies them to every
// reader; a full buffer drops the newest report as hidraw does.
void sink(const sim::BenchEvent &e) {
    if (e.kind != sim::BenchEvent::Input)
        return;
    // A handle whose target collection is negative takes reports of every collection on its
    // interface.
    for (hid_device *h : g_handles) {
        const sim::Target &t = h->target;
        if (t.device != e.device || t.appearance != e.appearance ||
            t.interface_number != e.input.interface_number ||
            (t.collection >= 0 && t.collection != e.input.collection))
            continue;
        // The newest report is counted as dropped on the bench instead of being queued; reports
        // already queued stay as they are.
        if (h->queue.size() >= h->capacity)
            sim::hidapiBench().noteDroppedLocked(e.device, 1);
        else
            h->queue.push_back(e.input.bytes);
    }
}

// Called with the bench lock held.
int ensureInit() {
    // Runs under the bench lock. After the first call it only checks the two flags and always
    // returns 0.
    sim::Bench &b = sim::hidapiBench();
    if (!g_sink_set) {
        b.setSink(sink);
        g_sink_set = true;
    }
    if (g_set_loaded)
        return 0;
    g_set_loaded = true;
    // The transcript opens only when the variable is set and non-empty. It opens in append mode,
    // so several runs add to one file; if fopen fails the transcript stays off.
    if (const char *t = std::getenv("KORVANE_SIM_TRANSCRIPT"); t && *t && !g_transcript)
        g_transcript = std::fopen(t, "a");
    return 0;
}

// Finds the interface spec by number (a later duplicate wins) and builds one entry for collection
// `coll` of it. calloc leaves `next` and unset fields zero, and the strings are duplicated so
// freeInfo can release them with free.
hid_device_info *makeInfo(const sim::Bench::Record &r, const sim::Endpoint &e, int coll) {
    const sim::InterfaceSpec *iface = nullptr;
    for (const auto &i : r.spec->interfaces)
        if (i.number == e.interface_number)
            iface = &i;
    const sim::CollectionSpec &c = iface->collections[size_t(coll)];
    auto *d = static_cast<hid_device_info *>(std::calloc(1, sizeof(hid_device_info)));
    d->path = strdup(e.path.c_str());
    d->vendor_id = r.identity->vendor_id;
    d->product_id = r.identity->product_id;
    d->serial_number = wcsdup(r.identity->serial.c_str());
    d->release_number = r.identity->release;
    d->manufacturer_string = wcsdup(r.identity->manufacturer.c_str());
    d->product_string = wcsdup(r.identity->product.c_str());
    d->usage_page = c.usage_page;
    d->usage = c.usage;
    d->interface_number = e.interface_number;
    d->bus_type = HID_API_BUS_USB;
    return d;
}

void freeInfo(hid_device_info *d) {
    while (d) {
        // Reads `next` before freeing the node that holds it.
        hid_device_info *next = d->next;
        std::free(d->path);
        std::free(d->serial_number);
        std::free(d->manufacturer_string);
        std::free(d->product_string);
        std::free(d);
        d = next;
    }
}

// Fails with -1 on a null handle, a null buffer or zero length, and sets the handle's error once
// the device is gone.
int copyString(hid_device *dev, const std::wstring &s, wchar_t *out, size_t maxlen) {
    auto l = sim::hidapiBench().lock();
    if (!dev || !out || maxlen == 0)
        return -1;
    if (!sim::hidapiBench().aliveLocked(dev->target)) {
        dev->error = L"device disconnected";
        return -1;
    }
    std::wcsncpy(out, s.c_str(), maxlen);
    // wcsncpy leaves no terminator when the text is maxlen characters or longer, so the text is
    // cut to maxlen - 1 characters.
    out[maxlen - 1] = L'\0';
    return 0;
}

}  // namespace

namespace sim {

Bench &hidapiBench() {
    static Bench *bench = new Bench();  // never destroyed: handles may outlive static teardown
    return *bench;
}

// Counts handles under the lock, because hid_close removes them under it.
int openHandleCount() {
    auto l = hidapiBench().lock();
    return int(g_handles.size());
}

}  // namespace sim

extern "C" {

int HID_API_EXPORT hid_init(void) {
    sim::Bench &b = sim::hidapiBench();
    bool load = false;
    {
        auto l = b.lock();
        // This is read before ensureInit sets g_set_loaded, so only the first hid_init loads the
        // set.
        load = !g_set_loaded;
        ensureInit();
    }
    const char *set = std::getenv("KORVANE_SIM_DEVICES");
    // A failed load sets g_error and returns -1, but g_set_loaded is already true, so later calls
    // return 0 without retrying.
    if (load && set && *set) {
        std::string err;
        if (!b.plugSet(set, &err)) {
            std::fprintf(stderr, "hidapi-korvane-sim: %s\n", err.c_str());
            auto l = b.lock();
            g_error = widen(err);
            return -1;
        }
    }
    return 0;
}

// Nothing is torn down; the bench and its devices persist.
int HID_API_EXPORT hid_exit(void) {
    return 0;
}

// Zero for vendor or product matches any. The bench is advanced first so plugs, unplugs and
// restarts due by now are applied before the list is built.
hid_device_info HID_API_EXPORT *hid_enumerate(unsigned short vendor_id, unsigned short product_id) {
    hid_init();
    sim::Bench &b = sim::hidapiBench();
    auto l = b.lock();
    b.advanceLocked(sim::Clock::now());
    // `tail` points at the link to fill next, so entries keep the bench's order.
    hid_device_info *head = nullptr, **tail = &head;
    for (const auto &r : b.presentLocked()) {
        if ((vendor_id && vendor_id != r.identity->vendor_id) ||
            (product_id && product_id != r.identity->product_id))
            continue;
        for (const auto &e : *r.endpoints) {
            const sim::InterfaceSpec *iface = nullptr;
            for (const auto &i : r.spec->interfaces)
                if (i.number == e.interface_number)
                    iface = &i;
            // An endpoint with a negative collection yields one entry per collection of its
            // interface; one with a set collection yields only that entry.
            for (size_t c = 0; c < iface->collections.size(); ++c) {
                if (e.collection >= 0 && size_t(e.collection) != c)
                    continue;
                *tail = makeInfo(r, e, int(c));
                tail = &(*tail)->next;
            }
        }
    }
    return head;
}

void HID_API_EXPORT hid_free_enumeration(hid_device_info *devs) {
    freeInfo(devs);
}

hid_device HID_API_EXPORT *hid_open_path(const char *path) {
    hid_init();
    sim::Bench &b = sim::hidapiBench();
    auto l = b.lock();
    b.advanceLocked(sim::Clock::now());
    // A null path is resolved as the empty string, which fails like any unknown path.
    const std::string p = path ? path : "";
    auto t = b.resolveLocked(p);
    if (!t) {
        g_error = L"Failed to open a device with path '" + widen(p) + L"': No such device";
        return nullptr;
    }
    auto *h = new hid_device_;
    h->target = *t;
    h->path = p;
    for (const auto &r : b.presentLocked()) {
        if (r.device != t->device)
            continue;
        h->identity = *r.identity;
        h->capacity = std::max<size_t>(1, r.spec->input_buffer);
        for (const auto &i : r.spec->interfaces) {
            if (i.number != t->interface_number)
                continue;
            sim::InterfaceSpec shown = i;
            // For a path bound to one collection, the descriptor shows only that collection.
            if (t->collection >= 0)
                shown.collections = {i.collections[size_t(t->collection)]};
            h->descriptor = sim::reportDescriptor(shown);
            for (const auto &e : *r.endpoints)
                if (e.path == p)
                    h->info = makeInfo(r, e, t->collection < 0 ? 0 : t->collection);
        }
    }
    // Once registered, the handle receives input through sink; reports sent before the open never
    // reach it.
    g_handles.insert(h);
    return h;
}

hid_device HID_API_EXPORT *hid_open(unsigned short vendor_id, unsigned short product_id,
                                    const wchar_t *serial_number) {
    hid_device_info *devs = hid_enumerate(vendor_id, product_id);
    std::string path;
    // Takes the first entry whose serial matches, or the first entry when no serial is given.
    for (hid_device_info *d = devs; d && path.empty(); d = d->next)
        if (!serial_number || (d->serial_number && !std::wcscmp(serial_number, d->serial_number)))
            path = d->path;
    // The path is copied out before the list is freed; the open then resolves it again, so a
    // device gone in between makes it fail.
    hid_free_enumeration(devs);
    if (path.empty()) {
        auto l = sim::hidapiBench().lock();
        g_error = L"No HID devices with requested VID/PID found in the system.";
        return nullptr;
    }
    return hid_open_path(path.c_str());
}

void HID_API_EXPORT hid_close(hid_device *dev) {
    if (!dev)
        return;
    {
        auto l = sim::hidapiBench().lock();
        // Removal is done under the lock so sink cannot queue into a handle that is about to be
        // freed.
        g_handles.erase(dev);
    }
    freeInfo(dev->info);
    delete dev;
}

int HID_API_EXPORT hid_set_nonblocking(hid_device *dev, int nonblock) {
    if (!dev)
        return -1;
    auto l = sim::hidapiBench().lock();
    // Only hid_read reads this flag; hid_read_timeout always uses its own time-out.
    dev->blocking = !nonblock;
    return 0;
}

int HID_API_EXPORT hid_write(hid_device *dev, const unsigned char *data, size_t length) {
    if (!dev || !data || length == 0)
        return -1;
    sim::Bench &b = sim::hidapiBench();
    auto l = b.lock();
    const auto now = sim::Clock::now();
    b.advanceLocked(now);
    // Logged before the bench sees the bytes, so failed writes appear in the transcript too.
    transcript(">", dev->path, data, length);
    std::string err;
    const int n = b.writeLocked(dev->target, dev->path, sim::Bytes(data, data + length), now, &err);
    if (n < 0)
        dev->error = widen(err);
    // Advancing again at the same instant applies events that the write made due by now before the
    // call returns.
    b.advanceLocked(now);
    return n;
}

// A negative time-out waits without end, and zero checks only once.
int HID_API_EXPORT hid_read_timeout(hid_device *dev, unsigned char *data, size_t length,
                                    int milliseconds) {
    if (!dev || !data)
        return -1;
    sim::Bench &b = sim::hidapiBench();
    auto l = b.lock();
    const auto start = sim::Clock::now();
    const auto deadline = milliseconds < 0 ? sim::Clock::time_point::max()
                                           : start + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto now = sim::Clock::now();
        b.advanceLocked(now);
        // Queued reports are returned before liveness is checked, so reports that came before an
        // unplug can still be read. A report longer than `length` is cut to fit.
        if (!dev->queue.empty()) {
            const sim::Bytes r = std::move(dev->queue.front());
            dev->queue.pop_front();
            const size_t n = std::min(length, r.size());
            std::memcpy(data, r.data(), n);
            transcript("<", dev->path, data, n);
            return int(n);
        }
        if (!b.aliveLocked(dev->target)) {
            dev->error = L"device disconnected";
            return -1;
        }
        if (now >= deadline)
            return 0;
        // Releases the lock while waiting and wakes on a bench change, at the next scheduled bench
        // event, or at the deadline. For example, with a 100 ms time-out and a reply due in 5 ms,
        // it wakes near 5 ms, the advance queues the reply, and the next pass returns it.
        b.changed().wait_until(l, std::min(deadline, b.nextEventLocked()));
    }
}

int HID_API_EXPORT hid_read(hid_device *dev, unsigned char *data, size_t length) {
    bool blocking = true;
    if (dev) {
        auto l = sim::hidapiBench().lock();
        blocking = dev->blocking;
    }
    // Blocking maps to an endless wait and non-blocking to a single check. A null handle still
    // goes through and gets -1.
    return hid_read_timeout(dev, data, length, blocking ? -1 : 0);
}

int HID_API_EXPORT hid_send_feature_report(hid_device *dev, const unsigned char *, size_t) {
    if (dev) {
        auto l = sim::hidapiBench().lock();
        dev->error = L"feature reports are not emulated";
    }
    return -1;
}

// Shares the same failure, with the same error text on the handle.
int HID_API_EXPORT hid_get_feature_report(hid_device *dev, unsigned char *, size_t) {
    return hid_send_feature_report(dev, nullptr, 0);
}

int HID_API_EXPORT hid_get_input_report(hid_device *dev, unsigned char *, size_t) {
    return hid_send_feature_report(dev, nullptr, 0);
}

int HID_API_EXPORT_CALL hid_get_manufacturer_string(hid_device *dev, wchar_t *string,
                                                    size_t maxlen) {
    // The text comes from the identity captured at open, not from what the device shows now.
    return copyString(dev, dev ? dev->identity.manufacturer : L"", string, maxlen);
}

int HID_API_EXPORT_CALL hid_get_product_string(hid_device *dev, wchar_t *string, size_t maxlen) {
    return copyString(dev, dev ? dev->identity.product : L"", string, maxlen);
}

int HID_API_EXPORT_CALL hid_get_serial_number_string(hid_device *dev, wchar_t *string,
                                                     size_t maxlen) {
    return copyString(dev, dev ? dev->identity.serial : L"", string, maxlen);
}

int HID_API_EXPORT_CALL hid_get_indexed_string(hid_device *dev, int, wchar_t *, size_t) {
    return hid_send_feature_report(dev, nullptr, 0);
}

hid_device_info HID_API_EXPORT *hid_get_device_info(hid_device *dev) {
    // Owned by the handle and freed by hid_close; null when no endpoint matched the opened path.
    return dev ? dev->info : nullptr;
}

// hidapi 0.14's call, offered so that callers can learn the report numbering
// of a node path that has no sysfs behind it.
int HID_API_EXPORT_CALL hid_get_report_descriptor(hid_device *dev, unsigned char *buf,
                                                  size_t buf_size) {
    if (!dev || !buf)
        return -1;
    auto l = sim::hidapiBench().lock();
    // Copies at most buf_size bytes and returns how many were copied.
    const size_t n = std::min(buf_size, dev->descriptor.size());
    std::memcpy(buf, dev->descriptor.data(), n);
    return int(n);
}

const wchar_t HID_API_EXPORT *hid_error(hid_device *dev) {
    auto l = sim::hidapiBench().lock();
    const std::wstring &e = dev ? dev->error : g_error;
    // The pointer refers to the stored text, so the next error on the same handle, or the next
    // global error, replaces what it reads.
    return e.empty() ? L"Success" : e.c_str();
}

const hid_api_version HID_API_EXPORT *hid_version(void) {
    static const hid_api_version v{HID_API_VERSION_MAJOR, HID_API_VERSION_MINOR,
                                   HID_API_VERSION_PATCH};
    return &v;
}

const char HID_API_EXPORT *hid_version_str(void) {
    return HID_API_VERSION_STR;
}

}  // extern "C"
