// A sequence is the run a user starts and leaves for the night. In the
// program's own time (the real clock run faster, the camera's events on the
// library's own thread), from Load to its end: nothing waits on a person once
// Start Sequence has been answered, every step of the file is run or named,
// and the frames on disk are those the sequence says it took.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>

#include "camera/frmCameraControl.h"
#include "capture/frmAutomate.h"
#include "capture/frmCapture.h"
#include "mainwindow/tests/ProgramOnTheSimulators.h"
#include "platform/rcsdk/SimCamera.h"
#include "platform/sim/SimSky.h"
#include "shell/WindowRegistry.h"
#include "testing/TestEnv.h"
#include "vosquin/VosquinHost.h"

using namespace zelmora;
namespace Msg = zelmora::platform::Msg;

namespace {

class SequencesUnattended : public testenv::ProgramOnTheSimulators {
protected:
    void SetUp() override {
        onTheProgramsOwnClock();
        ProgramOnTheSimulators::SetUp();
        opened_ = sim::SimSky::instance().addShutterListener(
            [this](const sim::ShutterEvent& e) { presses_ += e.open ? 1 : 0; });
    }
    void TearDown() override {
        sim::SimSky::instance().removeShutterListener(opened_);
        ProgramOnTheSimulators::TearDown();
    }

    static QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Start Sequence, the questions it asks scripted by the caller. What was
    // shown until then is kept: nothing more may be shown until the end.
    void start(capture::frmAutomate* seq) {
        click(seq, "cbStart");
        shownAtStart_ = testenv::dialogs().shown().size();
    }
    // The sequence runs to its end, and what follows it (a picture on its
    // way) has come: the camera has answered every exposure it began.
    bool ranToItsEnd(capture::frmAutomate* seq) {
        const bool ended = passUntil(
            [seq] { return !seq->sequenceActive() && everyExposureAnswered(); }, kGenerousMs);
        settle();
        return ended;
    }
    // What was shown after Start, one a line.
    static QString shownAfter(std::size_t from) {
        QStringList out;
        const auto& shown = testenv::dialogs().shown();
        for (std::size_t i = from; i < shown.size(); ++i) out << shown[i].text;
        return out.join(u'\n');
    }
    QString shownAfterStart() const { return shownAfter(shownAtStart_); }
    // The boxes' texts shown so far, one after another.
    static QString everythingShown() { return shownAfter(0); }

    static bool traced(const QString& line) { return testenv::traceLines().contains(line); }
    QString statusText() const { return main->statusPanel(1)->text(); }

    // The camera connected in capture mode, Image Capture's pictures to the
    // PC under "M31" with the exposure and ISO, on the simulated serial cable.
    capture::frmCapture* namedFramesOnTheSerialCable() {
        capture::frmCapture* cap = captureOnTheSerialCable();
        if (cap) cap->chkUseISO->setChecked(true);
        return cap;
    }

    // A file of bulb steps written by hand, loaded in Exposure Sequencing
    // opened from the Long Exposures tab, the frames named, on the serial cable.
    capture::frmAutomate* bulbStepsLoaded(const char* name, const QByteArray& text) {
        const QString file = handWritten(name, text);
        capture::frmAutomate* seq = automateFrom(namedFramesOnTheSerialCable(), 1);
        if (seq) load(seq, file);
        return seq;
    }

