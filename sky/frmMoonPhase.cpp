/*
 * Shows the moon's phase picture and the moon, sun and nautical twilight rise and set times for a
 * date chosen on a calendar, at the location held in currentLocation_. Form_Load restores the last
 * location and the saved list, shows that location, and computes the times for today. When Timer1
 * fires, it turns itself off and draws the picture for today's date. A calendar click or "Done>>"
 * recomputes both the picture and the times for the selected date. "Change>>" opens the location
 * frame to an editor; its "Save" reads the fields, makes them the current location and writes it
 * to Locations.txt. Picking a listed name changes the location at once, but the times change only
 * at the next refresh. Closing the window stores the last location and the window position.
 */
#include "sky/frmMoonPhase.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>

#include "image/ImageRotate.h"
#include "platform/os/Dialogs.h"
#include "platform/time/Clock.h"
#include "platform/time/Timer.h"
#include "shell/Conv.h"
#include "shell/Errors.h"
#include "shell/Globals.h"
#include "shell/WindowRegistry.h"
#include "sky/FormParts.h"
#include "sky/LocationCollection.h"
#include "sky/MoonPhaseHelpers.h"
#include "sky/UpDown.h"
#include "sky/clsMoonCalc.h"

namespace zelmora::sky {

namespace {

// Heights of the location frame in twips: summary only, or summary plus editor. At 96 dots per
// inch (15 twips a pixel) these are 69 and 283 pixels. The closed frame therefore cuts off the
// editor groups, which start at y=75, while the open frame takes in "Done>>", whose bottom is at
// y=269.
constexpr int kFrameClosedTwips = 1035;
constexpr int kFrameOpenTwips = 4245;
constexpr int kPictureSize = 160;  // the moon pictures' size, pixels
// The turn for southern latitudes, as the pictures have always been turned
// (a 32-bit 3.14, a shade short of half a turn).
constexpr float kSouthernTurn = 3.14f;

using form::caption;
using form::frame;
using form::named;

// A black square of the picture size, shown when the moon picture file cannot be read.
QImage blankPicture() {
    QImage image(kPictureSize, kPictureSize, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

}  // namespace

frmMoonPhase::frmMoonPhase(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmMoonPhase"));
    setWindowTitle(kDesignCaption);
    setProperty("designCaption", kDesignCaption);
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
    Form_Load();
}

frmMoonPhase::~frmMoonPhase() {
    // A window deleted without being closed (program end) is unloaded too.
    if (!unloaded_ && windows().ifLoaded(Win::frmMoonPhase) == this)
        windows().markUnloaded(Win::frmMoonPhase);
}

void frmMoonPhase::buildControls() {
    oCalendar = named(new QCalendarWidget(this), "oCalendar");
    oCalendar->setGeometry(10, 10, 280, 200);
    // The range of the month control the dates were chosen on; before the
    // calendar reform the age and the rise/set dates would use different calendars.
    oCalendar->setMinimumDate(QDate(1753, 1, 1));
    oCalendar->setMaximumDate(QDate(9999, 12, 31));

    PicView = named(new QLabel(this), "PicView");
    PicView->setGeometry(300, 30, kPictureSize, kPictureSize);
    PicView->setAlignment(Qt::AlignCenter);
    PicView->setStyleSheet(QStringLiteral("background-color: black;"));
    // PicLoad sits exactly over PicView but stays hidden; ShowMoonImage gives it the picture as
    // loaded, before any turn.
    PicLoad = named(new QLabel(this), "PicLoad");
    PicLoad->setGeometry(300, 30, kPictureSize, kPictureSize);
    PicLoad->hide();

    QGroupBox* times = frame(this, QStringLiteral("Rise/Set Times"), 470, 10, 190, 200);
    const QString labels[6] = {QStringLiteral("Moonrise:"),     QStringLiteral("Moonset:"),
                               QStringLiteral("Sunrise:"),      QStringLiteral("Sunset:"),
                               QStringLiteral("Naut Tw Rise:"), QStringLiteral("Naut Tw Set:")};
    // Addresses of the six member pointers, so the loop can create each output label and store it
    // in its member. The three arrays are in the same order.
    QLabel** outs[6] = {&outMoonrise, &outMoonset, &outSunrise, &outSunset, &outNtrise, &outNtset};
    const char* outNames[6] = {"outMoonrise", "outMoonset", "outSunrise",
                               "outSunset",   "outNtrise",  "outNtset"};
    for (int i = 0; i < 6; ++i) {
        // Rows are 27 pixels apart from y=28, so the sixth row is at 163, inside the 200-pixel
        // frame.
        caption(times, labels[i], 10, 28 + i * 27, 95);
        *outs[i] = named(new QLabel(times), outNames[i]);
        (*outs[i])->setGeometry(110, 28 + i * 27, 70, 20);
    }

    frmLocation = named(new QGroupBox(QStringLiteral("Location"), this), "frmLocation");
    frmLocation->setGeometry(10, 220, 650, Conv::twipsToPixels(kFrameClosedTwips));

    // Summary.
    lblName = named(new QLabel(frmLocation), "lblName");
    lblName->setGeometry(10, 26, 105, 20);
    caption(frmLocation, QStringLiteral("UTC Offset:"), 118, 26, 70);
    // Room for the widest zone, "-11.75".
    lblTimeZone = named(new QLabel(frmLocation), "lblTimeZone");
    lblTimeZone->setGeometry(190, 26, 40, 20);
    caption(frmLocation, QStringLiteral("Longitude:"), 232, 26, 65);
    lblLongitude = named(new QLabel(frmLocation), "lblLongitude");
    lblLongitude->setGeometry(300, 26, 70, 20);
    lblEastWest = named(new QLabel(frmLocation), "lblEastWest");
    lblEastWest->setGeometry(370, 26, 35, 20);
    caption(frmLocation, QStringLiteral("Latitude:"), 410, 26, 55);
    lblLatitude = named(new QLabel(frmLocation), "lblLatitude");
    lblLatitude->setGeometry(468, 26, 60, 20);
    lblNorthSouth = named(new QLabel(frmLocation), "lblNorthSouth");
    lblNorthSouth->setGeometry(528, 26, 40, 20);
    cbChange = named(new QPushButton(QStringLiteral("Change>>"), frmLocation), "cbChange");
    cbChange->setGeometry(570, 22, 72, 26);

    // Editor, inside the part of the frame that shows only when it is open.
    QGroupBox* list = frame(frmLocation, QStringLiteral("Location List"), 10, 75, 300, 60);
    caption(list, QStringLiteral("Location:"), 10, 26, 60);
    lbLocationList = named(new QComboBox(list), "lbLocationList");
    // Editable, so a new place name can be typed for "Save". NoInsert keeps typed text from being
    // added to the combo's items.
    lbLocationList->setEditable(true);
    lbLocationList->setInsertPolicy(QComboBox::NoInsert);
    lbLocationList->setGeometry(75, 24, 215, 24);

    QGroupBox* latitude = frame(frmLocation, QStringLiteral("Latitude"), 10, 142, 300, 60);
    caption(latitude, QStringLiteral("Degree"), 10, 26, 45);
    txtLatDegree = named(new QLineEdit(latitude), "txtLatDegree");
    txtLatDegree->setGeometry(55, 24, 45, 24);
    caption(latitude, QStringLiteral("Min."), 110, 26, 30);
    txtLatMinutes = named(new QLineEdit(latitude), "txtLatMinutes");
    txtLatMinutes->setGeometry(140, 24, 45, 24);
    lbNorthSouth = named(new QComboBox(latitude), "lbNorthSouth");
    lbNorthSouth->addItems({QStringLiteral("North"), QStringLiteral("South")});
    lbNorthSouth->setGeometry(200, 24, 85, 24);

    QGroupBox* longitude = frame(frmLocation, QStringLiteral("Longitude"), 10, 209, 300, 60);
    caption(longitude, QStringLiteral("Degree"), 10, 26, 45);
    txtLongDegree = named(new QLineEdit(longitude), "txtLongDegree");
    txtLongDegree->setGeometry(55, 24, 45, 24);
    caption(longitude, QStringLiteral("Min."), 110, 26, 30);
    txtLongMinutes = named(new QLineEdit(longitude), "txtLongMinutes");
    txtLongMinutes->setGeometry(140, 24, 45, 24);
    lbEastWest = named(new QComboBox(longitude), "lbEastWest");
    lbEastWest->addItems({QStringLiteral("East"), QStringLiteral("West")});
    lbEastWest->setGeometry(200, 24, 85, 24);

    QGroupBox* zone = frame(frmLocation, QStringLiteral("Time zone"), 320, 75, 320, 60);
    caption(zone, QStringLiteral("Time = UTC +"), 10, 26, 90);
    txtUTCoffset = named(new QLineEdit(zone), "txtUTCoffset");
    txtUTCoffset->setGeometry(102, 24, 52, 24);
    UpDown1 = named(new UpDown(zone), "UpDown1");
    UpDown1->setGeometry(155, 22, 18, 28);
    caption(zone, QStringLiteral("Hours"), 180, 26, 40);
    lblHoursEastWest = named(new QLabel(zone), "lblHoursEastWest");
    lblHoursEastWest->setGeometry(222, 26, 50, 20);

    Command1 = named(new QPushButton(QStringLiteral("Save"), frmLocation), "Command1");
    Command1->setGeometry(320, 160, 80, 28);
    cbDone = named(new QPushButton(QStringLiteral("Done>>"), frmLocation), "cbDone");
    cbDone->setGeometry(560, 241, 80, 28);

    // Timer1 is parented to the window, and its timeout draws the moon picture through
    // Timer1_Timer.
    Timer1 = new platform::Timer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));

