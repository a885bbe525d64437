/*
 * A small dialog for typing a hexadecimal base address for the User parallel port slot
 * (PortTable[3]), or for leaving it blank. It registers itself in the window registry when built
 * and unregisters when closed or destroyed, while Cancel only hides it. OK checks the text and
 * writes the slot. It then marks the two Port3 keys as the user's and selects the slot, through
 * the loaded Port Setup window if there is one or directly on the cable set-up. Last, it hides and
 * shows the port table again.
 */
#include "cables/frmNewPortAddress.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "cables/CableSetup.h"
#include "cables/PPortControl.h"
#include "cables/frmSelectPort.h"
#include "platform/os/Dialogs.h"
#include "shell/Errors.h"
#include "shell/Globals.h"
#include "shell/MainWindow.h"
#include "shell/WindowRegistry.h"

namespace zelmora::cables {

// Centres a widget on the primary screen by its current size, so it must run after the size is
// fixed; with no primary screen the widget stays where it is. Example: a 330×100 dialog on a
// 1920×1080 screen at 0,0 moves to 795,490.
void centreOnScreen(QWidget* w) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    w->move(area.x() + (area.width() - w->width()) / 2,
            area.y() + (area.height() - w->height()) / 2);
}

namespace {

// Port Setup's dialog, or the main window's when opened on its own: a click in
// the window it belongs to leaves it in front instead of out of sight behind.
QWidget* ownerOf(QWidget* parent) {
    if (parent) return parent;
    if (QWidget* setup = windows().ifLoaded(Win::frmSelectPort)) return setup;
    // With no Port Setup window loaded the main window is the owner; if the cast yields null, the
    // dialog gets no owner.
    return dynamic_cast<QWidget*>(mainWindow());
}

}  // namespace

frmNewPortAddress::frmNewPortAddress(QWidget* parent) : QWidget(ownerOf(parent), Qt::Dialog) {
    setObjectName(kName);
    setWindowTitle(kDesignCaption);
    setProperty("designCaption", kDesignCaption);
    setAttribute(Qt::WA_DeleteOnClose);
    // Every control is placed at fixed pixel positions inside this fixed 330×100 window, and the
    // centring call at the end depends on this size.
    setFixedSize(330, 100);
    lblAddressOfNonStandardPort = new QLabel(QStringLiteral("Address of nonstandard port:"), this);
    lblAddressOfNonStandardPort->setObjectName(QStringLiteral("lblAddressOfNonStandardPort"));
    lblAddressOfNonStandardPort->setGeometry(10, 15, 190, 22);
    txtAddressOfNonStandardPort = new QLineEdit(this);
    txtAddressOfNonStandardPort->setObjectName(QStringLiteral("txtAddressOfNonStandardPort"));
    txtAddressOfNonStandardPort->setGeometry(205, 13, 80, 24);
    lblh = new QLabel(QStringLiteral("h"), this);
    lblh->setObjectName(QStringLiteral("lblh"));
    lblh->setGeometry(290, 15, 20, 22);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(120, 60, 90, 26);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(220, 60, 90, 26);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    centreOnScreen(this);
    // Registered under kName so the registry's show and ifLoaded find this instance; closeEvent or
    // the destructor undoes it.
    windows().markLoaded(kName, this);
}

frmNewPortAddress::~frmNewPortAddress() {
    // Skipped when closeEvent already unregistered, or when the registry now maps kName to another
    // instance, so a newer dialog is not dropped.
    if (!unloaded_ && windows().ifLoaded(kName) == this) windows().markUnloaded(kName);
}

void frmNewPortAddress::closeEvent(QCloseEvent* event) {
    unloaded_ = true;
    windows().markUnloaded(kName);
    event->accept();
}

void frmNewPortAddress::cmdCancel_Click() {
    // Hides without closing: the instance stays registered and is not deleted, unlike a close of
    // the window.
    hide();
}

void frmNewPortAddress::cmdOK_Click() {
    trapAndTrace(QStringLiteral("frmNewPortAddress.cmdOK_Click"), [&] {
        CableSetup& c = cableSetup();
        PortSlot& user = c.PortTable[3];
        const QString text = txtAddressOfNonStandardPort->text().trimmed();
        int choose = 0;
        // A blank entry empties and disables the User slot, and the selection falls back to slot
        // 0.
        if (text.isEmpty()) {
            user.Address = 0;
            user.Type.clear();
            user.Enabled = false;
        } else {
            bool ok = false;
            // Parsed as base 16 after trimming, so " 378 " gives 888 (0x378).
            const qlonglong address = text.toLongLong(&ok, 16);
            // The return leaves the lambda before anything is written, so on bad input the slot
            // and the selection stay as they were and the dialog stays open for another try.
            if (!ok || !validBaseAddress(address)) {
                platform::Dialogs::msgBox(QStringLiteral("Enter a hexadecimal address from 100 to "
                                                         "FBFD, or leave the address blank when "
                                                         "there is no port."),
                                          platform::Msg::Exclamation);
                return;
            }
            // The narrowing to 16 bits comes after the range check above.
            user.Address = std::uint16_t(address);
            user.Enabled = true;
            choose = 3;
        }
        // The user's own address: saved whatever the file held before.
        Settings::settled(QStringLiteral("lptdata"), QStringLiteral("Port3Address"));
        Settings::settled(QStringLiteral("lptdata"), QStringLiteral("Port3Enabled"));
        // With Port Setup open the choice runs its click handler; otherwise the set-up selects
        // directly. Either way, index 0 or 3 is chosen.
        if (auto* setup = windows().ifLoadedAs<frmSelectPort>(Win::frmSelectPort))
            setup->choosePort(choose);
        else
            c.selectPort(choose);
        // Hidden, as Cancel does, rather than closed.
        hide();
        PPortControl::ShowPortTable();
    });
}

}  // namespace zelmora::cables
