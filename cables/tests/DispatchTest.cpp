/*
 * Checks that presses and releases reach the cable the program state selects (DSUSB box, serial or
 * parallel port) with their trace lines, and how start-up, the release paths and unreadable
 * settings behave. DispatchTest builds on the SPP cable fixture with its fake parallel bus, serial
 * lines and HID device. It adds reached(), which sums up which fakes were written since the
 * previous call. Most tests set state flags directly, press through DSLRControl or the
 * ShutterCable instance, then inspect the fakes, the trace and the dialog log. A parameterised
 * suite runs hand-written spellings of the two cable-choice settings through start-up.
 */
#include <ostream>
#include <tuple>
#include <vector>

#include "cables/CableShutter.h"
#include "cables/DSLRControl.h"
#include "cables/SerialPort.h"
#include "cables/dsusb.h"
#include "cables/tests/CableFixture.h"
#include "platform/core/AppError.h"
#include "shell/Globals.h"

using namespace zelmora;
using namespace zelmora::cables;
using namespace zelmora::cables::test;
using Lines = ports::FakeSerialLines::Lines;

namespace {

class DispatchTest : public SppCableTest {
protected:
    // What reached each cable since the last look.
    std::string reached() {
        // Built in the fixed order parallel, serial, dsusb, then every fake is reset; e.g. a
        // serial press alone gives "serial ".
        std::string r;
        if (!rec->writes().empty()) r += "parallel ";
        // The serial history is never cleared, so its length at the last look marks what is new.
        if (serial->history.size() > serialSeen_) r += "serial ";
        if (!hid->writes.empty()) r += "dsusb ";
        rec->clear();
        serialSeen_ = serial->history.size();
        hid->writes.clear();
        return r;
    }
    std::size_t serialSeen_ = 0;
};

TEST_F(DispatchTest, PressAndReleaseGoToTheCableInUse) {
    struct Case {
        const char* what;
        bool dsusbEnabled, boxObject, connected, serialEnabled;
        std::string cable;
        QStringList pressTrace, releaseTrace;
    };
    const QStringList dsusbPress = {"--Triggering DSUSB Shutter--", "--DSUSB Shutter Triggered --"};
    const QStringList dsusbRelease = {"--Releasing DSUSB shutter--", "-- DSUSB shutter Released--"};
    const QStringList serialPress = {"--Triggering Serial Shutter--",
                                     "Shutter Triggered via serial",
                                     "--Serial Shutter Triggered--"};
    const QStringList serialRelease = {"--Releasing Serial shutter--",
                                       "Shutter Released via serial", "Shutter Released via serial",
                                       "--Serial shutter Released--"};
    const QStringList parallelPress = {"--Pressing Parallel Shutter--",
                                       "Parallel Port State Bit0:0", "Shutter Pressed - Port = 0",
                                       "--Parallel Shutter Pressed--"};
    const QStringList parallelRelease = {
        "--Releasing Parallel shutter--", "Parallel Port State Bit0:1",
        "Shutter released - Port = 1", "--Parallel shutter released--"};
    // The box wins over serial only when enabled, present as an object and connected; enabled
    // without an object, nothing is reached and serial is not tried.
    const std::vector<Case> cases = {
        {"DSUSB present", true, true, true, false, "dsusb ", dsusbPress, dsusbRelease},
        {"DSUSB and serial: the box wins", true, true, true, true, "dsusb ", dsusbPress,
         dsusbRelease},
        {"DSUSB without its object", true, false, true, true, "", {}, {}},
        {"serial", false, false, false, true, "serial ", serialPress, serialRelease},
        {"parallel", false, false, false, false, "parallel ", parallelPress, parallelRelease},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CableSetup& c = cableSetup();
        ProgramState& s = state();
        // Each case starts from a plugged box with no object, so only boxObject decides whether
        // one exists.
        c.dropDSUSB();
        hid->unplug("/dev/hidraw0");
        plugBox();
        if (k.boxObject) c.createDSUSB();
        s.bDSUSBEnabled = k.dsusbEnabled;
        s.bDSUSBConnected = k.connected;
        s.bSerialEnabled = k.serialEnabled;
        // Discards writes from setting up and from the previous case.
        reached();
        newTrace();
        DSLRControl::PressShutter();
        EXPECT_EQ(reached(), k.cable);
        EXPECT_EQ(newTrace(), k.pressTrace);
        DSLRControl::ReleaseShutter();
        EXPECT_EQ(reached(), k.cable);
        EXPECT_EQ(newTrace(), k.releaseTrace);
    }
}

// A press that closes no contact raises, saying why; with no cable set up at
// all the cable says so before any press, and a port chosen is heard at once.
TEST_F(DispatchTest, APressThatClosesNoContactSaysWhy) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString problem;  // before any press
        QString failure;  // "" when the press closed the contact
    };
    // Each case on a fresh set-up: the lambdas look the set-up up when they run.
    const std::vector<Case> cases = {
        {"a parallel port selected", [] {}, "", ""},
        {"no parallel port (fresh settings)",
         [] {
             // Slot 0 emptied and selected leaves no parallel port, which the set-up reports
             // before any press and the press raises.
             cableSetup().PortTable[0] = {};
             cableSetup().selectPort(0);
         },
         DSLRControl::kNoCableText, DSLRControl::kNoCableText},
        {"the DSUSB box chosen but absent",
         [] {
             cableSetup().createDSUSB();
             state().bDSUSBEnabled = true;
             state().bDSUSBConnected = false;
         },
         "", "the DSUSB box is not connected"},
        {"the serial port chosen but failing",
         [this] {
             state().bSerialEnabled = true;
             serial->openResults = {ports::SerialLines::Status::OpenFailed};
         },
         "", "Com Port COM2: not available. Check your serial port settings."},
        {"the serial port chosen on a line it cannot drive",
         [] {
             state().bSerialEnabled = true;
             // CTS cannot be driven, so the problem is reported before the press as well as by it.
             cableSetup().ShutterSignal = QStringLiteral("CTS");
         },
         "the serial cable's signal line CTS is not valid: choose RTS or DTR in Port Setup",
         "the serial cable's signal line CTS is not valid: choose RTS or DTR in Port Setup"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A fresh environment and fixture for each case, since the lambdas change the shared
        // set-up.
        testenv::resetEnvironment();
        SetUp();
        CableShutter shutter;
        k.arrange();
        EXPECT_EQ(shutter.cableProblem(), k.problem);
        QString failure;
        try {
            // A refused press raises AppError; an empty failure means the contact closed.
            shutter.PressShutter();
        } catch (const AppError& e) {
            failure = e.description();
        }
        EXPECT_EQ(failure, k.failure);
        // Said by the press, in the trace; no box.
        EXPECT_TRUE(testenv::dialogs().shown().empty());
        // A failure goes to the trace with the prefix "Shutter not pressed: ", not to a box.
        if (!failure.isEmpty())
            EXPECT_TRUE(testenv::traceLines().contains("Shutter not pressed: " + failure));
        shutter.ReleaseShutter();
    }

    // The listener counts selectPort notifications: one while set, none once cleared with an empty
    // function.
    CableShutter shutter;
    int heard = 0;
    shutter.setSetupListener([&] { ++heard; });
    cableSetup().selectPort(0);
    EXPECT_EQ(heard, 1);
    shutter.setSetupListener({});
    cableSetup().selectPort(0);
    EXPECT_EQ(heard, 1);
}