    int presses_ = 0;
    int opened_ = 0;
    std::size_t shownAtStart_ = 0;
};

// The file: good bulb steps among steps no run can take, one a line.
// Each bad line is named by its number when the file is loaded and when the
// sequence starts; the good ones run, unattended, to the end.
TEST_F(SequencesUnattended, AFileOfGoodAndBadStepsRunsUnattendedFromLoadToItsEnd) {
    struct Line {
        const char* text;
        const char* frames;  // the names of the frames a good step gives; nullptr: bad
    };
    // A step without an ISO is named for the camera's own (%1).
    const Line lines[] = {
        {"1,2,1,0", "M31-2s-%1-1"},
        {"0,2,1,0", nullptr},
        {"2,3,1,800", "M31-3s-800-1 M31-3s-800-2"},
        {"-2,2,1,0", nullptr},
        {"1,0,1,0", nullptr},
        {"1,\"9/7\",1,0", nullptr},
        {"1,2,1,123", nullptr},
        {"1,2,1,-400", nullptr},
        {"1,2,1,99999", nullptr},
        {"1,100000,1,0", nullptr},
        {"Count,Exposure,Delay,ISO", nullptr},
        {"1,1.5,1,0", nullptr},
        {"1,4,0,1600", "M31-4s-1600-1"},
    };
    capture::frmCapture* cap = namedFramesOnTheSerialCable();
    ASSERT_NE(cap, nullptr);
    const QString iso = cameraWindow()->Vosquin1()->ISO();
    QByteArray text;
    QStringList expectedNames;
    for (const Line& l : lines) {
        text += QByteArray(l.text) + "\r\n";
        if (l.frames) expectedNames += QString::fromLatin1(l.frames).arg(iso).split(u' ');
    }
    const QString file = handWritten("night.txt", text);

    capture::frmAutomate* seq = automateFrom(cap, 1);
    ASSERT_NE(seq, nullptr);
    const std::size_t beforeLoad = testenv::dialogs().shown().size();
    load(seq, file, QStringLiteral("cannot be taken"));
    const QString saidAtLoad = shownAfter(beforeLoad);
    // Every step is listed, as the file holds it.
    EXPECT_EQ(seq->rows().size(), int(std::size(lines)) + 1);

    testenv::dialogs()
        .expectMsgBox(QStringLiteral("cannot be taken"), Msg::Yes)
        .expectMsgBox(QStringLiteral("Image Quality Setting not on RAW"), Msg::Yes);
    const std::size_t beforeStart = testenv::dialogs().shown().size();
    start(seq);
    const QString saidAtStart = shownAfter(beforeStart);
    ASSERT_TRUE(ranToItsEnd(seq)) << "the sequence did not end";
    EXPECT_EQ(shownAfterStart().toStdString(), "") << "a box was shown after Start";

    // Every step was run, or named by its line at Load, at Start and at the end.
    const QString notice = cap->lblRunNotice->text();
    const QString leftOut =
        notice.mid(std::max(0, int(notice.indexOf(QStringLiteral("Left out")))));
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        SCOPED_TRACE(lines[i].text);
        const int line = int(i) + 1;
        const QString lineWord = QStringLiteral("line %1").arg(line);
        const bool ran = traced(QStringLiteral("----doing sequence :%1").arg(line));
        if (lines[i].frames) {
            EXPECT_TRUE(ran) << "a good step was not run";
            EXPECT_FALSE(saidAtLoad.contains(lineWord + u':')) << saidAtLoad.toStdString();
        } else {
            EXPECT_FALSE(ran) << "a bad step was run";
            EXPECT_TRUE(saidAtLoad.contains(lineWord + u':')) << saidAtLoad.toStdString();
            EXPECT_TRUE(saidAtStart.contains(lineWord + u':')) << saidAtStart.toStdString();
            EXPECT_TRUE(notice.contains(QStringLiteral("Left out")) &&
                        leftOut.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(line))))
                << notice.toStdString();
        }
    }
    // The frames on disk are those the sequence says it took, under their steps' names.
    QStringList names = landedNames();
    names.sort();
    expectedNames.sort();
    EXPECT_EQ(names.join(u' ').toStdString(), expectedNames.join(u' ').toStdString());
    EXPECT_EQ(framesTaken(notice), std::make_pair(int(names.size()), int(expectedNames.size())))
        << notice.toStdString();
    // The file is kept as it was written.
    EXPECT_EQ(bytesOf(file), text);
}

// A step that passes every check at Start but that the camera does not take
// (an ISO this camera does not offer) is skipped, said in Image Capture, and
// counted as missing; the sequence goes on without asking anyone.
TEST_F(SequencesUnattended, AStepTheCameraCannotTakeAfterAllIsSkippedWithANotice) {
    capture::frmAutomate* seq = bulbStepsLoaded("iso.txt", "1,2,0,0\r\n1,2,0,6400\r\n1,2,0,0\r\n");
    ASSERT_NE(seq, nullptr);
    capture::frmCapture* cap = captureWindow();
    QStringList notices;
    testenv::dialogs().expectMsgBox(QStringLiteral("Image Quality Setting not on RAW"), Msg::Yes);
    start(seq);
    // What Image Capture says while the sequence runs.
    passUntil(
        [&] {
            const QString n = cap->lblRunNotice->text();
            if (!n.isEmpty() && (notices.isEmpty() || notices.last() != n)) notices << n;
            return !seq->sequenceActive();
        },
        kGenerousMs);
    ASSERT_TRUE(ranToItsEnd(seq));
    EXPECT_EQ(shownAfterStart().toStdString(), "") << "a box was shown after Start";
    EXPECT_TRUE(notices.join(u'\n').contains(QStringLiteral("ISO 6400")))
        << notices.join(" / ").toStdString();
    EXPECT_EQ(filesIn(lights()).size(), 2) << filesIn(lights()).join(' ').toStdString();
    const QString notice = cap->lblRunNotice->text();
    EXPECT_EQ(framesTaken(notice), std::make_pair(2, 3)) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("1 missing"))) << notice.toStdString();
    EXPECT_NE(statusText(), QStringLiteral("Sequence Complete"));
}

