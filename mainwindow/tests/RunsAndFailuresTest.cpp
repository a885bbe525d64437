// Once a run has started, what a layer beneath it cannot do reaches the run:
// the run names it in its notice and the trace, and goes on or ends as its own
// rules say; no box waits on a person. Every kind of run against every failure
// a layer beneath it can report, in the program's own time (the real clock run
// faster, the camera's events on the library's own thread). A failure that
// cannot reach a kind of run is skipped, and says why.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <cerrno>
#include <optional>
#include <string>
#include <tuple>

#include "cables/CableSetup.h"
#include "cables/SerialPort.h"
#include "camera/ctlFolderMonitor.h"
#include "camera/frmCameraControl.h"
#include "capture/PlannedRun.h"
#include "capture/frmAutomate.h"
#include "capture/frmCapture.h"
#include "focus/frmAutofocus.h"
#include "mainwindow/tests/ProgramOnTheSimulators.h"
#include "platform/drivers/FocuserSimulator.h"
#include "platform/os/FileWrite.h"
#include "platform/ports/SerialLines.h"
#include "platform/ports/SimContact.h"
#include "platform/rcsdk/SimCamera.h"
#include "platform/sim/SimSky.h"
#include "shell/WindowRegistry.h"
#include "testing/TestEnv.h"
#include "vosquin/VosquinHost.h"

using namespace zelmora;
namespace Msg = zelmora::platform::Msg;

