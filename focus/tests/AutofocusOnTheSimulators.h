#pragma once

// The autofocus road as a user has it: the camera window with the real release
// control and the simulated camera library, the focus-frame window, the focus
// analysis, and the focuser simulators moving the simulated sky. On the
// virtual clock, or, asked for before SetUp (onTheProgramsOwnClock), in the
// program's own time: the real clock run kSpeed times faster, the camera's
// events on the library's own thread, the focuser travelling as it does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "camera/CameraWindows.h"
#include "camera/clsCamera.h"
#include "camera/frmCameraControl.h"
#include "display/DisplayWindows.h"
#include "display/ScrollingImage.h"
#include "display/frmImageDisp.h"
#include "display/tests/DisplayTestSupport.h"
#include "focus/FocusAnalysis.h"
#include "focus/FocusWindows.h"
#include "focus/frmAutofocus.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/drivers/DriverChooser.h"
#include "platform/drivers/DriverRegistry.h"
#include "platform/drivers/FocuserSimulator.h"
#include "platform/os/PointerScreen.h"
#include "platform/rcsdk/SimCamera.h"
#include "platform/sim/SimSky.h"
#include "platform/time/Clock.h"
#include "platform/time/QtClock.h"
#include "shell/Globals.h"
#include "shell/ProgramState.h"
#include "shell/WindowRegistry.h"
#include "testing/TestEnv.h"
#include "testing/WhatHappened.h"

namespace zelmora::focus::e2e {

// The absolute or relative simulator, recording every Move it is sent, the
// true position it started from and whether the focuser was still moving.
class RecordingSimulator : public drivers::FocuserSimulator {
public:
    using FocuserSimulator::FocuserSimulator;
    void Move(std::int32_t value) override {
        // Unlinked, Move itself says so.
        const bool whileMoving = link() && FocuserSimulator::IsMoving();
        moves.push_back({value, truePosition(), whileMoving});
        FocuserSimulator::Move(value);
    }
    struct Call {
        std::int32_t value;
        int from;
        bool whileMoving;
    };
    static inline std::vector<Call> moves;
};

// The main window with the toolbar's continuous-focus interval box.
class MainWithInterval : public display::testing::FakeMain {
public:
    MainWithInterval() {
        interval = new QLineEdit(QStringLiteral("8"), this);
        interval->setVisible(false);
    }
    QLineEdit* lbInterval() const override { return interval; }
    QLineEdit* interval = nullptr;
};

inline const QString kRecAbs = QStringLiteral("Test.RecordingAbsolute");
inline const QString kRecRel = QStringLiteral("Test.RecordingRelative");

inline drivers::FocuserSimulator* simOf(frmAutofocus* af) {
    return dynamic_cast<drivers::FocuserSimulator*>(af->focuser().oFocuser());
}

class AutofocusEndToEnd : public ::testing::Test {
protected:
    static constexpr int kBest = 5000;
    static constexpr int kStep = 450;
    static constexpr double kSpeed = 10.0;
    // The limit of a wait in the program's own time for something that comes
    // by itself: so long that only a fault runs it out, however busy the
    // machine (a minute of the wall clock at kSpeed).
    static constexpr qint64 kGenerousMs = 600'000;

    void onTheProgramsOwnClock() { ownClock_ = true; }

