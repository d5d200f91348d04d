// Every fault the emulated firmware offers, met by every way the device layer
// moves reports: the handle's send and read, the control object's exchange,
// the executor's command with retries, the receive thread's loss report and
// reopening after a loss. The same table runs over both transports (this file
// is built once per transport), so the in-process hidapi and the real
// hidapi-hidraw must agree with what a sound device layer does:
//  - a failure of the device closes the handle and releases its lock;
//  - a time-out is not a loss, and the next command on the device succeeds;
//  - a stale reply costs the executor one retry;
//  - a late reply fails its own command only.
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "transport_fixture.h"
#include "usb_tran_control.h"

namespace {

constexpr int kVid = 0x248A;
constexpr int kPid = 0x5B40;
constexpr int kOtherPid = 0x0C3D;
constexpr int kWaitMs = 100;  // the reply wait of a command
constexpr int kLateMs = 300;  // a slow reply comes well after the wait, even in slow sanitizer runs
constexpr int kSettleMs = 2000;  // upper bound for the emulator's own time line

// What happens to the device.
enum class Trigger {
    Fault,            // the command meets a firmware fault
    Unplug,           // pulled while idle
    Restart,          // restarts on command and comes back under a new path
    IdentitySticks,   // restarts with a new product id that does not take effect
    UnplugInRestart,  // pulled while away for a restart
};

enum class Cmd { ChipType, SetVid };

// The way the device is met.
enum class Op { Handle, Control, Executor, ReceiveThread, Reopen };

// What the operation saw. Lost: the handle closed itself (receive thread:
// the loss was reported).
enum class Outcome { Answered, Wrong, NoAnswer, Lost };

struct Row {
    const char *name;
    Trigger trigger;
    std::optional<sim::Fault> fault;
    Cmd cmd;
    Op op;
    Outcome outcome;
    int writes;  // reports the device got from the operation; -1 not checked
};

CmdPacket packetOf(Cmd c) {
    return c == Cmd::ChipType ? Command::getGetChipDeviceTypeCmd() : Command::getSetUsbVidCmd(kVid);
}

bool rightAnswer(Cmd c, Bytes r) {
    const CmdPacket p = packetOf(c);
    if (p.reply_len > 0 && r.size() > size_t(p.reply_len))
        r.resize(size_t(p.reply_len));
    return c == Cmd::ChipType ? Command::checkGetChipDeviceTypeRpt(r).has_value()
                              : Command::checkSetUsbVidRpt(r);
}

Outcome classify(Cmd c, const std::optional<Bytes> &answer, bool open) {
    if (!open)
        return Outcome::Lost;
    if (!answer)
        return Outcome::NoAnswer;
    return rightAnswer(c, *answer) ? Outcome::Answered : Outcome::Wrong;
}

const char *text(Outcome o) {
    switch (o) {
        case Outcome::Answered:
            return "answered";
        case Outcome::Wrong:
            return "wrong answer";
        case Outcome::NoAnswer:
            return "no answer";
        case Outcome::Lost:
            return "lost";
    }
    return "?";
}

struct Console : UsbTranParent {
    std::mutex mu;
    std::vector<Bytes> received;
    std::atomic<int> losses{0};
    void setRevDatasView(const Bytes &d, int direction) override {
        std::lock_guard<std::mutex> g(mu);
        if (direction == 1)
            received.push_back(d);
    }
    void sendDeviceDisconnect() override { ++losses; }
    bool got(Cmd c) {
        std::lock_guard<std::mutex> g(mu);
        for (const auto &r : received)
            if (rightAnswer(c, r))
                return true;
        return false;
    }
};

class FaultMatrix : public transport::Test, public ::testing::WithParamInterface<Row> {
protected:
    sim::DeviceId id = 0;
    std::string path;

    void plugAndOpen(transport::DeviceRig &rig) {
        id = transport::bench().plug(transport::vendorMouse(kPid));
        path = transport::vendorPath(kVid, kPid);
        ASSERT_FALSE(path.empty());
        ASSERT_TRUE(rig.open(path));
    }

    // Restarts the device by command and waits until it has left the bus.
    void restart(transport::DeviceRig &rig) {
        ASSERT_TRUE(rig.exec.setUsbControl(Command::CTRL_REBOOT));
        awaitGone();
    }
    void awaitGone() {
        auto &b = transport::bench();
        ASSERT_TRUE(b.waitFor([this](sim::Bench &x) { return !x.present(id); },
                              std::chrono::milliseconds(kSettleMs)));
        transport::settle();
    }