namespace {

// Every kind of run the user starts and leaves to go on by itself.
enum class Kind {
    ShortRun,            // Image Capture's Short Exposures, two 4'' frames
    LongRun,             // its Long Exposures, two 6 s bulb frames on the serial cable
    ShortStep,           // a sequence of two steps of one 4'' frame
    BulbStep,            // a sequence of two steps of one 6 s bulb frame
    AutofocusRun,        // two iterations of one frame each
    ContinuousFocusing,  // 4'' focus frames, one every 8 s
    FolderMonitoring,    // the camera window's folder monitor
};
constexpr Kind kKinds[] = {Kind::ShortRun,        Kind::LongRun,      Kind::ShortStep,
                           Kind::BulbStep,        Kind::AutofocusRun, Kind::ContinuousFocusing,
                           Kind::FolderMonitoring};
const char* const kKindNames[] = {"AShortRun",       "ALongRun",       "AShortStep",
                                  "ABulbStep",       "AnAutofocusRun", "ContinuousFocusing",
                                  "FolderMonitoring"};

// Every failure a layer beneath a run can report.
enum class Failure {
    PortUnavailable,  // the serial adapter goes away after the first frame
    PortNotOpened,    // the serial port cannot be opened
    SignalNotValid,   // the cable's signal line made CTS in Port Setup mid-run
    CameraError,      // the camera's first exposure ends in a hardware error
    DiskFull,         // no picture can be written where the pictures go
    SaveFolderGone,   // the folder the pictures (or the watched files) are in is removed
    NameTooLong,      // an object name too long for a file name
    FocuserBusy,      // the focuser never stops moving
    FocuserFailing,   // every move of the focuser fails
};
constexpr Failure kFailures[] = {
    Failure::PortUnavailable, Failure::PortNotOpened, Failure::SignalNotValid,
    Failure::CameraError,     Failure::DiskFull,      Failure::SaveFolderGone,
    Failure::NameTooLong,     Failure::FocuserBusy,   Failure::FocuserFailing};
const char* const kFailureNames[] = {"PortUnavailable", "PortNotOpened", "SignalNotValid",
                                     "CameraError",     "DiskFull",      "SaveFolderGone",
                                     "NameTooLong",     "FocuserBusy",   "FocuserFailing"};

bool isSequence(Kind r) {
    return r == Kind::ShortStep || r == Kind::BulbStep;
}
bool onTheCable(Kind r) {
    return r == Kind::LongRun || r == Kind::BulbStep;
}
bool focusFrames(Kind r) {
    return r == Kind::AutofocusRun || r == Kind::ContinuousFocusing;
}
bool capturesFrames(Kind r) {
    return !focusFrames(r) && r != Kind::FolderMonitoring;
}

// Why a failure cannot reach a kind of run, if it cannot.
std::optional<std::string> cannotReach(Kind r, Failure f) {
    const bool takesFrames = r != Kind::FolderMonitoring;
    switch (f) {
        case Failure::PortUnavailable:
        case Failure::PortNotOpened:
        case Failure::SignalNotValid:
            if (!takesFrames) return "it takes no frame: it reads what another program writes";
            if (!onTheCable(r)) return "the camera times its frames: the shutter cable is not used";
            return std::nullopt;
        case Failure::CameraError:
        case Failure::DiskFull:
            if (!takesFrames) return "it takes no frame and writes no picture";
            return std::nullopt;
        case Failure::SaveFolderGone:
            if (focusFrames(r))
                return "its frames go to the program's own folder, made again for every picture";
            return std::nullopt;
        case Failure::NameTooLong:
            if (!capturesFrames(r)) return "it names no frame";
            return std::nullopt;
        case Failure::FocuserBusy:
        case Failure::FocuserFailing:
            if (r != Kind::AutofocusRun) return "it moves no focuser";
            return std::nullopt;
    }
    return std::nullopt;
}

// What the run says of the failure, in its notice and the trace.
QString named(Kind r, Failure f) {
    switch (f) {
        case Failure::PortUnavailable:
        case Failure::PortNotOpened:
            return QStringLiteral("Com Port COM1 not available. Check your serial port settings.");
        case Failure::SignalNotValid:
            return QStringLiteral("signal line CTS is not valid");
        case Failure::CameraError:
            return QStringLiteral("Error:");
        case Failure::DiskFull:
            return QString::fromLocal8Bit(std::strerror(ENOSPC));
        case Failure::SaveFolderGone:
            // The picture lands all the same, in the folder made again.
            return r == Kind::FolderMonitoring ? QStringLiteral("The watched folder is gone")
                                               : QStringLiteral("was made again");
        case Failure::NameTooLong:
            return capture::PlannedRun::kNamesShortenedText;
        case Failure::FocuserBusy:
            return focus::frmAutofocus::kMoveTimeoutText;
        case Failure::FocuserFailing:
            return QStringLiteral("The focuser motor stalled");
    }
    return {};
}

// Of a run's two frames, how many pictures the failure leaves it to take by its
// own rules: a press that closes no contact ends a run; a frame whose picture
// does not come is missing and the run goes on; a disk stays full.
int takenDespite(Failure f) {
    switch (f) {
        case Failure::PortUnavailable:
        case Failure::SignalNotValid:
        case Failure::CameraError:
            return 1;
        case Failure::PortNotOpened:
        case Failure::DiskFull:
            return 0;
        default:
            return 2;
    }
}

// Of a bulb run's two frames (or a sequence's two steps), how many the cable
// opens: the frame after the failure is not pressed.
int pressedDespite(Failure f) {
    switch (f) {
        case Failure::PortNotOpened:
            return 0;
        case Failure::PortUnavailable:
        case Failure::SignalNotValid:
            return 1;
        default:
            return 2;
    }
}

// The simulated serial port, which can be unplugged (from then on it opens
// nothing and drives no line: the lines it held drop) or never open at all.
class UnpluggableSerial : public ports::SerialLines {
public:
    UnpluggableSerial() : sim_(ports::skyContact()) {}
    Status open(const std::string& name) override {
        if (unplugged_) return Status::OpenFailed;
        return sim_.open(name);
    }
    bool setLines(bool dtr, bool rts) override { return !unplugged_ && sim_.setLines(dtr, rts); }
    void close() override { sim_.close(); }
    bool isOpen() const override { return !unplugged_ && sim_.isOpen(); }
    void unplug() {
        unplugged_ = true;
        sim_.close();
    }

private:
    ports::SimSerialLines sim_;
    bool unplugged_ = false;
};

using RunFailure = std::tuple<Kind, Failure>;

class EveryRunAndFailure : public testenv::ProgramOnTheSimulators,
                           public ::testing::WithParamInterface<RunFailure> {
protected:
    Kind kind() const { return std::get<0>(GetParam()); }
    Failure failure() const { return std::get<1>(GetParam()); }

    void SetUp() override {
        onTheProgramsOwnClock();
        ProgramOnTheSimulators::SetUp();
        listener_ = sim::SimSky::instance().addShutterListener(
            [this](const sim::ShutterEvent& e) { shutterEvent(e.open); });
    }
    void TearDown() override {
        sim::SimSky::instance().removeShutterListener(listener_);
        platform::failWritesIn({}, 0);
        ProgramOnTheSimulators::TearDown();
    }

    // --- Before Start ----------------------------------------------------------

    QString watched() const { return QDir(testenv::appDir()).filePath("Remote"); }

    // The run's windows, made ready as a user does before Start.
    void setUpTheRun() {
        switch (kind()) {
            case Kind::ShortRun:
            case Kind::ShortStep:
                connectToTheCamera();
                switchToCaptureMode();
                setTv("4''");
                break;
            case Kind::LongRun:
            case Kind::BulbStep:
                ASSERT_NE(captureOnTheSerialCable(), nullptr);
                break;
            case Kind::AutofocusRun:
                connectToTheCamera();
                setTv("4''");
                ASSERT_TRUE(starPickedOnAFocusFrame());
                af_ = autofocusOnTheSimulatedFocuser(2);
                ASSERT_NE(af_, nullptr);
                pass(3000);
                break;
            case Kind::ContinuousFocusing:
                connectToTheCamera();
                setTv("4''");
                main->lbInterval()->setText(QStringLiteral("8"));
                break;
            case Kind::FolderMonitoring: {
                menu("mnuConnect");
                ASSERT_NE(cameraWindow(), nullptr);
                click(cameraWindow(), "cmdMonitorFolder");
                panel_ = cameraWindow()->folderMonitor();
                ASSERT_NE(panel_, nullptr);
                QDir().mkpath(watched());
                testenv::dialogs().expectFolder(watched());
                click(panel_, "cmdBrowseMonitor");
                break;
            }
        }
        if (isSequence(kind())) {
            const bool shortSteps = kind() == Kind::ShortStep;
            const QString file =
                handWritten("two.txt", shortSteps ? "1,\"4''\",0,0\r\n1,\"4''\",0,0\r\n"
                                                  : "1,6,0,0\r\n1,6,0,0\r\n");
            seq_ = automateFrom(captureWindow(), shortSteps ? 0 : 1);
            ASSERT_NE(seq_, nullptr);
            load(seq_, file);
        }
    }

    // Where the run's pictures go.
    QString picturesFolder() const {
        if (focusFrames(kind())) return cameraWindow()->Vosquin1()->FocusSavePath();
        return lights();
    }

    // The failure made ready to happen, as far as it is before Start.
    void arm() {
        switch (failure()) {
            case Failure::PortUnavailable:
            case Failure::PortNotOpened: {
                // The port enabled in Port Setup is on an adapter of its own.
                cables::SerialPort::CloseComPort();
                serial_ = std::make_shared<UnpluggableSerial>();
                cables::cableSetup().serial = serial_;
                if (failure() == Failure::PortNotOpened) serial_->unplug();
                break;
            }
            case Failure::SignalNotValid:
                // Port Setup stays open: the signal is changed there as the run goes on.
                menu("mnuPortSetup");
                ASSERT_NE(windows().ifLoaded(Win::frmSelectPort), nullptr);
                break;
            case Failure::CameraError:
                simrc::failCall("Exposure", RC_COMP_CAMERA | RC_ERR_INTERNAL);
                break;
            case Failure::DiskFull: {
                const QString folder = picturesFolder();
                ASSERT_FALSE(folder.isEmpty());
                platform::failWritesIn(folder.toStdString(), ENOSPC);
                break;
            }
            case Failure::NameTooLong:
                captureWindow()->txtObjPrefix->setText(QStringLiteral("Road 3 ") +
                                                       QString(253, u'M'));
                break;
            case Failure::FocuserBusy:
            case Failure::FocuserFailing: {
                auto* focuser = dynamic_cast<drivers::FocuserSimulator*>(af_->focuser().oFocuser());
                ASSERT_NE(focuser, nullptr);
                drivers::FocuserSimulator::Config c = focuser->config();
                (failure() == Failure::FocuserBusy ? c.movingStuck : c.moveFails) = true;
                focuser->setConfig(c);
                break;
            }
            case Failure::SaveFolderGone:
                break;
        }
    }

    // --- Start, and what happens as the run goes on ---------------------------

    void start() {
        shownAtStart_ = testenv::dialogs().shown().size();
        tracedAtStart_ = testenv::traceLines().size();
        capture::frmCapture* cap = captureWindow();
        switch (kind()) {
            case Kind::ShortRun:
                cap->TabStrip1->setCurrentIndex(0);
                cap->txtExpCount->setText(QStringLiteral("2"));
                cap->txtLeadIn->setText(QStringLiteral("0"));
                cap->txtTimeBetween->setText(QStringLiteral("0"));
                click(cap, "cbExpStart");
                break;
            case Kind::LongRun:
                startLongRun(cap, 2, 6);
                break;
            case Kind::ShortStep:
            case Kind::BulbStep:
                // Asked by Start, before the sequence starts.
                testenv::dialogs().expectMsgBox(QStringLiteral("Image Quality Setting not on RAW"),
                                                Msg::Yes);
                click(seq_, "cbStart");
                shownAtStart_ = testenv::dialogs().shown().size();
                break;
            case Kind::AutofocusRun:
                click(af_, "cbStartAutoFocus");
                break;
            case Kind::ContinuousFocusing:
                statuses_ =
                    std::make_unique<QSignalSpy>(oMainCamera().get(), &clsCamera::StatusInfoUpdate);
                toolbar(13);  // "Start Continuous Focus Capture"
                break;
            case Kind::FolderMonitoring:
                // Monitoring runs inside the Start click: the folder goes once it is
                // watched (the first pass with monitoring on comes just before its
                // watch is set, and what it posts runs once it is), and the user
                // stops a monitor that never noticed, long after it should have.
                atTheFirstPassWhere([] { return state().bFolderMonitoring; },
                                    [this] { QDir(watched()).removeRecursively(); }, folderGone_);
                after(kGenerousMs, [this] {
                    if (panel_ && panel_->monitoring()) {
                        stoppedByHand_ = true;
                        click(panel_, "cmdStop");
                    }
                });
                click(panel_, "cmdStart");
                break;
        }
        // Gone while the run's first frame exposes, its picture still to come.
        if (failure() == Failure::SaveFolderGone && kind() != Kind::FolderMonitoring)
            QDir(lights()).removeRecursively();
    }

    // The sky's shutter on the cable: the failure that comes with its frames.
    void shutterEvent(bool open) {
        if (open) ++opened_;
        // After the first frame's release: the adapter is pulled out.
        if (failure() == Failure::PortUnavailable && !open && opened_ == 1 && serial_)
            serial_->unplug();
        // While the first frame exposes, the line is changed in Port Setup.
        if (failure() == Failure::SignalNotValid && open && opened_ == 1)
            asUser([this] {
                QWidget* setup = windows().ifLoaded(Win::frmSelectPort);
                ASSERT_NE(setup, nullptr);
                control<QComboBox>(setup, "comboSerialSignal")
                    ->setCurrentText(QStringLiteral("CTS"));
            });
    }

    bool underWay() const {
        switch (kind()) {
            case Kind::ShortRun:
            case Kind::LongRun:
                return captureWindow() && captureWindow()->runActive();
            case Kind::ShortStep:
            case Kind::BulbStep:
                return seq_ && seq_->sequenceActive();
            case Kind::AutofocusRun:
                return af_ && af_->running();
            case Kind::ContinuousFocusing:
                return main->button(15)->isEnabled();
            case Kind::FolderMonitoring:
                return panel_ && panel_->monitoring();
        }
        return false;
    }

    // What the run says, in its own window.
    QString notice() const {
        switch (kind()) {
            case Kind::ShortRun:
            case Kind::LongRun:
            case Kind::ShortStep:
            case Kind::BulbStep:
                return captureWindow() ? captureWindow()->lblRunNotice->text() : QString();
            case Kind::AutofocusRun: {
                auto* l = af_ ? af_->findChild<QLabel*>(QStringLiteral("lblRunNotice")) : nullptr;
                return l ? l->text() : QString();
            }
            case Kind::ContinuousFocusing: {
                // The camera's status line, as it showed.
                QStringList said;
                if (statuses_)
                    for (const QList<QVariant>& s : *statuses_) said << s.at(0).toString();
                return said.join(u'\n');
            }
            case Kind::FolderMonitoring: {
                auto* l = panel_ ? panel_->findChild<QLabel*>(QStringLiteral("lblMonitorNotice"))
                                 : nullptr;
                return l ? l->text() : QString();
            }
        }
        return {};
    }

    QString tracedSinceStart() const {
        return testenv::traceLines().mid(tracedAtStart_).join(u'\n');
    }
    QString shownSinceStart() const {
        QStringList out;
        const auto& shown = testenv::dialogs().shown();
        for (std::size_t i = shownAtStart_; i < shown.size(); ++i) out << shown[i].text;
        return out.join(u'\n');
    }

    std::shared_ptr<UnpluggableSerial> serial_;
    QPointer<capture::frmAutomate> seq_;
    QPointer<focus::frmAutofocus> af_;
    QPointer<camera::ctlFolderMonitor> panel_;
    std::unique_ptr<QSignalSpy> statuses_;
    std::size_t shownAtStart_ = 0;
    qsizetype tracedAtStart_ = 0;
    int listener_ = 0;
    int opened_ = 0;
    bool stoppedByHand_ = false;
    bool folderGone_ = false;
};

TEST_P(EveryRunAndFailure, TheRunNamesItAndGoesOnOrEndsByItsOwnRules) {
    if (const auto why = cannotReach(kind(), failure())) GTEST_SKIP() << *why;
    setUpTheRun();
    ASSERT_FALSE(HasFatalFailure());
    arm();
    ASSERT_FALSE(HasFatalFailure());
    const int firedBefore = simrc::callCount("RCCapture");
    start();
    ASSERT_FALSE(HasFatalFailure());

    const QString failureText = named(kind(), failure());
    if (kind() == Kind::ContinuousFocusing) {
        // The loop goes on: the frame after the failed one is fired all the same.
        EXPECT_TRUE(passUntil(
            [&] {
                return simrc::callCount("RCCapture") >= firedBefore + 2 &&
                       notice().contains(failureText);
            },
            kGenerousMs));
        EXPECT_TRUE(underWay()) << "continuous focusing ended";
        toolbar(15);  // "Stop Continuous Focus Capture"
    } else {
        EXPECT_TRUE(passUntil([this] { return !underWay(); }, kGenerousMs))
            << "the run never ended";
        EXPECT_FALSE(stoppedByHand_) << "the monitor went on watching a folder that has gone";
    }
    pass(3000);

    EXPECT_EQ(shownSinceStart().toStdString(), "") << "a box came up after Start";
    EXPECT_TRUE(notice().contains(failureText))
        << "the run's notice: \"" << notice().toStdString() << "\"; expected it to name \""
        << failureText.toStdString() << "\"";
    EXPECT_TRUE(tracedSinceStart().contains(failureText))
        << "the trace does not name \"" << failureText.toStdString() << "\"";

    // What the run did by its own rules, against what happened: the frames the
    // cable opened, the pictures that landed, and the run's own count of them.
    if (onTheCable(kind())) EXPECT_EQ(opened_, pressedDespite(failure()));
    if (capturesFrames(kind())) {
        passUntil([&] { return int(filesIn(lights()).size()) >= takenDespite(failure()); },
                  kGenerousMs);
        const int landed = int(filesIn(lights()).size());
        EXPECT_EQ(landed, takenDespite(failure())) << filesIn(lights()).join(' ').toStdString();
        const int counted = isSequence(kind())
                                ? framesTaken(notice()).first
                                : captureWindow()->lblExpTaken->text().mid(16).toInt();
        // A picture the busy machine handed over after its frame's time was up
        // is missing by the run's rule, and said so.
        if (counted != landed)
            EXPECT_TRUE(tracedSinceStart().contains(QStringLiteral("no picture within")))
                << "counted " << counted << " of " << landed << " pictures that landed";
        EXPECT_LE(counted, landed);
    }
    EXPECT_FALSE(sim::SimSky::instance().shutterOpen());
}

INSTANTIATE_TEST_SUITE_P(Table, EveryRunAndFailure,
                         ::testing::Combine(::testing::ValuesIn(kKinds),
                                            ::testing::ValuesIn(kFailures)),
                         [](const ::testing::TestParamInfo<RunFailure>& info) {
                             return std::string(kKindNames[int(std::get<0>(info.param))]) + "With" +
                                    kFailureNames[int(std::get<1>(info.param))];
                         });

}  // namespace
