#pragma once

#include <QString>

// The one door to the shutter cable. Press and release go to the cable in use,
// decided on every call: the DSUSB box when enabled, else the serial port when
// enabled, else the parallel port. None of these raises: a failing step is
// skipped and the next one runs.
namespace zelmora::cables::DSLRControl {

// What the user is told while no cable is set up.
inline const QString kNoCableText =
    QStringLiteral("no shutter cable is set up: choose one in Port Setup");
// "" while the cable chosen is known; otherwise why not (the settings file holds
// the choice in a form that cannot be read), as the user is told. No cable fires
// then: the user chooses one in Port Setup.
QString choiceNotRead();
// "" while the cable in use can be driven: the DSUSB box or the serial port
// chosen, or a parallel port selected; otherwise choiceNotRead, or kNoCableText.
QString cableProblem();
// What came of a press: whether it closed the contact (drove a line, or found it
// held) and, when not, why not where the cable says (as the user is told).
struct Press {
    bool closed = false;
    QString why;
    explicit operator bool() const { return closed; }
};
Press PressShutter();
void ReleaseShutter();
// ReleaseShutter without a pass of the event loop between or after its
// writes, and without a message box: for the ways out (a Stop, a window
// closing, a destructor, shutdown), where nothing may run under the caller.
// A failure is traced only.
void ReleaseShutterAtOnce();
// All eight data lines low.
void ClearDataPort();
// Start-up: the chosen cable ready and at rest.
void InitShutterPort();
void LoadParallelSetup();
void SavePortSetup();
bool ParallelPress();
// atOnce: no pass of the event loop between the writes or after them.
void ParallelRelease(bool atOnce = false);

}  // namespace zelmora::cables::DSLRControl
