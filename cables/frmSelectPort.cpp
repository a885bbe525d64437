/*
 * Bulb Exposure Cable Setup window: it edits the shared CableSetup and marks each setting the user
 * changes as settled, so the settings file saves it. The set-up covers the DSUSB switch and lamp,
 * the serial port and line, the four-slot parallel table with detection, ECP mode and test, and
 * the two data lines. The constructor builds the fixed-layout controls, then Form_Load reads the
 * saved settings into the set-up and controls and flags the set-up as open. While open, the window
 * redraws on each changed signal and follows the box's connection signals. Form_Unload, reached
 * once from a close or the destructor, saves, stops listening, clears the open flag and announces
 * the change.
 */
#include "cables/frmSelectPort.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include "cables/CableSetup.h"
#include "cables/DSLRControl.h"
#include "cables/PPortControl.h"
#include "cables/SerialPort.h"
#include "cables/dsusb.h"
#include "cables/frmNewPortAddress.h"
#include "platform/os/Dialogs.h"
#include "platform/ports/SerialLines.h"
#include "shell/Conv.h"
#include "shell/Errors.h"
#include "shell/Globals.h"
#include "shell/MainWindow.h"
#include "shell/ProgramState.h"
#include "shell/WindowRegistry.h"

namespace zelmora::cables {

namespace {

// Sets the Qt object name and hands the widget back, so creation and naming fit in one expression.
template <typename T>
T* named(T* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

// Builds a named label at a fixed geometry; height defaults to 20.
QLabel* label(QWidget* parent, const QString& name, const QString& text, int x, int y, int w,
              int h = 20) {
    auto* l = named(new QLabel(text, parent), name);
    l->setGeometry(x, y, w, h);
    return l;
}

QGroupBox* frame(QWidget* parent, const QString& name, const QString& title, int x, int y, int w,
                 int h) {
    auto* g = named(new QGroupBox(title, parent), name);
    g->setGeometry(x, y, w, h);
    return g;
}

// Buttons are always 26 pixels high, and 110 wide unless a width is passed.
QPushButton* button(QWidget* parent, const QString& name, const QString& text, int x, int y,
                    int w = 110) {
    auto* b = named(new QPushButton(text, parent), name);
    b->setGeometry(x, y, w, 26);
    return b;
}

// Draws a 24×24 lamp: a 20-pixel antialiased circle on a transparent ground, outlined in the fill
// colour darkened by a factor of 160.
QPixmap lamp(const QColor& colour) {
    QPixmap p(24, 24);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(colour.darker(160));
    painter.drawEllipse(2, 2, 20, 20);
    return p;
}

// Mode names in list order; the position picked in a mode list is the value passed to SetEcpMode,
// so the order matters.
const QStringList kModeEntries = {QStringLiteral("SPP (original)"),
                                  QStringLiteral("bidirectional"),
                                  QStringLiteral("Fast Centronics"),
                                  QStringLiteral("ECP"),
                                  QStringLiteral("EPP"),
                                  QStringLiteral("reserved"),
                                  QStringLiteral("test"),
                                  QStringLiteral("configuration")};

// Upper-case hex with an h suffix, e.g. 0x378 gives "378h" and 0 gives "0h".
QString hexAddress(std::uint16_t a) {
    return QString::number(a, 16).toUpper() + QStringLiteral("h");
}

// A window of its own, yet the main window's dialog: a click in the main window
// leaves it in front instead of sending it behind out of sight.
QWidget* ownerOf(QWidget* parent) {
    // Without a given parent the main window owns the dialog; a null cast result leaves it without
    // an owner.
    return parent ? parent : dynamic_cast<QWidget*>(mainWindow());
}

}  // namespace

frmSelectPort::frmSelectPort(QWidget* parent) : QWidget(ownerOf(parent), Qt::Dialog) {
    setObjectName(QStringLiteral("frmSelectPort"));
    setWindowTitle(kDesignCaption);
    setProperty("designCaption", kDesignCaption);
    // Closing deletes the widget after closeEvent has run Form_Unload, so the destructor's call
    // then returns at once.
    setAttribute(Qt::WA_DeleteOnClose);
    // Controls must exist before Form_Load fills them and before any changed signal reaches
    // render.
    buildControls();
    Form_Load();
}

frmSelectPort::~frmSelectPort() {
    // Deleted without being closed (program end): its closing steps still run.
    Form_Unload();
}

void frmSelectPort::buildControls() {
    // At 520 pixels high the red notice at y 512 is cut off; showNotUsed grows the window to 580
    // when the notice has text.
    setFixedSize(580, 520);

    Frame4 = frame(this, QStringLiteral("Frame4"), QStringLiteral("DSUSB Setup"), 10, 5, 560, 80);
    chDSUSB = named(new QCheckBox(QStringLiteral("Use DSUSB for Shutter Control"), Frame4),
                    QStringLiteral("chDSUSB"));
    chDSUSB->setGeometry(10, 30, 240, 22);
    // The disconnected and connected frames share one place and both start hidden; a box signal,
    // or unchecking the box, decides which shows.
    frDisconnected = frame(Frame4, QStringLiteral("frDisconnected"), QString(), 280, 15, 270, 55);
    LEDClosed = label(frDisconnected, QStringLiteral("LEDClosed"), QString(), 10, 15, 24, 24);
    LEDClosed->setPixmap(lamp(QColor(220, 30, 30)));
    Label6 = label(frDisconnected, QStringLiteral("Label6"), QStringLiteral("DSUSB Not Connected"),
                   45, 17, 200);
    frConnected = frame(Frame4, QStringLiteral("frConnected"), QString(), 280, 15, 270, 55);
    LEDOpen = label(frConnected, QStringLiteral("LEDOpen"), QString(), 10, 15, 24, 24);
    LEDOpen->setPixmap(lamp(QColor(30, 190, 60)));
    Label7 = label(frConnected, QStringLiteral("Label7"), QStringLiteral("DSUSB Connected"), 45, 17,
                   200);
    frDisconnected->hide();
    frConnected->hide();

    Frame3 =
        frame(this, QStringLiteral("Frame3"), QStringLiteral("Serial Port Setup"), 10, 90, 560, 90);
    Label1 = label(Frame3, QStringLiteral("Label1"), QStringLiteral("Com Port:"), 10, 27, 130);
    comboComPort = named(new QComboBox(Frame3), QStringLiteral("comboComPort"));
    // Editable, so a port missing from the list can be typed; each text change writes the set-up's
    // ComPort.
    comboComPort->setEditable(true);
    comboComPort->setGeometry(150, 24, 250, 24);
    Label2 = label(Frame3, QStringLiteral("Label2"), QStringLiteral("Shutter Press Signal:"), 10,
                   57, 140);
    comboSerialSignal = named(new QComboBox(Frame3), QStringLiteral("comboSerialSignal"));
    // Any typed text is kept as the shutter signal; one other than RTS or DTR is named in the
    // notice.
    comboSerialSignal->setEditable(true);
    comboSerialSignal->addItems({QStringLiteral("RTS"), QStringLiteral("DTR")});
    comboSerialSignal->setGeometry(150, 54, 90, 24);
    cbTestPort = button(Frame3, QStringLiteral("cbTestPort"), QStringLiteral("Test Port"), 430, 22);
    cbEnableSerial =
        button(Frame3, QStringLiteral("cbEnableSerial"), QStringLiteral("Enable Serial"), 430, 54);

    Frame2 = frame(this, QStringLiteral("Frame2"), QStringLiteral("Parallel Port Setup"), 10, 185,
                   560, 290);
    fraPort = frame(Frame2, QStringLiteral("fraPort"), QStringLiteral("Ports"), 10, 22, 410, 165);
    lblPort = label(fraPort, QStringLiteral("lblPort"), QStringLiteral("Port"), 10, 22, 60);
    lblAddressHeading =
        label(fraPort, QStringLiteral("lblAddressHeading"), QStringLiteral("Address"), 90, 22, 70);
    lblTypeHeading =
        label(fraPort, QStringLiteral("lblTypeHeading"), QStringLiteral("Type"), 170, 22, 60);
    lblEcpMode =
        label(fraPort, QStringLiteral("lblEcpMode"), QStringLiteral("ECP Mode"), 250, 22, 100);
    const QStringList names = {QStringLiteral("LPT1"), QStringLiteral("LPT2"),
                               QStringLiteral("LPT3"), QStringLiteral("User")};
    for (int i = 0; i < 4; ++i) {
        // Rows are 28 pixels apart: y 47, 75, 103 and 131 for LPT1, LPT2, LPT3 and User.
        const int y = 47 + 28 * i;
        optPortName[i] =
            named(new QRadioButton(names[i], fraPort), QStringLiteral("optPortName%1").arg(i));
        optPortName[i]->setGeometry(10, y, 75, 22);
        lblAddress[i] =
            label(fraPort, QStringLiteral("lblAddress%1").arg(i), QString(), 90, y + 1, 70);
        lblType[i] = label(fraPort, QStringLiteral("lblType%1").arg(i), QString(), 170, y + 1, 70);
        cboEcpMode[i] = named(new QComboBox(fraPort), QStringLiteral("cboEcpMode%1").arg(i));
        cboEcpMode[i]->setGeometry(250, y, 150, 24);
        connect(optPortName[i], &QRadioButton::clicked, this, [this, i] {
            // A click marks the selected index as the user's before selecting, so it is saved
            // whatever it is.
            setByUser(QStringLiteral("lptdata"), {QStringLiteral("IndexOfSelectedPort")});
            optPortName_Click(i);
        });
        // Only a choice the user makes writes the mode; showing the table does not.
        connect(cboEcpMode[i], &QComboBox::activated, this, [this, i] { cboEcpMode_Click(i); });
    }
    cmdFindPorts =
        button(Frame2, QStringLiteral("cmdFindPorts"), QStringLiteral("Find Ports"), 435, 35);
    cmdTestPort =
        button(Frame2, QStringLiteral("cmdTestPort"), QStringLiteral("Test Port"), 435, 70);
    cmdOK = button(Frame2, QStringLiteral("cmdOK"), QStringLiteral("Enable Parallel"), 435, 105);
    cmdAddPort =
        button(Frame2, QStringLiteral("cmdAddPort"), QStringLiteral("Add a Port"), 435, 140);
    Frame1 = frame(Frame2, QStringLiteral("Frame1"), QStringLiteral("Circuit Pinouts"), 10, 195,
                   410, 80);
    lblfp = label(Frame1, QStringLiteral("lblfp"), QStringLiteral("Shutter:"), 10, 30, 70);
    txtShutterDataLine =
        named(new QLineEdit(QStringLiteral("0"), Frame1), QStringLiteral("txtShutterDataLine"));
    txtShutterDataLine->setGeometry(85, 27, 40, 24);
    lblHP = label(Frame1, QStringLiteral("lblHP"), QStringLiteral("Autofocus:"), 170, 30, 80);
    txtAutofocusDataLIne =
        named(new QLineEdit(QStringLiteral("1"), Frame1), QStringLiteral("txtAutofocusDataLIne"));
    txtAutofocusDataLIne->setGeometry(255, 27, 40, 24);

    chSimulated =
        named(new QCheckBox(QStringLiteral("Simulated cables (no hardware attached)"), this),
              QStringLiteral("chSimulated"));
    chSimulated->setGeometry(20, 485, 400, 22);
    lblNotUsed = label(this, QStringLiteral("lblNotUsed"), QString(), 20, 512, 540, 60);
    lblNotUsed->setWordWrap(true);
    lblNotUsed->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblNotUsed->setStyleSheet(QStringLiteral("color: #b00000;"));
    lblNotUsed->hide();

    connect(cmdFindPorts, &QPushButton::clicked, this, [this] { cmdFindPorts_Click(); });
    connect(cmdTestPort, &QPushButton::clicked, this, [this] { cmdTestPort_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdAddPort, &QPushButton::clicked, this, [this] { cmdAddPort_Click(); });
    connect(cbTestPort, &QPushButton::clicked, this, [this] { cbTestPort_Click(); });
    connect(cbEnableSerial, &QPushButton::clicked, this, [this] { cbEnableSerial_Click(); });
    connect(comboComPort, &QComboBox::currentTextChanged, this, [this] { comboComPort_Change(); });
    connect(comboSerialSignal, &QComboBox::currentTextChanged, this,
            [this] { comboSerialSignal_Change(); });
    // textEdited fires only for typing, so Form_Load's setText neither runs these handlers nor
    // marks the lines as settled.
    connect(txtShutterDataLine, &QLineEdit::textEdited, this,
            [this] { txtShutterDataLine_Change(); });
    connect(txtAutofocusDataLIne, &QLineEdit::textEdited, this,
            [this] { txtAutofocusDataLIne_Change(); });
    // Set by the user or by GetDSUSBSettings: either change runs the handler.
    connect(chDSUSB, &QCheckBox::toggled, this, [this] { chDSUSB_Click(); });
    // clicked comes only from the user, so only a user change marks Enabled as settled; toggled
    // above fires for both.
    connect(chDSUSB, &QCheckBox::clicked, this,
            [this] { setByUser(QStringLiteral("DSUSB"), {QStringLiteral("Enabled")}); });
    connect(chSimulated, &QCheckBox::clicked, this, [this] { chSimulated_Click(); });

    CableSetup& c = cableSetup();
    // Any change of the set-up redraws, and the box's signals switch the lamp frames; Form_Unload
    // cuts all three connections.
    connect(&c, &CableSetup::changed, this, [this] { render(); });
    connect(&c, &CableSetup::connected, this, [this] { loDSUSB_connected(); });
    connect(&c, &CableSetup::disconnected, this, [this] { loDSUSB_disconnected(); });
}

void frmSelectPort::Form_Load() {
    CableSetup& c = cableSetup();
    trapAndTrace(QStringLiteral("frmSelectPort.Form_Load"), [&] {
        centreOnScreen(this);
        // Kept across the reload so that, while the parallel shutter is held, the saved line does
        // not replace the line that is pressing.
        const std::int16_t pin = c.FullPressPin;
        PPortControl::LoadPortSettings();
        if (c.parallelHeld)
            c.FullPressPin = pin;  // the line in use stays while it holds the shutter
        SerialPort::LoadSerialSettings();
        // render sets a mode list's index only when it is below the list's count, so a redraw
        // before the lists are filled leaves them blank; the table is shown again once they are
        // filled.
        choosePort(c.IndexOfSelectedPort);
        for (QComboBox* list : cboEcpMode) list->addItems(kModeEntries);
        PPortControl::ShowPortTable();
        txtShutterDataLine->setText(QString::number(c.FullPressPin));
        txtAutofocusDataLIne->setText(QString::number(c.HalfPressPin));
        fillComPorts();
        // These calls fire currentTextChanged; the signal handler sees the same text as the set-up
        // and so neither marks the line settled nor announces a change.
        comboComPort->setCurrentText(c.ComPort);
        comboSerialSignal->setCurrentText(c.ShutterSignal);
        // Until a test passes, "Enable Serial" is offered only for a cable already in use.
        cbEnableSerial->setEnabled(state().bSerialEnabled);
        // setChecked fires no clicked signal, so loading does not write SimulatedCables.
        chSimulated->setChecked(c.simulated());
        // May toggle chDSUSB and so run chDSUSB_Click, which creates the box object when the saved
        // choice is on.
        GetDSUSBSettings();
        showNotUsed();
    });
    // Raised after the trapped block, so the flag is set even if a load step failed; while it is
    // set, start-up keeps the window's edits.
    c.setupOpen = true;
    windows().markLoaded(Win::frmSelectPort, this);
}

void frmSelectPort::Form_Unload() {
    // Runs once, though closeEvent and the destructor both call it.
    if (unloaded_) return;
    unloaded_ = true;
    CableSetup& c = cableSetup();
    trapAndTrace(QStringLiteral("frmSelectPort.Form_Unload"), [&] {
        // Saved first, while the controls still hold the user's choices.
        SerialPort::SaveSerialSettings();
        WriteDSUSBSettings();
    });
    // The box and its poll go on; only this window stops listening.
    QObject::disconnect(&c, nullptr, this, nullptr);
    c.setupOpen = false;
    // The cable chosen here (parallel, serial or DSUSB) is the one in use now.
    c.notifyChanged();
    // Unregisters only if the registry still names this window, so a newer Port Setup is not
    // dropped.
    if (windows().ifLoaded(Win::frmSelectPort) == this) windows().markUnloaded(Win::frmSelectPort);
}

void frmSelectPort::closeEvent(QCloseEvent* event) {
    // Unload before accepting, so settings are saved before WA_DeleteOnClose deletes the widget.
    Form_Unload();
    event->accept();
}

void frmSelectPort::fillComPorts() {
    // The typed text is kept across the refill, and signals are blocked so clearing the list
    // writes no empty ComPort.
    const QString text = comboComPort->currentText();
    QSignalBlocker block(comboComPort);
    comboComPort->clear();
    // COM1 to COM12 first, then each USB serial device path found.
    for (int i = 1; i <= 12; ++i) comboComPort->addItem(QStringLiteral("COM%1").arg(i));
    for (const std::string& path : ports::usbSerialDevices())
        comboComPort->addItem(QString::fromStdString(path));
    comboComPort->setCurrentText(text);
}

void frmSelectPort::render() {
    // After unload the window no longer follows the set-up, so a late redraw does nothing.
    if (unloaded_) return;
    rendering_ = true;
    CableSetup& c = cableSetup();
    for (int i = 0; i < 4; ++i) {
        const PortSlot& slot = c.PortTable[i];
        optPortName[i]->setEnabled(slot.Enabled);
        lblAddress[i]->setText(hexAddress(slot.Address));
        // A disabled slot's option cannot be picked, and its address and type are hidden.
        lblAddress[i]->setVisible(slot.Enabled);
        lblType[i]->setText(slot.Type);
        lblType[i]->setVisible(slot.Enabled);
        // Mode lists show only for enabled ECP slots; a stored mode outside the list, such as -1,
        // leaves the current index unchanged.
        const bool ecp = slot.Enabled && slot.Type == QLatin1String("ECP");
        QSignalBlocker block(cboEcpMode[i]);
        if (ecp && slot.EcpMode >= 0 && slot.EcpMode < cboEcpMode[i]->count())
            cboEcpMode[i]->setCurrentIndex(slot.EcpMode);
        cboEcpMode[i]->setVisible(ecp);
        // Only the selected slot's list is usable, which is why cboEcpMode_Click applies a mode
        // without naming a slot.
        cboEcpMode[i]->setEnabled(i == c.IndexOfSelectedPort);
    }
    {
        // & 3 keeps the index in 0..3, e.g. 5 picks option 1.
        QSignalBlocker block(optPortName[c.IndexOfSelectedPort & 3]);
        optPortName[c.IndexOfSelectedPort & 3]->setChecked(true);
    }
    {
        QSignalBlocker block(chSimulated);
        chSimulated->setChecked(c.simulated());
    }
    showNotUsed();
    rendering_ = false;
}

void frmSelectPort::showNotUsed() {
    // Gathers the keys the file holds in a form that was not used, from the three cable sections,
    // plus SimulatedCables with its raw text.
    QStringList named = Settings::notUsedList(
        {QStringLiteral("DSUSB"), QStringLiteral("Serialdata"), QStringLiteral("lptdata")});
    if (const auto simulated =
            Settings::notUsedText(QStringLiteral("DSLRControl"), QStringLiteral("SimulatedCables")))
        named << QStringLiteral("DSLRControl/SimulatedCables = ") + *simulated;
    QString text;
    if (!named.isEmpty())
        text = QStringLiteral("Not used as written in the settings file: ") +
               named.join(QStringLiteral(", ")) +
               QStringLiteral(". The file keeps them as they are until you set them here.");
    // The unread-choice warning is added even when no key is listed.
    if (!DSLRControl::choiceNotRead().isEmpty())
        text += QStringLiteral(" No shutter cable fires until you choose one here.");
    // The line in force, from the file or typed here: said as the press would say it.
    if (const QString line = SerialPort::signalNotValid(); !line.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + line.left(1).toUpper() +
                line.mid(1) + QStringLiteral(": choose RTS or DTR.");
    lblNotUsed->setText(text);
    lblNotUsed->setVisible(!text.isEmpty());
    // Grows by 60 pixels to uncover the notice at y 512, and returns to 520 when there is no text.
    setFixedSize(580, text.isEmpty() ? 520 : 580);
}

void frmSelectPort::setByUser(const QString& section, const QStringList& keys) {
    // Each key becomes the user's, then the notice is rebuilt, since it may now list fewer keys.
    for (const QString& key : keys) Settings::settled(section, key);
    showNotUsed();
}

void frmSelectPort::choosePort(int index) {
    // The same handler as a click, but IndexOfSelectedPort is not marked as settled.
    optPortName_Click(index);
}

void frmSelectPort::optPortName_Click(int index) {
    trapAndTrace(QStringLiteral("frmSelectPort.optPortName_Click"),
                 [&] { cableSetup().selectPort(index); });
}

void frmSelectPort::cboEcpMode_Click(int index) {
    trapAndTrace(QStringLiteral("frmSelectPort.cboEcpMode_Click"), [&] {
        // The list position becomes the mode; notifyChanged then redraws the table.
        PPortControl::SetEcpMode(cboEcpMode[index]->currentIndex());
        cableSetup().notifyChanged();
    });
}

void frmSelectPort::cmdFindPorts_Click() {
    trapAndTrace(QStringLiteral("frmSelectPort.cmdFindPorts_Click"), [&] {
        // All eight address and enabled keys become the user's, since detection may rewrite any
        // slot.
        QStringList keys;
        for (int i = 0; i < 4; ++i)
            keys << QStringLiteral("Port%1Address").arg(i)
                 << QStringLiteral("Port%1Enabled").arg(i);
        setByUser(QStringLiteral("lptdata"), keys);
        CableSetup& c = cableSetup();
        int k = 0;
        // Slots fill from 0, and k moves past a slot only when the probe left its address
        // non-zero, so a missing port's slot is reused. Example: only 0x378 answers. 0x3BC fails
        // in slot 0 (k stays 0), 0x378 lands in slot 0 (k becomes 1), 0x278 is probed in slot 1,
        // and slot 2 is disabled below.
        for (std::uint16_t address :
             {std::uint16_t(0x3BC), std::uint16_t(0x378), std::uint16_t(0x278)}) {
            c.PortTable[k].Address = address;
            PPortControl::DetectPortType(k);
            // The last address never advances k, so the loop below disables from k + 1.
            if (address != 0x278 && c.PortTable[k].Address != 0) ++k;
        }
        for (int j = k + 1; j <= 2; ++j) c.PortTable[j].Enabled = false;
        // The User slot is probed again only when it has an address.
        if (c.PortTable[3].Address != 0)
            PPortControl::DetectPortType(3);
        else
            c.PortTable[3].Enabled = false;
        // The port in use follows its slot's new address.
        c.selectPort(c.IndexOfSelectedPort);
    });
}

void frmSelectPort::cmdTestPort_Click() {
    trapAndTrace(QStringLiteral("frmSelectPort.cmdTestPort_Click"), [&] {
        CableSetup& c = cableSetup();
        int chosen = 0;
        // The highest checked option wins; slot 0 is tested when none is checked.
        for (int i = 3; i >= 0; --i)
            if (optPortName[i]->isChecked()) {
                chosen = i;
                break;
            }
        setByUser(QStringLiteral("lptdata"), {QStringLiteral("Port%1Address").arg(chosen),
                                              QStringLiteral("Port%1Enabled").arg(chosen)});
        if (PPortControl::DetectPortType(chosen))
            platform::Dialogs::msgBox(QStringLiteral("Passed: Port ") + hexAddress(c.BaseAddress) +
                                          QStringLiteral(" is ") + c.PortTable[chosen].Type +
                                          QStringLiteral("."),
                                      platform::Msg::OKOnly, QStringLiteral("Test Result:"));
        else
            platform::Dialogs::msgBox(QStringLiteral("Failed port test. "), platform::Msg::OKOnly,
                                      QStringLiteral("Test Result:"));
    });
}

void frmSelectPort::cmdOK_Click() {
    trapAndTrace(QStringLiteral("frmSelectPort.cmdOK_Click"), [&] {
        // Serial is turned off before closing, so Form_Unload saves it as disabled; SavePortSetup
        // then writes the port settings once the window is gone.
        DSLRControl::ClearDataPort();
        state().bSerialEnabled = false;
        setByUser(QStringLiteral("Serialdata"), {QStringLiteral("SerialEnabled")});
        close();
        DSLRControl::SavePortSetup();
    });
}

void frmSelectPort::cmdAddPort_Click() {
    trapAndTrace(QStringLiteral("frmSelectPort.cmdAddPort_Click"),
                 [&] { windows().show(frmNewPortAddress::kName); });
}

void frmSelectPort::cbTestPort_Click() {
    trapAndTrace(QStringLiteral("frmSelectPort.cbTestPort_Click"), [&] {
        SerialPort::CloseComPort();
        // The port is closed and opened again, and the open result becomes the serial flag; only a
        // passing test enables Enable Serial.
        state().bSerialEnabled = SerialPort::OpenComPort();
        setByUser(QStringLiteral("Serialdata"), {QStringLiteral("SerialEnabled")});
        cbEnableSerial->setEnabled(state().bSerialEnabled);
    });
}

void frmSelectPort::cbEnableSerial_Click() {
    // Closing is the whole action: Form_Unload saves the serial settings with the flag the last
    // test left.
    trapAndTrace(QStringLiteral("frmSelectPort.cbEnableSerial_Click"), [&] { close(); });
}

void frmSelectPort::comboComPort_Change() {
    // Any text, typed or picked, becomes the port; the list refill blocks this signal.
    cableSetup().ComPort = comboComPort->currentText();
}

void frmSelectPort::comboSerialSignal_Change() {
    CableSetup& c = cableSetup();
    const QString text = comboSerialSignal->currentText();
    // A valid name sets the value to 1; any other text leaves the value as it was and is named by
    // the notice.
    if (text == QLatin1String("RTS") || text == QLatin1String("DTR")) c.ShutterSignalValue = 1;
    // A line chosen here is the user's: saved whatever it is.
    const bool chosen = text != c.ShutterSignal;
    c.ShutterSignal = text;
    if (!chosen) return showNotUsed();
    setByUser(QStringLiteral("Serialdata"), {QStringLiteral("ShutterSignal")});
    // In force at once: a Long run's Start says whether the cable can press.
    c.notifyChanged();
}

namespace {
// A data line typed in the box: a whole number 0..7, or -1.
int dataLine(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // Example: " 3 " gives 3; "8", "2.5" or "" give -1.
    return ok && n >= 0 && n <= 7 ? n : -1;
}
}  // namespace

void frmSelectPort::txtShutterDataLine_Change() {
    CableSetup& c = cableSetup();
    const int n = dataLine(txtShutterDataLine->text());
    // Bad input shows a message and keeps the old line, while the box still shows what was typed.
    if (n < 0) {
        platform::Dialogs::msgBox(QStringLiteral("Enter a valid Data Port from 0 - 7"));
        return;
    }
    // Refused while the shutter is held on the current line; the box is put back to that line.
    if (!c.setFullPressPin(n)) {
        platform::Dialogs::msgBox(
            QStringLiteral("The shutter is held on data line ") + QString::number(c.FullPressPin) +
            QStringLiteral(". Release the shutter before changing the line."));
        txtShutterDataLine->setText(QString::number(c.FullPressPin));
        return;
    }
    // Marked only after the set-up accepted the line.
    setByUser(QStringLiteral("lptdata"), {QStringLiteral("FullPressPina")});
}

void frmSelectPort::txtAutofocusDataLIne_Change() {
    const int n = dataLine(txtAutofocusDataLIne->text());
    if (n < 0) {
        platform::Dialogs::msgBox(QStringLiteral("Enter a valid Data Port from 0 - 7"));
        return;
    }
    // No hold check for the autofocus line; any value from 0 to 7 is stored at once.
    cableSetup().HalfPressPin = std::int16_t(n);
    setByUser(QStringLiteral("lptdata"), {QStringLiteral("HalfPressPinb")});
}

void frmSelectPort::chDSUSB_Click() {
    CableSetup& c = cableSetup();
    ProgramState& s = state();
    // Runs on each toggle, from a click or from GetDSUSBSettings: checked sets the flag and
    // creates the box object or asks an existing one for its state.
    if (chDSUSB->isChecked()) {
        guarded([&] { s.bDSUSBEnabled = true; });
        guarded([&] {
            if (!c.oDSUSB())
                c.createDSUSB();  // its first poll tells the present state
            else
                c.oDSUSB()->CheckState();
        });
    } else {
        guarded([&] { s.bDSUSBEnabled = false; });
        // Unchecked clears the flag, drops the box object and hides both lamp frames.
        guarded([&] { c.dropDSUSB(); });
        guarded([&] {
            frDisconnected->hide();
            frConnected->hide();
        });
    }
}

void frmSelectPort::chSimulated_Click() {
    trapAndTrace(QStringLiteral("frmSelectPort.chSimulated_Click"), [&] {
        const bool on = chSimulated->isChecked();
        // Marked before saving, so the new value is written whatever the file held.
        Settings::settled(QStringLiteral("DSLRControl"), QStringLiteral("SimulatedCables"));
        Settings::saveBool(QStringLiteral("DSLRControl"), QStringLiteral("SimulatedCables"), on);
        cableSetup().useSimulated(on);
        // The port list is rebuilt after switching, keeping the typed text.
        fillComPorts();
    });
}

void frmSelectPort::loDSUSB_connected() {
    frDisconnected->hide();
    frConnected->show();
}

void frmSelectPort::loDSUSB_disconnected() {
    frDisconnected->show();
    frConnected->hide();
}

void frmSelectPort::GetDSUSBSettings() {
    // Stored as "1" or "0"; a choice that cannot be read leaves the box clear.
    chDSUSB->setChecked(
        Settings::getBool(QStringLiteral("DSUSB"), QStringLiteral("Enabled"), false));
}

void frmSelectPort::WriteDSUSBSettings() {
    // Written as "1" or "0", the form GetDSUSBSettings reads back.
    Settings::save(QStringLiteral("DSUSB"), QStringLiteral("Enabled"),
                   chDSUSB->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

}  // namespace zelmora::cables