TEST_F(DispatchTest, TheBoxReleaseIsTheRelayThenTheRedLamp) {
    plugBox();
    cableSetup().createDSUSB();
    state().bDSUSBEnabled = state().bDSUSBConnected = true;
    DSLRControl::ReleaseShutter();
    // A release writes exactly two HID reports; their order is checked through bytes 1 and 2 only.
    ASSERT_EQ(hid->writes.size(), 2u);
    EXPECT_EQ(hid->writes[0].bytes[1], 0x00);
    EXPECT_EQ(hid->writes[0].bytes[2], 0x00);
    EXPECT_EQ(hid->writes[1].bytes[1], 0x30);
    EXPECT_EQ(hid->writes[1].bytes[2], 0x30);
}

// The box enabled but unplugged: a press does nothing at all, on no cable.
TEST_F(DispatchTest, APressWhileTheBoxIsUnpluggedDrivesNothing) {
    CableSetup& c = cableSetup();
    c.createDSUSB();
    // A poll without plugBox finds no device, so with the box enabled neither it nor the enabled
    // serial port is pressed, and nothing is traced or shown.
    c.oDSUSB()->oTimer_Timer();
    EXPECT_FALSE(state().bDSUSBConnected);
    state().bDSUSBEnabled = true;
    state().bSerialEnabled = true;
    DSLRControl::PressShutter();
    EXPECT_EQ(reached(), "");
    EXPECT_TRUE(newTrace().isEmpty());
    EXPECT_TRUE(testenv::dialogs().shown().empty());
}