// "Only connect  to change ISO": each step with an ISO connects to the camera
// chosen when the camera was first connected, with no chooser, sets the ISO,
// lets go of the camera and runs the step through the cable.
TEST_F(SequencesUnattended, OnlyConnectToChangeIsoConnectsAgainToTheCameraChosenFirst) {
    // The 20D, which takes Bulb from the PC, second on the bus (the simulated
    // cable is wired to the first, so the frames are not this camera's).
    simrc::setDevices({simrc::profiles::eos350D(), simrc::profiles::eos20D()});
    toolbar(17);  // "Connect to Camera"
    camera::frmCameraControl* cam = cameraWindow();
    ASSERT_NE(cam, nullptr);
    // The second camera on the bus.
    testenv::dialogs().expectChoice(QStringLiteral("Communication setting"), 1);
    click(cam, "cmdConnect");
    deliver();
    ASSERT_TRUE(oMainCamera()->connected());
    switchToCaptureMode();
    portSetupWithTheSimulatedSerialCable();
    capture::frmCapture* cap = captureWindow();
    ASSERT_NE(cap, nullptr);
    const QString file = handWritten("iso.txt", "1,2,0,800\r\n1,2,0,400\r\n1,2,0,1600\r\n");
    capture::frmAutomate* seq = automateFrom(cap, 1);
    ASSERT_NE(seq, nullptr);
    load(seq, file);
    click(seq, "chConnForISO");
    ASSERT_TRUE(seq->chConnForISO->isChecked());
    testenv::dialogs().expectMsgBox(QStringLiteral("Image Quality Setting not on RAW"), Msg::Yes);
    start(seq);
    ASSERT_TRUE(ranToItsEnd(seq));
    EXPECT_EQ(shownAfterStart().toStdString(), "") << "a box or chooser was shown after Start";
    EXPECT_EQ(presses_, 3);
    // Connected again, the camera is put back in Bulb for the cable's steps.
    EXPECT_EQ(simrc::cameraState(1).tv, RC_TV_BULB);
    // Each ISO set on the camera chosen first (the 20D); the 350D never touched.
    const QStringList t = testenv::traceLines();
    EXPECT_TRUE(t.filter(QStringLiteral("Vosquin1_OnConnected: EOS 350D")).isEmpty());
    EXPECT_GE(t.filter(QStringLiteral("Vosquin1_OnConnected: EOS 20D")).size(), 3);
    EXPECT_EQ(simrc::cameraState(1).iso, 104);  // ISO 1600, the last step's
    EXPECT_EQ(simrc::cameraState(0).iso, 88);   // as it was
    for (const char* iso : {"800", "400", "1600"})
        EXPECT_TRUE(traced(QStringLiteral("About to Set ISO:") + iso)) << iso;
}

enum class Kind { Short, Long };
enum class Goes { CameraControlClosed, Disconnect };
using KindGoes = std::tuple<Kind, Goes>;

class WhenItsCameraGoes : public SequencesUnattended,
                          public ::testing::WithParamInterface<KindGoes> {};

