/*
 * These tests load synthetic star frames into the image window, click a star, and check that the
 * analysis window opens, reports widths near the rendered ones, grows its history, writes the
 * focus log and updates the drift readout. Before each test the fixture writes the data files,
 * installs a recording cursor, registers the display and focus windows, shows a fake main window
 * and opens the image window. TearDown drops the main window and clears the cursor service. A
 * parameterised suite brings each message box, then exits the program or closes the image window
 * while the box is up. It checks that the box came and that the window was deleted.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QTest>
#include <functional>
#include <tuple>

#include "display/ScrollingImage.h"
#include "display/frmImageDisp.h"
#include "display/tests/DisplayTestSupport.h"
#include "focus/FocusAnalysis.h"
#include "focus/FocusFormat.h"
#include "focus/FocusWindows.h"
#include "focus/frmAnalyze.h"
#include "focus/hlog.h"
#include "focus/tests/FocusTestUtil.h"
#include "platform/os/Dialogs.h"
#include "platform/time/Clock.h"
#include "shell/WindowRegistry.h"

using namespace zelmora;
using namespace zelmora::focus;
using zelmora::display::frmImageDisp;

namespace {

// The real focus-frame window hands its crops to the real analysis window.
class FocusRoadTest : public ::testing::Test {
public:
    // The ASSERT ends the test early if the fake main window is never exposed, before the image
    // window is shown from the registry.
    void SetUp() override {
        testutil::makeDataFiles();
        cursor = std::make_shared<platform::RecordingCursor>();
        platform::CursorService::setInstance(cursor);
        display::registerWindows();
        focus::registerWindows();
        main = std::make_unique<display::testing::FakeMain>();
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        image = windows().showAs<frmImageDisp>(Win::frmImageDisp);
        QApplication::processEvents();
    }
    void TearDown() override {
        main.reset();
        platform::CursorService::setInstance(nullptr);
    }
    // A frame on a dark sky, so that only star light passes the centroid's threshold.
    QString frame(const char* name, double x, double y, double fwhm) {
        cDIBSection dib;
        dib.Create(800, 600);
        // Two stars: the one to pick at (x, y) with brightness 220, and a fixed fainter one at
        // (400, 380) with FWHM 3. The second test clicks that one and expects a width near 3.0.
        synth::renderStars(dib, {{x, y, fwhm, 220.0}, {400, 380, 3.0, 150.0}},
                           {5.0, 2.0, 7, false});
        const QByteArray jpeg = synth::encodeJpeg(dib, 92);
        const QString path = AppPaths::join(testenv::appDir(), QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(jpeg);
        return path;
    }
    void clickAt(const QPoint& at) {
        // The recording cursor is placed at the same screen point before every click; the click
        // itself lands on the viewer at the given widget position.
        cursor->place(QPoint(640, 420));
        QTest::mouseClick(image->viewer(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // This is null until the analysis window is loaded. label and historyRows dereference it
    // unchecked, so tests assert it is non-null first.
    frmAnalyze* analysis() { return windows().ifLoadedAs<frmAnalyze>(Win::frmAnalyze); }
    QString label(const char* name) {
        return analysis()->findChild<QLabel*>(QLatin1String(name))->text();
    }
    int historyRows() {
        return analysis()->findChild<QListView*>(QStringLiteral("ListView1"))->model()->rowCount();
    }

    std::shared_ptr<platform::RecordingCursor> cursor;
    std::unique_ptr<display::testing::FakeMain> main;
    frmImageDisp* image = nullptr;
    FocusAnalysis& model = FocusAnalysis::instance();
};

TEST_F(FocusRoadTest, StarClickShowsThatStarsFiguresFrameAfterFrame) {
    image->LoadImage(frame("a.jpg", 300, 250, 4.0));
    // Loading a frame alone does not open the analysis window; only the click on a star does.
    EXPECT_FALSE(bAnalyzeLoaded());
    clickAt(QPoint(300, 250));
    ASSERT_NE(analysis(), nullptr);
    EXPECT_EQ(frameOf(analysis())->pos(), QPoint(0, 0));
    ASSERT_TRUE(analysis()->GetCurrentHFWHM());
    EXPECT_NEAR(*analysis()->GetCurrentHFWHM(), 4.0f, 1.5f);
    EXPECT_NEAR(*analysis()->GetCurrentVFWHM(), 4.0f, 1.5f);
    EXPECT_EQ(label("lblFWHM0"), groupedTwoDecimals(*analysis()->GetCurrentHFWHM()));
    EXPECT_EQ(historyRows(), 1);
    // The first drift is where the centre lies in the crop.
    const QString first = main->panels[5]->text();
    EXPECT_TRUE(first.startsWith(QStringLiteral("X:5"))) << first.toStdString();

    // The star drifts 2 pixels right and 1 down, and blurs.
    image->LoadImage(frame("b.jpg", 302, 251, 7.0));
    EXPECT_EQ(historyRows(), 2);
    // The drift text is two space-separated fields with a two-character prefix each, which mid(2)
    // strips before the number is read.
    const QStringList drift = main->panels[5]->text().split(u' ');
    ASSERT_EQ(drift.size(), 2);
    // The expected drift of 2 and 1 is the move from (300, 250) to (302, 251).
    EXPECT_NEAR(drift[0].mid(2).toDouble(), 2.0, 0.3);
    EXPECT_NEAR(drift[1].mid(2).toDouble(), 1.0, 0.3);
    EXPECT_NEAR(*analysis()->GetCurrentHFWHM(), 7.0f, 1.5f);
    // After two measured frames the focus log holds three CRLF line ends.
    EXPECT_EQ(testutil::readFile(FocusAnalysis::focusLogPath()).count("\r\n"), 3);
}

TEST_F(FocusRoadTest, AnotherStarStartsAFreshHistoryAndLog) {
    image->LoadImage(frame("a.jpg", 300, 250, 4.0));
    clickAt(QPoint(300, 250));
    image->LoadImage(frame("b.jpg", 300, 250, 5.0));
    ASSERT_EQ(historyRows(), 2);
    // The confirmation is answered Yes, so the click on the other star goes ahead and resets the
    // history.
    testenv::dialogs().expectMsgBox(
        QStringLiteral("Are you sure you want to focus on a different star?"), platform::Msg::Yes);
    clickAt(QPoint(400, 380));
    ASSERT_NE(analysis(), nullptr);
    EXPECT_EQ(historyRows(), 1);
    // The list shows one row, while the model's history reports a last index of 2.
    EXPECT_EQ(model.History().lastIndex(), 2);
    EXPECT_NEAR(*model.GetCurrentHFWHM(), 3.0f, 1.5f);
    EXPECT_EQ(testutil::readFile(FocusAnalysis::focusLogPath()),
              hlog::headerLine(hlog::FocusLog) + hlog::focusLine(model.History()));
}

// A box of the focus road lets events run: the program may be left, or the
// image window closed, while it is up. Nothing may touch the window after.
enum class Arrival { ProgramExit, WindowClose };

struct BoxCase {
    const char* name;
    const char* box;
    std::function<void(FocusRoadTest&)> before;  // up to the moment the box would come
    std::function<void(FocusRoadTest&)> bring;   // what brings the box
};

// For example, "DifferentStarQuestion" with Arrival::WindowClose gives
// "DifferentStarQuestion_WindowClose".
std::string boxName(const ::testing::TestParamInfo<std::tuple<BoxCase, Arrival>>& info) {
    return std::string(std::get<0>(info.param).name) +
           (std::get<1>(info.param) == Arrival::ProgramExit ? "_ProgramExit" : "_WindowClose");
}

class FocusRoadBoxes : public FocusRoadTest,
                       public ::testing::WithParamInterface<std::tuple<BoxCase, Arrival>> {
public:
    void pickStar() {
        image->LoadImage(frame("a.jpg", 300, 250, 4.0));
        clickAt(QPoint(300, 250));
        ASSERT_NE(analysis(), nullptr);
    }
    QString starless() {
        cDIBSection dib;
        dib.Create(800, 600);
        synth::renderStars(dib, {}, {5.0, 0.0, 7, false});
        const QString path = AppPaths::join(testenv::appDir(), QStringLiteral("dark.jpg"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(synth::encodeJpeg(dib, 92));
        return path;
    }
};

TEST_P(FocusRoadBoxes, NothingTouchesTheImageWindowOnceItHasGone) {
    const auto& [c, arrival] = GetParam();
    // The QPointer turns null once the window is deleted, which the final expectation checks.
    QPointer<frmImageDisp> window = image;
    c.before(*this);
    bool arrived = false;
    // While the box is up, either shutdown is flagged and every window closed, or only the image
    // window's frame is closed. Sending DeferredDelete events forces pending deleteLater deletions
    // now, so the window is gone before the box returns to its caller.
    testenv::dialogs().expectMsgBox(QString::fromUtf8(c.box)).whileShowing([&] {
        if (arrival == Arrival::ProgramExit) {
            platform::setShuttingDown(true);
            windows().closeAll();
        } else {
            frameOf(window)->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        arrived = true;
    });
    c.bring(*this);
    QCoreApplication::processEvents();
    EXPECT_TRUE(arrived) << c.name;
    EXPECT_FALSE(window) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, FocusRoadBoxes,
    ::testing::Combine(
        ::testing::Values(
            BoxCase{"DifferentStarQuestion", "Are you sure you want to focus on a different star?",
                    [](FocusRoadTest& t) { static_cast<FocusRoadBoxes&>(t).pickStar(); },
                    [](FocusRoadTest& t) {
                        // The press alone: the window goes while it is handled.
                        t.cursor->place(QPoint(640, 420));
                        // The press handler is called directly, with no release, so only the
                        // press's own handling runs after the window has gone.
                        t.image->viewer()->Image1_MouseDown(QPoint(400, 380));
                    }},
            // A frame without a centroid brings no box; the user's click on
            // its star does.
            BoxCase{"StarWithoutACentroid", "Centroid not found!",
                    [](FocusRoadTest& t) {
                        static_cast<FocusRoadBoxes&>(t).pickStar();
                        // The starless frame replaces the picked star's frame, so the next press
                        // at the star's place finds no centroid and brings the box.
                        t.image->LoadImage(static_cast<FocusRoadBoxes&>(t).starless());
                    },
                    [](FocusRoadTest& t) {
                        // The press alone: the window goes while it is handled.
                        t.cursor->place(QPoint(640, 420));
                        t.image->viewer()->Image1_MouseDown(QPoint(300, 250));
                    }}),
        ::testing::Values(Arrival::ProgramExit, Arrival::WindowClose)),
    boxName);
}  // namespace
