/*
 * Implements the test fixture that drives a control by member name: SetUp points the class
 * registry at a temporary file and the dialog's log at the app folder, make creates the control
 * and subscribes the recorder, and the helpers connect, release and pump the event queues. The
 * recorder turns each event into one text, "Name(args)", and can run onEach inside the event;
 * hostActsOnTheButtons uses that hook to answer button clicks by calling the method of the same
 * name. TearDown destroys the control before its parent widget, clears the shared settings, and
 * checks that every scripted dialog was shown.
 */
#include "vosquin/tests/VosquinFixture.h"

#include <QCoreApplication>
#include <QFile>

#include "platform/automation/ClassRegistry.h"
#include "platform/sim/SimSky.h"
#include "testing/TestEnv.h"
#include "vosquin/CCameraDlg.h"

namespace zelmora::vosquin::test {

using automation::Variant;

void EventRecorder::onEvent(automation::DispId id, const std::vector<Variant>& args) {
    const automation::Member* m = CVosquinCtrl::events().find(id);
    // An id with no known name still records, e.g. id 7 gives "Event7(...)".
    std::string e = m ? m->name : "Event" + std::to_string(id);
    e += "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) e += ",";
        // Booleans are written as True/False so that tests can compare against texts like
        // "OnReadyForRelease(True)".
        if (const bool* b = std::get_if<bool>(&args[i]))
            e += *b ? "True" : "False";
        else
            e += automation::toText(args[i]);
    }
    e += ")";
    events.push_back(e);
    if (onEach) onEach(e);
}

std::vector<std::string> EventRecorder::named(const std::string& name) const {
    std::vector<std::string> out;
    for (const std::string& e : events)
        if (e.rfind(name + "(", 0) == 0) out.push_back(e);
    return out;
}

void VosquinTest::SetUp() {
    ASSERT_TRUE(registryDir.isValid());
    automation::registry::setFile(registryDir.filePath("classes.json"));
    CCameraDlg::setLogFolder(testenv::appDir().toStdString());
    parent = std::make_unique<QWidget>();
    parent->resize(500, 400);
}

void VosquinTest::TearDown() {
    // The control ends its session before the next test resets the library.
    ctrl_.reset();
    parent.reset();
    CCameraDlg::setLogFolder({});
    automation::registry::setFile({});
    EXPECT_TRUE(testenv::dialogs().allUsed()) << "a scripted dialog was not shown";
}

CVosquinCtrl& VosquinTest::make(bool withWindow) {
    ctrl_ = std::make_unique<CVosquinCtrl>();
    // The recorder subscribes before the window is created, so events raised while the window is
    // being created are recorded too.
    recCookie = ctrl_->advise(&rec);
    if (withWindow) ctrl_->createWindow(parent.get());
    return *ctrl_;
}

Variant VosquinTest::get(const char* name) {
    return ctrl_->get(name);
}
void VosquinTest::put(const char* name, Variant value) {
    ctrl_->put(name, value);
}
Variant VosquinTest::call(const char* name, std::vector<Variant> args) {
    return ctrl_->call(name, args);
}
std::string VosquinTest::text(const char* name) {
    return std::get<std::string>(get(name));
}
bool VosquinTest::flag(const char* name) {
    return std::get<bool>(get(name));
}

void VosquinTest::connectCamera(int device) {
    testenv::dialogs().expectChoice(QStringLiteral("Communication setting"), device);
    call("Connect");
}

void VosquinTest::connectReady(bool thumbnails) {
    if (!ctrl_) make();
    put("PicPc", true);
    if (thumbnails) put("ThumbPc", true);
    connectCamera();
    ASSERT_TRUE(flag("Connected"));
    ASSERT_TRUE(dlg().releaseEnabled());
    // Clears the events recorded while connecting, so a test sees only what follows.
    rec.take();
}

void VosquinTest::deliver() {
    // Each round waits for the library and then delivers posted events, so work that handling
    // starts is finished in a later round, up to four rounds.
    for (int round = 0; round < 4; ++round) {
        ASSERT_TRUE(simrc::waitUntilIdle());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void VosquinTest::releaseAndDeliver() {
    call("Release");
    deliver();
}

QString VosquinTest::logPath() const {
    return testenv::appDir() + "/logfile.txt";
}

QStringList VosquinTest::logMessages() const {
    QFile f(logPath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    const QByteArray prefix = " - [Main:3.3.14]";
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype at = line.indexOf(prefix);
        // A line without the prefix is kept whole.
        out << (at < 0 ? QString::fromUtf8(line) : QString::fromUtf8(line.mid(at + prefix.size())));
    }
    // A file ending in '\n' splits into a final empty part, which is dropped here.
    if (!out.isEmpty() && out.back().isEmpty()) out.pop_back();  // after the last line end
    return out;
}

void VosquinTest::hostActsOnTheButtons() {
    // The hook runs inside the event, so the method is called while the control is still raising
    // OnButtonClick.
    rec.onEach = [this](const std::string& e) {
        for (const char* button : {"Release", "Disconnect", "End"})
            if (e == std::string("OnButtonClick(") + button + ")") call(button);
    };
}

void VosquinTest::noHostListens() {
    ctrl_->unadvise(recCookie);
}

}  // namespace zelmora::vosquin::test
