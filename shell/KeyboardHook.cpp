#include "shell/KeyboardHook.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "shell/Errors.h"
#include "shell/Globals.h"
#include "shell/Neighbours.h"
#include "shell/ProgramState.h"
#include "shell/WindowRegistry.h"

namespace zelmora {

namespace {

const char* const kSpaceFiresShutter = "zelmoraSpaceFiresShutter";

// The widget a key delivered to `window` goes to, as Qt picks it: an open
// drop-down or menu first, then a widget holding the keyboard, then the
// window's focus.
const QWidget* keyReceiver(QWindow* window) {
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    if (QWidget* grabber = QWidget::keyboardGrabber()) return grabber;
    return qobject_cast<QWidget*>(window->focusObject());
}

}  // namespace

bool KeyboardHook::eventFilter(QObject* watched, QEvent* event) {
    // This runs for every event of the program: the type test comes first.
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyRelease && type != QEvent::KeyPress) return false;
    // One physical key reaches the window the platform delivered it to, then
    // every widget it propagates through. Look at it once: at that window.
    if (!event->spontaneous() || !watched->isWindowType()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat() || key->key() != Globals::kVkSpace) return false;
    const bool taken = Globals::spaceOwner(keyReceiver(static_cast<QWindow*>(watched))) !=
                       Globals::SpaceOwner::Shutter;
    if (type == QEvent::KeyPress) {
        spaceDown_ = true;
        spaceTaken_ = taken;
        return false;
    }
    // A filter installed while this one acts (a window the space opened) has
    // Qt call this one again for the same release: the press is spent by then.
    if (!spaceDown_) return false;
    spaceDown_ = false;
    if (spaceTaken_ || taken) return false;
    Globals::ProcessHookedKey(key->key());
    return false;
}

namespace {
struct HookState {
    std::intptr_t handle = 0;
    QPointer<KeyboardHook> hook;
};
HookState& hookState() {
    static HookState s;
    return s;
}
std::function<bool()>& shutterButtonQuery() {
    static std::function<bool()> q;
    return q;
}
}  // namespace

namespace Globals {

void InstallKeyboardHook() {
    HookState& s = hookState();
    if (!s.hook && qApp) {
        s.hook = new KeyboardHook(qApp);
        qApp->installEventFilter(s.hook);
        s.handle = 1;
    }
    CheckKeyboardHook();
}

bool IsKeyboardHooked() {
    const std::intptr_t h = hookState().handle;
    WriteLogLine(QStringLiteral("Hooked:") +
                 (h != 0 ? QStringLiteral("True") : QStringLiteral("False")) +
                 QStringLiteral(" :") + QString::number(h));
    return h != 0;
}

void CheckKeyboardHook() {
    IsKeyboardHooked();
}

void RemoveKeyboardHook() {
    if (!IsKeyboardHooked()) return;
    HookState& s = hookState();
    if (s.hook) {
        if (qApp) qApp->removeEventFilter(s.hook);
        delete s.hook;
    }
    // The handle keeps its value, as the trace shows after removal.
}

std::intptr_t hKeyboardHook() {
    return hookState().handle;
}

void resetKeyboardHook() {
    HookState& s = hookState();
    if (s.hook) {
        if (qApp) qApp->removeEventFilter(s.hook);
        delete s.hook;
    }
    s = HookState{};
    shutterButtonQuery() = nullptr;
}

SpaceOwner spaceOwner(const QWidget* w) {
    if (!w || w->property(kSpaceFiresShutter).toBool()) return SpaceOwner::Shutter;
    if (auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->isReadOnly() ? SpaceOwner::Shutter : SpaceOwner::Text;
    // Text edits, spin boxes and editable drop-downs take typing while they
    // are not read-only.
    if (w->testAttribute(Qt::WA_InputMethodEnabled)) return SpaceOwner::Text;
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
        qobject_cast<const QComboBox*>(w) || qobject_cast<const QMenu*>(w) ||
        qobject_cast<const QMenuBar*>(w))
        return SpaceOwner::Control;
    if (auto* group = qobject_cast<const QGroupBox*>(w); group && group->isCheckable())
        return SpaceOwner::Control;
    return SpaceOwner::Shutter;
}

void giveSpaceToShutter(QWidget* widget) {
    if (widget) widget->setProperty(kSpaceFiresShutter, true);
}

void setShutterButtonQuery(std::function<bool()> query) {
    shutterButtonQuery() = std::move(query);
}

SpaceBarDecision decideHookedKey(int virtualKey, bool released, bool shutterButtonEnabled,
                                 bool imageDispLoaded, bool folderMonitoring) {
    if (virtualKey != kVkSpace || !released) return {};
    if (shutterButtonEnabled && imageDispLoaded)
        return {SpaceBarAction::ProcessSpaceBar,
                QStringLiteral("Space pressed. Firing shutter by processing space")};
    if (shutterButtonEnabled)
        return {SpaceBarAction::ReleaseInCameraControl,
                QStringLiteral("Space pressed. Releasing shutter in Camera control")};
    if (folderMonitoring)
        return {
            SpaceBarAction::ShowImageDispAndProcess,
            QStringLiteral("Space pressed. Firing shutter by processing space in folder monitor")};
    return {};
}

void ProcessHookedKey(int virtualKey) {
    // Nothing may escape into the event filter; a failing release is traced.
    trapAndTrace(QStringLiteral("ProcessHookedKey"), [&] {
        const auto& query = shutterButtonQuery();
        const SpaceBarDecision d = decideHookedKey(virtualKey, true, query && query(),
                                                   bImageDispLoaded(), state().bFolderMonitoring);
        if (d.action == SpaceBarAction::None) return;
        WriteLogLine(d.trace);
        switch (d.action) {
            case SpaceBarAction::ProcessSpaceBar:
                if (auto* w = windows().ifLoadedAs<IImageDispWindow>(Win::frmImageDisp))
                    w->ProcessSpaceBar();
                break;
            case SpaceBarAction::ReleaseInCameraControl:
                // The button is enabled by the camera control window, so that
                // window is loaded; a closed one is not brought back by a key.
                if (auto* w = windows().ifLoadedAs<ICameraControlWindow>(Win::frmCameraControl))
                    w->release();
                break;
            case SpaceBarAction::ShowImageDispAndProcess:
                windows().show(Win::frmImageDisp);
                if (auto* w = windows().ifLoadedAs<IImageDispWindow>(Win::frmImageDisp))
                    w->ProcessSpaceBar();
                break;
            case SpaceBarAction::None:
                break;
        }
    });
}

}  // namespace Globals
}  // namespace zelmora
