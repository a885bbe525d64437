#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

namespace zelmora {

// The space-bar shutter: an application-wide filter that sees every key of the
// program before the widget that gets it, and hands the space bar's release to
// Globals::ProcessHookedKey unless the space is the focused widget's own: text
// in a box, or the press of a button. The key is never swallowed.
class KeyboardHook : public QObject {
    Q_OBJECT
public:
    explicit KeyboardHook(QObject* parent = nullptr) : QObject(parent) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Between the space bar's press and its release: whether the widget the
    // press went to took it. A release acts only for a press it has seen, and
    // only once, however many times the filter is called for it.
    bool spaceDown_ = false;
    bool spaceTaken_ = false;
};

namespace Globals {

// Installs the hook once per run and traces "Hooked:True :1".
void InstallKeyboardHook();
// Traces "Hooked:" & "True"/"False" & " :" & the handle.
bool IsKeyboardHooked();
void CheckKeyboardHook();
void RemoveKeyboardHook();
std::intptr_t hKeyboardHook();
void resetKeyboardHook();

// The space bar's virtual key; Qt's key code for it is the same number.
constexpr int kVkSpace = 32;

// What the space bar does, decided from the toolbar's "Shutter Release" button
// and two program flags. The first matching row acts.
enum class SpaceBarAction {
    None,
    ProcessSpaceBar,          // the image display window fires
    ReleaseInCameraControl,   // the camera control window releases
    ShowImageDispAndProcess,  // folder monitoring: show the image display, then fire
};
struct SpaceBarDecision {
    SpaceBarAction action = SpaceBarAction::None;
    QString trace;  // written before the action; empty when nothing acts
};
SpaceBarDecision decideHookedKey(int virtualKey, bool released, bool shutterButtonEnabled,
                                 bool imageDispLoaded, bool folderMonitoring);

// Whose a space is, from the widget the key goes to.
enum class SpaceOwner {
    Shutter,  // nothing there takes it: the space bar fires
    Text,     // a box that takes text: it is typed
    Control,  // a button, check box, list or drop-down list: it presses that
};
SpaceOwner spaceOwner(const QWidget* receiver);
// For a widget that only keeps the keyboard on its window, or where a space
// has nothing to do (the image display's catcher, the folder monitor's list):
// there the space bar fires.
void giveSpaceToShutter(QWidget* widget);

// The key handler: acts on the space bar's release as decided above.
void ProcessHookedKey(int virtualKey);

// How the hook reads whether toolbar button 19 ("Shutter Release") is enabled;
// the main window installs it. Without one the button counts as disabled.
void setShutterButtonQuery(std::function<bool()> query);

}  // namespace Globals
}  // namespace zelmora
