// Two beginnings at once, in the program's own time: the real clock (run
// faster), the camera's events on the library's own thread and each picture
// coming some time after its shutter has closed. While a frame exposes, or its
// picture is on its way, the user begins another. A beginning that is refused
// changes nothing of the frame under way and says why; every picture the
// camera took lands under its own frame's name and is counted once, by its own
// run.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <optional>
#include <tuple>

#include "camera/CameraControlModel.h"
#include "camera/ShutterSpeeds.h"
#include "camera/frmCameraControl.h"
#include "capture/frmAutomate.h"
#include "capture/frmCapture.h"
#include "focus/frmAutofocus.h"
#include "mainwindow/tests/ProgramOnTheSimulators.h"
#include "mainwindow/tests/WaysToBegin.h"
#include "platform/rcsdk/SimCamera.h"
#include "platform/sim/SimSky.h"
#include "platform/time/Clock.h"
#include "shell/AppPaths.h"
#include "shell/ProgramState.h"
#include "shell/WindowRegistry.h"
#include "testing/TestEnv.h"
#include "testing/WhatHappened.h"

using namespace zelmora;
using testenv::Begun;
using testenv::kBegun;
using testenv::kBegunNames;
namespace Msg = zelmora::platform::Msg;

namespace {

class TwoBeginnings : public testenv::ProgramOnTheSimulators {
protected:
    void SetUp() override {
        onTheProgramsOwnClock();
        ProgramOnTheSimulators::SetUp();
    }