    // Brings the device about for the row's trigger, before the operation
    // (faults are armed; the others happen).
    void arm(const Row &row, transport::DeviceRig &rig) {
        auto &b = transport::bench();
        switch (row.trigger) {
            case Trigger::Fault:
                b.addFault(id, *row.fault);
                break;
            case Trigger::Unplug:
                b.unplug(id);
                transport::settle();
                break;
            case Trigger::Restart:
                restart(rig);
                break;
            case Trigger::IdentitySticks:
                b.setIdentitySticks(id, true);
                ASSERT_TRUE(rig.exec.setUsbPid(kOtherPid));
                restart(rig);
                break;
            case Trigger::UnplugInRestart:
                restart(rig);
                b.unplug(id);
                transport::settle();
                break;
        }
        b.clearWrites(id);
    }

    Outcome handleOp(const Row &row, transport::DeviceRig &rig) {
        UsbHidDevice &h = rig.handle();
        std::optional<Bytes> answer;
        if (row.trigger != Trigger::Fault || h.send_once_package(packetOf(row.cmd).packet))
            answer = h.read_once_package(kWaitMs);
        return classify(row.cmd, answer, h.isOpen());
    }

    Outcome controlOp(const Row &row, transport::DeviceRig &rig) {
        const HidExchange x = rig.ctrl.send_and_read_once(packetOf(row.cmd).packet, kWaitMs);
        std::optional<Bytes> answer;
        if (x.ok())
            answer = x.data;
        return classify(row.cmd, answer, rig.handle().isOpen());
    }

    Outcome executorOp(const Row &row, transport::DeviceRig &rig) {
        const bool ok = row.cmd == Cmd::ChipType ? rig.exec.getChipDevice().has_value()
                                                 : rig.exec.setUsbVid(kVid);
        if (!rig.handle().isOpen())
            return Outcome::Lost;
        return ok ? Outcome::Answered : Outcome::NoAnswer;
    }

    Outcome receiveThreadOp(const Row &row, transport::DeviceRig &rig) {
        Console console;
        UsbTranControl rev(console, rig.mouse);
        EXPECT_TRUE(rev.start_rev());
        bool sent = false;
        if (row.trigger == Trigger::Fault) {
            sent = rev.pause_rev() && rig.mouse.sendOncePack(packetOf(row.cmd).packet);
            rev.continue_rev();
        } else {
            // The device goes away under the running thread. A command that
            // sends it away goes out as the console sends: with the thread
            // paused, so that its answer is the command's own.
            EXPECT_TRUE(rev.pause_rev());
            arm(row, rig);
            rev.continue_rev();
        }
        if (sent)
            eventually([&] { return console.got(row.cmd) || !rev.is_rev_run(); },
                       kWaitMs + kLateMs + 100);
        else
            eventually([&] { return !rev.is_rev_run(); }, kSettleMs);
        // Reported once, and only once.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int losses = console.losses.load();
        EXPECT_LE(losses, 1);
        EXPECT_EQ(rev.is_rev_run(), losses == 0);
        EXPECT_TRUE(rev.stop_rev());
        if (losses > 0)
            return Outcome::Lost;
        return console.got(row.cmd) ? Outcome::Answered : Outcome::NoAnswer;
    }

