#include "shell/Shell.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>

#include "platform/automation/ClassRegistry.h"
#include "platform/os/Dialogs.h"
#include "platform/os/IniSettingsStore.h"
#include "shell/Globals.h"
#include "shell/ProgramState.h"

namespace zelmora::Shell {

QString versionText() {
    return QString::number(ZELMORA_VERSION_MAJOR) + u'.' + QString::number(ZELMORA_VERSION_MINOR) +
           u'.' + QString::number(ZELMORA_VERSION_PATCH);
}

void connectServices() {
    // Boxes nest (a handler that runs while a box is up may show one): the
    // flag stays up until the outermost box has closed.
    platform::Dialogs::setModalHook([depth = 0](bool up) mutable {
        depth = up ? depth + 1 : std::max(depth - 1, 0);
        state().bMsgBoxShowing = depth > 0;
    });
    // A settings line skipped as malformed is traced.
    platform::IniSettingsStore::setWarningSink(
        [](const QString& text) { Globals::WriteLogLine(text); });
    // A damaged class registry kept aside is traced and told to the user, who
    // would otherwise find Camera Control empty with no word why. The registry
    // is read as Camera Control opens: the box comes once that is done, on the
    // user-interface thread.
    automation::registry::setDamageNotice([](const QString& text) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app,
            [text] {
                Globals::WriteLogLine(text);
                platform::Dialogs::msgBox(text, platform::Msg::Exclamation);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace zelmora::Shell
