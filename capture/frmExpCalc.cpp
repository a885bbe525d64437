/*
 * A fixed-size exposure calculator window. Its five editable drop-downs feed
 * ExposureCalculation::calculate. The result's label goes beside Suggested Exposure, and its
 * minutes and seconds go into the capture window's long-exposure boxes when that window is loaded.
 * The window registers itself as loaded in its constructor and clears that entry once: in
 * closeEvent, or in the destructor when no close did it. unloaded_ stops a second clear. With
 * delete-on-close set, Finish's close() both unregisters the window and leads to its deletion.
 */
#include "capture/frmExpCalc.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "capture/ExposureCalculation.h"
#include "capture/frmCapture.h"
#include "platform/os/Dialogs.h"
#include "shell/Conv.h"
#include "shell/Errors.h"
#include "shell/WindowRegistry.h"

namespace zelmora::capture {

namespace {
// Makes an editable combo box at x 150 with the given items and width. NoInsert keeps typed text
// out of the item list. The index of -1 leaves the box empty, so calculate sees empty text until
// the user picks or types a value; the calculator test shows such a press is refused with a
// message.
QComboBox* combo(QWidget* parent, const char* name, const QStringList& items, int y, int width) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    // A typed figure is the user's: completion would swap "100" for the first
    // entry starting with it (the 1000000 sun filter) as the box loses focus.
    c->setCompleter(nullptr);
    c->addItems(items);
    c->setCurrentIndex(-1);  // nothing chosen at start
    c->setGeometry(150, y, width, 24);
    return c;
}
// Right-aligned caption in a 135-pixel column left of its box. The 3-pixel drop lines its text up
// with the 24-pixel-high combo placed at the same y.
void label(QWidget* parent, const QString& text, int y) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(10, y + 3, 135, 20);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}
}  // namespace

frmExpCalc::frmExpCalc(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmExpCalc"));
    setWindowTitle(kDesignCaption);
    setProperty("designCaption", kDesignCaption);
    // Closing deletes the window, so the registry is told in closeEvent before that happens; the
    // destructor covers a deletion without a close.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(560, 250);
    label(this, QStringLiteral("Brightness, M:"), 10);
    cbBrightness = combo(this, "cbBrightness", ExposureCalculation::brightnessList(), 10, 400);
    label(this, QStringLiteral("Film Speed:"), 40);
    cbFilmSpeed = combo(this, "cbFilmSpeed", ExposureCalculation::filmSpeedList(), 40, 120);
    label(this, QStringLiteral("Reciprocity Failure:"), 70);
    cbRecipFail = combo(this, "cbRecipFail", ExposureCalculation::recipFailList(), 70, 400);
    label(this, QStringLiteral("Filter Factor:"), 100);
    cbFilterFactor =
        combo(this, "cbFilterFactor", ExposureCalculation::filterFactorList(), 100, 400);
    label(this, QStringLiteral("f/ratio:"), 130);
    cbFRatio = combo(this, "cbFRatio", ExposureCalculation::fRatioList(), 130, 120);
    label(this, QStringLiteral("Suggested Exposure:"), 170);
    lblExposure = new QLabel(this);
    lblExposure->setObjectName(QStringLiteral("lblExposure"));
    lblExposure->setGeometry(150, 173, 250, 20);
    cbCalculate = new QPushButton(QStringLiteral("Calculate"), this);
    cbCalculate->setObjectName(QStringLiteral("cbCalculate"));
    cbCalculate->setGeometry(330, 210, 100, 28);
    cbFinish = new QPushButton(QStringLiteral("Finish"), this);
    cbFinish->setObjectName(QStringLiteral("cbFinish"));
    cbFinish->setGeometry(440, 210, 100, 28);
    connect(cbCalculate, &QPushButton::clicked, this, [this] { cbCalculate_Click(); });
    connect(cbFinish, &QPushButton::clicked, this, [this] { cbFinish_Click(); });
    windows().markLoaded(Win::frmExpCalc, this);
}

// Clears the registry entry only when no close has done it and the registry still names this
// window, so another calculator registered in the same slot is not removed.
frmExpCalc::~frmExpCalc() {
    if (!unloaded_ && windows().ifLoaded(Win::frmExpCalc) == this)
        windows().markUnloaded(Win::frmExpCalc);
}

void frmExpCalc::cbCalculate_Click() {
    trapAndTrace(QStringLiteral("cbCalculate_Click"), [&] {
        const ExposureCalculation r = ExposureCalculation::calculate(
            cbBrightness->currentText(), cbFilmSpeed->currentText(), cbRecipFail->currentText(),
            cbFilterFactor->currentText(), cbFRatio->currentText());
        if (!r.ok) {
            // No earlier figure stays beside the message as if it were this one's.
            lblExposure->clear();
            platform::Dialogs::msgBox(r.message, platform::Msg::OKOnly);
            return;
        }
        lblExposure->setText(r.label);
        // Only a loaded capture window is written to; setting its boxes runs that window's own
        // change handling, and the calculator test checks its total label follows.
        if (auto* capture = windows().ifLoadedAs<frmCapture>(Win::frmCapture)) {
            capture->txtExpMin->setText(QString::number(r.boxMinutes));
            // The capture window times whole seconds: it gets the rounded value,
            // as its own reading of the box would round it.
            capture->txtExpSec->setText(QString::number(Conv::toInt32(r.boxSeconds)));
        }
    });
}

void frmExpCalc::cbFinish_Click() {
    close();
}

// Marks the registry entry unloaded once, then always accepts, so the close goes on to delete the
// window.
void frmExpCalc::closeEvent(QCloseEvent* event) {
    if (!unloaded_) {
        unloaded_ = true;
        windows().markUnloaded(Win::frmExpCalc);
    }
    event->accept();
}

}  // namespace zelmora::capture
