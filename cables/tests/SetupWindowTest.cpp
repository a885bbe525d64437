/*
 * Tests of the bulb-exposure cable setup window, driven through the CableTest fixture's simulated
 * parallel bus, HID box, serial lines and settings store. Each test opens the window, works its
 * controls by object name and checks the shared CableSetup, ProgramState and Settings. Message
 * boxes are queued with testenv::dialogs().expectMsgBox before the action that shows them, and
 * allUsed() checks that each queued box was consumed. DSUSB polling goes forward only when the
 * test advances the virtual clock.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QWindow>

#include "cables/CablesWindows.h"
#include "cables/DSLRControl.h"
#include "cables/dsusb.h"
#include "cables/frmNewPortAddress.h"
#include "cables/frmSelectPort.h"
#include "cables/tests/CableFixture.h"
#include "shell/Globals.h"
#include "shell/MainWindow.h"
#include "shell/WindowRegistry.h"

using namespace zelmora;
using namespace zelmora::cables;
using namespace zelmora::cables::test;
using Kind = ports::SimParallelBus::Kind;

namespace {

// Helpers reach every control through findChild on window_, so open() must run before any other
// helper is used.
class SetupWindowTest : public CableTest {
protected:
    frmSelectPort* open() {
        window_ = new frmSelectPort;
        return window_;
    }
    // Looks the child up by object name in `in`, or in the setup window when `in` is null. A
    // missing control is recorded as a non-fatal failure carrying its name, and nullptr is
    // returned.
    template <typename T>
    T* control(const QString& name, QWidget* in = nullptr) {
        T* w = (in ? in : window_)->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QLabel* label(const QString& name) { return control<QLabel>(name); }
    // Slot i maps to optPortName0 to optPortName3. Slots 0 to 2 are LPT1 to LPT3 and slot 3 is the
    // User slot, as the first test shows.
    QRadioButton* option(int i) {
        return control<QRadioButton>(QStringLiteral("optPortName%1").arg(i));
    }
    void click(const QString& name) { control<QPushButton>(name)->click(); }
    // QLineEdit::setText does not emit textEdited, which Qt keeps for user edits, so the signal is
    // emitted by hand to reach the window's validation the way typing would.
    void type(const QString& box, const QString& text) {
        auto* edit = control<QLineEdit>(box);
        edit->setText(text);
        emit edit->textEdited(text);
    }

    frmSelectPort* window_ = nullptr;  // deleted by the registry's reset
};

TEST_F(SetupWindowTest, ControlsCarryTheirNamesAndTexts) {
    open();
    EXPECT_EQ(window_->windowTitle(), "Bulb Exposure Cable Setup");
    QStringList frames;
    // The group box titles are gathered into a list first, so the check does not depend on the
    // order in which findChildren returns the frames.
    for (QGroupBox* g : window_->findChildren<QGroupBox*>()) frames << g->title();
    for (const char* f :
         {"DSUSB Setup", "Serial Port Setup", "Parallel Port Setup", "Ports", "Circuit Pinouts"})
        EXPECT_TRUE(frames.contains(f)) << f;
    EXPECT_EQ(control<QCheckBox>("chDSUSB")->text(), "Use DSUSB for Shutter Control");
    EXPECT_EQ(label("Label6")->text(), "DSUSB Not Connected");
    EXPECT_EQ(label("Label7")->text(), "DSUSB Connected");
    EXPECT_EQ(label("Label1")->text(), "Com Port:");
    EXPECT_EQ(label("Label2")->text(), "Shutter Press Signal:");
    EXPECT_EQ(control<QPushButton>("cbTestPort")->text(), "Test Port");
    EXPECT_EQ(control<QPushButton>("cbEnableSerial")->text(), "Enable Serial");
    EXPECT_EQ(control<QPushButton>("cmdFindPorts")->text(), "Find Ports");
    EXPECT_EQ(control<QPushButton>("cmdTestPort")->text(), "Test Port");
    EXPECT_EQ(control<QPushButton>("cmdOK")->text(), "Enable Parallel");
    EXPECT_EQ(control<QPushButton>("cmdAddPort")->text(), "Add a Port");
    EXPECT_EQ(label("lblfp")->text(), "Shutter:");
    EXPECT_EQ(label("lblHP")->text(), "Autofocus:");
    EXPECT_EQ(label("lblEcpMode")->text(), "ECP Mode");
    const QStringList names = {"LPT1", "LPT2", "LPT3", "User"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(option(i)->text(), names[i]);
    auto* modes = control<QComboBox>("cboEcpMode2");
    // ASSERT rather than EXPECT, so that the itemText lookups below never index past the end of
    // the list.
    ASSERT_EQ(modes->count(), 8);
    EXPECT_EQ(modes->itemText(0), "SPP (original)");
    EXPECT_EQ(modes->itemText(6), "test");
    auto* com = control<QComboBox>("comboComPort");
    EXPECT_EQ(com->itemText(0), "COM1");
    EXPECT_EQ(com->itemText(11), "COM12");
    EXPECT_EQ(com->currentText(), "COM2:");
    EXPECT_EQ(control<QComboBox>("comboSerialSignal")->currentText(), "RTS");
    EXPECT_EQ(control<QLineEdit>("txtShutterDataLine")->text(), "0");
    EXPECT_EQ(control<QLineEdit>("txtAutofocusDataLIne")->text(), "1");
    // Opening the window is enough to register it as loaded and to mark the setup as open.
    EXPECT_TRUE(windows().isLoaded(Win::frmSelectPort));
    EXPECT_TRUE(cableSetup().setupOpen);
}

// Two ports are on the bus: 0x378 as ECP with mode 3, and 0x278 as SPP. Find Ports fills slots 0
// and 1 in probe order and leaves slot 2 disabled. The address labels show hex with an "h" suffix.
// Only the ECP slot shows its mode box, set to index 3.
TEST_F(SetupWindowTest, FindPortsFillsTheFirstSlotsInProbeOrder) {
    bus->addPort(0x378, Kind::ECP, 3);
    bus->addPort(0x278, Kind::SPP);
    open();
    click("cmdFindPorts");
    CableSetup& c = cableSetup();
    EXPECT_EQ(c.PortTable[0].Address, 0x378);
    EXPECT_EQ(c.PortTable[1].Address, 0x278);
    EXPECT_FALSE(c.PortTable[2].Enabled);
    EXPECT_EQ(label("lblAddress0")->text(), "378h");
    EXPECT_EQ(label("lblType0")->text(), "ECP");
    EXPECT_EQ(label("lblAddress1")->text(), "278h");
    EXPECT_EQ(label("lblType1")->text(), "SPP");
    EXPECT_TRUE(option(0)->isEnabled());
    EXPECT_TRUE(option(1)->isEnabled());
    EXPECT_FALSE(option(2)->isEnabled());
    EXPECT_FALSE(option(3)->isEnabled());
    auto* modes = control<QComboBox>("cboEcpMode0");
    EXPECT_FALSE(modes->isHidden());
    EXPECT_EQ(modes->currentIndex(), 3);
    EXPECT_TRUE(control<QComboBox>("cboEcpMode1")->isHidden());
}

// Only a PS/2 port is on the bus, at the address preset, disabled, in the User slot. The three
// standard slots end up at address 0, with their label hidden though it reads "0h". The User slot
// is still probed, and it is enabled with type "PS/2".
TEST_F(SetupWindowTest, FindPortsWithNoPortLeavesTheSlotsEmptyAndStillTriesTheUserSlot) {
    bus->addPort(0x2E8, Kind::PS2);
    cableSetup().PortTable[3] = {0x2E8, "", "", 0, false};
    open();
    click("cmdFindPorts");
    CableSetup& c = cableSetup();
    EXPECT_EQ(c.PortTable[0].Address, 0);
    EXPECT_EQ(label("lblAddress0")->text(), "0h");
    EXPECT_TRUE(label("lblAddress0")->isHidden());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(option(i)->isEnabled()) << i;
    EXPECT_TRUE(option(3)->isEnabled());
    EXPECT_EQ(label("lblType3")->text(), "PS/2");
}

// Mode 6 is written into the ECR's top three bits, so ecr >> 5 reads back 6. The stored mode name
// is "Test" even though the combo item reads "test".
TEST_F(SetupWindowTest, ChoosingAModeWritesItIntoTheSelectedPort) {
    bus->addPort(0x378, Kind::ECP, 1);
    open();
    click("cmdFindPorts");
    option(0)->click();
    auto* modes = control<QComboBox>("cboEcpMode0");
    modes->setCurrentIndex(6);
    emit modes->activated(6);
    EXPECT_EQ(bus->ecr(0x378) >> 5, 6);
    EXPECT_EQ(cableSetup().PortTable[0].EcpModeName, "Test");
}

// Once bus->clear() removes the port, the second test fails. The slot's option is then disabled,
// and the failure box is the last one shown.
TEST_F(SetupWindowTest, TestPortReportsPassAndFailure) {
    bus->addPort(0x378, Kind::ECP, 0);
    open();
    click("cmdFindPorts");
    option(0)->click();
    testenv::dialogs().expectMsgBox("Passed: Port 378h is ECP.");
    click("cmdTestPort");
    bus->clear();
    testenv::dialogs().expectMsgBox("Failed port test. ");
    click("cmdTestPort");
    EXPECT_TRUE(testenv::dialogs().allUsed());
    EXPECT_EQ(testenv::dialogs().shown().back().text, "Failed port test. ");
    EXPECT_FALSE(option(0)->isEnabled());
}

// 0x378 is saved in decimal, 3*256 + 7*16 + 8 = 888. Enable Parallel zeroes the data latch from
// 0xFF, turns the serial choice off and unloads the window.
TEST_F(SetupWindowTest, EnableParallelClearsTheLinesClosesAndSavesTheTable) {
    bus->addPort(0x378, Kind::SPP);
    state().bSerialEnabled = true;
    open();
    click("cmdFindPorts");
    option(0)->click();
    type("txtShutterDataLine", "4");
    bus->out(0x378, 0xFF);
    click("cmdOK");
    EXPECT_EQ(bus->dataLatch(0x378), 0);
    EXPECT_FALSE(state().bSerialEnabled);
    EXPECT_FALSE(windows().isLoaded(Win::frmSelectPort));
    EXPECT_EQ(Settings::get("lptdata", "Port0Address", ""), "888");
    EXPECT_EQ(Settings::get("lptdata", "FullPressPina", ""), "4");
    EXPECT_EQ(Settings::get("Serialdata", "SerialEnabled", ""), "False");
    EXPECT_FALSE(cableSetup().setupOpen);
}

TEST_F(SetupWindowTest, DataLineBoxesTakeOnlyLinesZeroToSevenAndNotWhileHeld) {
    open();
    testenv::dialogs().expectMsgBox("Enter a valid Data Port from 0 - 7");
    type("txtShutterDataLine", "9");
    EXPECT_EQ(cableSetup().FullPressPin, 0);
    testenv::dialogs().expectMsgBox("Enter a valid Data Port from 0 - 7");
    type("txtAutofocusDataLIne", "");
    type("txtAutofocusDataLIne", "5");
    EXPECT_EQ(cableSetup().HalfPressPin, 5);

    // A real selected port is needed so that PressShutter holds a line. While it is held, a change
    // is refused with a box and the text goes back to "0". After the release, the same entry
    // takes.
    bus->addPort(0x378, Kind::SPP);
    cableSetup().PortTable[0] = {0x378, "SPP", "", 0, true};
    cableSetup().selectPort(0);
    DSLRControl::PressShutter();
    testenv::dialogs().expectMsgBox("Release the shutter before changing the line.");
    type("txtShutterDataLine", "3");
    EXPECT_EQ(cableSetup().FullPressPin, 0);
    EXPECT_EQ(control<QLineEdit>("txtShutterDataLine")->text(), "0");
    DSLRControl::ReleaseShutter();
    type("txtShutterDataLine", "3");
    EXPECT_EQ(cableSetup().FullPressPin, 3);
    EXPECT_TRUE(testenv::dialogs().allUsed());
}

// Ticking the box creates the DSUSB object. The connected and disconnected frames change only
// after a poll interval has passed on the virtual clock. Unticking drops the object and hides both
// frames.
TEST_F(SetupWindowTest, TheDsusbSwitchMakesAndDropsTheBoxAndTheFramesFollowItsEvents) {
    plugBox();
    open();
    auto* check = control<QCheckBox>("chDSUSB");
    auto* on = control<QGroupBox>("frConnected");
    auto* off = control<QGroupBox>("frDisconnected");
    check->click();
    ASSERT_NE(cableSetup().oDSUSB(), nullptr);
    EXPECT_TRUE(state().bDSUSBEnabled);
    testenv::vclock().advance(dsusb::kPollMs);
    EXPECT_FALSE(on->isHidden());
    EXPECT_TRUE(off->isHidden());
    hid->unplug("/dev/hidraw0");
    testenv::vclock().advance(dsusb::kPollMs);
    EXPECT_TRUE(on->isHidden());
    EXPECT_FALSE(off->isHidden());
    check->click();
    EXPECT_EQ(cableSetup().oDSUSB(), nullptr);
    EXPECT_FALSE(state().bDSUSBEnabled);
    EXPECT_TRUE(on->isHidden());
    EXPECT_TRUE(off->isHidden());
    plugBox();
    check->click();
    testenv::vclock().advance(dsusb::kPollMs);
    EXPECT_FALSE(on->isHidden());
    window_->close();
    // The choice is saved as "1" when the window closes.
    EXPECT_EQ(Settings::get("DSUSB", "Enabled", ""), "1");
    EXPECT_NE(cableSetup().oDSUSB(), nullptr);  // the box outlives the window
}

// A saved "1" ticks the box and creates the DSUSB object as the window loads, with no click
// needed.
TEST_F(SetupWindowTest, TheSavedDsusbChoiceArmsTheBoxWhenTheWindowLoads) {
    Settings::save("DSUSB", "Enabled", "1");
    open();
    EXPECT_TRUE(control<QCheckBox>("chDSUSB")->isChecked());
    EXPECT_TRUE(state().bDSUSBEnabled);
    EXPECT_NE(cableSetup().oDSUSB(), nullptr);
}

// Enable Serial starts disabled and follows only the result of the last Test Port. The fake
// records each path it opened, and openResults makes the next open fail.
TEST_F(SetupWindowTest, SerialTestEnablesTheSerialCableOnlyWhenThePortOpens) {
    open();
    auto* enable = control<QPushButton>("cbEnableSerial");
    EXPECT_FALSE(enable->isEnabled());
    control<QComboBox>("comboComPort")->setCurrentText("/dev/ttyUSB0");
    control<QComboBox>("comboSerialSignal")->setCurrentText("DTR");
    click("cbTestPort");
    EXPECT_TRUE(state().bSerialEnabled);
    EXPECT_TRUE(enable->isEnabled());
    EXPECT_EQ(serial->opened.back(), "/dev/ttyUSB0");
    serial->openResults = {ports::SerialLines::Status::OpenFailed};
    testenv::dialogs().expectMsgBox(
        "Com Port /dev/ttyUSB0 not available. Check your serial port settings.");
    click("cbTestPort");
    EXPECT_FALSE(state().bSerialEnabled);
    EXPECT_FALSE(enable->isEnabled());
    // With the queued results cleared, the fake opens normally again, so Test Port succeeds before
    // Enable Serial saves the port, the signal and "True".
    serial->openResults.clear();
    click("cbTestPort");
    click("cbEnableSerial");
    EXPECT_FALSE(windows().isLoaded(Win::frmSelectPort));
    EXPECT_EQ(Settings::get("Serialdata", "ComPort", ""), "/dev/ttyUSB0");
    EXPECT_EQ(Settings::get("Serialdata", "ShutterSignal", ""), "DTR");
    EXPECT_EQ(Settings::get("Serialdata", "SerialEnabled", ""), "True");
}

TEST_F(SetupWindowTest, TheUserAddressSelectsTheUserSlotOrRefusesAnAddressOutOfRange) {
    // The Add a Port dialog is reached through the window registry, so the registry is set up
    // first.
    registerWindows();
    cableSetup().io = rec;  // registering installs the program's cables
    open();
    click("cmdAddPort");
    auto* dialog = windows().ifLoadedAs<frmNewPortAddress>(frmNewPortAddress::kName);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Parallel Port Resource");
    auto* text = control<QLineEdit>("txtAddressOfNonStandardPort", dialog);
    // "20", "FFFF" and "xyz" are each refused with a box, and the User slot stays disabled after
    // each one.
    for (const char* bad : {"20", "FFFF", "xyz"}) {
        text->setText(bad);
        testenv::dialogs().expectMsgBox("leave the address blank");
        dialog->cmdOK_Click();
        EXPECT_FALSE(cableSetup().PortTable[3].Enabled) << bad;
    }
    // A good address enables slot 3, selects it and makes it the base address. An empty entry
    // clears the slot again and returns the selection to slot 0.
    text->setText("3BC");
    dialog->cmdOK_Click();
    EXPECT_TRUE(dialog->isHidden());
    EXPECT_EQ(cableSetup().PortTable[3].Address, 0x3BC);
    EXPECT_TRUE(cableSetup().PortTable[3].Enabled);
    EXPECT_EQ(cableSetup().IndexOfSelectedPort, 3);
    EXPECT_EQ(cableSetup().BaseAddress, 0x3BC);
    EXPECT_TRUE(option(3)->isChecked());
    EXPECT_EQ(label("lblAddress3")->text(), "3BCh");
    text->setText("");
    dialog->cmdOK_Click();
    EXPECT_FALSE(cableSetup().PortTable[3].Enabled);
    EXPECT_EQ(cableSetup().IndexOfSelectedPort, 0);
    EXPECT_TRUE(testenv::dialogs().allUsed());
}

// Port Setup stands on its own, centred on the screen, yet belongs to the main
// window: a click in the main window leaves it in front, as the program's other
// dialogs are, instead of sending it behind out of sight.
TEST_F(SetupWindowTest, ItStaysInFrontOfTheMainWindow) {
    class MainStandIn : public QWidget, public IMainWindow {
    public:
        MainStandIn() { setMainWindow(this); }
        ~MainStandIn() override { setMainWindow(nullptr); }
        void ToolbarEnable(const QString&) override {}
        QAction* button(int) const override { return nullptr; }
        QLabel* statusPanel(int) const override { return nullptr; }
        QLineEdit* lbInterval() const override { return nullptr; }
        int zoomFactor() const override { return 1; }
    } main;
    main.show();
    registerWindows();
    cableSetup().io = rec;  // registering installs the program's cables
    window_ = windows().showAs<frmSelectPort>(Win::frmSelectPort);
    ASSERT_NE(window_, nullptr);
    EXPECT_TRUE(window_->isWindow());
    EXPECT_EQ(window_->windowType(), Qt::Dialog);
    ASSERT_NE(window_->windowHandle(), nullptr);
    // The transient parent is what keeps the dialog above the main window when the main window is
    // raised and activated.
    EXPECT_EQ(window_->windowHandle()->transientParent(), main.windowHandle());
    main.raise();
    main.activateWindow();
    EXPECT_TRUE(window_->isVisible());

    // Its Add a Port dialog stays in front of Port Setup in turn, and goes with it.
    click("cmdAddPort");
    // QPointer because the Add a Port dialog can be deleted along with Port Setup while this test
    // still holds it.
    QPointer<frmNewPortAddress> add =
        windows().ifLoadedAs<frmNewPortAddress>(frmNewPortAddress::kName);
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->isWindow());
    EXPECT_EQ(add->windowType(), Qt::Dialog);
    ASSERT_NE(add->windowHandle(), nullptr);
    EXPECT_EQ(add->windowHandle()->transientParent(), window_->windowHandle());

    window_->close();
    // Closing schedules deleteLater. Flushing DeferredDelete events runs those deletions, so the
    // registry reports both windows unloaded.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(windows().isLoaded(Win::frmSelectPort));
    EXPECT_FALSE(windows().isLoaded(frmNewPortAddress::kName));
}

// The DSUSB choice written by hand in any usual way shows as it says, and closing
// the window leaves the user's text as it stands.
class DsusbChoiceAsWritten : public SetupWindowTest,
                             public ::testing::WithParamInterface<std::pair<const char*, bool>> {};

// Each parameter pairs the settings text with the checkbox state that text should give.
TEST_P(DsusbChoiceAsWritten, ShowsAndIsKeptOnClosing) {
    const auto& [text, on] = GetParam();
    Settings::save("DSUSB", "Enabled", text);
    open();
    EXPECT_EQ(control<QCheckBox>("chDSUSB")->isChecked(), on);
    EXPECT_EQ(state().bDSUSBEnabled, on);
    window_->close();
    EXPECT_EQ(Settings::get("DSUSB", "Enabled", ""), text);
}

// The true forms are matched without regard to case. Each text is read back unchanged after
// closing, so the window does not rewrite a value it only read.
INSTANTIATE_TEST_SUITE_P(Spellings, DsusbChoiceAsWritten,
                         ::testing::Values(std::pair{"1", true}, std::pair{"true", true},
                                           std::pair{"True", true}, std::pair{"TRUE", true},
                                           std::pair{"0", false}, std::pair{"false", false},
                                           std::pair{"False", false}));

// Hand-edited settings the window cannot use are named in it; the file keeps
// them as written until the user sets them here.
TEST_F(SetupWindowTest, SettingsNotUsedAreNamedAndKeptUntilTheUserSetsThem) {
    // Three values the window cannot use: a non-number, a data line out of the 0 to 7 range, and a
    // serial flag that is neither True nor False.
    Settings::save("Serialdata", "SerialEnabled", "yes");
    Settings::save("lptdata", "FullPressPina", "abc");
    Settings::save("lptdata", "HalfPressPinb", "9");
    open();
    // Yields the note's text only while it is visible within the window, so a hidden note reads as
    // "".
    const auto said = [&] {
        const QLabel* note = window_->findChild<QLabel*>("lblNotUsed");
        return note && note->isVisibleTo(window_) ? note->text() : QString();
    };
    EXPECT_EQ(said(),
              "Not used as written in the settings file: lptdata/FullPressPina = abc, "
              "lptdata/HalfPressPinb = 9, Serialdata/SerialEnabled = yes. The file keeps them as "
              "they are until you set them here. No shutter cable fires until you choose one "
              "here.");
    // Named in the trace as the number out of range beside it is.
    const QStringList trace = testenv::traceLines();
    EXPECT_TRUE(
        trace.contains("Setting lptdata/FullPressPina = abc is not a number and was not used"))
        << trace.join('\n').toStdString();
    EXPECT_TRUE(
        trace.contains("Setting lptdata/HalfPressPinb = 9 is out of range and was not used"));
    EXPECT_TRUE(trace.contains(
        "Setting Serialdata/SerialEnabled = yes is not True or False and was not used"));
    EXPECT_EQ(control<QLineEdit>("txtShutterDataLine")->text(), "0");
    window_->close();
    // Even an explicit save keeps the unusable texts as written.
    DSLRControl::SavePortSetup();  // as the program's exit does
    EXPECT_EQ(Settings::get("Serialdata", "SerialEnabled", ""), "yes");
    EXPECT_EQ(Settings::get("lptdata", "FullPressPina", ""), "abc");
    EXPECT_EQ(Settings::get("lptdata", "HalfPressPinb", ""), "9");

    // Chosen here, the serial cable and the shutter line are the user's.
    open();
    // A successful Test Port sets the serial choice. Serialdata/SerialEnabled then drops out of
    // the note, together with the sentence saying no shutter cable fires.
    click("cbTestPort");
    EXPECT_EQ(said(),
              "Not used as written in the settings file: lptdata/FullPressPina = abc, "
              "lptdata/HalfPressPinb = 9. The file keeps them as they are until you set them "
              "here.");
    // Both lines count as the user's once typed, even though "0" is the value already shown. The
    // note then empties and the save writes them.
    type("txtShutterDataLine", "0");
    type("txtAutofocusDataLIne", "1");
    EXPECT_EQ(said(), "");
    click("cbEnableSerial");
    DSLRControl::SavePortSetup();
    EXPECT_EQ(Settings::get("Serialdata", "SerialEnabled", ""), "True");
    EXPECT_EQ(Settings::get("lptdata", "FullPressPina", ""), "0");
    EXPECT_EQ(Settings::get("lptdata", "HalfPressPinb", ""), "1");
}

// "Enable Parallel" chooses the parallel cable over a serial choice that could
// not be read.
TEST_F(SetupWindowTest, EnableParallelSettlesAnUnreadableSerialChoice) {
    // The serial flag "on" cannot be read, so a cable problem is reported until Enable Parallel
    // writes "False". Port0Enabled keeps its lower-case spelling, and the shutter then fires.
    bus->addPort(0x378, Kind::SPP);
    Settings::save("Serialdata", "SerialEnabled", "on");
    Settings::save("lptdata", "Port0Address", "888");
    Settings::save("lptdata", "Port0Enabled", "true");
    open();
    EXPECT_NE(DSLRControl::cableProblem(), "");
    click("cmdOK");
    EXPECT_EQ(Settings::get("Serialdata", "SerialEnabled", ""), "False");
    EXPECT_EQ(Settings::get("lptdata", "Port0Enabled", ""), "true");
    EXPECT_EQ(DSLRControl::cableProblem(), "");
    EXPECT_TRUE(DSLRControl::PressShutter());
    DSLRControl::ReleaseShutter();
}

}  // namespace

namespace {

// A signal line written by hand that the serial cable cannot drive (CTS is an
// input): named as such in Port Setup and the trace, no cable fires (a Long
// run's Start says why), and the file keeps it until the user chooses a line.
TEST_F(SetupWindowTest, ASignalLineThatIsNotValidIsNamedAsSuch) {
    // InitShutterPort reads the settings without the window, so the problem and the trace line
    // exist before Port Setup is ever opened.
    Settings::save("Serialdata", "SerialEnabled", "True");
    Settings::save("Serialdata", "ShutterSignal", "CTS");
    DSLRControl::InitShutterPort();
    const QString notValid =
        "the serial cable's signal line CTS is not valid: choose RTS or DTR in Port Setup";
    EXPECT_EQ(DSLRControl::cableProblem(), notValid);
    EXPECT_TRUE(testenv::traceLines().contains(
        "Setting Serialdata/ShutterSignal = CTS is not a valid signal line (RTS or DTR) and was "
        "not used"))
        << testenv::traceLines().join('\n').toStdString();

    open();
    const auto said = [&] {
        const QLabel* note = window_->findChild<QLabel*>("lblNotUsed");
        return note && note->isVisibleTo(window_) ? note->text() : QString();
    };
    auto* signal = control<QComboBox>("comboSerialSignal");
    // The combo shows the stored line as written, even though the cable cannot drive it.
    EXPECT_EQ(signal->currentText(), "CTS");
    EXPECT_EQ(said(),
              "Not used as written in the settings file: Serialdata/ShutterSignal = CTS. The file "
              "keeps them as they are until you set them here. The serial cable's signal line CTS "
              "is not valid: choose RTS or DTR.");
    window_->close();
    EXPECT_EQ(Settings::get("Serialdata", "ShutterSignal", ""), "CTS");

    // Chosen here, the line is the user's and the cable can fire; Image Capture
    // (which listens to the set-up) hears of it as it is chosen.
    open();
    int heard = 0;
    // window_ is the connection's context, so the lambda is disconnected when the window is
    // destroyed and never touches `heard` afterwards.
    QObject::connect(&cableSetup(), &CableSetup::changed, window_, [&] { ++heard; });
    control<QComboBox>("comboSerialSignal")->setCurrentText("DTR");
    // A single choice in the combo raises exactly one changed signal.
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(said(), "");
    EXPECT_EQ(DSLRControl::cableProblem(), "");
    window_->close();
    EXPECT_EQ(Settings::get("Serialdata", "ShutterSignal", ""), "DTR");
}

}  // namespace
