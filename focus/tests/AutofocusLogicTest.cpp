// The vote, the chart's table, the box guards, the focuser moves against a
// recording driver, and the results chart offscreen.
#include <gtest/gtest.h>

#include <QChart>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>
#include <algorithm>
#include <optional>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include "focus/CgraphData.h"
#include "focus/FocusWindows.h"
#include "focus/FocuserController.h"
#include "focus/frmAutoFocusRslts.h"
#include "focus/frmAutofocus.h"
#include "platform/drivers/DriverChooser.h"
#include "platform/drivers/DriverErrors.h"
#include "platform/drivers/DriverRegistry.h"
#include "platform/os/SettingsStore.h"
#include "shell/Globals.h"
#include "shell/WindowRegistry.h"
#include "testing/TestEnv.h"

using namespace zelmora;
using namespace zelmora::focus;

namespace {

// Builds an IterationRow from a numeric position, turned into its text label by positionLabel; the
// arguments put radial before peak, but the row's fields are label, H, V, peak, radial, valid.
// Peak defaults to 100 and the row counts as measured unless valid is false.
IterationRow row(int pos, float h, float v, float radial, float peak = 100, bool valid = true) {
    return {positionLabel(pos), h, v, peak, radial, valid};
}

// Each case gives a table and the position bestFocusPosition should offer, with nullopt meaning no
// offer; the case name is printed with any failure.
TEST(AutofocusVote, Cases) {
    struct Case {
        const char* name;
        IterationTable table;
        std::optional<std::int32_t> best;
    };
    // Worked example, "H 4900, V 4800, radial least 4900": the least H (2) is at 4900, the least V
    // (2) is at 4800, and the least radial (1.4) is at 4900, so 4900 has two of three votes. When
    // radial has no usable value (0 or 99999), the cases expect the V winner.
    const Case cases[] = {
        {"one row", {row(5000, 3, 3, 2)}, 5000},
        {"ties keep the earliest row",
         {row(5000, 3.1f, 3.1f, 2), row(4900, 2.5f, 2.5f, 1.5f), row(4800, 2.5f, 2.5f, 1.5f)},
         4900},
        // The radial value is the star's half-flux radius: like the widths,
        // it votes with its least row.
        {"H 4900, V 4800, radial least 4900",
         {row(5000, 3, 3, 3.1f), row(4900, 2, 2.5f, 1.4f), row(4800, 2.5f, 2, 1.6f)},
         4900},
        {"H and V 4900, radial least 5000",
         {row(5000, 3, 3, 1.2f), row(4900, 2, 2, 1.3f), row(4800, 2.5f, 2.5f, 1.4f)},
         4900},
        {"H 5000, V and radial 4900", {row(5000, 2, 3, 2.0f), row(4900, 3, 2, 1.5f)}, 4900},
        {"H and radial least at 10, V at 20",
         {row(10, 2, 3, 1.5f), row(20, 3, 2, 2.0f), row(30, 4, 4, 2.5f)},
         10},
        {"equal radial values keep the earliest row", {row(10, 2, 3, 2), row(20, 3, 2, 2)}, 10},
        {"a radial of 0 is no figure and never least: V", {row(10, 2, 3, 0), row(20, 3, 2, 1)}, 20},
        {"radial never above 0: V", {row(10, 2, 3, 0), row(20, 3, 2, 0)}, 20},
        {"a radial of 99999 never wins: V", {row(10, 2, 3, 99999), row(20, 3, 2, 99999)}, 20},
        {"99999 never wins", {row(5000, 99999, 99999, 1)}, std::nullopt},
        {"rows without a measured frame are left out",
         {row(5000, 0, 0, 0, 0, false), row(4900, 3, 3, 2), row(4800, 0, 0, 0, 0, false)},
         4900},
        {"nothing measured: no offer", {row(5000, 0, 0, 0, 0, false)}, std::nullopt},
        {"empty table", {}, std::nullopt},
        {"relative positions", {row(0, 4, 4, 3), row(-200, 2, 2, 1), row(-400, 3, 3, 2)}, -200},
    };
    for (const Case& c : cases) EXPECT_EQ(bestFocusPosition(c.table), c.best) << c.name;
}

// Lookup matches the label text exactly: "490" finds nothing beside "4900", and "12" does not
// match "1234". With two rows labelled 12, the first one (HFWHM 2) is returned.
TEST(CgraphDataTest, LookupByPositionIsExactAndTheFirstRowWins) {
    CgraphData g;
    g.SetGraphData({row(5000, 3, 3, 2), row(4900, 2, 2, 1), row(4800, 1, 1, 1)});
    // ASSERT rather than EXPECT, because the next line dereferences the result.
    ASSERT_TRUE(g.GetDatafromPos("4900"));
    EXPECT_EQ(g.GetDatafromPos("4900")->FocusPosition, 4900);
    EXPECT_FALSE(g.GetDatafromPos("490"));
    g.SetGraphData({row(1234, 1, 1, 1), row(12, 2, 2, 2), row(12, 9, 9, 9)});
    ASSERT_TRUE(g.GetDatafromPos("12"));
    EXPECT_EQ(g.GetDatafromPos("12")->HFWHM, 2.0);
    g.SetGraphData({row(-200, 1, 1, 1)});
    EXPECT_EQ(g.GetDatafromPos("-200")->FocusPosition, -200);

    QStringList titles;
    // Only one row comes back, so each SetGraphData call replaces the earlier rows rather than
    // adding to them. GetGraphData also fills in the five column titles.
    EXPECT_EQ(g.GetGraphData(titles).size(), 1u);
    EXPECT_EQ(titles,
              QStringList({"Focuser Position", "HFWHM", "VFWHM", "PeakValue", "RadialSum"}));
    // The peak rounds half to even into 16 bits.
    g.SetGraphData({row(1, 1, 1, 1, 122.5f), row(2, 1, 1, 1, 123.5f)});
    EXPECT_EQ(g.GetDataPointdata(0).peakValue, 122);
    EXPECT_EQ(g.GetDataPointdata(1).peakValue, 124);
}

// For Frames, a number out of range (0, 12, 40000) becomes "8", while text that is not a number,
// or is empty, becomes "3"; "8.5" passes unchanged. Iterations turns both 11 and "x" into "10".
// Pause turns -1 into "2". Amount turns non-numbers into "0" but keeps "-20" and "1e3" as written.
TEST(AutofocusGuards, Table) {
    struct Case {
        GuardedBox box;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {GuardedBox::Frames, "12", "8"},      {GuardedBox::Frames, "0", "8"},
        {GuardedBox::Frames, "abc", "3"},     {GuardedBox::Frames, "8.5", "8.5"},
        {GuardedBox::Frames, "40000", "8"},   {GuardedBox::Frames, "", "3"},
        {GuardedBox::Iterations, "11", "10"}, {GuardedBox::Iterations, "x", "10"},
        {GuardedBox::Iterations, "1", "1"},   {GuardedBox::Pause, "-1", "2"},
        {GuardedBox::Pause, "0", "0"},        {GuardedBox::Pause, "6", "6"},
        {GuardedBox::Amount, "abc", "0"},     {GuardedBox::Amount, "", "0"},
        {GuardedBox::Amount, "-20", "-20"},   {GuardedBox::Amount, "1e3", "1e3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(guardText(c.box, QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

// Records what it is told; moves last `moveMs` of virtual time.
class RecordingFocuser : public drivers::Focuser {
public:
    bool link() const override { return linked; }
    // While refuse is set, the link stays false whatever is asked, which stands for a driver that
    // will not connect.
    void setLink(bool v) override { linked = v && !refuse; }
    bool absolute() const override { return isAbsolute; }
    std::int32_t Position() const override { return position; }
    // A stuck focuser reports moving forever. Otherwise it is moving until the virtual clock
    // reaches movingUntil.
    bool IsMoving() const override {
        return stuck || testenv::vclock().monotonicMs() < movingUntil;
    }
    void Move(std::int32_t v) override {
        // The call is recorded before anything else, so a failing move is still logged, together
        // with whether the previous move was still running when it came.
        calls.push_back({v, IsMoving()});
        // The throw happens before the position changes, so a failed move leaves the focuser where
        // it was.
        if (fail) drivers::throwDriverError(drivers::DriverErrors::kDeviceFault, "Rec", "jammed");
        // An absolute focuser takes the value as a target; a relative one adds it as an offset.
        position = isAbsolute ? v : position + v;
        movingUntil = testenv::vclock().monotonicMs() + moveMs;
    }
    struct Call {
        std::int32_t value;
        bool whileMoving;
    };
    bool linked = true, isAbsolute = true, fail = false, stuck = false, refuse = false;
    std::int32_t position = 5000;
    // Each move lasts 500 virtual ms. movingUntil 0 means the focuser is idle at the start.
    qint64 moveMs = 500, movingUntil = 0;
    std::vector<Call> calls;
};

// Each test gets a fresh recording driver, already handed to the controller.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override { c.setDriver(drv); }
    // Starts the moves, then advances the virtual clock in 100 ms steps until the callback reports
    // a result or maxMs has passed. If no result arrives, a failure is flagged and a default
    // Result is returned.
    FocuserController::Result run(std::vector<std::int32_t> steps, qint64 maxMs = 200000) {
        FocuserController::Result out;
        bool done = false;
        EXPECT_TRUE(c.runMoves(std::move(steps), [&](const FocuserController::Result& r) {
            out = r;
            done = true;
        }));
        // The controller only makes progress as the virtual clock advances. For example, two 500
        // ms moves need at least ten of these steps.
        for (qint64 t = 0; t < maxMs && !done; t += 100) testenv::vclock().advance(100);
        EXPECT_TRUE(done);
        return out;
    }
    std::shared_ptr<RecordingFocuser> drv = std::make_shared<RecordingFocuser>();
    FocuserController c;
};

// On a relative focuser, planMoveOut(100, 20) overshoots by the backlash and comes back (120, then
// -20), so the counter ends at 100. planMoveTo works from the counter: with the counter at 300, a
// target of 1000 is a single offset of 700.
TEST_F(ControllerTest, RelativeMovesWithBacklashKeepTheCounter) {
    drv->isAbsolute = false;
    EXPECT_EQ(c.planMoveOut(100, 20), (std::vector<std::int32_t>{120, -20}));
    run(c.planMoveOut(100, 20));
    EXPECT_EQ(c.lRelativePosition(), 100);
    run(c.planMoveIn(100));
    EXPECT_EQ(c.lRelativePosition(), 0);
    c.setRelativePosition(300);
    EXPECT_EQ(c.planMoveTo(1000), std::vector<std::int32_t>{700});
    run(c.planMoveTo(1000));
    EXPECT_EQ(c.lRelativePosition(), 1000);
    // Every move started only once the one before had ended.
    for (const auto& call : drv->calls) EXPECT_FALSE(call.whileMoving);
}

// From the absolute position 5000, planMoveOut(100, 20) targets 5120 and then 5100. With no
// backlash there is a single move, and planMoveIn and planMoveTo each give a single absolute
// target.
TEST_F(ControllerTest, AbsoluteMoveOutOvershootsWaitsThenComesBack) {
    EXPECT_EQ(c.planMoveOut(100, 20), (std::vector<std::int32_t>{5120, 5100}));
    EXPECT_EQ(c.planMoveOut(100, 0), std::vector<std::int32_t>{5100});
    EXPECT_EQ(c.planMoveIn(100), std::vector<std::int32_t>{4900});
    EXPECT_EQ(c.planMoveTo(6000), std::vector<std::int32_t>{6000});
    run(c.planMoveOut(100, 20));
    ASSERT_EQ(drv->calls.size(), 2u);
    // The return move must wait until the overshoot has finished.
    EXPECT_FALSE(drv->calls[1].whileMoving);
    EXPECT_EQ(drv->position, 5100);
}

// The driver's error text reaches Result::description. The relative counter stays at 0 because the
// move never happened.
TEST_F(ControllerTest, AFailedMoveLeavesTheCounterAndReportsTheDriversText) {
    drv->isAbsolute = false;
    drv->fail = true;
    const auto r = run({50});
    EXPECT_EQ(r.outcome, FocuserController::Outcome::Failed);
    EXPECT_EQ(r.description, "jammed");
    EXPECT_EQ(c.lRelativePosition(), 0);
}

// A stuck focuser is given up on only after at least kMoveTimeoutMs of virtual time.
TEST_F(ControllerTest, AStuckFocuserTimesOutAndACancelEndsTheWait) {
    drv->stuck = true;
    const qint64 start = testenv::vclock().monotonicMs();
    EXPECT_EQ(run({5100}).outcome, FocuserController::Outcome::TimedOut);
    EXPECT_GE(testenv::vclock().monotonicMs() - start, FocuserController::kMoveTimeoutMs);
    FocuserController::Outcome seen = FocuserController::Outcome::Done;
    // The stuck driver keeps the first move (5200) running, so the controller is still busy when
    // the next runMoves call comes.
    ASSERT_TRUE(c.runMoves({5200, 5100}, [&](const auto& r) { seen = r.outcome; }));
    EXPECT_FALSE(c.runMoves({1}, nullptr));  // one move at a time
    // cancel reports Cancelled at once, without waiting for the clock, and clears moving().
    c.cancel();
    EXPECT_EQ(seen, FocuserController::Outcome::Cancelled);
    EXPECT_FALSE(c.moving());
    testenv::vclock().advance(1000);
    EXPECT_EQ(drv->calls.back().value, 5200);  // the return move was never sent
}

// A stop drops the steps not yet sent, but the move under way ends before
// the controller stands still: the driver has no halt, and a relative
// focuser's counter holds only once the move it counts has ended.
TEST_F(ControllerTest, AStopWaitsForTheMoveUnderWayAndDropsTheRest) {
    // Relative focuser starting at 0. The first move of 120 lasts 500 ms.
    drv->isAbsolute = false;
    drv->position = 0;
    std::optional<FocuserController::Outcome> seen;
    ASSERT_TRUE(c.runMoves({120, -20}, [&](const auto& r) { seen = r.outcome; }));
    // 200 ms in, the first move is still under way when stop is called.
    testenv::vclock().advance(200);
    c.stop();
    EXPECT_TRUE(c.moving());
    EXPECT_FALSE(c.standsStill());
    EXPECT_FALSE(seen);
    EXPECT_FALSE(c.runMoves({5}, nullptr)) << "a move while the stopped one still runs";
    // Waits up to 5 s of virtual time for the stopped move to end.
    for (int i = 0; i < 50 && c.moving(); ++i) testenv::vclock().advance(100);
    // A stop ends with Done, not Cancelled, once the move under way has finished.
    EXPECT_EQ(seen, FocuserController::Outcome::Done);
    EXPECT_GE(testenv::vclock().monotonicMs(), drv->movingUntil);
    EXPECT_TRUE(c.standsStill());
    ASSERT_EQ(drv->calls.size(), 1u);  // the return move was never sent
    EXPECT_EQ(c.lRelativePosition(), 120);
    EXPECT_EQ(drv->position, 120);
}

// The lines are joined with CR LF, and each line is a label and a value with no space between
// them.
TEST_F(ControllerTest, InfoLeavesOutWhatTheDriverCannotTell) {
    // RecordingFocuser offers no MaxStep or stepsize.
    EXPECT_EQ(c.focuserInfo(), "Position:5000\r\nFocuser Type:Absolute\r\nConnected:True");
}

// Shows the results window, loads three rows, and has GraphData build the chart.
TEST(AutoFocusResultsChart, OnePointPerPositionAndTheBestFocusFromTheTable) {
    focus::registerWindows();
    auto* w = windows().showAs<frmAutoFocusRslts>(Win::frmAutoFocusRslts);
    ASSERT_NE(w, nullptr);
    w->oGraph().SetGraphData({row(5000, 3.1f, 3, 2.5f, 120), row(4900, 2, 2.1f, 12.3456f, 200),
                              row(4800, 2.5f, 2.5f, 3, 150)});
    w->GraphData();
    std::vector<QLineSeries*> shown;
    // Only named line series are counted, so unnamed series on the chart do not disturb the four
    // checked below.
    for (QAbstractSeries* s : w->chart()->series())
        if (auto* l = qobject_cast<QLineSeries*>(s); l && !l->name().isEmpty()) shown.push_back(l);
    ASSERT_EQ(shown.size(), 4u);
    // The colours and names are expected in series order: HFWHM, VFWHM, PeakValue, RadialSum.
    const QColor colours[] = {QColor(0, 200, 200), QColor(0, 0, 255), QColor(255, 0, 0),
                              QColor(0, 255, 0)};
    const char* names[] = {"HFWHM", "VFWHM", "PeakValue", "RadialSum"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(shown[i]->count(), 3);
        EXPECT_EQ(shown[i]->pen().color(), colours[i]);
        EXPECT_EQ(shown[i]->name(), names[i]);
    }
    // The second vertical axis is the peak axis. For these peaks it runs from 55 to 255 in ten
    // divisions.
    auto* peakAxis = qobject_cast<QValueAxis*>(w->chart()->axes(Qt::Vertical).value(1));
    ASSERT_NE(peakAxis, nullptr);
    EXPECT_EQ(peakAxis->min(), 55);
    EXPECT_EQ(peakAxis->max(), 255);
    EXPECT_EQ(peakAxis->tickCount(), 11);
    EXPECT_EQ(w->chart()->title(), "Autofocus Results");

    // Point 2 is row 1; the radial value shows two decimals, floats their own digits.
    w->chtResults_PointSelected(0);
    // Selecting point 0 shows no row, so Move To stays off.
    EXPECT_FALSE(w->findChild<QPushButton*>("cbMoveTo")->isEnabled());
    w->chtResults_PointSelected(2);
    EXPECT_EQ(w->findChild<QLabel*>("lblPosition")->text(), "4900");
    EXPECT_EQ(w->findChild<QLabel*>("lblRadialSum")->text(), "12.35");
    EXPECT_EQ(w->findChild<QLabel*>("lblVFWHM")->text(), "2.1");
    // No Auto Focus window, and no run's focuser: there is nothing to move.
    EXPECT_FALSE(w->findChild<QPushButton*>("cbMoveTo")->isEnabled());
    EXPECT_EQ(frmAutoFocusRslts::figureText(3.1f), "3.1");
    // Closes the frame that hosts the window, not only the window itself.
    frameOf(w)->close();
}

// Row 1 has no measured frame. The test checks that it leaves a gap in every series and that no
// plotted point falls outside its own axis.
TEST(AutoFocusResultsChart, APositionWithoutAMeasuredFrameIsAGapAndEachAxisCoversItsFigures) {
    focus::registerWindows();
    auto* w = windows().showAs<frmAutoFocusRslts>(Win::frmAutoFocusRslts);
    ASSERT_NE(w, nullptr);
    // A faint star far from focus, a position without a measured frame, then
    // brighter and sharper.
    w->oGraph().SetGraphData({row(5000, 9, 9.5f, 20.5f, 30), row(4900, 0, 0, 0, 0, false),
                              row(4800, 5, 5.5f, 24, 120), row(4700, 3, 3.5f, 25.3f, 200)});
    // The same checks are run with chk3D unchecked and then checked, rebuilding the chart each
    // time.
    for (bool depth : {false, true}) {
        w->findChild<QCheckBox*>("chk3D")->setChecked(depth);
        w->GraphData();
        auto* left = qobject_cast<QValueAxis*>(w->chart()->axes(Qt::Vertical).value(0));
        auto* peakAxis = qobject_cast<QValueAxis*>(w->chart()->axes(Qt::Vertical).value(1));
        ASSERT_TRUE(left && peakAxis);
        const QColor colours[] = {QColor(0, 200, 200), QColor(0, 0, 255), QColor(255, 0, 0),
                                  QColor(0, 255, 0)};
        int named = 0;
        // Per colour, gathers the points of every width-1 line series in that colour, because a
        // series broken by a gap may be drawn in several pieces.
        for (int c = 0; c < 4; ++c) {
            // Every point of the series' lines, whatever pieces they are drawn in.
            std::vector<QPointF> points;
            for (QAbstractSeries* a : w->chart()->series()) {
                auto* s = qobject_cast<QLineSeries*>(a);
                // Only width-1 pens are counted, so other series in the same colour but a
                // different width are skipped.
                if (!s || s->pen().color() != colours[c] || s->pen().width() != 1) continue;
                if (!s->name().isEmpty()) ++named;
                QValueAxis* axis = nullptr;
                for (QAbstractAxis* ax : s->attachedAxes())
                    if (ax->orientation() == Qt::Vertical) axis = qobject_cast<QValueAxis*>(ax);
                ASSERT_NE(axis, nullptr);
                for (const QPointF& p : s->points()) {
                    points.push_back(p);
                    EXPECT_GE(p.y(), axis->min()) << "series " << c;
                    EXPECT_LE(p.y(), axis->max()) << "series " << c;
                }
            }
            std::vector<double> xs;
            for (const QPointF& p : points) xs.push_back(p.x());
            std::sort(xs.begin(), xs.end());
            // The x values are row indexes. 0, 2 and 3 are present and 1 is missing: the
            // unmeasured row is left out rather than plotted as zero.
            EXPECT_EQ(xs, (std::vector<double>{0, 2, 3})) << "series " << c << " depth " << depth;
        }
        // Exactly one piece per colour carries the name. With a visible-marker count of 4 below,
        // the extra pieces add no legend entries.
        EXPECT_EQ(named, 4);
        int legend = 0;
        for (QLegendMarker* m : w->chart()->legend()->markers()) legend += m->isVisible();
        EXPECT_EQ(legend, 4);
        // The peak scale keeps its top and its ten divisions.
        EXPECT_EQ(peakAxis->max(), 255);
        EXPECT_EQ(peakAxis->tickCount(), 11);
    }
    // Clicking the point past the gap shows that position.
    w->chtResults_PointSelected(3);
    EXPECT_EQ(w->findChild<QLabel*>("lblPosition")->text(), "4800");
    frameOf(w)->close();
}

}  // namespace

namespace {

// The "Auto Focus" window's focuser half against recording drivers.
class AutofocusWindowTest : public ::testing::Test {
protected:
    // Registers three focuser IDs. Each factory builds an unlinked recording focuser, absolute
    // except for Rec.Relative, takes its refusal from refuseLink when it is created, and keeps it
    // in last. The two FINEFOCUS IDs differ in case on purpose.
    void SetUp() override {
        focus::registerWindows();
        auto& reg = drivers::DriverRegistry::instance();
        for (const char* id : {"FINEFOCUS.Focuser", "finefocus.focuser2", "Rec.Relative"}) {
            reg.addFocuser(QString::fromLatin1(id), "recording", [this, id] {
                auto d = std::make_shared<RecordingFocuser>();
                d->isAbsolute = QByteArray(id) != "Rec.Relative";
                d->linked = false;
                d->refuse = refuseLink;
                last = d;
                return d;
            });
        }
    }
    // Deferred deletes are flushed so that closed windows are really gone before the next test.
    // The test then checks that every scripted box was shown.
    void TearDown() override {
        windows().closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(testenv::dialogs().allUsed());
    }
    frmAutofocus* open() { return windows().showAs<frmAutofocus>(Win::frmAutofocus); }
    // Written into the settings file, as the user or an earlier night left it.
    static void store(const char* key, const QString& value) {
        platform::settings().save(kAppName, "Focuser", QString::fromLatin1(key), value);
    }
    template <typename T>
    static T* child(frmAutofocus* w, const char* name) {
        return w->findChild<T*>(QLatin1String(name));
    }

    // This is read only when a driver is created, so it must be set before open().
    bool refuseLink = false;
    std::shared_ptr<RecordingFocuser> last;
};

// The chooser returns an empty choice, which brings up the setup warning and leaves the window
// with no driver.
TEST_F(AutofocusWindowTest, ACancelledChooserStoresNothingWarnsAndAsksAgainNextTime) {
    testenv::driverUi().expectChoose("");
    testenv::dialogs().expectMsgBox(
        "Unable to setup Focuser. Please make sure you have the ASCOM "
        "drivers installed.you can obtain these here: ");
    frmAutofocus* w = open();
    EXPECT_EQ(Settings::get("Focuser", "ID", "x"), "");
    EXPECT_FALSE(w->focuser().hasDriver());
    // Buttons without a driver say so and do nothing else.
    for (const char* b :
         {"cbMoveIn", "cbMoveOut", "cbMoveTo", "cbSetPosition", "Command6", "cbStartAutoFocus"}) {
        testenv::dialogs().expectMsgBox(frmAutofocus::kNotConnectedText);
        // These three handlers are called directly. The other buttons are enabled first, because a
        // disabled QPushButton ignores click().
        if (QByteArray(b) == "cbSetPosition") {
            w->cbSetPosition_Click();
        } else if (QByteArray(b) == "Command6") {
            w->Command6_Click();
        } else if (QByteArray(b) == "cbStartAutoFocus") {
            w->cbStartAutoFocus_Click();
        } else {
            child<QPushButton>(w, b)->setEnabled(true);
            child<QPushButton>(w, b)->click();
        }
    }
    EXPECT_FALSE(w->running());
    frameOf(w)->close();
    // Reopening asks the chooser again; this time it picks a driver, which links.
    testenv::driverUi().expectChoose("FINEFOCUS.Focuser");
    w = open();
    EXPECT_TRUE(w->focuser().linked());
    EXPECT_TRUE(testenv::driverUi().allUsed());
}

// Set Position is enabled only for the exact ID "FINEFOCUS.Focuser". The lower-case
// "finefocus.focuser2" leaves it disabled.
TEST_F(AutofocusWindowTest, SetPositionOnlyForThatDriverSpelledExactly) {
    store("ID", "FINEFOCUS.Focuser");
    frmAutofocus* w = open();
    EXPECT_TRUE(child<QPushButton>(w, "cbSetPosition")->isEnabled());
    // The text box shows the CR LF line ends as plain line breaks.
    EXPECT_EQ(child<QPlainTextEdit>(w, "txtInformation")->toPlainText(),
              "Position:5000\nFocuser Type:Absolute\nConnected:True");
    frameOf(w)->close();
    store("ID", "finefocus.focuser2");
    w = open();
    EXPECT_FALSE(child<QPushButton>(w, "cbSetPosition")->isEnabled());
}

// "False" and "0" select optDirection1, while "1" and the garbled "maybe" both select
// optDirection0.
TEST_F(AutofocusWindowTest, StoredDirectionAndAGarbledOneFallsBackToMoveIn) {
    store("ID", "FINEFOCUS.Focuser");
    const std::pair<const char*, bool> cases[] = {
        {"False", false}, {"0", false}, {"1", true}, {"maybe", true}};
    for (const auto& [stored, in] : cases) {
        store("DirectionIn", stored);
        frmAutofocus* w = open();
        EXPECT_EQ(child<QRadioButton>(w, "optDirection0")->isChecked(), in) << stored;
        EXPECT_EQ(child<QRadioButton>(w, "optDirection1")->isChecked(), !in) << stored;
        frameOf(w)->close();
        // Unchanged, it stays as written.
        EXPECT_EQ(Settings::get("Focuser", "DirectionIn", ""), stored);
    }
}

// Whether backlash compensation is on or off, MoveFocuserToPos sends a single move. On the
// relative focuser that move is the offset from the counter (500 to 200 sends -300); on the
// absolute one it is the target itself.
TEST_F(AutofocusWindowTest, MoveToSendsTheMoveAloneWithOrWithoutBacklashCompensation) {
    struct Case {
        const char* id;
        std::int32_t counter;  // a relative focuser's counter before the move
        std::int32_t target;
        std::vector<std::int32_t> sent;
    };
    const Case cases[] = {
        {"Rec.Relative", 0, 500, {500}},
        {"Rec.Relative", 500, 200, {-300}},
        {"FINEFOCUS.Focuser", 0, 6000, {6000}},
        {"FINEFOCUS.Focuser", 0, 4000, {4000}},
    };
    for (const Case& c : cases) {
        for (bool compensate : {false, true}) {
            store("ID", QString::fromLatin1(c.id));
            frmAutofocus* w = open();
            ASSERT_TRUE(w->focuser().linked()) << c.id;
            w->focuser().setRelativePosition(c.counter);
            child<QCheckBox>(w, "chBackCompensate")->setChecked(compensate);
            child<QLineEdit>(w, "txtBacklashAmount")->setText("20");
            // As the results window moves the focuser.
            w->MoveFocuserToPos(c.target);
            // Waits up to 5 s of virtual time for the move to end.
            for (int i = 0; i < 50 && w->focuser().moving(); ++i) testenv::vclock().advance(100);
            std::vector<std::int32_t> sent;
            for (const auto& call : last->calls) sent.push_back(call.value);
            EXPECT_EQ(sent, c.sent) << c.id << " to " << c.target << " compensated " << compensate;
            if (!last->isAbsolute) EXPECT_EQ(w->focuser().lRelativePosition(), c.target);
            EXPECT_EQ(w->GetFocuserPosition(), c.target);
            frameOf(w)->close();
            // Flushing deletes lets the next open build a new window and a new driver, so
            // last->calls starts empty.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// The refused link is set up before open, so the window's first link attempt fails and shows its
// box.
TEST_F(AutofocusWindowTest, LinkRefusedAndMoveFailuresShowTheirBoxes) {
    store("ID", "Rec.Relative");
    refuseLink = true;
    testenv::dialogs().expectMsgBox(frmAutofocus::kLinkRefused);
    frmAutofocus* w = open();
    EXPECT_FALSE(w->focuser().linked());
    // Clearing refuse on the live driver lets cbLink succeed.
    last->refuse = false;
    w->cbLink_Click();
    ASSERT_TRUE(w->focuser().linked());
    // An empty target is refused with a message, no move.
    child<QLineEdit>(w, "txtTopos")->setText("");
    testenv::dialogs().expectMsgBox("Please enter the position to move to.");
    w->cbMoveTo_Click();
    EXPECT_TRUE(last->calls.empty());
    // A refused move shows the driver's text and keeps the counter.
    last->fail = true;
    testenv::dialogs().expectMsgBox("jammed");
    // The driver throws before moving, so its text "jammed" is shown and the relative counter
    // stays at 0.
    w->cbMoveOut_Click();
    EXPECT_EQ(w->focuser().lRelativePosition(), 0);
}

}  // namespace
