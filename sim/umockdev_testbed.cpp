#include "umockdev_testbed.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <umockdev.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

namespace sim {

namespace {

std::string utf8(const std::wstring &w) {
    std::string s;
    for (wchar_t c : w) {
        const auto u = uint32_t(c);
        if (u < 0x80) {
            s.push_back(char(u));
        } else if (u < 0x800) {
            s.push_back(char(0xC0 | (u >> 6)));
            s.push_back(char(0x80 | (u & 0x3F)));
        } else {
            s.push_back(char(0xE0 | (u >> 12)));
            s.push_back(char(0x80 | ((u >> 6) & 0x3F)));
            s.push_back(char(0x80 | (u & 0x3F)));
        }
    }
    return s;
}

std::string hex(const Bytes &b) {
    std::string s;
    char buf[3];
    for (uint8_t v : b) {
        std::snprintf(buf, sizeof buf, "%02X", v);
        s += buf;
    }
    return s;
}

// ptsname_r: the pump and umockdev's thread both ask.
std::string ptyName(int master) {
    char buf[128];
    return master >= 0 && ptsname_r(master, buf, sizeof buf) == 0 ? std::string(buf)
                                                                  : std::string();
}

}  // namespace

// One hidraw node of one appearance of a device. A node stays known after its
// device left: clients that still hold it open are answered as the kernel
// answers the readers of a removed hidraw device.
struct Node {
    Target target;
    std::string dev;  // "/dev/hidraw3"
    std::string sys_hidraw, sys_hid, sys_interface;
    Bytes descriptor;
    uint16_t vendor_id = 0, product_id = 0;
    std::string pty_link;  // /sys/dev/char entry of the pty's device number
    std::atomic<bool> gone{false};

    // Under mu: the pty ends and what the pump owes the reader.
    std::mutex mu;
    int master = -1;  // our end of the node's pty (owned by the umockdev testbed)
    int slave = -1;   // our own hold on the reader's end, to discard unread input
    int clients = 0;  // open file descriptions of the node
    Bytes owed;       // rest of a report the full pty took only in part
};

namespace {

// Bytes a node may owe its reader beyond what the pty holds: hidraw keeps a
// list of 64 reports per reader and drops what does not fit.
constexpr size_t kOwedMax = 64 * kVendorReportSize;

// Writes what the node owes without blocking; true when nothing is left.
bool flushOwedLocked(Node &n) {
    while (!n.owed.empty()) {
        const ssize_t w = write(n.master, n.owed.data(), n.owed.size());
        if (w <= 0)
            return false;
        n.owed.erase(n.owed.begin(), n.owed.begin() + w);
    }
    return true;
}

}  // namespace

struct UmockdevTestbed::Impl {
    UMockdevTestbed *tb = nullptr;
    UMockdevIoctlBase *handler = nullptr;
    Bench bench;
    bool ok = false;

    int devnull = -1;

    std::mutex nodes_mu;
    // Every node of this testbed by /dev path, the gone ones too (names are
    // never reused).
    std::map<std::string, std::shared_ptr<Node>> nodes;
    std::map<std::pair<DeviceId, unsigned>, std::string> usb_paths;  // per appearance
    unsigned next_port = 1;
    unsigned next_hid = 1;

    std::vector<BenchEvent> work;  // filled by the bench sink, under the bench lock
    std::thread pump;
    bool stop = false;                     // under the bench lock
    bool busy = false;                     // under the bench lock: the pump works outside it
    std::map<DeviceId, uint64_t> dropped;  // pump only, noted on the bench each turn

    std::shared_ptr<Node> node(const char *dev) {
        std::lock_guard<std::mutex> g(nodes_mu);
        auto it = nodes.find(dev ? dev : "");
        return it == nodes.end() ? nullptr : it->second;
    }

