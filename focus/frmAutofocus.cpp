/*
 * Runs the "Auto Focus" window: it chooses and links a focuser through FocuserController, moves it
 * by hand, and drives the autofocus run as a state machine on one timer. A run waits for the
 * focuser to stand still, then for each of N iterations releases M focus frames through the camera
 * window. For each frame it waits for the download and one more second, then keeps the frame's
 * analysis figures. Each iteration averages its figures into a row of aIterationData_, labelled
 * with the focuser position. The row is charted in the results window and the focuser is moved by
 * the move amount. phase_ says which step onTimer serves, and stopRun and ending close a run once,
 * guarded by ended_, raising and clearing the program-wide flags along the way.
 */
#include "focus/frmAutofocus.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "camera/clsCamera.h"
#include "focus/FocusAnalysis.h"
#include "focus/frmAutoFocusRslts.h"
#include "platform/core/AppError.h"
#include "platform/drivers/DriverChooser.h"
#include "platform/drivers/DriverRegistry.h"
#include "platform/os/Dialogs.h"
#include "platform/time/Clock.h"
#include "shell/Conv.h"
#include "shell/Errors.h"
#include "shell/Globals.h"
#include "shell/MainWindow.h"
#include "shell/Neighbours.h"
#include "shell/ProgramState.h"
#include "shell/WindowRegistry.h"