// Camera Control closed, or its Disconnect pressed, in step 2 of 3: the step
// under way stops as a single run does, and the sequence ends there with one
// notice that says why and how many frames of the plan were taken; nothing is
// fired or pressed after it, and no box holds it.
TEST_P(WhenItsCameraGoes, TheSequenceEndsWithOneNoticeAndNothingMoreIsTaken) {
    const auto [kind, goes] = GetParam();
    const bool shortSteps = kind == Kind::Short;
    capture::frmCapture* cap = namedFramesOnTheSerialCable();
    ASSERT_NE(cap, nullptr);
    if (shortSteps) cameraWindow()->Vosquin1()->setTv(QStringLiteral("4''"));
    const QString file =
        handWritten("three.txt", shortSteps ? "2,\"4''\",0,0\r\n2,\"4''\",0,0\r\n2,\"4''\",0,0\r\n"
                                            : "2,4,0,0\r\n2,4,0,0\r\n2,4,0,0\r\n");
    capture::frmAutomate* seq = automateFrom(cap, shortSteps ? 0 : 1);
    ASSERT_NE(seq, nullptr);
    load(seq, file);
    testenv::dialogs().expectMsgBox(QStringLiteral("Image Quality Setting not on RAW"), Msg::Yes);
    testenv::ShutterRecord shutter;
    start(seq);
    // Step 2's first frame has been exposing for a second, by the record.
    const auto begun = [&] { return shortSteps ? int(simrc::captures().size()) : presses_; };
    const auto thirdBegan = [&]() -> qint64 {
        if (!shortSteps) return shutter.presses() >= 3 ? shutter.opened[2] : -1;
        const std::vector<simrc::CaptureRecord> c = simrc::captures();
        return c.size() >= 3 ? c[2].beganMs : -1;
    };
    ASSERT_TRUE(passUntil(
        [&] {
            const qint64 t = thirdBegan();
            return t >= 0 && platform::clock().monotonicMs() >= t + 1000;
        },
        kGenerousMs));
    ASSERT_TRUE(seq->sequenceActive());
    ASSERT_EQ(begun(), 3);
    ASSERT_EQ(int(cameraAnswers().size()), 2) << "the camera must go while the frame is exposed";
    if (goes == Goes::CameraControlClosed) {
        frameOf(cameraWindow())->close();
    } else {
        auto* disconnect = cameraWindow()->findChild<QPushButton*>("cmdDisconnect");
        ASSERT_NE(disconnect, nullptr);
        disconnect->click();
    }
    const int begunWhenItWent = begun();
    EXPECT_TRUE(passUntil([seq] { return !seq->sequenceActive(); }, kGenerousMs))
        << "the sequence went on";
    pass(60'000);
    EXPECT_EQ(shownAfterStart().toStdString(), "") << "a box was shown after Start";
    EXPECT_EQ(begun(), begunWhenItWent) << "the camera was fired or the cable pressed after";
    EXPECT_FALSE(sim::SimSky::instance().shutterOpen());
    const QString notice = cap->lblRunNotice->text();
    EXPECT_TRUE(notice.contains(QStringLiteral("the camera is no longer connected")))
        << notice.toStdString();
    const auto [taken, planned] = framesTaken(notice);
    EXPECT_EQ(planned, 6) << notice.toStdString();
    const int landed = int(filesIn(lights()).size());
    const std::string onDisk =
        notice.toStdString() + " / " + filesIn(lights()).join(' ').toStdString();
    EXPECT_EQ(taken, landed) << onDisk;
    EXPECT_NE(statusText(), QStringLiteral("Sequence Complete"));
    EXPECT_FALSE(traced(QStringLiteral("----doing sequence :3")));
}

INSTANTIATE_TEST_SUITE_P(
    KindsAndWays, WhenItsCameraGoes,
    ::testing::Combine(::testing::Values(Kind::Short, Kind::Long),
                       ::testing::Values(Goes::CameraControlClosed, Goes::Disconnect)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) == Kind::Short ? "ShortSteps" : "BulbSteps") +
               (std::get<1>(info.param) == Goes::CameraControlClosed ? "CameraControlClosed"
                                                                     : "Disconnected");
    });

// Cancel Sequence in step 2 of 4: the sequence says it was cancelled, with
// the frames it took and those it did not; the frame being exposed still lands
// and is counted.
TEST_F(SequencesUnattended, CancelSequenceSaysSoWithItsFramesTakenAndMissing) {
    capture::frmAutomate* seq =
        bulbStepsLoaded("four.txt", "1,3,0,0\r\n1,3,0,0\r\n1,3,0,0\r\n1,3,0,0\r\n");
    ASSERT_NE(seq, nullptr);
    capture::frmCapture* cap = captureWindow();
    testenv::dialogs().expectMsgBox(QStringLiteral("Image Quality Setting not on RAW"), Msg::Yes);
    // Cancelled as soon as step 2's frame is being exposed.
    bool cancelled = false, whileExposed = false;
    atTheFirstPassWhere([this] { return presses_ == 2; },
                        [&] {
                            whileExposed = sim::SimSky::instance().shutterOpen();
                            click(seq, "cbCancelSeq");
                        },
                        cancelled);
    start(seq);
    ASSERT_TRUE(passUntil([&] { return cancelled; }, kGenerousMs));
    ASSERT_TRUE(ranToItsEnd(seq));
    EXPECT_TRUE(whileExposed) << "the cancel must come while step 2's frame is exposed";
    EXPECT_EQ(shownAfterStart().toStdString(), "");
    EXPECT_EQ(presses_, 2);
    const QString notice = cap->lblRunNotice->text();
    EXPECT_TRUE(notice.contains(QStringLiteral("cancelled"))) << notice.toStdString();
    EXPECT_EQ(framesTaken(notice), std::make_pair(2, 4)) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("2 missing"))) << notice.toStdString();
    EXPECT_EQ(filesIn(lights()).size(), 2) << filesIn(lights()).join(' ').toStdString();
    EXPECT_NE(statusText(), QStringLiteral("Sequence Complete"));
}

}  // namespace