// A release is sent even when the presence flag went stale during the
// exposure; the relay must not stay closed. The trace still follows the flag.
TEST_F(DispatchTest, TheBoxReleaseIsSentEvenWithAStaleFlag) {
    plugBox();
    CableSetup& c = cableSetup();
    c.createDSUSB();
    c.oDSUSB()->oTimer_Timer();
    ASSERT_TRUE(state().bDSUSBConnected);
    state().bDSUSBEnabled = true;
    DSLRControl::PressShutter();
    // Forced false after the press: the release still writes both reports but traces nothing.
    state().bDSUSBConnected = false;
    hid->writes.clear();
    newTrace();
    DSLRControl::ReleaseShutter();
    ASSERT_EQ(hid->writes.size(), 2u);
    EXPECT_EQ(hid->writes[0].bytes[1], 0x00);
    EXPECT_TRUE(newTrace().isEmpty());
}

TEST_F(DispatchTest, AFailingStepStillGetsItsClosingTraceLine) {
    state().bSerialEnabled = true;
    serial->openResults = {ports::SerialLines::Status::OpenFailed};
    // The failed open raises one expected box, and the press's opening and closing trace lines
    // both still appear.
    testenv::dialogs().expectMsgBox("not available");
    DSLRControl::PressShutter();
    EXPECT_EQ(newTrace(),
              (QStringList{"--Triggering Serial Shutter--", "--Serial Shutter Triggered--"}));
}

TEST_F(DispatchTest, StartUpReadiesTheSavedCableAndShutdownLeavesItIdle) {
    ShutterCable::setInstance(std::make_shared<CableShutter>());
    // Parallel: the saved port selected and all its lines low.
    Settings::save("lptdata", "Port1Address", "888");
    Settings::save("lptdata", "Port1Enabled", "-1");
    Settings::save("lptdata", "IndexOfSelectedPort", "1");
    bus->out(0x378, 0xFF);
    ShutterCable::instance().InitShutterPort();
    EXPECT_EQ(cableSetup().BaseAddress, 0x378);
    EXPECT_EQ(bus->dataLatch(0x378), 0);
    EXPECT_EQ(newTrace().last(), "Ports Cleared. D0 - D7 = 0");
    DSLRControl::PressShutter();
    ShutterCable::instance().releaseToIdle();
    EXPECT_EQ(bus->dataLatch(0x378), 0);
    cableSetup().FullPressPin = 4;
    // SavePortSetup writes the shutter line under FullPressPina.
    ShutterCable::instance().SavePortSetup();
    EXPECT_EQ(Settings::get("lptdata", "FullPressPina", ""), "4");

    // Serial: the port opened with both lines low.
    Settings::save("Serialdata", "SerialEnabled", "True");
    ShutterCable::instance().InitShutterPort();
    EXPECT_TRUE(state().bComPortOpen);
    EXPECT_EQ(serial->lines(), (Lines{false, false}));
    DSLRControl::PressShutter();
    EXPECT_EQ(serial->lines(), (Lines{false, true}));
    ShutterCable::instance().releaseToIdle();
    EXPECT_EQ(serial->lines(), (Lines{false, false}));
    ShutterCable::instance().CloseComPort();
    EXPECT_FALSE(state().bComPortOpen);
    EXPECT_FALSE(serial->isOpen());
}