    // Meets the trigger through the handle, then takes the device again with
    // the same handle: where it came back (or was plugged again), under
    // which identity, and whether it answers there.
    Outcome reopenOp(const Row &row, transport::DeviceRig &rig) {
        auto &b = transport::bench();
        EXPECT_EQ(handleOp(row, rig), Outcome::Lost);
        if (row.trigger == Trigger::UnplugInRestart) {
            // Pulled while away: it does not come back by itself.
            std::this_thread::sleep_for(std::chrono::milliseconds(3 * 60));
            EXPECT_TRUE(transport::vendorPath(kVid, kPid).empty());
        }
        const bool comes_back =
            row.trigger == Trigger::Restart || row.trigger == Trigger::IdentitySticks;
        if (!comes_back)
            b.replug(id);
        std::string again;
        eventually([&] { return !(again = transport::vendorPath(kVid, kPid)).empty(); }, kSettleMs);
        if (again.empty())
            return Outcome::NoAnswer;
        EXPECT_NE(again, path) << "a device back on the bus has a new path";
        if (row.trigger == Trigger::IdentitySticks) {
            EXPECT_TRUE(transport::vendorPath(kVid, kOtherPid).empty());
        }
        if (!rig.open(again))
            return Outcome::Lost;
        // A fresh open starts with nothing left to read.
        if (rig.handle().read_once_package(0))
            return Outcome::Wrong;
        const HidExchange x = rig.ctrl.send_and_read_once(packetOf(Cmd::ChipType).packet, kWaitMs);
        return classify(Cmd::ChipType, x.ok() ? std::optional<Bytes>(x.data) : std::nullopt,
                        rig.handle().isOpen());
    }
};

TEST_P(FaultMatrix, Row) {
    const Row &row = GetParam();
    SCOPED_TRACE(std::string(transport::kName) + ": " + row.name);
    transport::DeviceRig rig(kVid, kPid);
    ASSERT_NO_FATAL_FAILURE(plugAndOpen(rig));
    if (row.op != Op::ReceiveThread || row.trigger == Trigger::Fault) {
        ASSERT_NO_FATAL_FAILURE(arm(row, rig));
    }

    Outcome got = Outcome::NoAnswer;
    switch (row.op) {
        case Op::Handle:
            got = handleOp(row, rig);
            break;
        case Op::Control:
            got = controlOp(row, rig);
            break;
        case Op::Executor:
            got = executorOp(row, rig);
            break;
        case Op::ReceiveThread:
            got = receiveThreadOp(row, rig);
            break;
        case Op::Reopen:
            got = reopenOp(row, rig);
            break;
    }
    EXPECT_EQ(text(got), std::string(text(row.outcome)));
    if (row.writes >= 0) {
        EXPECT_EQ(transport::bench().writes(id).size(), size_t(row.writes));
    }

    if (row.op == Op::Reopen || row.op == Op::ReceiveThread)
        return;
    if (got == Outcome::Lost) {
        // The loss closed the handle and let go of the device.
        EXPECT_FALSE(rig.handle().isOpen());
        EXPECT_TRUE(transport::lockIsFree(path));
        return;
    }
    // Nothing was lost: the device is still ours and the next command on it
    // gets its own answer.
    EXPECT_TRUE(rig.handle().isOpen());
    EXPECT_FALSE(transport::lockIsFree(path));
    if (row.fault && row.fault->kind == sim::FaultKind::Delay)
        std::this_thread::sleep_for(std::chrono::milliseconds(kLateMs));  // the late reply is in
    if (row.op == Op::Executor) {
        EXPECT_TRUE(rig.exec.checkConnect().has_value()) << "next command";
    } else {
        const HidExchange next = rig.ctrl.send_and_read_once(Command::getConnectCmd().packet);
        EXPECT_TRUE(next.ok()) << "next command";
        EXPECT_TRUE(next.ok() && Command::checkConnectRpt(next.data).has_value())
            << "next command gets its own answer";
    }
}

using sim::Fault;
constexpr int kChip = Command::GET_CHIP_DEV_TYPE_CMD;
constexpr int kSet = Command::USB_SET_CMD;
constexpr auto F = Trigger::Fault;
constexpr auto A = Outcome::Answered;
constexpr auto W = Outcome::Wrong;
constexpr auto N = Outcome::NoAnswer;
constexpr auto L = Outcome::Lost;

const Row kRows[] = {
    // fault met by a command
    {"NoReplyHandle", F, Fault::noReply(kChip), Cmd::ChipType, Op::Handle, N, 1},
    {"NoReplyControl", F, Fault::noReply(kChip), Cmd::ChipType, Op::Control, N, 1},
    {"NoReplyExecutorIsNotRetried", F, Fault::noReply(kChip), Cmd::ChipType, Op::Executor, N, 1},
    {"NoReplyReceiveThread", F, Fault::noReply(kChip), Cmd::ChipType, Op::ReceiveThread, N, 1},
    {"StaleFirstHandle", F, Fault::staleFirst(kChip), Cmd::ChipType, Op::Handle, W, 1},
    {"StaleFirstControl", F, Fault::staleFirst(kChip), Cmd::ChipType, Op::Control, W, 1},
    {"StaleFirstExecutorRetriesOnce", F, Fault::staleFirst(kChip), Cmd::ChipType, Op::Executor, A,
     2},
    {"StaleFirstReceiveThread", F, Fault::staleFirst(kChip), Cmd::ChipType, Op::ReceiveThread, A,
     1},
    {"WrongStatusHandle", F, Fault::wrongStatus(kSet, 1), Cmd::SetVid, Op::Handle, W, 1},
    {"WrongStatusControl", F, Fault::wrongStatus(kSet, 1), Cmd::SetVid, Op::Control, W, 1},
    {"WrongStatusExecutorRetriesOnce", F, Fault::wrongStatus(kSet, 1), Cmd::SetVid, Op::Executor, A,
     2},
    {"SlowReplyHandle", F, Fault::delay(kChip, kLateMs), Cmd::ChipType, Op::Handle, N, 1},
    {"SlowReplyControl", F, Fault::delay(kChip, kLateMs), Cmd::ChipType, Op::Control, N, 1},
    {"SlowReplyExecutor", F, Fault::delay(kChip, kLateMs), Cmd::ChipType, Op::Executor, N, 1},
    {"SlowReplyReceiveThread", F, Fault::delay(kChip, kLateMs), Cmd::ChipType, Op::ReceiveThread, A,
     1},
    {"WriteErrorHandle", F, Fault::writeError(kChip), Cmd::ChipType, Op::Handle, L, 1},
    {"WriteErrorControl", F, Fault::writeError(kChip), Cmd::ChipType, Op::Control, L, 1},
    {"WriteErrorExecutor", F, Fault::writeError(kChip), Cmd::ChipType, Op::Executor, L, 1},
    {"WriteErrorReceiveThread", F, Fault::writeError(kChip), Cmd::ChipType, Op::ReceiveThread, L,
     1},
    {"WriteErrorReopen", F, Fault::writeError(kChip), Cmd::ChipType, Op::Reopen, A, -1},
    {"ReadErrorHandle", F, Fault::readError(kChip), Cmd::ChipType, Op::Handle, L, 1},
    {"ReadErrorControl", F, Fault::readError(kChip), Cmd::ChipType, Op::Control, L, 1},
    {"ReadErrorExecutor", F, Fault::readError(kChip), Cmd::ChipType, Op::Executor, L, 1},
    {"ReadErrorReceiveThread", F, Fault::readError(kChip), Cmd::ChipType, Op::ReceiveThread, L, 1},
    {"ReadErrorReopen", F, Fault::readError(kChip), Cmd::ChipType, Op::Reopen, A, -1},
    // the device goes away while idle
    {"UnplugHandleRead", Trigger::Unplug, {}, Cmd::ChipType, Op::Handle, L, 0},
    {"UnplugControl", Trigger::Unplug, {}, Cmd::ChipType, Op::Control, L, -1},
    {"UnplugExecutor", Trigger::Unplug, {}, Cmd::ChipType, Op::Executor, L, -1},
    {"UnplugReceiveThread", Trigger::Unplug, {}, Cmd::ChipType, Op::ReceiveThread, L, -1},
    {"UnplugReopen", Trigger::Unplug, {}, Cmd::ChipType, Op::Reopen, A, -1},
    // restarts
    {"RestartHandleRead", Trigger::Restart, {}, Cmd::ChipType, Op::Handle, L, 0},
    {"RestartControl", Trigger::Restart, {}, Cmd::ChipType, Op::Control, L, -1},
    {"RestartExecutor", Trigger::Restart, {}, Cmd::ChipType, Op::Executor, L, -1},
    {"RestartReceiveThread", Trigger::Restart, {}, Cmd::ChipType, Op::ReceiveThread, L, -1},
    {"RestartReopenUnderNewPath", Trigger::Restart, {}, Cmd::ChipType, Op::Reopen, A, -1},
    {"IdentityDoesNotTakeEffectReopen",
     Trigger::IdentitySticks,
     {},
     Cmd::ChipType,
     Op::Reopen,
     A,
     -1},
    {"UnplugInRestartHandleRead", Trigger::UnplugInRestart, {}, Cmd::ChipType, Op::Handle, L, 0},
    {"UnplugInRestartReopen", Trigger::UnplugInRestart, {}, Cmd::ChipType, Op::Reopen, A, -1},
};

INSTANTIATE_TEST_SUITE_P(Transport, FaultMatrix, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &p) { return p.param.name; });

}  // namespace