namespace zelmora::focus {

using platform::Dialogs;
namespace Msg = platform::Msg;

// Also the key for the saved window position and the title of the best-focus question.
const QString frmAutofocus::kDesignCaption = QStringLiteral("Auto Focus");
const QString frmAutofocus::kStartCaption = QStringLiteral("Start AutoFocus");
const QString frmAutofocus::kStopCaption = QStringLiteral("Stop AutoFocus");
const QString frmAutofocus::kNotConnectedText =
    QStringLiteral("The Focuser is not connected. Connect the focuser and try again.");
const QString frmAutofocus::kSetupWarning = QStringLiteral(
    "Unable to setup Focuser. Please make sure you have the ASCOM drivers installed.you can "
    "obtain these here: https://ascom-standards.org/Downloads/Index.htm");
const QString frmAutofocus::kLinkRefused = QStringLiteral(
    " Unable to Link to focuser. Make sure focuser is connected and the correct focuser has been "
    "chosen.");
const QString frmAutofocus::kReleaseRefusedText =
    QStringLiteral("The camera did not take the focus frame. The autofocus run has been stopped.");
const QString frmAutofocus::kDownloadTimeoutText = QStringLiteral(
    "The focus frame did not arrive from the camera. The autofocus run has been stopped.");
const QString frmAutofocus::kCameraLostText =
    QStringLiteral("The camera was disconnected. The autofocus run has been stopped.");
// Shown whole in the run's notice line; a move by hand shows only its first sentence, in a box.
const QString frmAutofocus::kMoveTimeoutText =
    QStringLiteral("The focuser did not finish its move. The autofocus run has been stopped.");
const QString frmAutofocus::kNoBestFocusText = QStringLiteral(
    "No frame of the run could be measured, so there is no best focus position to offer.");
// lblProg1 is compared with this text to know whether the wait notice is showing.
const QString frmAutofocus::kWaitingForFocuserText =
    QStringLiteral("Waiting for the focuser to stop moving");
const QString frmAutofocus::kStillMovingText =
    QStringLiteral("The focuser is still moving. Wait until it has stopped, then try again.");
const QString frmAutofocus::kFocuserBusyText = QStringLiteral(
    "The focuser was busy with another move and did not take the run's move. The autofocus run "
    "has been stopped.");

namespace {

// Settings section holding the focuser ID, move amount, frame and iteration counts, direction,
// pause and auto-iterate choice.
const QString kSection = QStringLiteral("Focuser");

template <typename T>
T* named(T* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

ICameraControlWindow* cameraWindow() {
    return windows().ifLoadedAs<ICameraControlWindow>(Win::frmCameraControl);
}

// Both a main camera object and its connection are needed before Start is enabled.
bool cameraConnected() {
    const std::shared_ptr<clsCamera>& cam = oMainCamera();
    return cam && cam->connected();
}

void trace(const QString& line) {
    Globals::WriteLogLine(line);
}

}  // namespace

// focuser_ is parented to the window. timer_ is the run's only timer: each phase sets its
// interval, and a handler sets 0 once it has nothing left to wait for.
frmAutofocus::frmAutofocus(QWidget* parent) : QWidget(parent), focuser_(this) {
    setObjectName(QStringLiteral("frmAutofocus"));
    setWindowTitle(kDesignCaption);
    setProperty("designCaption", kDesignCaption);
    setAttribute(Qt::WA_DeleteOnClose);
    timer_.setInterval(0);
    connect(&timer_, &platform::Timer::timeout, this, [this] { onTimer(); });
    buildControls();
    // Form_Load needs the controls, since it fills them from the settings and may link the
    // focuser, which writes into them.
    Form_Load();
}

frmAutofocus::~frmAutofocus() {
    Form_Unload();
}

void frmAutofocus::buildControls() {
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    top->addLayout(left);
    top->addLayout(right);

    auto* conn = named(new QGroupBox(QStringLiteral("Connection"), this), "FrameConnection");
    auto* cg = new QGridLayout(conn);
    cmdConnect = named(new QPushButton(QStringLiteral("Choose Focuser"), conn), "cmdConnect");
    cbLink = named(new QPushButton(QStringLiteral("Link"), conn), "cbLink");
    Command6 = named(new QPushButton(QStringLiteral("Settings"), conn), "Command6");
    txtInformation = named(new QPlainTextEdit(conn), "txtInformation");
    txtInformation->setReadOnly(true);
    txtInformation->setMaximumHeight(90);
    cg->addWidget(cmdConnect, 0, 0);
    cg->addWidget(cbLink, 0, 1);
    cg->addWidget(Command6, 0, 2);
    cg->addWidget(txtInformation, 1, 0, 1, 3);
    left->addWidget(conn);

    auto* pos = named(new QGroupBox(QStringLiteral("Position"), this), "FramePosition");
    auto* pg = new QGridLayout(pos);
    txtpos = named(new QLineEdit(pos), "txtpos");
    cbGetPosition = named(new QPushButton(QStringLiteral("Get Position"), pos), "cbGetPosition");
    Text3 = named(new QLineEdit(QStringLiteral("0"), pos), "Text3");
    cbSetPosition = named(new QPushButton(QStringLiteral("Set Position"), pos), "cbSetPosition");
    cbSetPosition->setEnabled(false);
    pg->addWidget(txtpos, 0, 0);
    pg->addWidget(cbGetPosition, 0, 1);
    pg->addWidget(Text3, 1, 0);
    pg->addWidget(cbSetPosition, 1, 1);
    left->addWidget(pos);

    auto* man = named(new QGroupBox(QStringLiteral("Manual Control"), this), "FrameManual");
    auto* mg = new QGridLayout(man);
    txtMoveAmount = named(new QLineEdit(QStringLiteral("100"), man), "txtMoveAmount");
    cbMoveIn = named(new QPushButton(QStringLiteral("Move In (-)"), man), "cbMoveIn");
    cbMoveOut = named(new QPushButton(QStringLiteral("Move Out (+)"), man), "cbMoveOut");
    txtTopos = named(new QLineEdit(man), "txtTopos");
    cbMoveTo = named(new QPushButton(QStringLiteral("Move to:"), man), "cbMoveTo");
    mg->addWidget(cbMoveIn, 0, 0);
    mg->addWidget(txtMoveAmount, 0, 1);
    mg->addWidget(cbMoveOut, 0, 2);
    mg->addWidget(cbMoveTo, 1, 0);
    mg->addWidget(txtTopos, 1, 1);
    left->addWidget(man);

    auto* back =
        named(new QGroupBox(QStringLiteral("Backlash Compensation"), this), "FrameBacklash");
    auto* bg = new QGridLayout(back);
    chBackCompensate =
        named(new QCheckBox(QStringLiteral("Compensate for Backlash"), back), "chBackCompensate");
    txtBacklashAmount = named(new QLineEdit(QStringLiteral("0"), back), "txtBacklashAmount");
    bg->addWidget(chBackCompensate, 0, 0, 1, 2);
    bg->addWidget(new QLabel(QStringLiteral("Backlash Amount"), back), 1, 0);
    bg->addWidget(txtBacklashAmount, 1, 1);
    left->addWidget(back);
    left->addStretch();

    auto* af = named(new QGroupBox(QStringLiteral("Auto Focus"), this), "FrameAutoFocus");
    auto* ag = new QGridLayout(af);
    txtNoImages = named(new QLineEdit(QStringLiteral("3"), af), "txtNoImages");
    txtNoInterations = named(new QLineEdit(QStringLiteral("10"), af), "txtNoInterations");
    txtPauseTime = named(new QLineEdit(QStringLiteral("2"), af), "txtPauseTime");
    ag->addWidget(new QLabel(QStringLiteral("No Images per move:"), af), 0, 0);
    ag->addWidget(txtNoImages, 0, 1);
    ag->addWidget(new QLabel(QStringLiteral("No Iterations:"), af), 1, 0);
    ag->addWidget(txtNoInterations, 1, 1);
    ag->addWidget(new QLabel(QStringLiteral("Pause After Move(sec):"), af), 2, 0);
    ag->addWidget(txtPauseTime, 2, 1);
    ag->addWidget(new QLabel(QStringLiteral("Prefered Direction"), af), 3, 0, 1, 2);
    optDirection[0] = named(new QRadioButton(QStringLiteral("Move In"), af), "optDirection0");
    optDirection[1] = named(new QRadioButton(QStringLiteral("Move Out"), af), "optDirection1");
    optDirection[0]->setChecked(true);
    ag->addWidget(optDirection[0], 4, 0);
    ag->addWidget(optDirection[1], 4, 1);
    chAutoIterate = named(new QCheckBox(QStringLiteral("Auto Iterate:"), af), "chAutoIterate");
    chShowGraph = named(new QCheckBox(QStringLiteral("Show Graph Live"), af), "chShowGraph");
    chShowGraph->setChecked(true);
    ag->addWidget(chAutoIterate, 5, 0);
    ag->addWidget(chShowGraph, 5, 1);
    cbStartAutoFocus = named(new QPushButton(kStartCaption, af), "cbStartAutoFocus");
    cbStartAutoFocus->setEnabled(false);
    ag->addWidget(cbStartAutoFocus, 6, 0, 1, 2);
    right->addWidget(af);

    auto* prog = named(new QGroupBox(QStringLiteral("Auto Focus Progress"), this), "FrameProgress");
    auto* prl = new QVBoxLayout(prog);
    lblProg1 = named(new QLabel(prog), "lblProg1");
    prl->addWidget(lblProg1);
    lblLeftOut = named(new QLabel(prog), "lblLeftOut");
    lblLeftOut->setWordWrap(true);
    prl->addWidget(lblLeftOut);
    lblRunNotice = named(new QLabel(prog), "lblRunNotice");
    lblRunNotice->setWordWrap(true);
    prl->addWidget(lblRunNotice);
    right->addWidget(prog);
    right->addStretch();

    connect(cmdConnect, &QPushButton::clicked, this, [this] { cmdConnect_Click(); });
    connect(cbLink, &QPushButton::clicked, this, [this] { cbLink_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    connect(cbGetPosition, &QPushButton::clicked, this, [this] { cbGetPosition_Click(); });
    connect(cbSetPosition, &QPushButton::clicked, this, [this] { cbSetPosition_Click(); });
    connect(cbMoveIn, &QPushButton::clicked, this, [this] { cbMoveIn_Click(); });
    connect(cbMoveOut, &QPushButton::clicked, this, [this] { cbMoveOut_Click(); });
    connect(cbMoveTo, &QPushButton::clicked, this, [this] { cbMoveTo_Click(); });
    connect(cbStartAutoFocus, &QPushButton::clicked, this, [this] { cbStartAutoFocus_Click(); });
    connect(chAutoIterate, &QCheckBox::clicked, this, [this] { chAutoIterate_Click(); });

    // Each box's text passes through guardText on every change; Text3, the set-position value,
    // uses the same guard as the amounts.
    guard(txtMoveAmount, GuardedBox::Amount);
    guard(Text3, GuardedBox::Amount);
    guard(txtBacklashAmount, GuardedBox::Amount);
    guard(txtNoImages, GuardedBox::Frames);
    guard(txtNoInterations, GuardedBox::Iterations);
    guard(txtPauseTime, GuardedBox::Pause);

    // A pressed button holds off the program-wide readers of bMsgBoxShowing.
    for (QPushButton* b :
         {cbLink, cbMoveIn, cbMoveOut, cbMoveTo, cbStartAutoFocus, cmdConnect, Command6})
        b->installEventFilter(this);
}

void frmAutofocus::guard(QLineEdit* box, GuardedBox kind) {
    // Writing the kept text emits textChanged again, so the guard runs a second time and writes
    // only if it changes that text as well.
    connect(box, &QLineEdit::textChanged, this, [box, kind](const QString& text) {
        const QString kept = guardText(kind, text);
        if (kept != text) box->setText(kept);
    });
}

bool frmAutofocus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress)
        state().bMsgBoxShowing = true;
    else if (event->type() == QEvent::MouseButtonRelease)
        state().bMsgBoxShowing = false;
    // The event is passed on, so each button still gets its own press and release.
    return QWidget::eventFilter(watched, event);
}

// --- Load and unload -------------------------------------------------------------

void frmAutofocus::Form_Load() {
    // Registered first, so calls made while loading, such as tellResults, let the results window
    // find this window.
    windows().markLoaded(Win::frmAutofocus, this);
    // The camera signals are connected only when a main camera exists at load time.
    if (const std::shared_ptr<clsCamera>& cam = oMainCamera()) {
        connect(cam.get(), &clsCamera::Connected, this, [this] { oCamera_Connected(); });
        connect(cam.get(), &clsCamera::Disconnected, this, [this] { oCamera_Disconnected(); });
    }
    guarded([&] { Globals::RestoreFormPosition(this, kDesignCaption); });
    LoadSettings();
    // False: the chooser opens only when no focuser ID has been saved; otherwise the saved driver
    // is created and linked.
    ChooseFocuser(false);
}

void frmAutofocus::Form_Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    // A run is stopped first, with no notice. The cancel after it ends any move wait still open,
    // and that Cancelled result finds the phase Idle and only tidies the progress line.
    if (running()) {
        trace(QStringLiteral("Autofocus window closed: run stopped"));
        stopRun({});
    }
    focuser_.cancel();
    guarded([&] { Globals::SaveFormPosition(this, kDesignCaption); });
    guarded([&] { SaveSettings(); });
    focuser_.setDriver(nullptr);  // released, never unlinked
    if (windows().ifLoaded(Win::frmAutofocus) == this) windows().markUnloaded(Win::frmAutofocus);
    // Told after unregistering, so the results window finds no Auto Focus window and disables its
    // ":Move to" buttons while keeping its points.
    tellResults();
    // Any analysis and image display windows still open close with this one.
    for (const QString& name : {Win::frmAnalyze, Win::frmImageDisp})
        if (QWidget* w = windows().ifLoaded(name)) frameOf(w)->close();
}

void frmAutofocus::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

void frmAutofocus::LoadSettings() {
    txtMoveAmount->setText(Settings::get(kSection, QStringLiteral("MoveAmount"), "100"));
    txtNoImages->setText(Settings::get(kSection, QStringLiteral("NoImages"), "3"));
    txtNoInterations->setText(Settings::get(kSection, QStringLiteral("NoIterations"), "10"));
    const bool in = Settings::getBool(kSection, QStringLiteral("DirectionIn"), true);
    optDirection[0]->setChecked(in);
    optDirection[1]->setChecked(!in);
    txtPauseTime->setText(Settings::get(kSection, QStringLiteral("Pause"), "2"));
    chAutoIterate->setChecked(Settings::getBool(kSection, QStringLiteral("AutoIterate"), false));
    // setChecked does not emit clicked, so the handler is called here to enable or disable the
    // iterations box to match.
    chAutoIterate_Click();
}

void frmAutofocus::SaveSettings() {
    Settings::save(kSection, QStringLiteral("MoveAmount"), txtMoveAmount->text());
    Settings::save(kSection, QStringLiteral("NoImages"), txtNoImages->text());
    Settings::save(kSection, QStringLiteral("NoIterations"), txtNoInterations->text());
    Settings::saveBool(kSection, QStringLiteral("DirectionIn"), optDirection[0]->isChecked());
    Settings::save(kSection, QStringLiteral("Pause"), txtPauseTime->text());
    Settings::save(kSection, QStringLiteral("AutoIterate"),
                   chAutoIterate->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void frmAutofocus::chAutoIterate_Click() {
    txtNoInterations->setEnabled(!chAutoIterate->isChecked());
}

void frmAutofocus::showWarning(const QString& text, int style) {
    Dialogs::msgBox(text, style);
}

// --- Focuser control -------------------------------------------------------------

void frmAutofocus::ChooseFocuser(bool force) {
    try {
        QString id = Settings::get(kSection, QStringLiteral("ID"), QString());
        // With force, or with no saved ID, the chooser runs starting from the saved ID, and its
        // answer is saved before use.
        if (force || id.isEmpty()) {
            // The chooser lets events run: the window may be closed meanwhile.
            const QPointer<frmAutofocus> self(this);
            drivers::DriverChooser chooser;
            chooser.setDeviceType(drivers::kFocuserType);
            id = chooser.Choose(id);
            Settings::save(kSection, QStringLiteral("ID"), id);
            // The answer has already been saved even if the window closed meanwhile; only the
            // driver creation is skipped.
            if (closedMeanwhile(self)) return;
        }
        focuserId_ = id;
        focuser_.setDriver(drivers::DriverRegistry::instance().createFocuser(focuserId_),
                           focuserId_);
        // A new driver can change the position reference, so the results window is told straight
        // after.
        tellResults();
        // Set Position is offered only for the driver with that ID.
        cbSetPosition->setEnabled(focuserId_ == QLatin1String("FINEFOCUS.Focuser"));
        // A created driver is linked at once. Errors from the chooser or driver creation end in
        // the catch below, while cbLink_Click reports its own.
        if (focuser_.hasDriver()) cbLink_Click();
    } catch (const AppError& e) {
        trace(QStringLiteral("Error in: ChooseFocuser with error:") + e.description() + u' ' +
              QString::number(e.number()));
        showWarning(kSetupWarning, Msg::OKOnly | Msg::Exclamation);
    }
}

void frmAutofocus::cbLink_Click() {
    if (!focuser_.hasDriver()) {
        showWarning(kNotConnectedText, Msg::OKOnly);
        return;
    }
    drivers::Focuser* f = focuser_.oFocuser();
    QString refusal;
    try {
        // setLink(true) is not taken on trust: link() is read back, and a False answer becomes the
        // link-refused message.
        f->setLink(true);
        if (f->link()) {
            ShowFocuserInfo();
            setRunButtonEnabled();
            // A relative focuser counts again from 0 at each link, so the info is shown a second
            // time with the new counter. Its step size, when non-zero, becomes the move amount.
            if (!f->absolute()) {
                focuser_.startCounting();
                guarded([&] {
                    const double step = f->stepsize();
                    if (step != 0) txtMoveAmount->setText(Conv::numberText(step));
                });
                ShowFocuserInfo();
            }
        } else {
            refusal = kLinkRefused;
        }
    } catch (const AppError& e) {
        refusal = QStringLiteral("Unable to connect to your focuser:") + e.description();
    }
    // Before the box, which lets events run: a relative focuser counts afresh
    // from here, and a focuser that did not link moves nothing.
    tellResults();
    if (!refusal.isEmpty()) showWarning(refusal, Msg::OKOnly);
}

void frmAutofocus::setRunButtonEnabled() {
    // During a run the button reads Stop and is left alone; otherwise Start needs a linked focuser
    // and a connected camera.
    if (running()) return;
    cbStartAutoFocus->setEnabled(focuser_.linked() && cameraConnected());
}

void frmAutofocus::oCamera_Connected() {
    setRunButtonEnabled();
}

void frmAutofocus::oCamera_Disconnected() {
    // Start goes off at once, and a run under way stops with the camera-lost notice.
    cbStartAutoFocus->setEnabled(false);
    if (!running()) return;
    trace(QStringLiteral("Camera disconnected during the autofocus run"));
    stopRun(kCameraLostText);
}

void frmAutofocus::ShowFocuserInfo() {
    std::optional<std::int32_t> p;
    txtInformation->setPlainText(focuser_.focuserInfo(&p));
    // txtpos changes only when the position could be read; the info box lists whatever could be
    // read.
    if (p) txtpos->setText(QString::number(*p));
}

void frmAutofocus::cbSetPosition_Click() {
    // Needs a driver but not a link. A parse or driver error shows in a box, and the position is
    // read back either way.
    if (!focuser_.hasDriver()) return showWarning(kNotConnectedText, Msg::OKOnly);
    try {
        focuser_.oFocuser()->ResetPositionTo(Conv::parseInt32(Text3->text()));
    } catch (const AppError& e) {
        showWarning(e.description(), Msg::OKOnly | Msg::Critical);
    }
    cbGetPosition_Click();
}

void frmAutofocus::Command6_Click() {
    if (!focuser_.hasDriver()) return showWarning(kNotConnectedText, Msg::OKOnly);
    try {
        focuser_.oFocuser()->SetupDialog();
    } catch (const AppError& e) {
        showWarning(e.description(), Msg::OKOnly | Msg::Critical);
    }
}

std::int16_t frmAutofocus::GetBacklashAmount() const {
    // 0 when compensation is off or the amount is not a whole 16-bit number (for example "abc"),
    // so an out move then has no overshoot.
    if (!chBackCompensate->isChecked()) return 0;
    try {
        return Conv::parseInt16(txtBacklashAmount->text());
    } catch (const AppError&) {
        return 0;
    }
}

// On a bad amount a box gives the range, and the caller sends nothing.
bool frmAutofocus::readInt16(QLineEdit* box, std::int16_t& value) {
    try {
        value = Conv::parseInt16(box->text());
        return true;
    } catch (const AppError&) {
        showWarning(QStringLiteral("The move amount must be a whole number from -32768 to 32767."),
                    Msg::OKOnly | Msg::Exclamation);
        return false;
    }
}

// Shared by the run and by moves by hand; forRun travels with the done callback so onMovesDone can
// tell them apart. On a refusal only a move by hand gets its cursor back here, since the run's
// refusal goes on to stopRun and ending restores it.
bool frmAutofocus::startMoves(const std::vector<std::int32_t>& steps, bool forRun) {
    trace(QStringLiteral("Focuser Move: ") + FocuserController::describe(steps));
    setCursor(Qt::WaitCursor);
    const bool started = focuser_.runMoves(
        steps, [this, forRun](const FocuserController::Result& r) { onMovesDone(r, forRun); });
    if (!started) {
        if (!forRun) unsetCursor();
        trace(QStringLiteral("Focuser busy: move not sent"));
    }
    return started;
}

// Refuses a move by hand silently during a run, and with a box while an earlier move is still
// under way.
bool frmAutofocus::mayMoveByHand() {
    if (running()) {
        trace(QStringLiteral("Autofocus run under way: move by hand not sent"));
        return false;
    }
    if (focuser_.moving()) {
        // A second move would start from wherever the first had got to, and
        // the window could no longer tell where the focuser stands.
        trace(QStringLiteral("Focuser busy: move not sent"));
        showWarning(kStillMovingText, Msg::OKOnly | Msg::Exclamation);
        return false;
    }
    return true;
}

void frmAutofocus::onMovesDone(const FocuserController::Result& r, bool forRun) {
    // The run keeps the wait cursor until ending; a move by hand gives it back here.
    if (!forRun && !running()) unsetCursor();
    // The position is read again after every move, whatever its outcome.
    guarded([&] { ShowFocuserInfo(); });
    // phase_ is Moving only while the run waits for this move, so any other phase means the run
    // was stopped meanwhile.
    if (forRun && phase_ != Phase::Moving) {
        // The move of a run that was stopped meanwhile has ended: the progress
        // line no longer waits, and what went wrong is the trace's to tell.
        if (phase_ != Phase::WaitingForFocuser && lblProg1->text() == kWaitingForFocuserText)
            lblProg1->setText(progressBeforeWait_);
        if (r.outcome == FocuserController::Outcome::Failed)
            trace(QStringLiteral("Focuser failed after the run stopped: ") + r.description);
        else if (r.outcome == FocuserController::Outcome::TimedOut)
            trace(QStringLiteral("Focuser still moving after the run stopped"));
        return;
    }
    switch (r.outcome) {
        case FocuserController::Outcome::Done:
            // Done continues the run with its pause; a move by hand needs nothing more.
            if (forRun && phase_ == Phase::Moving) afterMove();
            return;
        case FocuserController::Outcome::Cancelled:
            return;
        case FocuserController::Outcome::Failed:
            focuserFailed(r.number, r.description);
            return;
        case FocuserController::Outcome::TimedOut:
            trace(QStringLiteral("Focuser still moving after ") +
                  QString::number(FocuserController::kMoveTimeoutMs / 1000) + QStringLiteral(" s"));
            // A run stops with the full notice; a move by hand gets everything up to the first
            // full stop, in a box.
            if (running())
                stopRun(kMoveTimeoutText);
            else
                showWarning(kMoveTimeoutText.section(u'.', 0, 0) + u'.', Msg::OKOnly);
            return;
    }
}

void frmAutofocus::focuserFailed(int number, const QString& description) {
    // A run says why it stopped in its window; a move by hand is answered in a box.
    if (running()) return stopRun(number != 0 ? description : QString());
    if (number != 0) showWarning(description, Msg::OKOnly | Msg::Critical);
}

void frmAutofocus::setManualMovesEnabled(bool enabled) {
    for (QPushButton* b : {cbMoveIn, cbMoveOut, cbMoveTo}) b->setEnabled(enabled);
}

// Called after every change to the driver, its link or the run, so the results window can drop
// points that no longer apply and re-check its ":Move to" buttons.
void frmAutofocus::tellResults() {
    if (auto* results = windows().ifLoadedAs<frmAutoFocusRslts>(Win::frmAutoFocusRslts))
        results->autofocusChanged();
}

void frmAutofocus::cbMoveIn_Click() {
    // A link comes first, then no run or move under way, then a valid amount. The driver reads
    // inside planMoveIn may throw, and those errors show in a box.
    if (!focuser_.linked()) return showWarning(kNotConnectedText, Msg::OKOnly);
    if (!mayMoveByHand()) return;
    std::int16_t a = 0;
    if (!readInt16(txtMoveAmount, a)) return;
    try {
        startMoves(focuser_.planMoveIn(a), false);
    } catch (const AppError& e) {
        showWarning(e.description(), Msg::OKOnly | Msg::Critical);
    }
}

void frmAutofocus::cbMoveOut_Click() {
    if (!focuser_.linked()) return showWarning(kNotConnectedText, Msg::OKOnly);
    if (!mayMoveByHand()) return;
    std::int16_t a = 0;
    if (!readInt16(txtMoveAmount, a)) return;
    try {
        // Only out moves get the backlash overshoot and return; in moves never do.
        startMoves(focuser_.planMoveOut(a, GetBacklashAmount()), false);
    } catch (const AppError& e) {
        showWarning(e.description(), Msg::OKOnly | Msg::Critical);
    }
}

void frmAutofocus::cbMoveTo_Click() {
    if (!focuser_.linked()) return showWarning(kNotConnectedText, Msg::OKOnly);
    if (!mayMoveByHand()) return;
    std::int32_t t = 0;
    try {
        // An empty or unparsable target asks for a position and sends nothing.
        t = Conv::parseInt32(txtTopos->text());
    } catch (const AppError&) {
        return showWarning(QStringLiteral("Please enter the position to move to."), Msg::OKOnly);
    }
    try {
        startMoves(focuser_.planMoveTo(t), false);
    } catch (const AppError& e) {
        showWarning(e.description(), Msg::OKOnly | Msg::Critical);
    }
}

// The results window and the best-focus offer move through here. The target is written into the
// box, so the same checks as a click apply.
void frmAutofocus::MoveFocuserToPos(std::int32_t lPos) {
    txtTopos->setText(QString::number(lPos));
    cbMoveTo_Click();
}

// --- The run -------------------------------------------------------------------

void frmAutofocus::cbStartAutoFocus_Click() {
    // Traced on each click, including the one that stops a run.
    trace(QStringLiteral("<<<<<<<<Autofocus run started No Images:") + txtNoImages->text() +
          QStringLiteral(" Pause Time:") + txtPauseTime->text() + QStringLiteral(" No Iteratios:") +
          txtNoInterations->text() + QStringLiteral(">>>>>>>>>>>>>>>"));
    setCursor(Qt::WaitCursor);
    // The caption test also stops a run whose button still reads Stop while running() is false.
    if (running() || cbStartAutoFocus->text() != kStartCaption) {
        // A stop always stops, whatever the focuser's link says.
        cbStartAutoFocus->setText(kStartCaption);
        bStopAutoFocus_ = true;
        unsetCursor();
        stopRun({});
        return;
    }
    // The last run's data goes before the link is checked, so a refused start leaves
    // aIterationData_ empty.
    ResetRunData();
    if (!focuser_.linked()) {
        unsetCursor();
        showWarning(kNotConnectedText, Msg::OKOnly);
        return;
    }
    startRun();
}

void frmAutofocus::ResetRunData() {
    aImageData_.clear();
    aIterationData_.clear();
}

std::int32_t frmAutofocus::GetBestFocusPosition() const {
    // Gives 0 when bestFocusPosition finds no position.
    return bestFocusPosition(aIterationData_).value_or(0);
}

void frmAutofocus::startRun() {
    guarded([&] { FocusAnalysis::instance().StartTheFocusLog(); });
    bStopAutoFocus_ = false;
    ended_ = false;
    // Raised for the rest of the program until ending clears it.
    state().bAutofocusRunning = true;
    underWay_ = RunUnderWay(QStringLiteral("an autofocus run"));
    cbStartAutoFocus->setText(kStopCaption);
    // Nobody moves the focuser under the run.
    setManualMovesEnabled(false);
    // The last run's points and best focus no longer stand while this one runs.
    if (auto* results = windows().ifLoadedAs<frmAutoFocusRslts>(Win::frmAutoFocusRslts))
        results->newRun(focuser_.positionReference());
    // Both counts fall back together. If the iterations box reads "abc", the frame count is never
    // parsed and the run uses 10 and 3; if only the frame count fails, a valid iteration count is
    // replaced by 10 as well.
    try {
        N_ = Conv::parseInt16(txtNoInterations->text());
        M_ = Conv::parseInt16(txtNoImages->text());
    } catch (const AppError&) {
        N_ = 10;
        M_ = 3;
    }
    // One slot per frame and at least one, so a frame count of 0 still has slot 0 for its single
    // frame.
    aImageData_.assign(std::size_t(std::max(M_, 1)), std::nullopt);
    iteration_ = 0;
    framesReleased_ = framesMeasured_ = 0;
    lblLeftOut->clear();
    lblRunNotice->clear();
    setCursor(Qt::WaitCursor);
    waitForTheFocuser();
}

void frmAutofocus::waitForTheFocuser() {
    // A frame taken while the focuser travels would be charted at a position
    // it was only passing, and the run's own first move would find it busy.
    phase_ = Phase::WaitingForFocuser;
    // The focuser has kMoveTimeoutMs (120 s) to stand still before the run is stopped; standsStill
    // is polled every kPollMs.
    focuserDeadline_ = platform::clock().monotonicMs() + FocuserController::kMoveTimeoutMs;
    timer_.setInterval(FocuserController::kPollMs);
    onTimer();  // a focuser that stands still lets the run begin at once
}

void frmAutofocus::beginIteration() {
    ++iteration_;
    trace(QStringLiteral("Doing Iteration: ") + QString::number(iteration_));
    // Every iteration starts with all slots empty, so a frame left out stays empty and is not
    // averaged.
    std::fill(aImageData_.begin(), aImageData_.end(), std::nullopt);
    frame_ = 0;
    nextFrame();
}

void frmAutofocus::nextFrame() {
    ++frame_;
    trace(QStringLiteral("Doing Image: ") + QString::number(frame_) +
          QStringLiteral(" of Iteration:") + QString::number(iteration_));
    releaseFrame();
}

void frmAutofocus::releaseFrame() {
    const FocusAnalysis& fa = FocusAnalysis::instance();
    // Marks the analysis state before the release; StoreImageData counts the frame only if the
    // generation or the last history column has changed by then.
    markGeneration_ = fa.generation();
    markColumn_ = fa.History().lastIndex();
    ICameraControlWindow* cam = cameraWindow();
    if (!cam) {
        stopRun(refusedText(ReleaseOutcome::refused(ReleaseOutcome::Status::NotConnected,
                                                    QStringLiteral("Camera Not Connected"))));
        return;
    }
    // Raised before the release: the camera window clears it once the frame
    // has been downloaded and handed on to the analysis.
    ProgramState& s = state();
    s.bWaitingForDownload = true;
    const QPointer<frmAutofocus> self(this);
    // Any result held from the previous frame is dropped, so the download wait sees only this
    // release's answer.
    download_.reset();
    // Each release gets a new serial, so a callback from an earlier release, or one arriving after
    // the window has gone, is ignored.
    const int serial = ++frameSerial_;
    // Heard inside the camera window's download handler; the wait reads it.
    const ReleaseOutcome outcome = cam->releaseFrame(
        FrameKind::Focus,
        [self, serial](const FrameDownload& download) {
            if (self && self->frameSerial_ == serial) self->download_ = download;
        },
        // A Stop or a close handled while the camera window makes ready
        // leaves the frame unfired.
        [self, serial] { return self && self->frameSerial_ == serial && self->running(); });
    // The release lets events run: the window may have gone, or the run
    // ended, meanwhile.
    if (!self || ended_) return;
    // A withdrawn release ends the run without a notice.
    if (outcome.status == ReleaseOutcome::Status::Withdrawn) {
        s.bWaitingForDownload = false;
        stopRun({});
        return;
    }
    if (outcome.status == ReleaseOutcome::Status::Busy) {
        // The camera is still taking or downloading an earlier frame (the last
        // of continuous focusing, say): this one is released again once it is
        // free, unless it stays busy as long as a download may take.
        s.bWaitingForDownload = false;
        const qint64 now = platform::clock().monotonicMs();
        // The deadline is set only on the first busy answer, so a row of retries shares one
        // deadline instead of each starting a new one.
        if (phase_ != Phase::CameraBusy) busyDeadline_ = now + kDownloadTimeoutMs;
        if (now >= busyDeadline_) {
            stopRun(refusedText(outcome));
            return;
        }
        trace(QStringLiteral("Camera busy: the frame is released again"));
        phase_ = Phase::CameraBusy;
        timer_.setInterval(kBusyRetryMs);
        return;
    }
    // Any other status that did not release stops the run with the camera's reason.
    if (!outcome.released()) {
        s.bWaitingForDownload = false;
        trace(QStringLiteral("Release refused by the camera: ") + outcome.why);
        stopRun(refusedText(outcome));
        return;
    }
    ++framesReleased_;
    // A simulated frame skips the download wait and goes straight to the one-second step.
    if (outcome.status == ReleaseOutcome::Status::Simulated) {
        // The image display has already shown and analysed its next file.
        s.bWaitingForDownload = false;
        afterDownload();
        return;
    }
    Waitfordownload();
}

// An empty reason gives the plain text; a reason such as "Camera Not Connected" is set in brackets
// inside the sentence.
QString frmAutofocus::refusedText(const ReleaseOutcome& outcome) {
    if (outcome.why.isEmpty()) return kReleaseRefusedText;
    return QStringLiteral("The camera did not take the focus frame (") + outcome.why +
           QStringLiteral("). The autofocus run has been stopped.");
}

void frmAutofocus::Waitfordownload() {
    trace(QStringLiteral("Waiting for download Started"));
    setStatus(QStringLiteral("Waiting for Image download"));
    phase_ = Phase::Downloading;
    // The download has kDownloadTimeoutMs from now, polled every kPollMs.
    downloadDeadline_ = platform::clock().monotonicMs() + kDownloadTimeoutMs;
    timer_.setInterval(FocuserController::kPollMs);
    onTimer();  // a download that has already come ends the wait at once
}

void frmAutofocus::setStatus(const QString& text) {
    // Status panel 1 of the main window, when both exist.
    if (IMainWindow* m = mainWindow())
        if (QLabel* panel = m->statusPanel(1)) panel->setText(text);
}

void frmAutofocus::afterDownload() {
    // The figures are stored one second after the download, when the timer next fires in the
    // OneSecond phase.
    phase_ = Phase::OneSecond;
    timer_.setInterval(1000);
}

// One handler serves every phase: a case that finishes its wait sets the interval to 0 before
// moving on, and the next phase sets its own interval.
void frmAutofocus::onTimer() {
    switch (phase_) {
        case Phase::Idle:
        // Moving waits on the controller's done callback, not on this timer.
        case Phase::Moving:
            timer_.setInterval(0);
            return;
        case Phase::WaitingForFocuser: {
            bool still = false;
            try {
                // A driver error while reading stops the run through focuserFailed.
                still = focuser_.standsStill();
            } catch (const AppError& e) {
                focuserFailed(e.number(), e.description());
                return;
            }
            if (still) {
                timer_.setInterval(0);
                if (lblProg1->text() == kWaitingForFocuserText) lblProg1->clear();
                beginIteration();
            } else if (platform::clock().monotonicMs() >= focuserDeadline_) {
                trace(QStringLiteral("Focuser still moving after ") +
                      QString::number(FocuserController::kMoveTimeoutMs / 1000) +
                      QStringLiteral(" s"));
                stopRun(kMoveTimeoutText);
            } else if (lblProg1->text() != kWaitingForFocuserText) {
                trace(QStringLiteral("Waiting till Focuser finished moving"));
                lblProg1->setText(kWaitingForFocuserText);
            }
            return;
        }
        case Phase::Downloading: {
            // The camera window reports the download once the frame has been
            // routed on, so the analysis has run. A release that came to
            // nothing is reported in place of the frame: no frame will come.
            if (download_ && !download_->downloaded()) {
                setStatus(QString());
                trace(QStringLiteral("Download failed: ") + download_->failure);
                stopRun(refusedText(
                    ReleaseOutcome::refused(ReleaseOutcome::Status::Failed, download_->failure)));
            } else if (download_) {
                timer_.setInterval(0);
                setStatus(QString());
                afterDownload();
            } else if (platform::clock().monotonicMs() >= downloadDeadline_) {
                setStatus(QString());
                trace(QStringLiteral("No download within ") +
                      QString::number(kDownloadTimeoutMs / 1000) + QStringLiteral(" s"));
                stopRun(kDownloadTimeoutText);
            }
            return;
        }
        case Phase::OneSecond:
            timer_.setInterval(0);
            updateProgress(frame_, iteration_);
            StoreImageData(frame_);
            // Frames count from 1 to M_. With M_ 3, frames 1 and 2 lead to another frame and frame
            // 3 ends the iteration.
            if (frame_ < M_)
                nextFrame();
            else
                endIteration();
            return;
        case Phase::Pausing:
            timer_.setInterval(0);
            afterPause();
            return;
        case Phase::CameraBusy:
            timer_.setInterval(0);
            // A busy camera is asked again kBusyRetryMs after the last busy answer.
            releaseFrame();
            return;
    }
}

void frmAutofocus::StoreImageData(int frame) {
    // Only a frame for which a new analysed column arrived, with both widths
    // measured, counts: stale or failed figures would win the vote.
    const FocusAnalysis& fa = FocusAnalysis::instance();
    // Fresh when the analysis generation changed or a new history column arrived after
    // releaseFrame marked them.
    const bool fresh =
        fa.generation() != markGeneration_ || fa.History().lastIndex() != markColumn_;
    const auto h = fa.GetCurrentHFWHM(), v = fa.GetCurrentVFWHM();
    // Both widths must be present and above 0. A stale frame is reported as "not measured", and
    // "Centroid not found" appears only when the fresh analysis found no centroid.
    if (!fresh || !h || !v || *h <= 0 || *v <= 0) {
        // Left out, and the run goes on: said here and in the trace, never in
        // a box that would hold the run until someone answers it.
        const QString why = fresh && fa.lastOutcome() == FocusAnalysis::Outcome::NoCentroid
                                ? QStringLiteral("Centroid not found")
                                : QStringLiteral("not measured");
        const QString text = QStringLiteral("Image ") + QString::number(frame) +
                             QStringLiteral(" of Iteration: ") + QString::number(iteration_) +
                             QStringLiteral(" left out: ") + why;
        trace(text);
        lblLeftOut->setText(text);
        return;
    }
    Figures f;
    f.h = *h;
    f.v = *v;
    // Peak and radial sum are optional and count as 0 when missing.
    f.peak = fa.GetCurrentPeakValue().value_or(0);
    f.radial = fa.GetCurrentRadialSum().value_or(0);
    // Frame n fills slot n−1; framesMeasured_ counts only frames stored here.
    aImageData_[std::size_t(frame - 1)] = f;
    ++framesMeasured_;
}

// Averages only the filled slots: widths 2.0, empty and 3.0 give 2.5 with valid 2. With no slot
// filled every figure stays 0 and valid is 0.
void frmAutofocus::AverageImageData(Figures& avg, int& valid) const {
    avg = {};
    valid = 0;
    for (const auto& f : aImageData_) {
        if (!f) continue;
        avg.h += f->h;
        avg.v += f->v;
        avg.peak += f->peak;
        avg.radial += f->radial;
        ++valid;
    }
    if (valid > 0) {
        avg.h /= float(valid);
        avg.v /= float(valid);
        avg.peak /= float(valid);
        avg.radial /= float(valid);
    }
}

void frmAutofocus::endIteration() {
    Figures avg;
    int valid = 0;
    AverageImageData(avg, valid);
    trace(QStringLiteral(" avgHFWHM:") + Conv::numberText(avg.h));
    trace(QStringLiteral(" avgVFWHM:") + Conv::numberText(avg.v));
    trace(QStringLiteral(" avgPeakValue:") + Conv::numberText(avg.peak));
    trace(QStringLiteral(" avgRadialSum:") + Conv::numberText(avg.radial));
    // A row is added even when no frame was measured, marked invalid, so each iteration has its
    // row.
    AddAverageData(avg, valid > 0);
    // The row is added and charted before the next move, so its label reads the position where its
    // frames were taken.
    UpdateResultsGraph();
    if (iteration_ < N_) {
        const bool in = optDirection[0]->isChecked();
        trace(in ? QStringLiteral("Moving focuser in") : QStringLiteral("Moving focuser Out"));
        std::int16_t a = 0;
        std::vector<std::int32_t> steps;
        try {
            a = Conv::parseInt16(txtMoveAmount->text());
            // A bad amount or a failed driver read stops the run with that error's description.
            steps = in ? focuser_.planMoveIn(a) : focuser_.planMoveOut(a, GetBacklashAmount());
        } catch (const AppError& e) {
            stopRun(e.description());
            return;
        }
        // Set before the move starts, because the done callback can run inside startMoves and
        // onMovesDone continues the run only while the phase is Moving.
        phase_ = Phase::Moving;
        // A move refused at once ends the run, which lets events run: the window may go.
        const QPointer<frmAutofocus> self(this);
        if (!startMoves(steps, true)) {
            stopRun(kFocuserBusyText);
            return;
        }
        // If the move already failed and stopped the run, the phase is no longer Moving and
        // nothing more is traced.
        if (self && phase_ == Phase::Moving)
            trace(QStringLiteral("Waiting till Focuser finished moving"));
        return;
    }
    // After the last iteration the progress shows its final frame, and ending(true) may offer the
    // best position.
    updateProgress(M_, iteration_);
    cbStartAutoFocus->setText(kStartCaption);
    ending(true);
}

void frmAutofocus::AddAverageData(const Figures& avg, bool valid) {
    IterationRow row;
    try {
        // An unreadable position labels the row "()" and marks it unmeasured, so the chart leaves
        // it out.
        row.label = positionLabel(GetFocuserPosition());
    } catch (const AppError&) {
        row.label = QStringLiteral("()");
        valid = false;
    }
    row.HFWHM = avg.h;
    row.VFWHM = avg.v;
    row.peakValue = avg.peak;
    row.RadialSum = avg.radial;
    row.valid = valid;
    aIterationData_.push_back(row);
}

void frmAutofocus::UpdateResultsGraph() {
    trace(QStringLiteral("Updating Autofocus results graph"));
    guarded([&] {
        // show opens the results window if it is closed. The chart takes the rows only when Show
        // Graph Live is ticked, but the window comes forward either way.
        QWidget* w = windows().show(Win::frmAutoFocusRslts);
        auto* results = qobject_cast<frmAutoFocusRslts*>(w);
        if (!results) return;
        if (chShowGraph->isChecked())
            results->showRun(aIterationData_, focuser_.positionReference());
        bringForward(results);
    });
}

void frmAutofocus::afterMove() {
    trace(QStringLiteral("Pausing after focuser move complete"));
    std::int32_t p = 0;
    try {
        p = Conv::parseInt32(txtPauseTime->text());
    } catch (const AppError&) {
        p = 0;
    }
    // Only 1 to 6 seconds cause a pause; "0", "10" or text that is not a number go straight on
    // with no pause.
    if (p >= 1 && p <= 6) {
        phase_ = Phase::Pausing;
        timer_.setInterval(int(p) * 1000);
        return;
    }
    afterPause();
}

void frmAutofocus::afterPause() {
    // The progress line shows the last iteration's final frame before the next iteration begins.
    updateProgress(M_, iteration_);
    beginIteration();
}

void frmAutofocus::updateProgress(int iImageCount, int iIteration) {
    lblProg1->setText(QStringLiteral("Image ") + QString::number(iImageCount) +
                      QStringLiteral(" of Iteration: ") + QString::number(iIteration));
}

void frmAutofocus::stopRun(const QString& message) {
    // Runs once per run; ended_ is cleared again only by startRun.
    if (ended_) return;
    bStopAutoFocus_ = true;
    timer_.setInterval(0);
    // The run's move under way is waited for, not abandoned: until it has
    // ended the window cannot show where the focuser stands.
    if (phase_ == Phase::Moving) {
        // stop drops the unsent steps. A step still under way reports its end later through
        // onMovesDone, which puts progressBeforeWait_ back.
        focuser_.stop();
        if (focuser_.moving()) {
            trace(QStringLiteral("Waiting till Focuser finished moving"));
            progressBeforeWait_ = lblProg1->text();
            lblProg1->setText(kWaitingForFocuserText);
        }
    } else if (phase_ == Phase::WaitingForFocuser) {
        // A run stopped while waiting for the focuser clears the wait notice, since no move of the
        // run is left to report.
        lblProg1->clear();
    }
    // Cleared here in case the camera window never did, so no reader goes on waiting for a
    // download.
    if (state().bWaitingForDownload) state().bWaitingForDownload = false;
    setStatus(QString());
    cbStartAutoFocus->setText(kStartCaption);
    // Said in the window and the trace: no box holds the night on it.
    if (!message.isEmpty()) {
        trace(message);
        lblRunNotice->setText(message);
    }
    // ending(false) never offers the best focus.
    ending(false);
}

void frmAutofocus::ending(bool completed) {
    // stopRun and a completed run both reach here; ended_ turns any second call into a no-op.
    if (ended_) return;
    ended_ = true;
    state().bAutofocusRunning = false;
    underWay_.end();
    phase_ = Phase::Idle;
    timer_.setInterval(0);
    // The offer's question lets events run: the window may go meanwhile.
    const QPointer<frmAutofocus> self(this);
    // Only a run that got through every iteration with no Stop gets the offer.
    if (completed && !bStopAutoFocus_) OfferMoveToBestFocus();
    guarded([&] { FocusAnalysis::instance().StopTheFocusLog(); });
    if (!closedMeanwhile(self)) bringForward(this);
    trace(QStringLiteral("<<<<<<<<<<<<<<Autofocus run finished>>>>>>>>>>>>>>>>>>>"));
    // The rest touches this window's controls, so it is skipped if the window went during the
    // offer.
    if (!self) return;
    unsetCursor();
    setRunButtonEnabled();
    setManualMovesEnabled(true);
    // The results window re-checks its ":Move to" buttons now that the run is over.
    tellResults();
}

void frmAutofocus::OfferMoveToBestFocus() {
    // The results window always gets the final table before its best-focus
    // lookup, so both read the same rows.
    auto* results = windows().ifLoadedAs<frmAutoFocusRslts>(Win::frmAutoFocusRslts);
    // Done before the lookup so the chart and the offer work from the same final rows.
    if (results) results->showRun(aIterationData_, focuser_.positionReference());
    const std::optional<std::int32_t> best = bestFocusPosition(aIterationData_);
    if (!best) {
        trace(QStringLiteral("No measured frames: no best focus position"));
        showWarning(kNoBestFocusText, Msg::OKOnly | Msg::Information);
        return;
    }
    const QPointer<frmAutofocus> self(this);
    // No is the default answer.
    const int answer = Dialogs::msgBox(
        QStringLiteral("Autofocus data collected. Move focuser to best focus position:") +
            QString::number(*best),
        Msg::YesNo | Msg::Question | Msg::DefaultButton2, kDesignCaption);
    // If the window went during the question, nothing more is done.
    if (closedMeanwhile(self)) return;
    if (answer == Msg::Yes) {
        trace(QStringLiteral("Moving focuser to best position:") + QString::number(*best));
        // Goes through cbMoveTo_Click, so the usual link and busy checks apply.
        MoveFocuserToPos(*best);
    }
    // Looked up again because the results window may have closed while the question was open.
    if ((results = windows().ifLoadedAs<frmAutoFocusRslts>(Win::frmAutoFocusRslts))) {
        trace(QStringLiteral("Updating results graph with best focus position data"));
        results->ShowBestFocus();
        bringForward(results);
    }
}

}  // namespace zelmora::focus