// The ways out (a Stop, a window closing, a destructor, shutdown) drop the
// shutter line without a pass of the event loop and without a message box:
// nothing runs under their callers. A port that fails then is traced and closed.
TEST_F(DispatchTest, TheWaysOutLetGoWithoutLettingEventsRun) {
    struct Case {
        const char* what;
        bool serialCable;
        bool portFails;
        bool shutdown;  // releaseToIdle, else releaseAtOnce
    };
    const Case cases[] = {
        {"serial", true, false, false},
        {"parallel", false, false, false},
        {"serial at shutdown", true, false, true},
        {"parallel at shutdown", false, false, true},
        {"a serial port that fails", true, true, false},
    };
    ShutterCable::setInstance(std::make_shared<CableShutter>());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        state().bSerialEnabled = k.serialCable;
        if (k.serialCable) ASSERT_TRUE(SerialPort::OpenComPort());
        ASSERT_TRUE(DSLRControl::PressShutter());
        ASSERT_TRUE(cableSetup().pressed);
        // Reset before the release so any event-loop pass during it shows.
        pumps = 0;
        // Two failing line sets make the serial release fail; it is traced and the port closed,
        // with no box.
        if (k.portFails) serial->failSetCount = 2;
        newTrace();
        if (k.shutdown)
            ShutterCable::instance().releaseToIdle();
        else
            ShutterCable::instance().releaseAtOnce();
        EXPECT_EQ(pumps, 0);
        EXPECT_TRUE(testenv::dialogs().shown().empty());
        EXPECT_FALSE(cableSetup().pressed);
        if (k.serialCable) {
            EXPECT_EQ(serial->lines(), (Lines{false, false}));
            EXPECT_EQ(newTrace().contains("Com Port COM2: not available: shutter line not dropped"),
                      k.portFails);
            EXPECT_EQ(serial->isOpen(), !k.portFails);
        } else {
            EXPECT_EQ(bus->dataLatch(0x378), 0);
            EXPECT_FALSE(cableSetup().parallelHeld);
        }
        // Closed after each case so the next opens from a known state.
        SerialPort::CloseComPort();
    }
}

TEST_F(DispatchTest, AFailedSerialOpenAtStartUpWarnsOnce) {
    Settings::save("Serialdata", "SerialEnabled", "True");
    serial->openResults = {ports::SerialLines::Status::OpenFailed};
    testenv::dialogs().expectMsgBox("not available");
    DSLRControl::InitShutterPort();
    // Exactly one box after start-up's failed open.
    EXPECT_EQ(testenv::dialogs().shown().size(), 1u);
    EXPECT_FALSE(state().bComPortOpen);
}

// The saved DSUSB choice holds after a restart on either cable path.
TEST_F(DispatchTest, StartUpArmsTheBoxFromItsSettingOnBothPaths) {
    ShutterCable::setInstance(std::make_shared<CableShutter>());
    Settings::save("DSUSB", "Enabled", "1");
    for (const char* serialEnabled : {"True", "False"}) {
        SCOPED_TRACE(serialEnabled);
        // The box is released and its flag cleared before each pass, so start-up itself must arm
        // it.
        ShutterCable::instance().releaseDSUSB();
        state().bDSUSBEnabled = false;
        Settings::save("Serialdata", "SerialEnabled", serialEnabled);
        ShutterCable::instance().InitShutterPort();
        EXPECT_TRUE(state().bDSUSBEnabled);
        EXPECT_TRUE(ShutterCable::instance().hasDSUSB());
    }
    ShutterCable::instance().releaseDSUSB();
    EXPECT_FALSE(ShutterCable::instance().hasDSUSB());
    EXPECT_FALSE(state().bDSUSBConnected);
}