    void added(DeviceId id, unsigned appearance);
    void linkPty(Node &n);
    void removed(DeviceId id, unsigned appearance);
    void hangUp(Node &n);
    void input(const BenchEvent &e);
    bool flushOwed();
    void run();
};

namespace {

gboolean onIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *c, gpointer user) {
    auto *impl = static_cast<UmockdevTestbed::Impl *>(user);
    auto n = impl->node(umockdev_ioctl_client_get_devnode(c));
    const gulong req = umockdev_ioctl_client_get_request(c);
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(c);
    GError *err = nullptr;
    if (!n || n->gone) {
        umockdev_ioctl_client_complete(c, -1, ENODEV);
        return TRUE;
    }
    // The caller's memory cannot be reached (a process killed in the middle
    // of its call): the call fails as a bad address would.
    auto failed = [&](UMockdevIoctlData *p) {
        if (p != nullptr) {
            return false;
        }
        if (err != nullptr) {
            g_error_free(err);
        }
        umockdev_ioctl_client_complete(c, -1, EFAULT);
        return true;
    };
    if (req == HIDIOCGRDESCSIZE) {
        UMockdevIoctlData *p = umockdev_ioctl_data_resolve(arg, 0, sizeof(int), &err);
        if (failed(p)) {
            return TRUE;
        }
        const int size = int(n->descriptor.size());
        std::memcpy(p->data, &size, sizeof size);
        umockdev_ioctl_client_complete(c, 0, 0);
    } else if (req == HIDIOCGRDESC) {
        UMockdevIoctlData *p =
            umockdev_ioctl_data_resolve(arg, 0, sizeof(struct hidraw_report_descriptor), &err);
        if (failed(p)) {
            return TRUE;
        }
        auto *rd = reinterpret_cast<struct hidraw_report_descriptor *>(p->data);
        rd->size = uint32_t(n->descriptor.size());
        std::memcpy(rd->value, n->descriptor.data(), n->descriptor.size());
        umockdev_ioctl_client_complete(c, 0, 0);
    } else if (req == HIDIOCGRAWINFO) {
        UMockdevIoctlData *p =
            umockdev_ioctl_data_resolve(arg, 0, sizeof(struct hidraw_devinfo), &err);
        if (failed(p)) {
            return TRUE;
        }
        auto *di = reinterpret_cast<struct hidraw_devinfo *>(p->data);
        di->bustype = 3;  // BUS_USB
        di->vendor = int16_t(n->vendor_id);
        di->product = int16_t(n->product_id);
        umockdev_ioctl_client_complete(c, 0, 0);
    } else {
        umockdev_ioctl_client_complete(c, -1, ENOTTY);
    }
    if (err)
        g_error_free(err);
    return TRUE;
}

// Runs on umockdev's thread: takes the report to the firmware and returns at
// once; answers go out through the pump thread. A removed device fails the
// write with ENODEV, as hidraw does.
gboolean onWrite(UMockdevIoctlBase *, UMockdevIoctlClient *c, gpointer user) {
    auto *impl = static_cast<UmockdevTestbed::Impl *>(user);
    auto n = impl->node(umockdev_ioctl_client_get_devnode(c));
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(c);
    if (!n || n->gone) {
        umockdev_ioctl_client_complete(c, -1, ENODEV);
        return TRUE;
    }
    const Bytes data(arg->data, arg->data + arg->data_len);
    int written = -1;
    bool alive = true;
    {
        auto l = impl->bench.lock();
        const auto now = Clock::now();
        impl->bench.advanceLocked(now);
        written = impl->bench.writeLocked(n->target, n->dev, data, now, nullptr);
        impl->bench.advanceLocked(now);
        alive = impl->bench.aliveLocked(n->target);
    }
    // A device that left on this write (unplugged mid-transfer, or before it
    // could answer) fails its readers now, not when the pump gets to it.
    if (!alive)
        impl->hangUp(*n);
    if (written < 0)
        umockdev_ioctl_client_complete(c, -1, ENODEV);
    else
        umockdev_ioctl_client_complete(c, glong(data.size()), 0);
    return TRUE;
}

// Reads are left to the pty, so poll() works. A removed device's node is hung
// up (poll reports POLLHUP); a read that still gets here fails with EIO as a
// read of a removed hidraw device does.
gboolean onRead(UMockdevIoctlBase *, UMockdevIoctlClient *c, gpointer user) {
    auto *impl = static_cast<UmockdevTestbed::Impl *>(user);
    auto n = impl->node(umockdev_ioctl_client_get_devnode(c));
    if (!n || n->gone) {
        umockdev_ioctl_client_complete(c, -1, EIO);
        return TRUE;
    }
    return FALSE;
}

// hidraw queues input only for open readers, and a new reader starts with an
// empty queue: input is dropped while nobody has the node open, and what the
// last reader left unread is discarded when it closes.
void onClientConnected(UMockdevIoctlBase *, UMockdevIoctlClient *c, gpointer user) {
    auto *impl = static_cast<UmockdevTestbed::Impl *>(user);
    if (auto n = impl->node(umockdev_ioctl_client_get_devnode(c))) {
        std::lock_guard<std::mutex> g(n->mu);
        ++n->clients;
    }
}

void onClientVanished(UMockdevIoctlBase *, UMockdevIoctlClient *c, gpointer user) {
    auto *impl = static_cast<UmockdevTestbed::Impl *>(user);
    if (auto n = impl->node(umockdev_ioctl_client_get_devnode(c))) {
        std::lock_guard<std::mutex> g(n->mu);
        if (n->clients > 0 && --n->clients == 0) {
            n->owed.clear();
            if (n->slave >= 0)
                tcflush(n->slave, TCIFLUSH);
        }
    }
}

}  // namespace

