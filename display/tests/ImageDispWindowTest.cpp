/*
 * Exercises the image display window and its `ScrollingImage` viewer. A click chooses a star, and
 * the crop around it goes to an analysis window. A later click far enough away asks before
 * changing star, and a click near the edge is refused. The tests also cover scroll positions kept
 * across frames, very wide and very small frames, unreadable frames reported without a box, and
 * the saved window size. They cover the space bar's routes (camera release, keys sent to a remote
 * application, simulation steps), the analysis window's stacking, arrow-key nudges and typed
 * spaces. The fixture installs recording cursor and remote-application services and a
 * `FakeAnalysis` window whose events and crops land in `analysis`, then undoes these in
 * `TearDown`.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProcess>
#include <QScrollBar>
#include <QTest>

#include "display/DisplayWindows.h"
#include "display/FocusFramePolicy.h"
#include "display/ScrollingImage.h"
#include "display/frmImageDisp.h"
#include "display/tests/DisplayTestSupport.h"
#include "platform/os/Dialogs.h"
#include "shell/Globals.h"
#include "shell/KeyboardHook.h"

using namespace zelmora;
using namespace zelmora::display;
using namespace zelmora::display::testing;
namespace Msg = zelmora::platform::Msg;

namespace {

class ImageDispTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tracing starts first so that traces written while a window loads are kept. The services
        // are installed before any window is created, so the windows use the recording versions.
        testenv::enableTrace();
        analysisRecord() = &analysis;
        cursor = std::make_shared<platform::RecordingCursor>();
        platform::CursorService::setInstance(cursor);
        remote = std::make_shared<platform::RecordingRemoteApp>();
        platform::RemoteAppControl::setInstance(remote);
        registerWindows();
        // The analysis window is replaced by the fake that writes into `analysis`.
        windows().registerWindow(Win::frmAnalyze, [] { return new FakeAnalysis; });
        main = std::make_unique<FakeMain>();
        main->show();
        // Waits until the main window is on screen, since the image window and its key handling
        // sit on it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    }
    void TearDown() override {
        // Teardown runs in the reverse order of `SetUp`: the main window goes first, then the
        // services and the record pointer.
        main.reset();
        platform::CursorService::setInstance(nullptr);
        platform::RemoteAppControl::setInstance(nullptr);
        analysisRecord() = nullptr;
    }

    frmImageDisp* open() {
        auto* w = windows().showAs<frmImageDisp>(Win::frmImageDisp);
        // Lets queued work from showing the window finish before the test reads its state.
        QApplication::processEvents();
        return w;
    }
    ScrollingImage* viewer() const {
        // Looks the loaded window up on every call, so it follows a reopened window.
        return windows().ifLoadedAs<frmImageDisp>(Win::frmImageDisp)->viewer();
    }
    // A click at a point of the viewer, the screen pointer at `screen`.
    void clickAt(const QPoint& at, const QPoint& screen = QPoint(640, 420)) {
        // The recorded pointer is placed first, so code reading the screen position during the
        // click sees `screen`.
        cursor->place(screen);
        QTest::mouseClick(viewer(), Qt::LeftButton, Qt::NoModifier, at);
    }
    QString frame800(const QString& name = QStringLiteral("a.jpg")) {
        // An 800 x 600 frame with stars at (300, 250), (310, 250) and (400, 380).
        return writeFrame(name, 800, 600,
                          {{300, 250, 4.0, 220.0}, {310, 250, 3.0, 150.0}, {400, 380, 5, 180}});
    }
    QStringList tracesAfter(const QString& first) const {
        const QStringList all = testenv::traceLines();
        const qsizetype i = all.indexOf(first);
        // Returns the traces from the first line equal to `first` onward, or none if that line
        // never appears.
        return i < 0 ? QStringList{} : all.mid(i);
    }

    AnalysisRecord analysis;
    std::shared_ptr<platform::RecordingCursor> cursor;
    std::shared_ptr<platform::RecordingRemoteApp> remote;
    std::unique_ptr<FakeMain> main;
};

TEST_F(ImageDispTest, FirstStarIsTakenWithoutAQuestionAndCroppedAtTheClick) {
    frmImageDisp* w = open();
    const QString path = frame800();
    w->LoadImage(path);
    // There are 15 twips per pixel, which the twips checks below rely on.
    ASSERT_EQ(viewer()->twipsPerPixel().x, 15.0);
    EXPECT_TRUE(analysis.events.isEmpty());  // no star yet: shown, not analysed
    EXPECT_TRUE(cursor->moves.empty());
    EXPECT_EQ(viewer()->GetImage(), expectedCrop(path, 0, 0));  // the box starts at the corner

    clickAt(QPoint(300, 250));
    const ProgramState& s = state();
    EXPECT_EQ(s.lStarX, 300);
    EXPECT_EQ(s.lStarY, 250);
    EXPECT_TRUE(s.bStarChosen);
    EXPECT_TRUE(s.bNewStar);
    EXPECT_TRUE(testenv::dialogs().shown().empty());
    EXPECT_EQ(analysis.events, (QStringList{"load", "updateHistory"}));
    ASSERT_EQ(analysis.crops.size(), 1u);
    // The crop's top-left is 50 pixels up and left of the click: (300 - 50, 250 - 50).
    EXPECT_EQ(analysis.crops[0], expectedCrop(path, 250, 200));
    EXPECT_EQ(viewer()->FocusClick().X, 300.0);
    // The pointer is put back exactly where it was; the offset is kept.
    EXPECT_EQ(cursor->moves, std::vector<QPoint>{QPoint(640, 420)});
    const QPoint frameTwips = frameOf(w)->pos() * 15;
    // The cursor offset is the pointer's screen x in twips minus the window frame's x in twips.
    EXPECT_EQ(s.lCursorOffsetX, 640 * 15 - frameTwips.x());
    // The pixel box and the twips box.
    EXPECT_EQ(main->panels[3]->text(), QStringLiteral("(300, 250)"));
    // The twips box is the pixel box times 15: 300 x 15 = 4500 and 250 x 15 = 3750.
    EXPECT_EQ(main->panels[4]->text(), QStringLiteral("(4500, 3750)"));

    // The next frame: the pointer goes back over the star twice, the
    // analysis comes forward behind this window and gets the new crop.
    cursor->moves.clear();
    // The new star is at (302, 251). The crop stays at (250, 200) because it is taken around the
    // stored star, not the new frame's.
    const QString next = writeFrame("b.jpg", 800, 600, {{302, 251, 5.0, 200.0}});
    w->LoadImage(next);
    EXPECT_EQ(analysis.events, (QStringList{"load", "updateHistory", "updateHistory"}));
    EXPECT_EQ(analysis.crops.back(), expectedCrop(next, 250, 200));
    EXPECT_EQ(cursor->moves, (std::vector<QPoint>{QPoint(640, 420), QPoint(640, 420)}));
    EXPECT_EQ(tracesAfter("Loading Image:" + next),
              (QStringList{"Loading Image:" + next, "Analysing Star"}));
}

TEST_F(ImageDispTest, ALaterStarTenPixelsAwayAsksAndNoLeavesEverythingAsItWas) {
    frmImageDisp* w = open();
    const QString path = frame800();
    w->LoadImage(path);
    clickAt(QPoint(300, 250));
    const QImage crop = viewer()->GetImage();
    const QStringList events = analysis.events;

    bool boxFlag = false;
    testenv::dialogs().expectMsgBox(policy::kDifferentStarQuestion, Msg::No).whileShowing([&] {
        boxFlag = state().bMsgBoxShowing;
    });
    cursor->moves.clear();
    // Ten pixels from the stored star is treated as a different star and asks the question. No is
    // the default button.
    clickAt(QPoint(310, 250), QPoint(650, 420));
    ASSERT_EQ(testenv::dialogs().shown().size(), 1u);
    EXPECT_EQ(testenv::dialogs().shown()[0].style,
              Msg::YesNo | Msg::Critical | Msg::DefaultButton2);
    EXPECT_TRUE(boxFlag);
    EXPECT_EQ(viewer()->GetImage(), crop);
    EXPECT_EQ(viewer()->FocusClick().X, 300.0);
    EXPECT_EQ(analysis.events, events);
    EXPECT_EQ(state().lStarX, 300);
    // After No, the star stays stored but is no longer marked as chosen, and the pointer returns
    // over the old star.
    EXPECT_FALSE(state().bStarChosen);
    EXPECT_EQ(cursor->moves, std::vector<QPoint>{QPoint(640, 420)});  // back over the old star

    // Nine pixels away is the same star: re-cropped at the click, star kept,
    // the analysis started afresh.
    clickAt(QPoint(309, 259), QPoint(649, 429));
    EXPECT_EQ(testenv::dialogs().shown().size(), 1u);
    EXPECT_EQ(state().lStarX, 300);
    EXPECT_EQ(state().lStarY, 250);
    EXPECT_EQ(viewer()->GetImage(), expectedCrop(path, 259, 209));
    EXPECT_EQ(analysis.events.mid(events.size()), (QStringList{"close", "load", "updateHistory"}));

    // Yes: the new star is stored and the analysis restarts.
    testenv::dialogs().expectMsgBox(policy::kDifferentStarQuestion, Msg::Yes);
    clickAt(QPoint(400, 380));
    EXPECT_EQ(state().lStarX, 400);
    // After Yes, the new star is stored and cropped at (400 - 50, 380 - 50).
    EXPECT_EQ(viewer()->GetImage(), expectedCrop(path, 350, 330));
}

TEST_F(ImageDispTest, AClickNearTheEdgeIsRefused) {
    frmImageDisp* w = open();
    w->LoadImage(frame800());
    testenv::dialogs().expectMsgBox(policy::kEdgeMessage);
    // A click at x 99 is inside the 100-pixel margin and is refused with an OK box. Nothing is
    // stored or analysed.
    clickAt(QPoint(99, 300));
    ASSERT_EQ(testenv::dialogs().shown().size(), 1u);
    EXPECT_EQ(testenv::dialogs().shown()[0].style, Msg::OKOnly | Msg::Exclamation);
    EXPECT_EQ(state().lStarX, 0);
    EXPECT_TRUE(analysis.events.isEmpty());
    clickAt(QPoint(100, 300));  // exactly at the margin
    EXPECT_EQ(state().lStarX, 100);
}

TEST_F(ImageDispTest, ANewFrameKeepsTheViewAndACropPastTheFrameIsBlack) {
    frmImageDisp* w = open();
    w->LoadImage(writeFrame("big.jpg", 1600, 1200, {{1000, 760, 4.0, 220.0}}));
    ScrollingImage* v = viewer();
    // A bar unit is 4 twips: 3000 units are 12000 twips, which is 800 pixels at 15 twips each.
    // Likewise 1800 units are 480 pixels.
    v->SetHS(3000);  // the picture 800 px to the left
    v->SetVS(1800);  // and 480 px up
    EXPECT_EQ(v->getHPosition(), -12000);
    EXPECT_EQ(v->picturePixelOffset(), QPoint(-800, -480));

    // Same region after a frame of another size that still fills the bars.
    const QString mid = writeFrame("mid.jpg", 1400, 1000, {{1000, 760, 4.0, 220.0}});
    w->LoadImage(mid);
    // The frame still fills the view, so the bars keep their values and the picture keeps its
    // place.
    EXPECT_EQ(v->getHS(), 3000);
    EXPECT_EQ(v->getVS(), 1800);
    EXPECT_EQ(v->getHPosition(), -12000);
    EXPECT_EQ(v->getVPosition(), -7200);

    // The view offset adds back: 200 + 800 = 1000 and 280 + 480 = 760 in the picture.
    clickAt(QPoint(200, 280));  // picture pixel (1000, 760)
    ASSERT_EQ(state().lStarX, 1000);
    EXPECT_EQ(state().lStarY, 760);

    // A smaller frame: the bars cannot take the old values, the offsets stay;
    // the box reaches past the frame's right and bottom edges.
    const QString small = writeFrame("small.jpg", 1000, 800, {{990, 790, 4.0, 220.0}});
    w->LoadImage(small);
    // The smaller frame's bars cannot hold the old values, but the twips offsets are kept as they
    // were.
    EXPECT_EQ(v->getHPosition(), -12000);
    EXPECT_EQ(v->getVPosition(), -7200);
    ASSERT_FALSE(analysis.crops.empty());
    const QImage crop = analysis.crops.back();
    // The crop is taken at the star minus 50, (950, 710). At that spot the crop's pixel (40, 80)
    // is the frame's (990, 790), inside the frame, while (99, 99) falls past the 1000 x 800 frame
    // and is black.
    EXPECT_EQ(crop, expectedCrop(small, 950, 710));
    EXPECT_EQ(crop.pixel(99, 99), qRgb(0, 0, 0));
    EXPECT_NE(crop.pixel(40, 80), qRgb(0, 0, 0));
}

TEST_F(ImageDispTest, AFrameWiderThanASixteenBitBarLoads) {
    frmImageDisp* w = open();
    w->LoadImage(writeFrame("wide.jpg", 9600, 120, {{9400, 60, 3.0, 200.0}}));
    EXPECT_TRUE(testenv::dialogs().shown().empty());
    ScrollingImage* v = viewer();
    // The bar's range goes past the 16-bit limit. `BottomRight` then sets the bar to its maximum,
    // and the position is the same 4 twips per unit.
    EXPECT_GT(v->hs().max(), 32767);
    v->BottomRight();
    EXPECT_EQ(v->getHS(), v->hs().max());
    EXPECT_EQ(v->getHPosition(), -4 * v->hs().max());
}

TEST_F(ImageDispTest, PositionsMoveASmallFrameInsideTheView) {
    frmImageDisp* w = open();
    w->LoadImage(writeFrame("tiny.jpg", 200, 150, {{100, 75, 3.0, 200.0}}));
    ScrollingImage* v = viewer();
    const QRect view = v->viewArea();
    // The frame is smaller than the view, so both bars have negative maximums and are used to
    // place the picture inside it.
    ASSERT_LT(v->hs().max(), 0);
    ASSERT_LT(v->vs().max(), 0);
    v->BottomRight();
    // The picture's bottom-right corner sits at the view's, within a bar unit.
    const QPoint corner = v->picturePixelOffset() + QPoint(200, 150);
    // A bar unit is under a pixel, so rounding may leave the corner one pixel off.
    EXPECT_NEAR(corner.x(), view.width(), 1);
    EXPECT_NEAR(corner.y(), view.height(), 1);
    v->TopLeft();
    EXPECT_EQ(v->picturePixelOffset(), QPoint(0, 0));
    v->centreImage();
    // Centring sets the bar to the middle of its range as `barMiddle` computes it.
    EXPECT_EQ(v->getHS(), policy::barMiddle(0, v->hs().max()));
}

TEST_F(ImageDispTest, AMissingOrCorruptFrameIsReportedAndNotAnalysed) {
    frmImageDisp* w = open();
    const QString good = frame800();
    w->LoadImage(good);
    clickAt(QPoint(300, 250));
    const QStringList events = analysis.events;
    const QString corrupt = AppPaths::join(testenv::appDir(), "corrupt.jpg");
    {
        QFile f(corrupt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The bytes start like a JPEG but the rest is text, so the file exists yet cannot be
        // decoded.
        f.write(QByteArray("\xFF\xD8\xFF\xE0 not really a picture", 26));
    }
    // Frames come unattended (continuous focusing, an autofocus run, the folder
    // monitor): one that cannot be read is said in the status bar and the
    // trace, never in a box that would hold the run.
    for (const QString& path : {AppPaths::join(testenv::appDir(), "missing.jpg"), corrupt}) {
        const qint64 before = testenv::vclock().monotonicMs();
        w->LoadImage(path);
        // Each failed frame takes 1000 ms on the test's virtual clock and makes two traced
        // attempts before giving up.
        EXPECT_EQ(testenv::vclock().monotonicMs() - before, 1000);
        const QString attempt =
            QStringLiteral("An error occured in Set Image trying to open file - Attempt:");
        const QString said = QStringLiteral("Frame not shown: cannot read ") + path;
        EXPECT_EQ(tracesAfter("Loading Image:" + path),
                  (QStringList{"Loading Image:" + path, attempt + "1 " + path,
                               attempt + "2 " + path, said}));
        EXPECT_EQ(main->statusPanel(1)->text(), said);
        // The analysis is not fed the earlier crop again when a frame fails.
        EXPECT_EQ(analysis.events, events);  // no analysis of the old crop
    }
    EXPECT_TRUE(testenv::dialogs().shown().empty());
}

TEST_F(ImageDispTest, FirstOpeningSizeAndPlaceAndTheSizeIsSavedOnClose) {
    frmImageDisp* w = open();
    QWidget* frame = frameOf(w);
    ASSERT_NE(frame, w);
    EXPECT_EQ(frame->size(), QSize(500, 500));
    // The first opening is 500 x 500 at the place `firstPlacement` gives for the main window's
    // width.
    EXPECT_EQ(frame->pos(), policy::firstPlacement(main->width(), 500));
    EXPECT_EQ(main->toolbar, QStringList{"ImageWindowOpen"});
    // The viewer fills the window less 5 pixels in each direction.
    EXPECT_EQ(w->viewer()->size(), w->size() - QSize(5, 5));
    frame->resize(640, 480);
    frame->close();
    EXPECT_FALSE(bImageDispLoaded());
    EXPECT_EQ(main->toolbar, (QStringList{"ImageWindowOpen", "ImageWindowClose"}));
    // Closing saves the frame's size under "WindowPos" and reports the close to the toolbar.
    EXPECT_EQ(Settings::get("WindowPos", "Image DisplayWidth", ""), QStringLiteral("640"));
    EXPECT_EQ(Settings::get("WindowPos", "Image DisplayHeight", ""), QStringLiteral("480"));
}

TEST_F(ImageDispTest, SavedSizesAreReadTolerantlyAndABadOneIsTraced) {
    // A fractional width is read as the whole number 600.
    Settings::save("WindowPos", "Image DisplayWidth", "600.4");
    Settings::save("WindowPos", "Image DisplayHeight", "420");
    frmImageDisp* w = open();
    EXPECT_EQ(frameOf(w)->size(), QSize(600, 420));
    frameOf(w)->close();
    QApplication::processEvents();

    Settings::save("WindowPos", "Image DisplayWidth", "wide");
    w = open();
    // A width that is not a number is traced with the type-mismatch message, and the window still
    // loads.
    EXPECT_TRUE(testenv::traceLines().contains("Error in: Form_Load with error:Type mismatch 13"));
    EXPECT_TRUE(bImageDispLoaded());
}

TEST_F(ImageDispTest, SpaceBarTable) {
    frmImageDisp* w = open();
    auto* camera = new FakeCamera;
    windows().registerWindow(Win::frmCameraControl, [camera] { return camera; });
    windows().load(Win::frmCameraControl);
    camera->hotKey = "Ctrl+Shift+F";
    ProgramState& s = state();
    // The remote application: a process of its own that runs.
    QProcess remoteApp;
    // A real running process supplies the remote application's id, so the checks that the process
    // is alive see a live one.
    remoteApp.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(remoteApp.waitForStarted());
    const auto remotePid = static_cast<std::int32_t>(remoteApp.processId());
    const auto status = [this] { return main->panels[0]->text(); };

    // Plain: the camera window releases.
    w->ProcessSpaceBar();
    // With neither monitoring nor monitor mode set, the space bar fires the camera window's
    // release.
    EXPECT_EQ(camera->releases, 1);

    // Monitoring without a remote application: the status says nothing went.
    s.bFolderMonitoring = true;
    w->ProcessSpaceBar();
    // With monitoring on and no remote application recorded, nothing is sent and the status says
    // why.
    EXPECT_EQ(status(), QStringLiteral("No keys sent: no remote application was started"));
    EXPECT_TRUE(remote->calls.isEmpty());
    EXPECT_EQ(camera->releases, 1);

    // With one: its window first, then the keys.
    s.lRemoteAppTaskId = remotePid;
    w->ProcessSpaceBar();
    // The remote window is activated before the keys go, and the camera's hot key "Ctrl+Shift+F"
    // is sent as one keystroke.
    EXPECT_EQ(remote->calls, (QStringList{QStringLiteral("activate %1").arg(remotePid), "send"}));
    ASSERT_EQ(remote->sent.size(), 1u);
    EXPECT_EQ(remote->sent[0], (std::vector<platform::KeyStroke>{{true, true, false, "F"}}));
    EXPECT_EQ(status(), QStringLiteral("Firing shutter in Remote Application"));
    EXPECT_EQ(camera->releases, 1);

    // The remote window cannot be made active: nothing is sent, and it is said.
    remote->calls.clear();
    remote->activates = false;
    s.bFolderMonitoring = false;
    s.bMonitorMode = true;
    w->ProcessSpaceBar();
    // When activation fails, only the activation is tried: no keys are sent, and both the trace
    // and the status say so.
    EXPECT_EQ(remote->calls, QStringList{QStringLiteral("activate %1").arg(remotePid)});
    EXPECT_TRUE(
        testenv::traceLines().contains("Remote application window not found: no keys sent"));
    EXPECT_EQ(status(),
              QStringLiteral("No keys sent: the remote application's window was not found"));
    // Our own process is never the target.
    remote->calls.clear();
    // This program's own process id is refused before any call to the remote service.
    s.lRemoteAppTaskId = static_cast<std::int32_t>(QCoreApplication::applicationPid());
    w->ProcessSpaceBar();
    EXPECT_TRUE(remote->calls.isEmpty());
    EXPECT_EQ(status(), QStringLiteral("No keys sent: the remote application is this program"));
    // The remote application has ended.
    remote->activates = true;
    s.lRemoteAppTaskId = remotePid;
    // Once the process has ended, nothing is sent.
    remoteApp.kill();
    remoteApp.waitForFinished();
    w->ProcessSpaceBar();
    EXPECT_TRUE(remote->calls.isEmpty());
    EXPECT_EQ(status(), QStringLiteral("No keys sent: the remote application has closed"));
    EXPECT_EQ(camera->releases, 1);
    // Each of the six calls traces "Processing SPACEBAR", whatever route it takes.
    EXPECT_EQ(testenv::traceLines().count("Processing SPACEBAR"), 6);
}

TEST_F(ImageDispTest, TheAnalysisComesUpJustUnderTheFrameNotUnderOtherWindows) {
    // Another window open before the frame comes, as the camera window is.
    windows().registerWindow(Win::frmCameraControl, [] { return new QWidget; });
    QWidget* other = frameOf(windows().show(Win::frmCameraControl));
    frmImageDisp* w = open();
    w->LoadImage(frame800());
    clickAt(QPoint(300, 250));
    // The user raises the other window between frames.
    other->raise();  // the user brings the other window forward
    w->LoadImage(writeFrame("b.jpg", 800, 600, {{302, 251, 5.0, 200.0}}));
    QApplication::processEvents();

    QWidget* analysisFrame = frameOf(windows().ifLoaded(Win::frmAnalyze));
    // A parent's child list runs from bottom to top, so its index is the stacking order.
    const QObjectList order = frameOf(w)->parentWidget()->children();  // bottom first
    const auto at = [&](QWidget* x) { return order.indexOf(x); };
    // After the next frame, the image frame is on top and the analysis window sits directly under
    // it, above the other window.
    EXPECT_EQ(at(frameOf(w)), order.size() - 1);  // the frame on top
    EXPECT_EQ(at(analysisFrame), at(frameOf(w)) - 1);
    EXPECT_LT(at(other), at(analysisFrame));
}

TEST_F(ImageDispTest, SimulationStepsThroughTheImagesFolder) {
    const QString folder = AppPaths::join(testenv::appDir(), "images");
    QDir().mkpath(folder);
    writeFrame("images/one.jpg", 400, 300, {{200, 150, 3.0, 200.0}});
    writeFrame("images/two.jpg", 400, 300, {{210, 150, 3.0, 200.0}});
    state().bSimulationMode = true;
    frmImageDisp* w = open();
    // Simulation mode loads the folder's first file when the window opens.
    EXPECT_EQ(w->viewer()->frame().Width(), 400);  // the first file at load
    w->ProcessSpaceBar();
    EXPECT_EQ(state().sSimulatedFile, QStringLiteral("one.jpg"));
    w->ProcessSpaceBar();
    EXPECT_EQ(state().sSimulatedFile, QStringLiteral("two.jpg"));
    // Each space bar takes the next file name, wrapping back to the first after the last.
    w->ProcessSpaceBar();  // after the last one the list starts again
    EXPECT_EQ(state().sSimulatedFile, QStringLiteral("one.jpg"));
    EXPECT_TRUE(testenv::traceLines().contains("Simulating exposure"));
}

TEST_F(ImageDispTest, ArrowKeysNudgeOncePerPressNeverOnRepeat) {
    frmImageDisp* w = open();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    cursor->place(QPoint(300, 300));
    QWindow* win = main->windowHandle();
    // The keys go to the main window. Only presses without auto-repeat nudge the pointer by
    // `iNudgeStep` pixels: right to (301, 300), down to (301, 301), then left 3 to (298, 301) and
    // up 3 to (298, 298).
    QTest::simulateEvent(win, true, Qt::Key_Right, Qt::NoModifier, QString(), false);
    QTest::simulateEvent(win, true, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QTest::simulateEvent(win, true, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QTest::simulateEvent(win, false, Qt::Key_Right, Qt::NoModifier, QString(), false);
    QTest::simulateEvent(win, true, Qt::Key_Down, Qt::NoModifier, QString(), false);
    w->iNudgeStep = 3;
    QTest::simulateEvent(win, true, Qt::Key_Left, Qt::NoModifier, QString(), false);
    QTest::simulateEvent(win, true, Qt::Key_Up, Qt::NoModifier, QString(), false);
    EXPECT_EQ(cursor->moves, (std::vector<QPoint>{QPoint(301, 300), QPoint(301, 301),
                                                  QPoint(298, 301), QPoint(298, 298)}));
    frameOf(w)->close();
    cursor->moves.clear();
    // Once the window is closed, arrow keys no longer move the pointer.
    QTest::simulateEvent(win, true, Qt::Key_Right, Qt::NoModifier, QString(), false);
    EXPECT_TRUE(cursor->moves.empty());  // closed: no more nudges
}

TEST_F(ImageDispTest, SpaceTypedOnTheWindowFiresOnlyWithoutTheHook) {
    frmImageDisp* w = open();
    auto* camera = new FakeCamera;
    windows().registerWindow(Win::frmCameraControl, [camera] { return camera; });
    windows().load(Win::frmCameraControl);
    auto* box = w->findChild<QLineEdit*>("txtFocusCap");
    ASSERT_NE(box, nullptr);
    // A space typed into the box releases the camera, is traced, and is not left in the box's
    // text.
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(camera->releases, 1);
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_TRUE(testenv::traceLines().contains("processing keypress"));
    // With the keyboard hook installed, a space typed on the window no longer fires the release
    // itself.
    Globals::InstallKeyboardHook();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(camera->releases, 1);
}

}  // namespace
