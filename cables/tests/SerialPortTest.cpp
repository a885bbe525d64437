#include <pty.h>
#include <unistd.h>

#include "cables/DSLRControl.h"
#include "cables/SerialPort.h"
#include "cables/tests/CableFixture.h"
#include "platform/ports/PosixSerialLines.h"
#include "shell/Globals.h"

using namespace zelmora;
using namespace zelmora::cables;
using namespace zelmora::cables::test;
using Lines = ports::FakeSerialLines::Lines;
using Status = ports::SerialLines::Status;

namespace {

const QString kWarning =
    QStringLiteral("Com Port COM2: not available. Check your serial port settings.");

class SerialPortTest : public CableTest {
protected:
    void SetUp() override {
        CableTest::SetUp();
        newTrace();
    }
};

TEST_F(SerialPortTest, OpenLeavesBothLinesLowAndASecondOpenDoesNothing) {
    EXPECT_TRUE(SerialPort::OpenComPort());
    EXPECT_TRUE(state().bComPortOpen);
    EXPECT_EQ(serial->opened, std::vector<std::string>{"COM2:"});
    EXPECT_EQ(serial->lines(), (Lines{false, false}));
    EXPECT_TRUE(SerialPort::OpenComPort());
    EXPECT_EQ(serial->opened.size(), 1u);
}

// Asked by the user (Port Setup's test, the program's start), a port that does
// not open is said in a box; asked by a press, the refusal is the press's answer.
TEST_F(SerialPortTest, AMissingPortGivesTheWarningNamingItAsTyped) {
    serial->openResults = {Status::OpenFailed, Status::OpenFailed};
    testenv::dialogs().expectMsgBox(kWarning);
    EXPECT_FALSE(SerialPort::OpenComPort());
    EXPECT_FALSE(state().bComPortOpen);
    EXPECT_TRUE(testenv::dialogs().allUsed());
    EXPECT_EQ(SerialPort::SerialPress(), kWarning);
    EXPECT_EQ(testenv::dialogs().shown().size(), 1u);
}

TEST_F(SerialPortTest, APortWhoseStateCannotBeReadIsClosedSilently) {
    serial->openResults = {Status::StateFailed};
    EXPECT_FALSE(SerialPort::OpenComPort());
    EXPECT_TRUE(testenv::dialogs().shown().empty());
}

TEST_F(SerialPortTest, EachSignalRaisesOnlyItsOwnLine) {
    for (const char* signal : {"RTS", "DTR"}) {
        cableSetup().ShutterSignal = signal;
        EXPECT_EQ(SerialPort::SerialPress(), "");
        const Lines pressed = serial->lines();
        EXPECT_EQ(pressed, (QString(signal) == "RTS" ? Lines{false, true} : Lines{true, false}))
            << signal;
        SerialPort::SerialRelease();
        EXPECT_EQ(serial->lines(), (Lines{false, false}));
    }
    EXPECT_EQ(newTrace(),
              (QStringList{"Shutter Triggered via serial", "Shutter Released via serial",
                           "Shutter Triggered via serial", "Shutter Released via serial"}));
}

// A line the cable cannot drive is named as such, not as a port that is not
// there: the port opens, and is left as it is.
TEST_F(SerialPortTest, AnUnknownSignalIsNamedAndThePortIsLeftAsItIs) {
    ASSERT_TRUE(SerialPort::OpenComPort());
    for (const char* line : {"CTS", "rts", ""}) {
        cableSetup().ShutterSignal = line;
        EXPECT_EQ(
            SerialPort::SerialPress(),
            QStringLiteral("the serial cable's signal line %1 is not valid: choose RTS or DTR "
                           "in Port Setup")
                .arg(*line ? line : "(none)"));
    }
    EXPECT_TRUE(serial->isOpen());
    EXPECT_TRUE(state().bComPortOpen);
    EXPECT_EQ(serial->lines(), (Lines{false, false}));
    EXPECT_TRUE(newTrace().isEmpty());
    EXPECT_TRUE(testenv::dialogs().shown().empty());
}

// After a failed press the port is known to be closed: the next press opens
// it again instead of using the closed one. The press says why; nothing is shown.
TEST_F(SerialPortTest, AfterAFailedPressTheNextPressReopens) {
    ASSERT_TRUE(SerialPort::OpenComPort());
    serial->failSetCount = 1;
    EXPECT_EQ(SerialPort::SerialPress(), kWarning);
    EXPECT_FALSE(state().bComPortOpen);
    EXPECT_EQ(serial->closes, 1);
    EXPECT_EQ(SerialPort::SerialPress(), "");
    EXPECT_EQ(serial->opened.size(), 2u);
    EXPECT_EQ(serial->setCallsWhileClosed, 0);
    EXPECT_TRUE(testenv::dialogs().shown().empty());
}

TEST_F(SerialPortTest, TheDispatchedReleaseRunsTwiceWithAMessagePassBetween) {
    state().bSerialEnabled = true;
    ASSERT_TRUE(SerialPort::OpenComPort());
    newTrace();
    DSLRControl::ReleaseShutter();
    EXPECT_EQ(newTrace(),
              (QStringList{"--Releasing Serial shutter--", "Shutter Released via serial",
                           "Shutter Released via serial", "--Serial shutter Released--"}));
    EXPECT_EQ(pumps, 1);

    // With the port gone, each of the two releases tries to reopen; nothing is shown.
    SerialPort::CloseComPort();
    serial->openResults = {Status::OpenFailed, Status::OpenFailed};
    DSLRControl::ReleaseShutter();
    EXPECT_TRUE(testenv::dialogs().shown().empty());
    EXPECT_EQ(serial->opened.size(), 3u);
    EXPECT_EQ(newTrace(),
              (QStringList{"--Releasing Serial shutter--", "--Serial shutter Released--"}));
    // A port that fails as the line is dropped is named in the trace and closed;
    // the second release opens it again.
    ASSERT_TRUE(SerialPort::OpenComPort());
    serial->failSetCount = 1;
    newTrace();
    DSLRControl::ReleaseShutter();
    EXPECT_EQ(newTrace(),
              (QStringList{"--Releasing Serial shutter--",
                           "Com Port COM2: not available: shutter line not dropped",
                           "Shutter Released via serial", "--Serial shutter Released--"}));
    EXPECT_EQ(serial->closes, 2);
    EXPECT_TRUE(testenv::dialogs().shown().empty());
}

TEST_F(SerialPortTest, SettingsLoadWithDefaultsAndSaveAsText) {
    SerialPort::LoadSerialSettings();
    EXPECT_EQ(cableSetup().ComPort, "COM2:");
    EXPECT_EQ(cableSetup().ShutterSignal, "RTS");
    EXPECT_EQ(cableSetup().ShutterSignalValue, 1);
    EXPECT_FALSE(state().bSerialEnabled);

    const std::vector<std::pair<QString, bool>> enabled = {
        {"True", true}, {"true", true}, {"FALSE", false}, {"-1", true},
        {"0", false},   {"yes", false}, {"", false}};
    for (const auto& [text, value] : enabled) {
        Settings::save("Serialdata", "SerialEnabled", text);
        state().bSerialEnabled = !value;
        SerialPort::LoadSerialSettings();
        EXPECT_EQ(state().bSerialEnabled, value) << text.toStdString();
    }

    cableSetup().ComPort = "/dev/ttyUSB0";
    cableSetup().ShutterSignal = "DTR";
    cableSetup().ShutterSignalValue = 12;
    state().bSerialEnabled = true;
    SerialPort::SaveSerialSettings();
    EXPECT_EQ(Settings::get("Serialdata", "ComPort", ""), "/dev/ttyUSB0");
    EXPECT_EQ(Settings::get("Serialdata", "ShutterSignal", ""), "DTR");
    EXPECT_EQ(Settings::get("Serialdata", "ShutterSignalValue", ""), "12");
    EXPECT_EQ(Settings::get("Serialdata", "SerialEnabled", ""), "True");
    state().bSerialEnabled = false;
    SerialPort::SaveSerialSettings();
    EXPECT_EQ(Settings::get("Serialdata", "SerialEnabled", ""), "False");
}

}  // namespace

namespace {

// The real back-end on a pseudo-terminal, which opens like a port but has no
// modem lines: the press says the port is not available, closes it, and the
// next press opens it afresh.
TEST_F(SerialPortTest, OnAPseudoTerminalAPressIsRefusedAndClosesThePort) {
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    auto port = std::make_shared<ports::PosixSerialLines>();
    cableSetup().serial = port;
    cableSetup().ComPort = QString::fromLatin1(name);
    const QString warning =
        QStringLiteral("Com Port ") + name + " not available. Check your serial port settings.";
    ASSERT_TRUE(SerialPort::OpenComPort());
    EXPECT_TRUE(port->isOpen());
    EXPECT_EQ(SerialPort::SerialPress(), warning);
    EXPECT_FALSE(port->isOpen());
    EXPECT_FALSE(state().bComPortOpen);
    EXPECT_EQ(SerialPort::SerialPress(), warning);
    EXPECT_TRUE(testenv::dialogs().shown().empty());
    EXPECT_TRUE(newTrace().isEmpty());
    ::close(slave);
    ::close(master);
}

}  // namespace