    void SetUp() override {
        if (ownClock_) {
            platform::setClock(std::make_shared<platform::QtClock>(kSpeed));
            simrc::setTimeScale(1.0 / kSpeed);
        }
        ASSERT_TRUE(registryDir.isValid());
        automation::registry::setFile(registryDir.filePath("classes.json"));
        camera::frmCameraControl::setControlLibraryFolder(
            QFileInfo(QStringLiteral(VOSQUIN_LIBRARY)).absolutePath());
        testenv::enableTrace();
        simrc::setSynchronousDelivery(!ownClock_);
        cursor = std::make_shared<platform::RecordingCursor>();
        platform::CursorService::setInstance(cursor);
        oMainCamera() = std::make_shared<clsCamera>();
        camera::registerWindows();
        display::registerWindows();
        focus::registerWindows();
        RecordingSimulator::moves.clear();
        drivers::DriverRegistry::instance().addFocuser(kRecAbs, "recording absolute", [] {
            return std::make_shared<RecordingSimulator>(drivers::FocuserSimulator::Kind::Absolute);
        });
        drivers::DriverRegistry::instance().addFocuser(kRecRel, "recording relative", [] {
            return std::make_shared<RecordingSimulator>(drivers::FocuserSimulator::Kind::Relative);
        });
        // Stars blur slowly enough to stay measurable across the whole sweep.
        sim::SimSky& sky = sim::SimSky::instance();
        sky.setBestFocus(kBest);
        sky.setBlurPerStep(0.003);
        main = std::make_unique<MainWithInterval>();
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    }
    void TearDown() override {
        windows().closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main.reset();
        platform::CursorService::setInstance(nullptr);
        automation::registry::setFile({});
        EXPECT_TRUE(testenv::dialogs().allUsed()) << "a scripted box was not shown";
    }

public:
    // On the virtual clock: lets the library finish and the program handle
    // what it posted.
    static void deliver() {
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(simrc::waitUntilIdle());
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // Lets time pass until `done` holds, for at most `limitMs` of the
    // program's time; whether it holds.
    template <typename F>
    bool passUntil(F done, qint64 limitMs) {
        if (ownClock_) return testenv::passOnTheProgramsClockUntil(done, limitMs);
        for (qint64 t = 0; t < limitMs && !done(); t += 100) {
            testenv::vclock().advance(100);
            deliver();
        }
        return done();
    }

    static int downloads() {
        int n = 0;
        for (const QString& l : testenv::traceLines())
            n += l.contains(QLatin1String("Vosquin1_OnComplete"));
        return n;
    }

    // Camera connected in focus mode, one frame taken and its guide star (at
    // the centre of the frame) clicked, so that every later frame is analysed.
    void connectCameraAndPickStar() {
        cam = qobject_cast<camera::frmCameraControl*>(windows().show(Win::frmCameraControl));
        ASSERT_NE(cam, nullptr);
        testenv::dialogs().expectChoice(QStringLiteral("Communication setting"), 0);
        cam->doconnect();
        if (ownClock_)
            passUntil([] { return oMainCamera()->connected(); }, kGenerousMs);
        else
            deliver();
        ASSERT_TRUE(oMainCamera()->connected());
        const int before = downloads();
        cam->release();
        if (ownClock_)
            passUntil([&] { return downloads() > before; }, kGenerousMs);
        else
            deliver();
        ASSERT_NO_FATAL_FAILURE(clickTheCentralStar());
        ASSERT_TRUE(FocusAnalysis::instance().GetCurrentHFWHM().has_value());
    }
    // The user's click on the star at the centre of the focus frame.
    void clickTheCentralStar() {
        auto* image = windows().ifLoadedAs<display::frmImageDisp>(Win::frmImageDisp);
        ASSERT_NE(image, nullptr);
        display::ScrollingImage* viewer = image->viewer();
        const QPoint at = viewer->picturePixelOffset() +
                          QPoint(viewer->frame().Width() / 2, viewer->frame().Height() / 2);
        cursor->place(QPoint(640, 420));
        QTest::mouseClick(viewer, Qt::LeftButton, Qt::NoModifier, at);
    }

    frmAutofocus* openAutofocus(const QString& focuserId) {
        Settings::save(QStringLiteral("Focuser"), QStringLiteral("ID"), focuserId);
        auto* af = windows().showAs<frmAutofocus>(Win::frmAutofocus);
        EXPECT_NE(af, nullptr);
        return af;
    }
    static void setText(frmAutofocus* af, const char* box, const QString& text) {
        af->findChild<QLineEdit*>(QLatin1String(box))->setText(text);
    }

    // Sets the run up: 10 positions, 2 frames each, no pause, one sweep step.
    void configure(frmAutofocus* af, bool inward, int backlash) {
        setText(af, "txtNoInterations", "10");
        setText(af, "txtNoImages", "2");
        setText(af, "txtPauseTime", "0");
        setText(af, "txtMoveAmount", QString::number(kStep));
        af->findChild<QRadioButton*>(inward ? "optDirection0" : "optDirection1")->setChecked(true);
        af->findChild<QCheckBox*>("chBackCompensate")->setChecked(backlash > 0);
        setText(af, "txtBacklashAmount", QString::number(backlash));
    }

    // Two thousand steps out on the absolute focuser, the star picked, the
    // window linked and set up for a run with a two-second pause.
    void prepareAbsoluteRun(QPointer<frmAutofocus>& af) {
        sim::SimSky::instance().setFocuserPosition(kBest + 2000);
        connectCameraAndPickStar();
        af = openAutofocus(drivers::kSimAbsoluteFocuserId);
        ASSERT_TRUE(af->focuser().linked());
        configure(af, true, 0);
        setText(af, "txtPauseTime", "2");
    }

    // Runs until the run has ended; returns the virtual milliseconds it took.
    qint64 runToEnd(frmAutofocus* af) {
        const qint64 start = testenv::vclock().monotonicMs();
        af->findChild<QPushButton*>("cbStartAutoFocus")->click();
        for (int i = 0; i < 20000 && af->running(); ++i) {
            testenv::vclock().advance(100);
            QCoreApplication::processEvents();
        }
        EXPECT_FALSE(af->running());
        return testenv::vclock().monotonicMs() - start;
    }
    void settle() {
        for (int i = 0; i < 200; ++i) {
            testenv::vclock().advance(100);
            QCoreApplication::processEvents();
        }
    }

    bool ownClock_ = false;
    QTemporaryDir registryDir;
    std::shared_ptr<platform::RecordingCursor> cursor;
    std::unique_ptr<MainWithInterval> main;
    QPointer<camera::frmCameraControl> cam;
};

}  // namespace zelmora::focus::e2e
