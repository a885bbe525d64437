#pragma once

#include <QString>

// The serial cable: one modem line (RTS or DTR, as "ShutterSignal" says) holds
// the shutter; both low let it go. Settings in section "Serialdata".
//
// A failure is reported to whoever asked, as a value: a press in a run becomes
// the run's notice. Only the user's own acts outside a run (the port test in
// Port Setup, the program's start) show the warning in a box.
namespace zelmora::cables::SerialPort {

void LoadSerialSettings();
void SaveSerialSettings();
// "Com Port " + ComPort + " not available. Check your serial port settings."
QString notAvailableText();
// "" while ShutterSignal names a line the cable drives (RTS or DTR); otherwise
// that it is not valid ("the serial cable's signal line CTS is not valid").
QString signalNotValid();
// signalNotValid and what to do, as the user is told of a press that failed.
QString signalProblem();
// Opens the port once (a second call while it is open does nothing): "" when it
// is open, otherwise why not (nothing is shown). A port whose settings cannot be
// read is closed as not available too.
QString openPort();
// openPort, with the warning in a box when the port does not open.
bool OpenComPort();
// Raises the signal line: "" when it is raised, otherwise why not (nothing is
// shown). A signal line that is not valid leaves the port as it is; any other
// failure closes the port, and the next press or release opens it again rather
// than using a closed one.
QString SerialPress();
// Drops both lines. atOnce: nothing that lets events run, and a port that is not
// open is left closed (closing it dropped its lines). A failure is traced, and
// the port closed.
void SerialRelease(bool atOnce = false);
void CloseComPort();
void CloseComHandle();

}  // namespace zelmora::cables::SerialPort
