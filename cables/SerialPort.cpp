#include "cables/SerialPort.h"

#include "cables/CableSetup.h"
#include "platform/os/Dialogs.h"
#include "platform/ports/SerialLines.h"
#include "shell/Errors.h"
#include "shell/Globals.h"
#include "shell/ProgramState.h"

namespace zelmora::cables::SerialPort {

namespace {

const QString kSection = QStringLiteral("Serialdata");
const QString kEnabledKey = QStringLiteral("SerialEnabled");
const QString kSignalKey = QStringLiteral("ShutterSignal");

bool validSignal(const QString& line) {
    return line == QLatin1String("RTS") || line == QLatin1String("DTR");
}

// The port fails: closed, and known to be closed.
QString failAndClose() {
    CloseComPort();
    return notAvailableText();
}

bool portOpen() {
    const CableSetup& c = cableSetup();
    return state().bComPortOpen && c.serial && c.serial->isOpen();
}

// The port to use for a press or release: the open one, or opened now.
QString ensureOpen() {
    if (portOpen()) return {};
    state().bComPortOpen = false;
    return openPort();
}

}  // namespace

void LoadSerialSettings() {
    CableSetup& c = cableSetup();
    guarded([&] {
        c.ComPort = Settings::get(kSection, QStringLiteral("ComPort"), QStringLiteral("COM2:"));
    });
    guarded([&] {
        c.ShutterSignal = Settings::get(kSection, kSignalKey, QStringLiteral("RTS"));
        // Kept as written (Port Setup shows it), and no line is driven in its place.
        if (validSignal(c.ShutterSignal))
            Settings::settled(kSection, kSignalKey);
        else
            Settings::notUsed(kSection, kSignalKey, c.ShutterSignal,
                              QStringLiteral("not a valid signal line (RTS or DTR)"),
                              c.ShutterSignal);
    });
    if (const auto value =
            Settings::readNumber(kSection, QStringLiteral("ShutterSignalValue"),
                                 QStringLiteral("1"), QString::number(c.ShutterSignalValue)))
        c.ShutterSignalValue = *value;
    // A choice that cannot be read leaves the serial cable unchosen, and no cable
    // fires in its place until the user chooses one (DSLRControl::cableProblem).
    state().bSerialEnabled = Settings::getBool(kSection, kEnabledKey, false);
}

void SaveSerialSettings() {
    CableSetup& c = cableSetup();
    Settings::save(kSection, QStringLiteral("ComPort"), c.ComPort);
    Settings::save(kSection, kSignalKey, c.ShutterSignal);
    Settings::saveInt(kSection, QStringLiteral("ShutterSignalValue"), c.ShutterSignalValue);
    Settings::saveBool(kSection, kEnabledKey, state().bSerialEnabled);
}

QString notAvailableText() {
    return QStringLiteral("Com Port ") + cableSetup().ComPort +
           QStringLiteral(" not available. Check your serial port settings.");
}

QString signalNotValid() {
    const QString& line = cableSetup().ShutterSignal;
    if (validSignal(line)) return {};
    return QStringLiteral("the serial cable's signal line ") +
           (line.isEmpty() ? QStringLiteral("(none)") : line) + QStringLiteral(" is not valid");
}

QString signalProblem() {
    const QString why = signalNotValid();
    return why.isEmpty() ? why : why + QStringLiteral(": choose RTS or DTR in Port Setup");
}

namespace {

// Opens the port once: Ok when it is open (or was already).
ports::SerialLines::Status open() {
    using Status = ports::SerialLines::Status;
    CableSetup& c = cableSetup();
    if (state().bComPortOpen) return Status::Ok;
    Status status = Status::OpenFailed;
    guarded([&] {
        if (!c.serial) throw AppError(AppError::kPathNotFound, "SerialPort", "No serial port");
        status = c.serial->open(c.ComPort.toStdString());
        if (status != Status::Ok) c.serial->close();
    });
    state().bComPortOpen = status == Status::Ok;
    return status;
}

}  // namespace

QString openPort() {
    return open() == ports::SerialLines::Status::Ok ? QString() : notAvailableText();
}

bool OpenComPort() {
    switch (open()) {
        case ports::SerialLines::Status::Ok:
            return true;
        case ports::SerialLines::Status::StateFailed:
            return false;  // closed without a word
        default:
            platform::Dialogs::msgBox(notAvailableText(), platform::Msg::Exclamation);
            return false;
    }
}

QString SerialPress() {
    CableSetup& c = cableSetup();
    // Not a line the cable drives: the port is not touched.
    if (QString why = signalProblem(); !why.isEmpty()) return why;
    if (QString why = ensureOpen(); !why.isEmpty()) return why;
    const bool rts = c.ShutterSignal == QLatin1String("RTS");
    if (!c.serial->setLines(!rts, rts)) return failAndClose();
    Globals::WriteLogLine(QStringLiteral("Shutter Triggered via serial"));
    return {};
}

void SerialRelease(bool atOnce) {
    CableSetup& c = cableSetup();
    // At once, a port that is not open stays closed: closing it dropped its lines.
    if (atOnce ? !portOpen() : !ensureOpen().isEmpty()) return;
    if (!c.serial->setLines(false, false)) {
        Globals::WriteLogLine(QStringLiteral("Com Port ") + c.ComPort +
                              QStringLiteral(" not available: shutter line not dropped"));
        return CloseComPort();
    }
    Globals::WriteLogLine(QStringLiteral("Shutter Released via serial"));
}

void CloseComPort() {
    state().bComPortOpen = false;
    CloseComHandle();
}

void CloseComHandle() {
    CableSetup& c = cableSetup();
    if (c.serial) c.serial->close();
}

}  // namespace zelmora::cables::SerialPort
