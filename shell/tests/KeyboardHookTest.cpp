/*
 * Tests the global keyboard hook that turns a space-bar release into a shutter action. SetUp
 * installs the hook and registers a factory that creates the image display on demand. It also
 * loads a camera control window and shows a top window with a focused widget two levels down. Both
 * window classes push their calls into the running test's log through gLog, so each test compares
 * that log with the calls it expects and checks the "Space pressed" traces. Keys go through QTest
 * into the top window's QWindow, so Qt's full delivery path runs; SetUp must have run first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/core/AppError.h"
#include "shell/KeyboardHook.h"
#include "shell/Neighbours.h"
#include "shell/ProgramState.h"
#include "shell/WindowRegistry.h"
#include "testing/TestEnv.h"

using namespace zelmora;
using Globals::SpaceBarAction;

namespace {

// Set only between SetUp and TearDown; every window class below writes through it.
std::vector<QString>* gLog = nullptr;

// Stand-ins for the two windows the space bar fires through.
class FakeImageDisp : public QWidget, public IImageDispWindow {
public:
    // Registering as loaded is what lets the hook find this window; the destructor unregisters, so
    // deleting an instance is how a case unloads the display.
    FakeImageDisp() { windows().markLoaded(Win::frmImageDisp, this); }
    ~FakeImageDisp() override { windows().markUnloaded(Win::frmImageDisp); }
    void ProcessSpaceBar() override {
        // The suffix separates a display the hook had to show (the folder-monitor rows) from one a
        // case created and never showed.
        gLog->push_back(QStringLiteral("ProcessSpaceBar") + (isVisible() ? " (shown)" : ""));
    }
    IFocusFrameViewer* ImageDisp() override { return nullptr; }
    void LoadImage(const QString&) override {}
};

class FakeCameraControl : public QWidget, public ICameraControlWindow {
public:
    FakeCameraControl() { windows().markLoaded(Win::frmCameraControl, this); }
    ~FakeCameraControl() override { windows().markUnloaded(Win::frmCameraControl); }
    // Reports success, so "release" in the log means the hook took the camera control route.
    ReleaseOutcome release(FrameKind) override {
        gLog->push_back(QStringLiteral("release"));
        return ReleaseOutcome::ok();
    }
    void StartContinousDownload() override {}
};

// Counts the key releases that reach one widget, to show the event really
// passes through several.
class ReleaseCounter : public QObject {
public:
    // Returns false so the release still reaches the filtered object; a nonzero count on an
    // ancestor proves the event propagated past the focused widget.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyRelease) ++count;
        return false;
    }
    int count = 0;
};

class KeyboardHookTest : public ::testing::Test {
protected:
    void SetUp() override {
        gLog = &log;
        testenv::enableTrace();
        // The lambda reads shutterButton each time the hook asks, so a case can change it between
        // keystrokes.
        Globals::setShutterButtonQuery([this] { return shutterButton; });
        Globals::InstallKeyboardHook();
        // The folder-monitor rows rely on this factory when no display is loaded.
        windows().registerWindow(
            Win::frmImageDisp, [] { return new FakeImageDisp; }, false);
        camera = std::make_unique<FakeCameraControl>();

        // A window with a text box two levels down, as the program's windows have.
        top = std::make_unique<QWidget>();
        auto* frame = new QFrame(top.get());
        auto* inner = new QWidget(frame);
        edit = new QLineEdit(inner);
        leaf = new QWidget(inner);  // takes no keys: releases propagate to its parents
        // Lets a widget that handles no keys still hold focus.
        leaf->setFocusPolicy(Qt::StrongFocus);
        auto* innerLayout = new QVBoxLayout(inner);
        innerLayout->addWidget(edit);
        innerLayout->addWidget(leaf);
        (new QVBoxLayout(frame))->addWidget(inner);
        (new QVBoxLayout(top.get()))->addWidget(frame);
        top->show();
        top->activateWindow();
        // Waiting for activation lets leaf->setFocus take effect, so hasFocus holds and simulated
        // keys reach leaf.
        ASSERT_TRUE(QTest::qWaitForWindowActive(top.get()));
        leaf->setFocus();
        // Frame and top are ancestors of leaf, so their counters see a release only if it
        // propagated upward.
        frame->installEventFilter(&frameCounter);
        top->installEventFilter(&topCounter);
    }
    void TearDown() override {
        top.reset();
        camera.reset();
        gLog = nullptr;
    }
    QWindow* window() const { return top->windowHandle(); }
    // Sends a raw release to the QWindow as the window system would, with text " " and the
    // auto-repeat flag, so Qt delivers it to the focus widget.
    void releaseSpace(bool autoRepeat = false) {
        QTest::simulateEvent(window(), false, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                             autoRepeat);
    }
    void pressSpace(bool autoRepeat = false) {
        QTest::simulateEvent(window(), true, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                             autoRepeat);
    }
    // The space bar pressed and let go, as the window system delivers it.
    void spaceBar() {
        pressSpace();
        releaseSpace();
    }
    // Filtering on the prefix of every trace the hook writes when it fires keeps unrelated trace
    // lines out; callers compare counts before and after a keystroke.
    QStringList spaceTraces() const {
        return testenv::traceLines().filter(QStringLiteral("Space pressed"));
    }

    std::vector<QString> log;
    // With the button on and no display loaded, a plain space release takes the camera control
    // route.
    bool shutterButton = true;
    std::unique_ptr<FakeCameraControl> camera;
    std::unique_ptr<QWidget> top;
    QLineEdit* edit = nullptr;
    QWidget* leaf = nullptr;
    ReleaseCounter frameCounter, topCounter;
};

}  // namespace

// Calls the decision directly, with no Qt delivery: only a released space yields an action.
TEST(SpaceBarDecisionTest, OnlyTheSpaceBarsReleaseActs) {
    struct Case {
        int key;
        bool released;
        SpaceBarAction action;
    };
    const Case cases[] = {
        {Globals::kVkSpace, true, SpaceBarAction::ReleaseInCameraControl},
        {Globals::kVkSpace, false, SpaceBarAction::None},
        {Qt::Key_Return, true, SpaceBarAction::None},
        {Qt::Key_A, true, SpaceBarAction::None},
    };
    for (const Case& c : cases) {
        const auto d = Globals::decideHookedKey(c.key, c.released, true, false, true);
        EXPECT_EQ(d.action, c.action) << c.key << " " << c.released;
        // A decision carries a trace exactly when it has an action.
        EXPECT_EQ(d.trace.isEmpty(), c.action == SpaceBarAction::None);
    }
}

// The three rows, first match acting, through Qt's own delivery of a key from
// the window system down to a focused widget that takes no keys.
TEST_F(KeyboardHookTest, DecisionTableThroughTheRealDeliveryPath) {
    struct Case {
        const char* name;
        bool shutterButton, imageDispLoaded, folderMonitoring;
        std::vector<QString> calls;
        QString trace;
    };
    // First match wins: button with a loaded display calls ProcessSpaceBar. Button alone releases
    // in camera control. Without the button, folder monitoring creates and shows the display and
    // then calls it, for example "folder monitor" gives "ProcessSpaceBar (shown)". Otherwise
    // nothing fires, even with the display loaded.
    const Case cases[] = {
        {"button and image display",
         true,
         true,
         false,
         {"ProcessSpaceBar"},
         "Space pressed. Firing shutter by processing space"},
        {"all three",
         true,
         true,
         true,
         {"ProcessSpaceBar"},
         "Space pressed. Firing shutter by processing space"},
        {"button only",
         true,
         false,
         false,
         {"release"},
         "Space pressed. Releasing shutter in Camera control"},
        {"button and folder monitor",
         true,
         false,
         true,
         {"release"},
         "Space pressed. Releasing shutter in Camera control"},
        {"folder monitor",
         false,
         false,
         true,
         {"ProcessSpaceBar (shown)"},
         "Space pressed. Firing shutter by processing space in folder monitor"},
        {"folder monitor, display loaded",
         false,
         true,
         true,
         {"ProcessSpaceBar (shown)"},
         "Space pressed. Firing shutter by processing space in folder monitor"},
        {"display loaded, button off", false, true, false, {}, ""},
        {"nothing", false, false, false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        shutterButton = c.shutterButton;
        state().bFolderMonitoring = c.folderMonitoring;
        std::unique_ptr<FakeImageDisp> disp;
        // A display loaded here is never shown, so its call logs without " (shown)".
        if (c.imageDispLoaded) disp = std::make_unique<FakeImageDisp>();
        // Counting first isolates this case's traces from earlier ones.
        const qsizetype before = spaceTraces().size();

        spaceBar();

        EXPECT_EQ(log, c.calls);
        const QStringList traces = spaceTraces().mid(before);
        if (c.trace.isEmpty()) {
            EXPECT_TRUE(traces.isEmpty());
        } else {
            EXPECT_EQ(traces, QStringList{c.trace});
        }
        // The display shown for the folder monitor goes with the case.
        if (!disp) delete windows().ifLoaded(Win::frmImageDisp);
    }
}

TEST_F(KeyboardHookTest, OnceOnReleaseNeverOnAutoRepeatNotOncePerWidget) {
    ASSERT_TRUE(leaf->hasFocus());
    pressSpace();
    // Each held-key repeat arrives as a release and a press with autoRepeat set; none of them may
    // fire.
    for (int i = 0; i < 5; ++i) {  // the key held down
        releaseSpace(true);
        pressSpace(true);
    }
    EXPECT_TRUE(log.empty()) << "auto-repeat and presses fire nothing";
    // The final real release fires exactly once and writes one trace, even though frame and top
    // also see it.
    releaseSpace();
    EXPECT_EQ(log, std::vector<QString>{"release"});
    EXPECT_GE(frameCounter.count, 1) << "the release passed the focused widget's parents";
    EXPECT_GE(topCounter.count, 1);
    EXPECT_EQ(spaceTraces().size(), 1);

    // A release whose press went to another program.
    releaseSpace();
    // Still one entry: a release with no press before it in this window fires nothing.
    EXPECT_EQ(log.size(), 1u);
    QTest::keyRelease(window(), Qt::Key_A);
    EXPECT_EQ(log.size(), 1u) << "other keys do nothing";
}

// What the space does, by the kind of widget that has the keyboard: typed into
// a box that takes text, pressing a button, check box, list or drop-down
// list; else (and where the program gives it back) the shutter.
TEST_F(KeyboardHookTest, TheFocusedWidgetTakesItsOwnSpace) {
    // leaf's parent is the inner widget, whose layout SetUp built; widgets added to it become
    // children of the shown window and can take focus.
    auto* layout = static_cast<QVBoxLayout*>(leaf->parentWidget()->layout());
    const auto add = [&](QWidget* w) {
        layout->addWidget(w);
        return w;
    };
    auto* readOnly = new QLineEdit;
    readOnly->setReadOnly(true);
    auto* catcher = new QLineEdit;
    // Marks this text box so that a space in it goes to the shutter instead of into the text.
    Globals::giveSpaceToShutter(catcher);
    auto* button = new QPushButton(QStringLiteral("Add"));
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    auto* box = new QCheckBox(QStringLiteral("Pict -> PC"));
    auto* list = new QListWidget;
    list->addItems({"a", "b"});
    auto* editable = new QComboBox;
    editable->setEditable(true);
    auto* dropDown = new QComboBox;
    dropDown->addItems({"1", "2"});
    auto* group = new QGroupBox(QStringLiteral("Use"));
    group->setCheckable(true);
    // Group boxes take no focus by default; StrongFocus lets the loop focus them.
    group->setFocusPolicy(Qt::StrongFocus);
    auto* plainGroup = new QGroupBox(QStringLiteral("Frame"));
    plainGroup->setFocusPolicy(Qt::StrongFocus);
    auto* text = new QPlainTextEdit;
    auto* spin = new QSpinBox;
    struct Case {
        const char* name;
        QWidget* widget;
        bool fires;
        std::function<QString()> seen;  // what the widget shows afterwards
        QString expected;
    };
    // Only the read-only box, the marked box, the plain group and leaf fire. A checkable group
    // starts checked, so its space unchecks it and "0" is seen.
    const Case cases[] = {
        {"text box", edit, false, [&] { return edit->text(); }, " "},
        {"read-only box", add(readOnly), true, [&] { return readOnly->text(); }, ""},
        {"box kept for the space bar", add(catcher), true, [&] { return catcher->text(); }, " "},
        {"text edit", add(text), false, [&] { return text->toPlainText(); }, " "},
        {"spin box", add(spin), false, [] { return QString(); }, ""},
        {"editable drop-down", add(editable), false, [&] { return editable->currentText(); }, " "},
        {"button", add(button), false, [&] { return QString::number(clicks); }, "1"},
        {"check box", add(box), false, [&] { return QString::number(box->isChecked()); }, "1"},
        {"checkable group", add(group), false, [&] { return QString::number(group->isChecked()); },
         "0"},
        {"list", add(list), false, [] { return QString(); }, ""},
        {"plain group", add(plainGroup), true, [] { return QString(); }, ""},
        {"widget that takes no keys", leaf, true, [] { return QString(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        c.widget->setFocus();
        ASSERT_TRUE(c.widget->hasFocus());
        // keyClick sends a press and a release, so both halves pass through the hook.
        QTest::keyClick(window(), Qt::Key_Space);
        EXPECT_EQ(log.size(), c.fires ? 1u : 0u) << "releases";
        EXPECT_EQ(c.seen(), c.expected);
    }

    // A drop-down list opened by the space: the next space is the list's.
    dropDown->setParent(leaf->parentWidget());
    layout->addWidget(dropDown);
    dropDown->show();
    dropDown->setFocus();
    log.clear();
    QTest::keyClick(window(), Qt::Key_Space);
    // The first space opened the list's popup, which now holds the keyboard.
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    // The popup's own space is delivered to its window, and no release fires.
    QTest::keyClick(QApplication::activePopupWidget()->windowHandle(), Qt::Key_Space);
    EXPECT_TRUE(log.empty());

    // A press the button took stays the button's, wherever the release goes.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    // Pressing on the button and releasing with focus on leaf must not fire, because the press was
    // taken by the button.
    button->setFocus();
    pressSpace();
    leaf->setFocus();
    releaseSpace();
    EXPECT_TRUE(log.empty());
}

// A window that the space opens may install a filter of its own while the
// hook acts (the image display does): Qt then calls the hook again for the
// same release, and it must not fire twice.
TEST_F(KeyboardHookTest, AWindowOpenedByTheSpaceBarDoesNotMakeItFireTwice) {
    // The constructor installs an application-wide filter, and the hook creates this window
    // through the factory while it is handling the release.
    class FilteringImageDisp : public FakeImageDisp {
    public:
        FilteringImageDisp() { qApp->installEventFilter(this); }
        ~FilteringImageDisp() override { qApp->removeEventFilter(this); }
    };
    windows().registerWindow(
        Win::frmImageDisp, [] { return new FilteringImageDisp; }, false);
    shutterButton = false;
    state().bFolderMonitoring = true;
    spaceBar();
    // One call and one trace, despite the filter that the opened window added while the hook was
    // still handling the release.
    EXPECT_EQ(log, std::vector<QString>{"ProcessSpaceBar (shown)"});
    EXPECT_EQ(spaceTraces().size(), 1);
    delete windows().ifLoaded(Win::frmImageDisp);
}

TEST_F(KeyboardHookTest, AfterRemovalTheSpaceBarDoesNothing) {
    // With the hook gone, the keystroke reaches no window and adds no trace after the expected
    // last line.
    Globals::RemoveKeyboardHook();
    spaceBar();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(testenv::traceLines().last(), "Hooked:True :1");
}

TEST_F(KeyboardHookTest, AFailingReleaseIsTracedAndTheKeyGoesOn) {
    // Registers itself as camera control and throws from release, so the hook's error path runs.
    class Throwing : public QWidget, public ICameraControlWindow {
    public:
        Throwing() { windows().markLoaded(Win::frmCameraControl, this); }
        ReleaseOutcome release(FrameKind) override {
            throw AppError(91, "frmCameraControl", "release failed");
        }
        void StartContinousDownload() override {}
    };
    // The old camera control must go first; its destructor unregisters the camera slot, which
    // would otherwise remove Throwing's registration.
    camera.reset();
    Throwing failing;
    ReleaseCounter leafCounter;
    leaf->installEventFilter(&leafCounter);
    // The hook catches the AppError, traces its message and number, and still lets the release
    // reach leaf once.
    QTest::keyClick(window(), Qt::Key_Space, Qt::NoModifier);
    EXPECT_EQ(leafCounter.count, 1) << "the key went on to the focused widget";
    EXPECT_EQ(testenv::traceLines().last(),
              "Error in: ProcessHookedKey with error:release failed 91");
}