    connect(Timer1, &platform::Timer::timeout, this, [this] { Timer1_Timer(); });
    connect(oCalendar, &QCalendarWidget::clicked, this, [this] { oCalendar_DateClick(); });
    connect(lbLocationList, &QComboBox::activated, this, [this] { lbLocationList_Click(); });
    connect(cbChange, &QPushButton::clicked, this, [this] { cbChange_Click(); });
    connect(cbDone, &QPushButton::clicked, this, [this] { cbDone_Click(); });
    connect(UpDown1, &UpDown::UpClick, this, [this] { UpDown1_UpClick(); });
    connect(UpDown1, &UpDown::DownClick, this, [this] { UpDown1_DownClick(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    // Pointing at either button makes it the active control.
    for (QPushButton* b : {cbChange, cbDone}) {
        b->setMouseTracking(true);
        // Through the filter, the window sees each button's mouse events; mouse tracking makes
        // MouseMove arrive even when no button is held.
        b->installEventFilter(this);
    }
    setLocationFrameHeight(kFrameClosedTwips);
}

// Either button takes the focus when the mouse enters or moves over it, and cbChange also takes it
// on a press. The base result is returned, so the buttons still get every event.
bool frmMoonPhase::eventFilter(QObject* watched, QEvent* event) {
    const bool pointed = event->type() == QEvent::MouseMove || event->type() == QEvent::Enter;
    if (watched == cbChange && (pointed || event->type() == QEvent::MouseButtonPress))
        cbChange->setFocus();
    else if (watched == cbDone && pointed)
        cbDone->setFocus();
    return QWidget::eventFilter(watched, event);
}

// Resizes only the frame's height. It then fixes the window at 670 wide and at the frame's bottom
// plus a 10-pixel margin; inside an MDI sub-window, the sub-window is fitted to the new size as
// well.
void frmMoonPhase::setLocationFrameHeight(int twips) {
    const int height = Conv::twipsToPixels(twips);
    frmLocation->resize(frmLocation->width(), height);
    setFixedSize(670, frmLocation->y() + height + 10);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->adjustSize();
}

void frmMoonPhase::Form_Load() {
    // Each step traps on its own, so that a stored location the editor cannot
    // show (a coordinate past 16-bit degrees) still leaves the times and the
    // picture working.
    trapAndTrace(QStringLiteral("frmMoonPhase.Form_Load"), [&] {
        Globals::RestoreFormPosition(this, kDesignCaption);
        oCalendar->setSelectedDate(platform::clock().now().date());
        lbEastWest->setCurrentIndex(0);
        lbNorthSouth->setCurrentIndex(0);
        // Must come before the combo is filled, because loading the last location is what reads
        // the saved list that names() returns.
        currentLocation_.loadLastLocation();
        lbLocationList->addItems(currentLocation_.LocationList().names());
        // Lines that cannot be taken are reported once, at load, in a single message.
        if (!currentLocation_.LinesNotTaken().isEmpty())
            platform::Dialogs::msgBox(
                QStringLiteral("Some lines of Locations.txt cannot be taken as written. They are "
                               "not in the location list, and stay in the file as they are "
                               "(correct them there):\n\n") +
                    currentLocation_.LinesNotTaken().join(u'\n'),
                platform::Msg::Exclamation, kDesignCaption);
        // The combo's text names the location being edited: start with the current one.
        const int index = lbLocationList->findText(currentLocation_.getLocationName());
        // A name that is not in the list, such as the default place when the file has no line for
        // it, is put in as edit text.
        if (index >= 0)
            lbLocationList->setCurrentIndex(index);
        else
            lbLocationList->setEditText(currentLocation_.getLocationName());
    });
    // Runs even when the load step failed, filling the summary and the editor from whatever
    // location is held.
    trapAndTrace(QStringLiteral("frmMoonPhase.ShowLocation"), [&] { ShowLocation(); });
    trapAndTrace(QStringLiteral("frmMoonPhase.Form_Load"),
                 [&] { computeTimes(oCalendar->selectedDate()); });
    // Only the interval is set here; the handler turns the timer off on its first run.
    Timer1->setInterval(10);
    // The window is registered even when some load steps failed.
    windows().markLoaded(Win::frmMoonPhase, this);
}

// Stores the location and position once only; unloaded_ also keeps the destructor from
// unregistering a second time.
void frmMoonPhase::Form_Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    trapAndTrace(QStringLiteral("frmMoonPhase.Form_Unload"), [&] {
        currentLocation_.SaveLastLocation();
        Globals::SaveFormPosition(this, kDesignCaption);
    });
    windows().markUnloaded(Win::frmMoonPhase);
}

void frmMoonPhase::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

// The picture is always for today's clock date, not for the calendar's selected date.
void frmMoonPhase::Timer1_Timer() {
    trapAndTrace(QStringLiteral("frmMoonPhase.Timer1_Timer"), [&] {
        Timer1->setEnabled(false);  // runs once
        const clsMoonCalc calc;
        const float age = calc.MoonAge(clsMoonCalc::dateValue(platform::clock().now().date()));
        ShowMoonImage(MoonPhaseHelpers::pictureNumber(age));
    });
}

// A picture number of 0 is shown as picture 1. When rotatesPicture says so for the current
// latitude, the picture is turned by kSouthernTurn onto a black canvas the size of the loaded
// picture; otherwise it is shown as loaded. A file that cannot be read is logged and the black
// square is shown.
void frmMoonPhase::ShowMoonImage(int n) {
    if (n == 0) n = 1;
    const QString path = MoonPhaseHelpers::picturePath(n);
    loaded_ = QImage(path);
    QImage shown = blankPicture();
    if (loaded_.isNull()) {
        Globals::WriteLogLine(QStringLiteral("Moon picture not found: ") + path);
    } else if (MoonPhaseHelpers::rotatesPicture(currentLocation_.getLatitude())) {
        shown = QImage(loaded_.size(), QImage::Format_RGB32);
        shown.fill(Qt::black);
        ImageRotate::RotatePicture(loaded_, shown, kSouthernTurn);
    } else {
        shown = loaded_.convertToFormat(QImage::Format_RGB32);
    }
    PicLoad->setPixmap(loaded_.isNull() ? QPixmap() : QPixmap::fromImage(loaded_));
    PicView->setPixmap(QPixmap::fromImage(shown));
}

void frmMoonPhase::computeTimes(const QDate& date) {
    clsMoonCalc calc;  // a new calculator for every computation
    calc.CalcTimes(date.year(), date.month(), date.day(), currentLocation_.getTimeZone(),
                   currentLocation_.getLongitude(), currentLocation_.getLatitude());
    outMoonrise->setText(calc.GetMoonrise());
    outMoonset->setText(calc.GetMoonset());
    outSunrise->setText(calc.GetSunrise());
    outSunset->setText(calc.GetSunset());
    outNtrise->setText(calc.GetNTrise());
    outNtset->setText(calc.GetNTset());
}

// The picture depends on the latitude and the times depend on the whole location, so this refresh
// is what brings both in line after a location change.
void frmMoonPhase::RefreshForDate() {
    const QDate date = oCalendar->selectedDate();
    const clsMoonCalc calc;
    ShowMoonImage(MoonPhaseHelpers::pictureNumber(calc.MoonAge(clsMoonCalc::dateValue(date))));
    computeTimes(date);
}

// Overwrites the editor fields with the current location, so any unsaved edits in them are
// discarded.
void frmMoonPhase::ShowLocation() {
    const auto summary = MoonPhaseHelpers::summaryTexts(currentLocation_);
    lblName->setText(summary.name);
    lblTimeZone->setText(summary.timeZone);
    lblLongitude->setText(summary.longitude);
    lblLatitude->setText(summary.latitude);
    lblEastWest->setText(summary.eastWest);
    lblNorthSouth->setText(summary.northSouth);
    const auto editor = MoonPhaseHelpers::editorTexts(currentLocation_);
    txtUTCoffset->setText(editor.utcOffset);
    lbNorthSouth->setCurrentIndex(editor.northSouthIndex);
    lbEastWest->setCurrentIndex(editor.eastWestIndex);
    lblHoursEastWest->setText(editor.hoursEastWest);
    txtLongDegree->setText(editor.longDegree);
    txtLongMinutes->setText(editor.longMinutes);
    txtLatDegree->setText(editor.latDegree);
    txtLatMinutes->setText(editor.latMinutes);
}

void frmMoonPhase::oCalendar_DateClick() {
    trapAndTrace(QStringLiteral("frmMoonPhase.oCalendar_DateClick"), [&] { RefreshForDate(); });
}

// Typed text that matches no listed name does nothing. When a name matches, the location takes the
// listed entry's own spelling and values.
void frmMoonPhase::lbLocationList_Click() {
    trapAndTrace(QStringLiteral("frmMoonPhase.lbLocationList_Click"), [&] {
        const clsLocation* listed =
            currentLocation_.LocationList().find(lbLocationList->currentText());
        if (!listed) return;
        currentLocation_.setLocation(listed->getLocationName(), listed->getTimeZone(),
                                     listed->getLongitude(), listed->getLatitude());
        ShowLocation();  // the times follow at the next date click or "Done>>"
    });
}

// Hiding "Change>>" leaves "Done>>" as the only way to close the editor.
void frmMoonPhase::cbChange_Click() {
    cbChange->hide();
    setLocationFrameHeight(kFrameOpenTwips);
}

// Closing the editor recomputes the picture and the times for the selected date, using the
// location as it now stands.
void frmMoonPhase::cbDone_Click() {
    trapAndTrace(QStringLiteral("frmMoonPhase.cbDone_Click"), [&] {
        setLocationFrameHeight(kFrameClosedTwips);
        cbChange->show();
        RefreshForDate();
    });
}

// When the helper gives no text, for example for a field it cannot read as a zone, the field is
// left unchanged.
void frmMoonPhase::UpDown1_UpClick() {
    if (auto text = MoonPhaseHelpers::zoneStepUp(txtUTCoffset->text()))
        txtUTCoffset->setText(*text);
}

void frmMoonPhase::UpDown1_DownClick() {
    if (auto text = MoonPhaseHelpers::zoneStepDown(txtUTCoffset->text()))
        txtUTCoffset->setText(*text);
}

// Works in two stages. An editor value that cannot be read stops the handler with a message before
// the location changes. A save failure comes after the new location is already set and shown, so
// the window keeps using it even though it was not stored.
void frmMoonPhase::Command1_Click() {
    trapAndTrace(QStringLiteral("frmMoonPhase.Command1_Click"), [&] {
        MoonPhaseHelpers::EditedLocation edited;
        try {
            edited = MoonPhaseHelpers::readEditor(
                {lbLocationList->currentText(), txtLatDegree->text(), txtLatMinutes->text(),
                 lbNorthSouth->currentText(), txtLongDegree->text(), txtLongMinutes->text(),
                 lbEastWest->currentText(), txtUTCoffset->text()},
                &currentLocation_);
        } catch (const AppError& e) {
            platform::Dialogs::msgBox(e.description(), platform::Msg::Exclamation, kDesignCaption);
            return;
        }
        currentLocation_.setLocation(edited.name, edited.zone, edited.longitude, edited.latitude);
        ShowLocation();
        try {
            currentLocation_.SaveLocation();
        } catch (const AppError& e) {
            Globals::traceError(e);
            platform::Dialogs::msgBox(
                QStringLiteral("The location could not be saved.\n") + e.description(),
                platform::Msg::Exclamation, kDesignCaption);
        }
    });
}

}  // namespace zelmora::sky
