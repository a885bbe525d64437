/*
 * Implements the ShutterCable interface over the shared cable set-up by forwarding to DSLRControl,
 * SerialPort and CableSetup. Most methods delegate directly. PressShutter turns a failed press
 * into a logged AppError. installCables chooses simulated or hardware devices first, then
 * registers a new instance.
 */
#include "cables/CableShutter.h"

#include "cables/CableSetup.h"
#include "cables/DSLRControl.h"
#include "cables/SerialPort.h"
#include "cables/dsusb.h"
#include "platform/core/AppError.h"
#include "shell/Errors.h"
#include "shell/Globals.h"
#include "shell/ProgramState.h"

namespace zelmora::cables {

void CableShutter::InitShutterPort() {
    DSLRControl::InitShutterPort();
}

void CableShutter::SavePortSetup() {
    DSLRControl::SavePortSetup();
}

void CableShutter::CloseComPort() {
    SerialPort::CloseComPort();
}

// Releases only when a press or a held parallel line is recorded, and uses the release that runs
// no events.
void CableShutter::releaseToIdle() {
    CableSetup& c = cableSetup();
    // The program is closing around this: nothing may run under it.
    if (c.pressed || c.parallelHeld) guarded([] { DSLRControl::ReleaseShutterAtOnce(); });
}

bool CableShutter::hasDSUSB() const {
    return cableSetup().oDSUSB() != nullptr;
}

void CableShutter::releaseDSUSB() {
    cableSetup().dropDSUSB();
}

bool CableShutter::dsusbConnected() const {
    return state().bDSUSBConnected;
}

// Does nothing when no box has been created.
void CableShutter::CheckState() {
    if (dsusb* box = cableSetup().oDSUSB()) box->CheckState();
}

void CableShutter::setDSUSBListener(std::function<void(bool connected)> listener) {
    cableSetup().dsusbListener = std::move(listener);
}

QString CableShutter::cableProblem() const {
    return DSLRControl::cableProblem();
}

void CableShutter::setSetupListener(std::function<void()> listener) {
    // The old connection is dropped first, so at most one listener is connected. An empty listener
    // only clears it.
    QObject::disconnect(setupListener_);
    setupListener_ = {};
    if (listener) setupListener_ = QObject::connect(&cableSetup(), &CableSetup::changed, listener);
}

void CableShutter::PressShutter() {
    const DSLRControl::Press press = DSLRControl::PressShutter();
    if (press) return;
    const ProgramState& s = state();
    // The reason comes first from the press, then from cableProblem, then from the cable in use.
    // For example, with DSUSB enabled but unplugged, both are empty and the text says the box is
    // not connected.
    QString why = press.why.isEmpty() ? DSLRControl::cableProblem() : press.why;
    if (why.isEmpty())
        why = s.bDSUSBEnabled    ? QStringLiteral("the DSUSB box is not connected")
              : s.bSerialEnabled ? QStringLiteral("the serial port could not be driven")
                                 : QStringLiteral("the parallel port could not be driven");
    Globals::WriteLogLine(QStringLiteral("Shutter not pressed: ") + why);
    // Callers receive the failure as an exception carrying the same reason that was logged.
    throw AppError(AppError::kInvalidProcedureCall, QStringLiteral("PressShutter"), why);
}

void CableShutter::ReleaseShutter() {
    DSLRControl::ReleaseShutter();
}

void CableShutter::ClearDataPort() {
    DSLRControl::ClearDataPort();
}

void CableShutter::releaseAtOnce() {
    DSLRControl::ReleaseShutterAtOnce();
}

void installCables() {
    // The devices must be installed before the instance is published.
    cableSetup().useSimulated(simulatedCablesChoice());
    ShutterCable::setInstance(std::make_shared<CableShutter>());
}

}  // namespace zelmora::cables