    static int exposures() { return int(simrc::captures().size()); }
    // Whatever runs in Image Capture has ended.
    bool runsEnded() {
        capture::frmCapture* cap = captureWindow();
        return passUntil([cap] { return !cap || !cap->runActive(); }, kGenerousMs);
    }
    // What the camera took has been answered, and the program has handled it.
    bool everyPictureCame() {
        const bool came = passUntil([] { return everyExposureAnswered(); }, kGenerousMs);
        settle();
        return came;
    }
};

// --- Camera Control's Release while a bulb frame is open -----------------------------

enum class ReleasedBy { Click, SpaceBar, ClickDuringASequenceStep };
void PrintTo(ReleasedBy r, std::ostream* os) {
    *os << (r == ReleasedBy::Click      ? "a click"
            : r == ReleasedBy::SpaceBar ? "the space bar"
                                        : "a click during a sequence step");
}

class AReleaseDuringABulbFrame : public TwoBeginnings,
                                 public ::testing::WithParamInterface<ReleasedBy> {};

// The control's Release stays on in Bulb. Pressed while a Long run's second
// bulb frame (or a sequence's bulb step) is open, by a click or by the space
// bar on the focused button, it is refused and says why; the open frame keeps
// its name, its flags and its count.
TEST_P(AReleaseDuringABulbFrame, ChangesNothingOfTheFrame) {
    const bool sequence = GetParam() == ReleasedBy::ClickDuringASequenceStep;
    capture::frmCapture* cap = captureOnTheSerialCable();
    ASSERT_NE(cap, nullptr);
    cap->chkUseISO->setChecked(true);
    testenv::ShutterRecord shutter;
    QPointer<capture::frmAutomate> seq;
    if (sequence) {
        const QString file = handWritten("two.txt", "1,6,0,0\r\n1,6,0,0\r\n");
        seq = automateFrom(cap, 1);
        ASSERT_NE(seq, nullptr);
        load(seq, file);
        testenv::dialogs().expectMsgBox(QStringLiteral("Image Quality Setting not on RAW"),
                                        Msg::Yes);
        click(seq, "cbStart");
    } else {
        startLongRun(cap, 2, 6);
    }
    // The second frame open for a second, by the shutter's record.
    ASSERT_TRUE(passUntil(
        [&] {
            return shutter.presses() == 2 &&
                   platform::clock().monotonicMs() >= shutter.opened[1] + 1000;
        },
        kGenerousMs));
    ASSERT_TRUE(sim::SimSky::instance().shutterOpen());
    auto* own = control<QPushButton>(cameraWindow(), "cmdRelease");
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(own->isEnabled()) << "the control's Release is off in Bulb";
    const int fired = simrc::callCount("RCCapture");
    if (GetParam() == ReleasedBy::SpaceBar) {
        own->setFocus();
        QTest::keyClick(own, Qt::Key_Space);
    } else {
        own->click();
    }
    settle();
    // Said while the frame is still open, which keeps its flags.
    ASSERT_TRUE(sim::SimSky::instance().shutterOpen());
    EXPECT_TRUE(state().bWaitingForDownload) << "the open frame's waiting flag was cleared";
    EXPECT_TRUE(cameraWindow()->Vosquin1()->WaitingForDownload());
    EXPECT_EQ(simrc::callCount("RCCapture"), fired) << "the camera was fired in Bulb";
    EXPECT_TRUE(tracedStart(QStringLiteral("Release refused: ") +
                            camera::CameraControlModel::kBulbReleaseText))
        << "the refusal was not said";
    ASSERT_TRUE(sequence ? passUntil([&] { return seq && !seq->sequenceActive(); }, kGenerousMs)
                         : runsEnded());
    ASSERT_TRUE(everyPictureCame());
    const QStringList names = landedNames();
    ASSERT_EQ(names.size(), 2) << names.join(' ').toStdString();
    // Each step of a sequence is a run of its own, whose frame is its first.
    for (int k = 1; k <= 2; ++k) {
        const QRegularExpression own(QStringLiteral("^M31-6s-\\d+-%1$").arg(sequence ? 1 : k));
        EXPECT_TRUE(own.match(names[k - 1]).hasMatch())
            << names[k - 1].toStdString() << ": not frame " << k << "'s name";
    }
    EXPECT_FALSE(tracedStart(QStringLiteral("No picture from the camera")));
    if (sequence)
        EXPECT_EQ(framesTaken(cap->lblRunNotice->text()), std::make_pair(2, 2))
            << cap->lblRunNotice->text().toStdString();
    else
        EXPECT_EQ(cap->lblExpTaken->text(), QStringLiteral("Exposures Taken:2"));
}

INSTANTIATE_TEST_SUITE_P(Releases, AReleaseDuringABulbFrame,
                         ::testing::Values(ReleasedBy::Click, ReleasedBy::SpaceBar,
                                           ReleasedBy::ClickDuringASequenceStep),
                         [](const auto& info) {
                             switch (info.param) {
                                 case ReleasedBy::Click:
                                     return "Clicked";
                                 case ReleasedBy::SpaceBar:
                                     return "ByTheSpaceBar";
                                 case ReleasedBy::ClickDuringASequenceStep:
                                     return "ClickedDuringASequenceStep";
                             }
                             return "";
                         });

// --- A press the camera may ignore, at every shutter speed of 1 s and more -------------

// The shutter speeds the simulated camera offers, from 1 s up, by their codes.
std::vector<int> longShutterSpeeds() {
    std::vector<int> codes;
    for (const std::uint16_t code : simrc::profiles::eos20D().tvValues)
        if (const auto text = camera::ShutterSpeeds::text(code);
            text && camera::ShutterSpeeds::seconds(*text) >= 1.0)
            codes.push_back(code);
    return codes;
}

class APressWhileTheCameraExposes : public TwoBeginnings,
                                    public ::testing::WithParamInterface<int> {};

// Frame A, released at a shutter speed of 1 s or more, is stopped at once; a
// 1 s bulb frame B is pressed where the speed's nominal seconds and the
// camera's own exposure disagree (the camera's 30'' lasts 32 s, its 13'' 12.3
// s), or just after both. Whatever the camera did with B's press, the program
// says the same: a press it took lands as B's picture, counted by B's run; a
// press it ignored is said as such, and no other picture is B's.
TEST_P(APressWhileTheCameraExposes, IsTakenOrIgnoredAsTheCameraDid) {
    const QString tv = *camera::ShutterSpeeds::text(GetParam());
    const double nominalMs = camera::ShutterSpeeds::seconds(tv) * 1000.0;
    capture::frmCapture* cap = captureOnTheSerialCable();
    ASSERT_NE(cap, nullptr);
    setTv(tv);
    shortRun("A", 1);
    ASSERT_TRUE(passUntil([] { return exposures() == 1; }, kGenerousMs));
    const qint64 released = simrc::captures()[0].beganMs;
    const double cameraMs = double(simrc::captures()[0].exposureMs);
    click(cap, "cbExpStop");
    ASSERT_TRUE(passUntil([cap] { return !cap->runActive(); }, kGenerousMs));
    // In the gap between the two when there is one; else just after both.
    const double gap = std::abs(cameraMs - nominalMs);
    const double pressAt =
        gap >= 400 ? (cameraMs + nominalMs) / 2 : std::max(cameraMs, nominalMs) + 200;
    passUntil([&] { return platform::clock().monotonicMs() >= released + qint64(pressAt); },
              kGenerousMs);
    cap->txtObjPrefix->setText(QStringLiteral("B"));
    startLongRun(cap, 1, 1);
    ASSERT_TRUE(runsEnded());
    ASSERT_TRUE(everyPictureCame());
    const auto shots = simrc::captures();
    const bool tookIt = shots.size() == 2 && shots[1].fromBody;
    SCOPED_TRACE(tookIt ? "the camera took B's press" : "the camera ignored B's press");
    // Every picture the camera took is on disk, A's under A's name.
    EXPECT_EQ(picturesHandedOver(), int(shots.size()));
    QStringList names = landedNames();
    names.sort();
    EXPECT_EQ(names, tookIt ? (QStringList{"A-1", "B-1"}) : QStringList{"A-1"})
        << names.join(' ').toStdString();
    EXPECT_EQ(cap->lblExpTaken->text(), QStringLiteral("Exposures Taken:") + (tookIt ? "1" : "0"));
    EXPECT_EQ(tracedStart(QStringLiteral("Frame 1 not taken: the camera ignored the press")),
              !tookIt);
    EXPECT_FALSE(tracedStart(QStringLiteral("Frame 1 not downloaded")));
}

INSTANTIATE_TEST_SUITE_P(ShutterSpeeds, APressWhileTheCameraExposes,
                         ::testing::ValuesIn(longShutterSpeeds()), [](const auto& info) {
                             QString name = *camera::ShutterSpeeds::text(info.param);
                             name.replace(QStringLiteral("''"), QStringLiteral("s"));
                             name.replace(u'.', u'_');
                             if (!name.contains(u's')) name += u's';
                             return "Tv" + name.toStdString();
                         });

// --- Every way of beginning a frame, and another begun while it exposes -----------------

using BegunBegun = std::tuple<Begun, Begun>;

// The pairs where the second way cannot be taken while the first exposes, and why.
std::optional<const char*> cannotFollow(Begun first, Begun second) {
    const bool firstFocus = testenv::inFocusMode(first);
    if (firstFocus && !testenv::inFocusMode(second) && second != Begun::CameraControlRelease)
        return "Image Capture, which takes it, is not open in focus mode";
    if (second == Begun::AutofocusFrame && !firstFocus)
        return "autofocus measures a star on a focus frame: it runs in focus mode";
    if (second == Begun::AutofocusFrame && first == Begun::AutofocusFrame)
        return "while autofocus runs its Start is its Stop";
    return std::nullopt;
}

class EveryFrameBegunTwice : public TwoBeginnings,
                             public ::testing::WithParamInterface<BegunBegun> {
protected:
    Begun first() const { return std::get<0>(GetParam()); }
    Begun second() const { return std::get<1>(GetParam()); }

    QString focusImages() const {
        return AppPaths::join(testenv::appDir(), QStringLiteral("FocusImages"));
    }
    void saveFocusImages() {
        auto* box = control<QCheckBox>(cameraWindow(), "chSaveFocus");
        if (box && !box->isChecked()) click(cameraWindow(), "chSaveFocus");
    }
    // Every picture file in the folders frames go to, by path.
    QSet<QString> filesOnDisk() const {
        QSet<QString> files;
        for (const QString& folder : {lights(), focusImages(), testenv::appDir(), shownFolder_})
            if (!folder.isEmpty())
                for (const QString& f : QDir(folder).entryList(
                         {QStringLiteral("*.JPG"), QStringLiteral("*.jpg")}, QDir::Files))
                    files.insert(QDir(folder).absoluteFilePath(f));
        return files;
    }
    int filesLanded() const { return int((filesOnDisk() - before_).size()); }
    int landedAs(const QString& pattern) const {
        const QRegularExpression re(pattern);
        int n = 0;
        for (const QString& name : landedNames())
            if (re.match(name).hasMatch()) ++n;
        return n;
    }

    // Autofocus set up on a focus frame's star, to be started as the second way.
    void prepareAutofocus() {
        ASSERT_TRUE(starPickedOnAFocusFrame());
        af_ = autofocusOnTheSimulatedFocuser(2);
        ASSERT_NE(af_, nullptr);
        pass(3000);
    }

    // Begins the first frame its way; returns once the camera has been exposing it for 1 s.
    void beginTheFirst() {
        std::function<bool()> exposing = [] { return sim::SimSky::instance().shutterOpen(); };
        const bool focusMode = testenv::inFocusMode(first());
        if (focusMode) {
            connectToTheCamera();
            setTv(QStringLiteral("4''"));
            saveFocusImages();
            if (second() == Begun::AutofocusFrame) prepareAutofocus();
            ASSERT_FALSE(HasFatalFailure());
        } else {
            ASSERT_NE(captureOnTheSerialCable(), nullptr);
            captureWindow()->chkUseISO->setChecked(true);
        }
        shownFolder_ = cameraWindow()->Vosquin1()->SavePath();
        before_ = filesOnDisk();
        handedAtStart_ = picturesHandedOver();
        const int already = exposures();
        const auto exposed = [already](int n) {
            return [already, n] { return exposures() == already + n; };
        };
        switch (first()) {
            case Begun::ShortRun:
                setTv(QStringLiteral("4''"));
                ASSERT_NE(shortRun("A", 2), nullptr);
                exposing = exposed(1);
                break;
            case Begun::BulbRun:
                captureWindow()->txtObjPrefix->setText(QStringLiteral("B"));
                startLongRun(captureWindow(), 2, 6);
                break;
            case Begun::SequenceStep: {
                const QString file = handWritten("two.txt", "1,6,0,0\r\n1,6,0,0\r\n");
                seq_ = automateFrom(captureWindow(), 1);
                ASSERT_NE(seq_, nullptr);
                load(seq_, file);
                testenv::dialogs().expectMsgBox(QStringLiteral("Image Quality Setting not on RAW"),
                                                Msg::Yes);
                click(seq_, "cbStart");
                break;
            }
            case Begun::FocusFrame:
                toolbar(19);  // "Shutter Release"
                exposing = exposed(1);
                break;
            case Begun::ContinuousFocusing:
                main->lbInterval()->setText(QStringLiteral("8"));
                toolbar(13);  // "Start Continuous Focus Capture"
                exposing = exposed(1);
                break;
            case Begun::AutofocusFrame:
                prepareAutofocus();
                ASSERT_FALSE(HasFatalFailure());
                click(af_, "cbStartAutoFocus");
                autofocusStarted_ = true;
                exposing = exposed(2);
                break;
            case Begun::CameraControlRelease:
                setTv(QStringLiteral("4''"));
                click(cameraWindow(), "cmdRelease");
                exposing = exposed(1);
                break;
            case Begun::ManualPress:
                captureWindow()->TabStrip1->setCurrentIndex(1);  // "Long": the camera in Bulb
                deliver();
                click(captureWindow(), "cbPressShutter");
                break;
        }
        ASSERT_TRUE(passUntil(exposing, kGenerousMs)) << "the first frame was not begun";
        pass(1000);
    }

    // The second way, taken as the user would; false when its control is off.
    bool beginTheSecond() {
        // A frame by hand or a second run is named apart from the first's.
        if (capture::frmCapture* cap = captureWindow())
            cap->txtObjPrefix->setText(QStringLiteral("H"));
        const auto pressIfOn = [this](QWidget* in, const char* name) {
            auto* b = in ? in->findChild<QAbstractButton*>(QString::fromLatin1(name)) : nullptr;
            if (!b || !b->isEnabled()) return false;
            b->click();
            return true;
        };
        const auto toolbarIfOn = [this](int index) {
            QAction* a = main->button(index);
            if (!a || !a->isEnabled()) return false;
            a->trigger();
            return true;
        };
        capture::frmCapture* cap = captureWindow();
        switch (second()) {
            case Begun::ShortRun:
            case Begun::BulbRun:
                if (!cap || cap->runActive() || !cap->cbExpStart->isEnabled()) return false;
                cap->TabStrip1->setCurrentIndex(second() == Begun::ShortRun ? 0 : 1);
                if (!cap->cbExpStart->isEnabled()) return false;
                cap->txtExpCount->setText(QStringLiteral("1"));
                cap->txtExpMin->setText(QStringLiteral("0"));
                cap->txtExpSec->setText(QStringLiteral("3"));
                cap->txtLeadIn->setText(QStringLiteral("0"));
                cap->txtTimeBetween->setText(QStringLiteral("0"));
                return pressIfOn(cap, "cbExpStart");
            case Begun::SequenceStep: {
                if (!cap || !cap->findChild<QAbstractButton*>("cbAutomate")->isEnabled())
                    return false;
                const QString file = handWritten("one.txt", "1,3,0,0\r\n");
                QPointer<capture::frmAutomate> seq = automateFrom(cap, 1);
                if (!seq) return false;
                // The user's own boxes while the first goes on: the file chosen,
                // and the question Start asks before a sequence starts (a refused
                // Start asks nothing).
                testenv::dialogs().expectOpenFile(file).duringRun();
                click(seq, "cbLoadFile");
                const int refused = int(
                    testenv::traceLines().filter(QStringLiteral("Start Sequence refused")).size());
                testenv::dialogs()
                    .expectMsgBox(QStringLiteral("Image Quality Setting not on RAW"), Msg::Yes)
                    .duringRun();
                if (!pressIfOn(seq, "cbStart")) return false;
                if (testenv::traceLines().filter(QStringLiteral("Start Sequence refused")).size() >
                    refused) {
                    testenv::dialogs().clear();
                    return false;
                }
                if (!seq_) seq_ = seq;
                return true;
            }
            case Begun::FocusFrame:
                return toolbarIfOn(19);  // "Shutter Release"
            case Begun::ContinuousFocusing:
                main->lbInterval()->setText(QStringLiteral("8"));
                return toolbarIfOn(13);
            case Begun::AutofocusFrame:
                autofocusStarted_ = pressIfOn(af_, "cbStartAutoFocus");
                return autofocusStarted_;
            case Begun::CameraControlRelease:
                return pressIfOn(cameraWindow(), "cmdRelease");
            case Begun::ManualPress:
                if (!pressIfOn(cap, "cbPressShutter")) return false;
                after(2000, [this] {
                    if (capture::frmCapture* c = captureWindow())
                        if (auto* b = c->findChild<QAbstractButton*>("cbReleaseShutter"))
                            if (b->isEnabled()) b->click();
                });
                return true;
        }
        return false;
    }

    // Whatever took frames goes to its end; a loop or a held press is ended by the user.
    void toTheEnd() {
        const bool continuous =
            first() == Begun::ContinuousFocusing || second() == Begun::ContinuousFocusing;
        // An autofocus run that reaches its end says where best focus is: the
        // user started it, and its box waits for them.
        if (autofocusStarted_)
            testenv::dialogs().expectMsgBox(QStringLiteral("Autofocus data collected"));
        pass(3000);
        if (first() == Begun::ManualPress)
            if (capture::frmCapture* cap = captureWindow()) click(cap, "cbReleaseShutter");
        if (continuous && main->button(15)->isEnabled()) toolbar(15);  // Stop
        ASSERT_TRUE(runsEnded());
        ASSERT_TRUE(passUntil([this] { return !seq_ || !seq_->sequenceActive(); }, kGenerousMs));
        ASSERT_TRUE(passUntil([this] { return !af_ || !af_->running(); }, kGenerousMs));
        if (continuous && main->button(15)->isEnabled()) toolbar(15);
        ASSERT_TRUE(everyPictureCame());
    }

    QPointer<capture::frmAutomate> seq_;
    QPointer<focus::frmAutofocus> af_;
    QString shownFolder_;
    QSet<QString> before_;
    int handedAtStart_ = 0;
    bool autofocusStarted_ = false;
};

// A frame begun each way, and while the camera exposes it another begun each
// way: every picture the camera took is on disk under its own frame's name and
// counted once by its own run; a second beginning its window or the camera
// refuses leaves the first frame's name, count and flags as they were.
TEST_P(EveryFrameBegunTwice, EachPictureLandsAsItsOwnFrames) {
    if (const auto why = cannotFollow(first(), second())) GTEST_SKIP() << *why;
    beginTheFirst();
    ASSERT_FALSE(HasFatalFailure());
    const bool runWaits =
        first() == Begun::ShortRun || first() == Begun::BulbRun || first() == Begun::SequenceStep;
    const int handedBefore = picturesHandedOver();
    const bool begun = beginTheSecond();
    SCOPED_TRACE(begun ? "the second was begun" : "the second's control was off");
    pass(200);
    // A run is not pressed over a shutter held by hand, and Start says why.
    if (first() == Begun::ManualPress && second() == Begun::BulbRun)
        EXPECT_EQ(captureWindow()->lblStartHint->text(), capture::frmCapture::kShutterHeldText);
    // The first frame still exposing or on its way keeps its flags.
    if (runWaits && picturesHandedOver() == handedBefore)
        EXPECT_TRUE(state().bWaitingForDownload) << "the first frame's waiting flag was cleared";
    toTheEnd();
    ASSERT_FALSE(HasFatalFailure());

    // Every picture the camera took was handed over and is on disk, once.
    EXPECT_EQ(picturesHandedOver(), exposures()) << "pictures the camera took did not land";
    const QSet<QString> landed = filesOnDisk() - before_;
    EXPECT_EQ(int(landed.size()), picturesHandedOver() - handedAtStart_)
        << QStringList(landed.values()).join(' ').toStdString();
    // The first frame's picture under its own name.
    switch (first()) {
        case Begun::ShortRun:
            EXPECT_EQ(landedAs(QStringLiteral("^A-4s-\\d+-[12]$")),
                      captureWindow()->lblExpTaken->text().mid(16).toInt())
                << landedNames().join(' ').toStdString();
            EXPECT_GE(landedAs(QStringLiteral("^A-4s-\\d+-1$")), 1);
            break;
        case Begun::BulbRun:
            EXPECT_EQ(landedAs(QStringLiteral("^B-6s-\\d+-1$")), 1)
                << landedNames().join(' ').toStdString();
            EXPECT_EQ(QStringLiteral("Exposures Taken:") +
                          QString::number(landedAs(QStringLiteral("^B-6s-\\d+-[12]$"))),
                      captureWindow()->lblExpTaken->text());
            break;
        case Begun::SequenceStep: {
            // Each step is a run of its own: both steps' frames are their runs' first.
            EXPECT_GE(landedAs(QStringLiteral("^M31-6s-\\d+-1$")), 1)
                << landedNames().join(' ').toStdString();
            const auto said = framesTaken(captureWindow()->lblRunNotice->text());
            if (said.first >= 0)
                EXPECT_EQ(said.first, landedAs(QStringLiteral("^M31-6s-\\d+-\\d$")))
                    << captureWindow()->lblRunNotice->text().toStdString();
            break;
        }
        case Begun::FocusFrame:
        case Begun::ContinuousFocusing:
        case Begun::AutofocusFrame:
            EXPECT_EQ(
                int(QDir(focusImages())
                        .entryList({QStringLiteral("[0-9][0-9][0-9][0-9]Focus*.jpg")}, QDir::Files)
                        .size()),
                exposures())
                << QDir(focusImages()).entryList(QDir::Files).join(' ').toStdString();
            break;
        case Begun::CameraControlRelease:
            EXPECT_EQ(landedAs(QStringLiteral("^M31-4s-\\d+-1$")), 1)
                << landedNames().join(' ').toStdString();
            break;
        case Begun::ManualPress:
            EXPECT_EQ(landedAs(QStringLiteral("^M31-\\d+s-\\d+-1$")), 1)
                << landedNames().join(' ').toStdString();
            break;
    }
    // A second run counts its own frames only.
    if (begun && (second() == Begun::ShortRun || second() == Begun::BulbRun))
        EXPECT_EQ(QStringLiteral("Exposures Taken:") +
                      QString::number(landedAs(QStringLiteral("^H-\\d+s-\\d+-1$"))),
                  captureWindow()->lblExpTaken->text())
            << landedNames().join(' ').toStdString();
    EXPECT_FALSE(sim::SimSky::instance().shutterOpen());
}

INSTANTIATE_TEST_SUITE_P(WaysToBeginTwice, EveryFrameBegunTwice,
                         ::testing::Combine(::testing::ValuesIn(kBegun),
                                            ::testing::ValuesIn(kBegun)),
                         [](const ::testing::TestParamInfo<BegunBegun>& info) {
                             return std::string(kBegunNames[int(std::get<0>(info.param))]) +
                                    "Then" + kBegunNames[int(std::get<1>(info.param))];
                         });

}  // namespace