void UmockdevTestbed::Impl::added(DeviceId id, unsigned appearance) {
    Bench::Record rec{};
    DeviceSpec spec;
    Identity ident;
    std::vector<Endpoint> endpoints;
    {
        auto l = bench.lock();
        bool found = false;
        for (const auto &r : bench.presentLocked()) {
            if (r.device == id) {
                spec = *r.spec;
                ident = *r.identity;
                endpoints = *r.endpoints;
                found = true;
            }
        }
        if (!found)
            return;
        (void)rec;
    }
    const unsigned port = next_port++;
    char usb[96];
    std::snprintf(usb, sizeof usb, "/devices/pci0000:00/0000:00:14.0/usb1/1-%u", port);
    std::string desc;
    std::vector<std::shared_ptr<Node>> made;
    for (const auto &e : endpoints) {
        const InterfaceSpec *iface = nullptr;
        for (const auto &i : spec.interfaces)
            if (i.number == e.interface_number)
                iface = &i;
        if (!iface || e.path.rfind("/dev/", 0) != 0)
            continue;
        auto n = std::make_shared<Node>();
        n->target = {id, appearance, e.interface_number, -1};
        n->dev = e.path;
        n->descriptor = reportDescriptor(*iface);
        n->vendor_id = ident.vendor_id;
        n->product_id = ident.product_id;
        const std::string name = e.path.substr(5);
        char intf[160], hid[200];
        std::snprintf(intf, sizeof intf, "%s/1-%u:1.%d", usb, port, e.interface_number);
        std::snprintf(hid, sizeof hid, "%s/0003:%04X:%04X.%04X", intf, ident.vendor_id,
                      ident.product_id, next_hid++);
        n->sys_interface = std::string("/sys") + intf;
        n->sys_hid = std::string("/sys") + hid;
        n->sys_hidraw = n->sys_hid + "/hidraw/" + name;
        const unsigned minor = unsigned(std::stoul(name.substr(6)));
        char buf[1024];
        std::snprintf(buf, sizeof buf,
                      "P: %s/hidraw/%s\nN: %s\nE: DEVNAME=/dev/%s\nE: SUBSYSTEM=hidraw\n"
                      "A: dev=240:%u\nL: device=../../../%s\n\n",
                      hid, name.c_str(), name.c_str(), name.c_str(), minor,
                      n->sys_hid.substr(n->sys_hid.rfind('/') + 1).c_str());
        desc += buf;
        std::snprintf(buf, sizeof buf,
                      "P: %s\nE: SUBSYSTEM=hid\nE: DRIVER=hid-generic\n"
                      "E: HID_ID=0003:0000%04X:0000%04X\nE: HID_NAME=%s %s\nE: HID_UNIQ=%s\n"
                      "E: HID_PHYS=usb-0000:00:14.0-%u/input%d\n",
                      hid, ident.vendor_id, ident.product_id, utf8(ident.manufacturer).c_str(),
                      utf8(ident.product).c_str(), utf8(ident.serial).c_str(), port,
                      e.interface_number);
        desc += buf;
        desc += "H: report_descriptor=" + hex(n->descriptor) + "\n\n";
        std::snprintf(buf, sizeof buf,
                      "P: %s\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: DRIVER=usbhid\n"
                      "A: bInterfaceNumber=%02d\nA: bInterfaceClass=03\n\n",
                      intf, e.interface_number);
        desc += buf;
        made.push_back(n);
    }
    char buf[1024];
    std::snprintf(buf, sizeof buf,
                  "P: %s\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n"
                  "A: idVendor=%04x\nA: idProduct=%04x\nA: bcdDevice=%04x\nA: busnum=1\n"
                  "A: devnum=%u\n",
                  usb, ident.vendor_id, ident.product_id, ident.release, port);
    desc += buf;
    desc += "A: manufacturer=" + utf8(ident.manufacturer) + "\nA: product=" + utf8(ident.product) +
            "\nA: serial=" + utf8(ident.serial) + "\n";
    GError *err = nullptr;
    if (!umockdev_testbed_add_from_string(tb, desc.c_str(), &err)) {
        std::fprintf(stderr, "sim testbed: cannot add device: %s\n", err->message);
        g_error_free(err);
        return;
    }
    {
        std::lock_guard<std::mutex> g(nodes_mu);
        usb_paths[{id, appearance}] = std::string("/sys") + usb;
        for (auto &n : made) {
            std::lock_guard<std::mutex> ng(n->mu);
            n->master = umockdev_testbed_get_dev_fd(tb, n->dev.c_str());
            if (n->master >= 0) {
                // The pump never waits for a reader.
                fcntl(n->master, F_SETFL, fcntl(n->master, F_GETFL) | O_NONBLOCK);
                const std::string pts = ptyName(n->master);
                if (!pts.empty())
                    n->slave = open(pts.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            }
            linkPty(*n);
            nodes[n->dev] = n;
        }
    }
    for (auto &n : made) {
        if (!umockdev_testbed_attach_ioctl(tb, n->dev.c_str(), handler, &err)) {
            std::fprintf(stderr, "sim testbed: attach %s: %s\n", n->dev.c_str(), err->message);
            g_clear_error(&err);
        }
    }
}

// An open node is a pty, so fstat() on it gives the pty's device number, and
// hidapi-hidraw looks the device up by that number to read its strings. The
// testbed maps that number to the hidraw record as the kernel's number would be.
void UmockdevTestbed::Impl::linkPty(Node &n) {
    const std::string pts = ptyName(n.master);
    struct stat st;
    if (pts.empty() || stat(pts.c_str(), &st) != 0)
        return;
    const std::string link = std::string(umockdev_testbed_get_sys_dir(tb)) + "/dev/char/" +
                             std::to_string(major(st.st_rdev)) + ":" +
                             std::to_string(minor(st.st_rdev));
    const std::string target = "../.." + n.sys_hidraw.substr(4);  // "/sys" off
    // The lookup also checks the record's own number.
    const std::string num =
        std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    umockdev_testbed_set_attribute(tb, n.sys_hidraw.c_str(), "dev", num.c_str());
    umockdev_testbed_set_property(tb, n.sys_hidraw.c_str(), "MAJOR",
                                  std::to_string(major(st.st_rdev)).c_str());
    umockdev_testbed_set_property(tb, n.sys_hidraw.c_str(), "MINOR",
                                  std::to_string(minor(st.st_rdev)).c_str());
    unlink(link.c_str());
    if (symlink(target.c_str(), link.c_str()) == 0)
        n.pty_link = link;
}

void UmockdevTestbed::Impl::removed(DeviceId id, unsigned appearance) {
    std::vector<std::shared_ptr<Node>> gone;
    std::string usb;
    {
        std::lock_guard<std::mutex> g(nodes_mu);
        for (auto &[path, n] : nodes)
            if (n->target.device == id && n->target.appearance == appearance)
                gone.push_back(n);
        auto u = usb_paths.find({id, appearance});
        if (u != usb_paths.end()) {
            usb = u->second;
            usb_paths.erase(u);
        }
    }
    GError *err = nullptr;
    for (auto &n : gone) {
        hangUp(*n);
        if (!umockdev_testbed_detach_ioctl(tb, n->dev.c_str(), &err))
            g_clear_error(&err);
        // The pty's number may already serve a newer node: drop only our link.
        if (!n->pty_link.empty()) {
            char buf[512];
            const ssize_t len = readlink(n->pty_link.c_str(), buf, sizeof buf - 1);
            if (len > 0 && std::string(buf, size_t(len)) == "../.." + n->sys_hidraw.substr(4))
                unlink(n->pty_link.c_str());
        }
        // Bottom-up, so every level's class and bus links go too.
        umockdev_testbed_remove_device(tb, n->sys_hidraw.c_str());
        umockdev_testbed_remove_device(tb, n->sys_hid.c_str());
        umockdev_testbed_remove_device(tb, n->sys_interface.c_str());
    }
    if (!usb.empty())
        umockdev_testbed_remove_device(tb, usb.c_str());
}

// The kernel marks a removed hidraw device gone and wakes its readers: poll
// reports POLLERR | POLLHUP, reads fail with EIO, writes and ioctls with
// ENODEV. Closing the pty's master end is that hang-up for the reader's end:
// its poll reports POLLHUP at once, so hidapi-hidraw's hid_read_timeout
// returns -1. The descriptor number belongs to the umockdev testbed (which
// closes it at the end), so /dev/null takes its place instead of a close.
void UmockdevTestbed::Impl::hangUp(Node &n) {
    std::lock_guard<std::mutex> g(n.mu);
    n.gone = true;
    n.owed.clear();
    if (n.slave >= 0) {
        close(n.slave);
        n.slave = -1;
    }
    if (n.master >= 0 && devnull >= 0) {
        // The freed pty number comes back for a later node; umockdev's map
        // from pty to emulated node must not hold it then.
        if (std::string entry = ptyName(n.master); !entry.empty()) {
            for (auto &c : entry)
                if (c == '/')
                    c = '_';
            unlink(
                (std::string(umockdev_testbed_get_root_dir(tb)) + "/dev/.ptymap/" + entry).c_str());
        }
        if (dup2(devnull, n.master) < 0)
            std::perror("sim testbed: hang up node");
        n.master = -1;
    }
}

// Runs on the pump: one input report to the node of its interface. Never
// blocks: behind a full pty it keeps a bounded backlog and drops what does
// not fit, as hidraw drops input a reader's full list cannot take.
void UmockdevTestbed::Impl::input(const BenchEvent &e) {
    std::shared_ptr<Node> n;
    {
        std::lock_guard<std::mutex> g(nodes_mu);
        for (auto &[path, node] : nodes)
            if (!node->gone && node->target.device == e.device &&
                node->target.appearance == e.appearance &&
                node->target.interface_number == e.input.interface_number)
                n = node;
    }
    if (!n)
        return;
    const Bytes &b = e.input.bytes;
    std::lock_guard<std::mutex> g(n->mu);
    if (n->gone || n->master < 0 || n->clients == 0)
        return;  // nobody reads: the report is lost, as on a real bus
    // Behind what the reader has not taken yet, whole reports only.
    if (!flushOwedLocked(*n)) {
        if (n->owed.size() + b.size() > kOwedMax)
            ++dropped[e.device];
        else
            n->owed.insert(n->owed.end(), b.begin(), b.end());
        return;
    }
    const ssize_t w = write(n->master, b.data(), b.size());
    if (w < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            n->owed = b;
        return;
    }
    // Part of a report went in: the rest must follow before anything else,
    // or the reader would see reports cut apart.
    if (size_t(w) < b.size())
        n->owed.assign(b.begin() + w, b.end());
}

// True while some node still owes its reader bytes.
bool UmockdevTestbed::Impl::flushOwed() {
    std::vector<std::shared_ptr<Node>> all;
    {
        std::lock_guard<std::mutex> g(nodes_mu);
        for (auto &[path, n] : nodes)
            if (!n->gone)
                all.push_back(n);
    }
    bool owing = false;
    for (auto &n : all) {
        std::lock_guard<std::mutex> g(n->mu);
        if (n->master >= 0 && !flushOwedLocked(*n))
            owing = true;
    }
    return owing;
}

void UmockdevTestbed::Impl::run() {
    bool owing = false;
    for (;;) {
        std::vector<BenchEvent> todo;
        {
            auto l = bench.lock();
            for (const auto &[id, count] : dropped)
                bench.noteDroppedLocked(id, count);
            dropped.clear();
            bench.advanceLocked(Clock::now());
            if (work.empty() && !stop) {
                // A reader that has fallen behind is offered the rest soon.
                const auto longest =
                    owing ? std::chrono::milliseconds(1) : std::chrono::milliseconds(20);
                const auto next = std::min(bench.nextEventLocked(), Clock::now() + longest);
                bench.changed().wait_until(l, next);
                bench.advanceLocked(Clock::now());
            }
            if (stop)
                return;
            todo.swap(work);
            busy = true;
        }
        owing = flushOwed();
        for (const auto &e : todo) {
            if (e.kind == BenchEvent::Added)
                added(e.device, e.appearance);
            else if (e.kind == BenchEvent::Removed)
                removed(e.device, e.appearance);
            else
                input(e);
        }
        auto l = bench.lock();
        busy = false;
        bench.changed().notify_all();
    }
}

void UmockdevTestbed::sync() {
    Impl &m = *impl_;
    auto l = m.bench.lock();
    m.bench.advanceLocked(Clock::now());
    while (!m.work.empty() || m.busy)
        m.bench.changed().wait_for(l, std::chrono::milliseconds(5));
}

UmockdevTestbed::UmockdevTestbed() : impl_(std::make_unique<Impl>()) {
    Impl &m = *impl_;
    m.tb = umockdev_testbed_new();
    m.devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    // Only meaningful after the testbed exists (it sets UMOCKDEV_DIR).
    m.ok = umockdev_in_mock_environment();
    if (!m.ok)
        std::fprintf(stderr, "sim testbed: not running under umockdev-wrapper\n");
    m.handler = umockdev_ioctl_base_new();
    g_signal_connect(m.handler, "handle-ioctl", G_CALLBACK(onIoctl), &m);
    g_signal_connect(m.handler, "handle-write", G_CALLBACK(onWrite), &m);
    g_signal_connect(m.handler, "handle-read", G_CALLBACK(onRead), &m);
    g_signal_connect(m.handler, "client-connected", G_CALLBACK(onClientConnected), &m);
    g_signal_connect(m.handler, "client-vanished", G_CALLBACK(onClientVanished), &m);
    m.bench.forcePathStyle(PathStyle::Linux);
    m.bench.setSink([&m](const BenchEvent &e) {
        m.work.push_back(e);
        m.bench.changed().notify_all();
    });
    m.pump = std::thread([&m] { m.run(); });
}

UmockdevTestbed::~UmockdevTestbed() {
    Impl &m = *impl_;
    {
        auto l = m.bench.lock();
        m.stop = true;
        m.bench.changed().notify_all();
    }
    // The pump never waits on a reader, so this ends at its next turn.
    m.pump.join();
    {
        std::lock_guard<std::mutex> g(m.nodes_mu);
        for (auto &[path, n] : m.nodes) {
            std::lock_guard<std::mutex> ng(n->mu);
            if (n->slave >= 0)
                close(n->slave);
            n->slave = -1;
        }
    }
    g_object_unref(m.handler);
    g_object_unref(m.tb);
    if (m.devnull >= 0)
        close(m.devnull);
}

bool UmockdevTestbed::ok() const {
    return impl_->ok;
}

Bench &UmockdevTestbed::bench() {
    return impl_->bench;
}

std::string UmockdevTestbed::hidSysPath(const std::string &node) const {
    auto n = impl_->node(node.c_str());
    return n && !n->gone ? n->sys_hid : std::string();
}

}  // namespace sim
