/*
 * Builds and holds the single cable set-up object, with either simulated or hardware port devices,
 * and owns the optional DSUSB box. cableSetup() creates the object on first use, and once per
 * process installs the trace sink and a reset hook. useSimulated releases a pressed shutter and
 * closes the serial port before it swaps the devices, then emits changed. createDSUSB ties the
 * box's connect and disconnect signals to the shared program state and the listener, and dropDSUSB
 * undoes that. simulatedCablesChoice chooses the default mode from the hardware it finds.
 */
#include "cables/CableSetup.h"

#include "cables/DSLRControl.h"
#include "cables/SerialPort.h"
#include "cables/dsusb.h"
#include "platform/ports/HidrawTransport.h"
#include "platform/ports/PortIo.h"
#include "platform/ports/PortsTrace.h"
#include "platform/ports/PosixSerialLines.h"
#include "platform/ports/SerialLines.h"
#include "platform/ports/SimContact.h"
#include "platform/ports/SimParallelBus.h"
#include "platform/ports/SimulatedDsusb.h"
#include "shell/Errors.h"
#include "shell/Globals.h"
#include "shell/ProgramState.h"

namespace zelmora::cables {

bool validBaseAddress(long long address) {
    return address >= kMinBaseAddress && address <= kMaxBaseAddress;
}

namespace {

// In simulation, the bus and box go back through the out parameters so the set-up keeps them, and
// the box also serves as the HID transport. Hardware mode resets both. The bus lambda reads
// FullPressPin through the captured reference on every call, so a later setFullPressPin takes
// effect without rebuilding the bus.
void installDevices(CableSetup& c, bool simulated, std::shared_ptr<ports::SimParallelBus>& bus,
                    std::shared_ptr<ports::SimulatedDsusb>& box) {
    if (simulated) {
        bus = ports::SimParallelBus::standard([&c] { return int(c.FullPressPin); },
                                              ports::skyContact());
        box = std::make_shared<ports::SimulatedDsusb>(ports::skyContact());
        c.io = bus;
        c.serial = std::make_shared<ports::SimSerialLines>(ports::skyContact());
        c.hid = box;
    } else {
        bus.reset();
        box.reset();
        c.io = std::make_shared<ports::DevPortIo>();
        c.serial = std::make_shared<ports::PosixSerialLines>();
        c.hid = std::make_shared<ports::HidrawTransport>();
    }
}

}  // namespace

// Starts simulated, so no hardware device is opened until useSimulated chooses otherwise.
CableSetup::CableSetup() {
    simulated_ = true;
    installDevices(*this, true, simBus_, simBox_);
}

CableSetup::~CableSetup() {
    box_.reset();
    if (serial) serial->close();
}

void CableSetup::useSimulated(bool on) {
    // The old devices' lines are released and the box is disconnected while they are still
    // installed. Each step is guarded, so one failure does not stop the swap.
    if (pressed) guarded([] { DSLRControl::ReleaseShutter(); });
    guarded([] { SerialPort::CloseComPort(); });
    if (box_) {
        box_->disconnect();
        box_->CheckState();
    }
    simulated_ = on;
    installDevices(*this, on, simBus_, simBox_);
    Globals::WriteLogLine(on ? QStringLiteral("Shutter cables: simulated")
                             : QStringLiteral("Shutter cables: hardware"));
    emit changed();
}

// An out-of-range index is ignored without a change signal. The ECR sits at base + 0x402, so base
// 0x378 gives 0x77A.
void CableSetup::selectPort(int i) {
    if (i < 0 || i > 3) return;
    IndexOfSelectedPort = std::int16_t(i);
    BaseAddress = PortTable[std::size_t(i)].Address;
    EcrAddress = std::uint16_t(BaseAddress + 0x402u);
    emit changed();
}

bool CableSetup::setFullPressPin(int pin) {
    if (pin < 0 || pin > 7) return false;
    // Changing the pin while the parallel line is held is refused: the release toggles
    // FullPressPin and would miss the line that is actually driven.
    if (pin != FullPressPin && parallelHeld) return false;
    FullPressPin = std::int16_t(pin);
    return true;
}

dsusb* CableSetup::createDSUSB() {
    // The transport is fetched through the lambda on each use, so a later device swap is seen.
    // Replacing box_ destroys any earlier box.
    box_ = std::make_unique<dsusb>([this] { return hid.get(); });
    QObject::connect(box_.get(), &dsusb::connected, this, [this] {
        state().bDSUSBConnected = true;
        emit connected();
        if (dsusbListener) {
            // Calling a copy keeps the callable alive even if the listener reassigns dsusbListener
            // during the call.
            auto listener = dsusbListener;  // it may replace itself
            listener(true);
        }
    });
    QObject::connect(box_.get(), &dsusb::disconnected, this, [this] {
        state().bDSUSBConnected = false;
        emit disconnected();
        if (dsusbListener) {
            auto listener = dsusbListener;
            listener(false);
        }
    });
    return box_.get();
}

void CableSetup::dropDSUSB() {
    if (!box_) return;
    // Removes both lambdas before the box is destroyed, so neither can fire on a dying object.
    box_->QObject::disconnect(this);
    box_.reset();
    state().bDSUSBConnected = false;
}

namespace {
std::unique_ptr<CableSetup>& setupSlot() {
    static std::unique_ptr<CableSetup> slot;
    return slot;
}
}  // namespace

CableSetup& cableSetup() {
    static const bool hooked = [] {
        ports::setTraceSink(
            [](const std::string& line) { Globals::WriteLogLine(QString::fromStdString(line)); });
        // The reset hook destroys the instance, and the next cableSetup() call builds a fresh one.
        addResetHook([] { setupSlot().reset(); });
        return true;
    }();
    (void)hooked;
    if (!setupSlot()) setupSlot() = std::make_unique<CableSetup>();
    return *setupSlot();
}

bool simulatedCablesChoice() {
    // A stored choice that was not used gives way to what is attached, and stays
    // as written until the user ticks or clears the box in Port Setup.
    const bool hardware = ports::DevPortIo::available() ||
                          ports::HidrawTransport().present(dsusb::kVendor, dsusb::kProduct) ||
                          !ports::usbSerialDevices().empty();
    // Defaults to simulated only when no parallel port, DSUSB HID device or USB serial device is
    // found.
    return Settings::getBool(QStringLiteral("DSLRControl"), QStringLiteral("SimulatedCables"),
                             !hardware);
}

}  // namespace zelmora::cables