// With the set-up window open, its edits are not replaced by the saved set-up.
TEST_F(DispatchTest, StartUpKeepsUnsavedEditsWhileTheSetupWindowIsOpen) {
    CableSetup& c = cableSetup();
    Settings::save("lptdata", "FullPressPina", "2");
    Settings::save("Serialdata", "ComPort", "COM5");
    Settings::save("DSUSB", "Enabled", "1");
    // With setupOpen, start-up keeps the window's line and port and creates no box although the
    // file enables one; once cleared, the saved values return.
    c.setupOpen = true;
    c.FullPressPin = 6;
    c.ComPort = "/dev/ttyUSB0";
    DSLRControl::InitShutterPort();
    EXPECT_EQ(c.FullPressPin, 6);
    EXPECT_EQ(c.ComPort, "/dev/ttyUSB0");
    EXPECT_EQ(c.oDSUSB(), nullptr);  // switched off in the open window
    c.setupOpen = false;
    DSLRControl::InitShutterPort();
    EXPECT_EQ(c.FullPressPin, 2);
    EXPECT_EQ(c.ComPort, "COM5");
}

}  // namespace

namespace {

// What the capture window uses: the box's state and reports, press and release.
TEST_F(DispatchTest, TheCaptureWindowFollowsTheBoxAndWorksTheShutterThroughTheInterface) {
    ShutterCable::setInstance(std::make_shared<CableShutter>());
    ShutterCable& cable = ShutterCable::instance();
    std::vector<bool> heard;
    cable.setDSUSBListener([&](bool present) { heard.push_back(present); });
    // Before the box object exists, CheckState does nothing and nothing is heard.
    cable.CheckState();  // no box object yet: nothing happens
    plugBox();
    cableSetup().createDSUSB();
    state().bDSUSBEnabled = true;
    testenv::vclock().advance(dsusb::kPollMs);
    EXPECT_TRUE(cable.dsusbConnected());
    cable.CheckState();
    testenv::vclock().advance(dsusb::kPollMs);
    hid->unplug("/dev/hidraw0");
    testenv::vclock().advance(dsusb::kPollMs);
    // Present at the first poll, present again after CheckState asks, absent after the unplug.
    EXPECT_EQ(heard, (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(cable.dsusbConnected());
    cable.setDSUSBListener({});
    plugBox();
    testenv::vclock().advance(dsusb::kPollMs);
    // Once the listener is cleared, a new plug is not heard.
    EXPECT_EQ(heard.size(), 3u);

    // With the box disabled the press goes to the parallel port: latch 1 while pressed, 0 after;
    // ClearDataPort zeroes any pattern, here 0xF0.
    state().bDSUSBEnabled = false;
    cable.PressShutter();
    EXPECT_EQ(bus->dataLatch(0x378), 1);
    cable.ReleaseShutter();
    EXPECT_EQ(bus->dataLatch(0x378), 0);
    bus->out(0x378, 0xF0);
    cable.ClearDataPort();
    EXPECT_EQ(bus->dataLatch(0x378), 0);
}

}  // namespace

namespace {

// A cable choice written by hand in any usual way starts the program on that
// cable; one that cannot be read is named, and no other cable fires in its place.
struct HandWrittenChoice {
    const char* section;
    const char* key;
    QString text;
    // In the form reached() gives.
    std::string cable;  // what a press reaches: "" for no cable at all
};

// Lets gtest print a row as section/key="text" in failure messages.
void PrintTo(const HandWrittenChoice& row, std::ostream* os) {
    *os << row.section << "/" << row.key << "=\"" << row.text.toStdString() << "\"";
}

std::vector<HandWrittenChoice> handWrittenChoices() {
    // Six spellings read as yes, four as no, five not read; each section gets all fifteen, thirty
    // rows in all. A no falls back to parallel, an unread value to no cable.
    const QStringList yes = {"1", "true", "True", "TRUE", "-1", " True "};
    const QStringList no = {"0", "false", "False", "FALSE"};
    const QStringList unreadable = {"yes", "on", "2", "", "Truee"};
    std::vector<HandWrittenChoice> rows;
    for (const auto& [section, key, cable] :
         {std::tuple{"DSUSB", "Enabled", "dsusb "},
          std::tuple{"Serialdata", "SerialEnabled", "serial "}}) {
        for (const QString& t : yes) rows.push_back({section, key, t, cable});
        for (const QString& t : no) rows.push_back({section, key, t, "parallel "});
        for (const QString& t : unreadable) rows.push_back({section, key, t, ""});
    }
    return rows;
}

class HandWrittenChoiceTest : public DispatchTest,
                              public ::testing::WithParamInterface<HandWrittenChoice> {};

TEST_P(HandWrittenChoiceTest, PressesTheCableItSaysOrNone) {
    const HandWrittenChoice& row = GetParam();
    const QString section = QString::fromLatin1(row.section), key = QString::fromLatin1(row.key);
    plugBox();
    // Slot 0 holds 888 (0x378), enabled and selected, so the parallel cable is ready for the no
    // rows.
    Settings::save("lptdata", "Port0Address", "888");
    Settings::save("lptdata", "Port0Enabled", "-1");
    Settings::save("lptdata", "IndexOfSelectedPort", "0");
    Settings::save(section, key, row.text);
    ShutterCable::setInstance(std::make_shared<CableShutter>());
    ShutterCable& cable = ShutterCable::instance();
    cable.InitShutterPort();
    // One poll period lets a created box find the plugged device before the press.
    testenv::vclock().advance(dsusb::kPollMs);
    reached();
    const QString named = QStringLiteral("Setting ") + section + u'/' + key + " = " + row.text +
                          " is not True or False and was not used";
    // The trace names the setting only for unreadable rows.
    EXPECT_EQ(testenv::traceLines().contains(named), row.cable.empty());

    QString refused;
    try {
        cable.PressShutter();
    } catch (const AppError& e) {
        refused = e.description();
    }
    EXPECT_EQ(reached(), row.cable);
    cable.ReleaseShutter();
    EXPECT_EQ(reached(), row.cable);
    if (row.cable.empty()) {
        // The press says why, as the run that asked for it tells the user.
        const QString why = QStringLiteral("the setting ") + section + u'/' + key + " = " +
                            row.text + " cannot be read: choose the cable in Port Setup";
        EXPECT_EQ(refused, why);
        EXPECT_EQ(cable.cableProblem(), why);
        EXPECT_TRUE(testenv::traceLines().contains("Shutter not pressed: " + why));
    } else {
        EXPECT_EQ(refused, "");
        EXPECT_EQ(cable.cableProblem(), "");
    }
    // The file keeps the text as written; an unread choice is not rewritten.
    EXPECT_EQ(Settings::get(section, key, "<none>"), row.text);
    // Releases the box so the next row starts without one.
    ShutterCable::instance().releaseDSUSB();
}

INSTANTIATE_TEST_SUITE_P(Spellings, HandWrittenChoiceTest,
                         ::testing::ValuesIn(handWrittenChoices()), [](const auto& info) {
                             // Key plus overall row index: DSUSB rows run Enabled_0 to Enabled_14,
                             // serial rows SerialEnabled_15 to SerialEnabled_29.
                             QString name = QString::fromLatin1(info.param.key) + u'_' +
                                            QString::number(info.index);
                             return name.toStdString();
                         });

}  // namespace
