// The boundary between the deliverables: the member table the host is written
// against, registration, creation by class name and driving by identifier.

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/ControlHost.h"
#include "platform/automation/ModuleAbi.h"
#include "platform/automation/ModuleLoader.h"
#include "platform/os/Dialogs.h"
#include "testing/ErrorNumber.h"
#include "testing/TestEnv.h"
#include "vosquin/VosquinHost.h"
#include "vosquin/VosquinModule.h"
#include "vosquin/tests/VosquinFixture.h"

namespace zelmora::vosquin {
namespace {

using namespace automation;

using testenv::errorNumber;

// Builds one line per member so that a failed comparison shows the field that differs: name,
// identifier, kind as its integer, type name, the get and put flags, then the parameters in
// parentheses. A member without parameters ends in " ()".
std::string describe(const Member& m) {
    std::string d = m.name + " id " + std::to_string(m.id) + " kind " +
                    std::to_string(int(m.kind)) + " type " + typeName(m.type) +
                    (m.canGet ? " get" : "") + (m.canPut ? " put" : "") + " (";
    // Each parameter is written as name:type followed by a space, so for DevlopRaw the list reads
    // "(FileToDevelop:" plus the Text type's name, a space and ")".
    for (const Param& p : m.params) d += p.name + ":" + typeName(p.type) + " ";
    return d + ")";
}

// The published interface, member by member, as the host is written against it.
const MemberTable& expectedMembers() {
    // The table is a function-local static, built on the first call and returned by reference
    // after that. Its entry order is what the comparison checks, and that order is not identifier
    // order: no entry uses identifier 22, and 29 to 35 come after the methods 23 to 28.
    static const MemberTable table({
        automation::property("CamModel", 1, VarType::Text, true, false),
        automation::property("ThumbPc", 2, VarType::Bool),
        automation::property("PicPc", 3, VarType::Bool),
        automation::property("ThumbCam", 4, VarType::Bool),
        automation::property("PicCam", 5, VarType::Bool),
        automation::property("SavePath", 6, VarType::Text),
        automation::property("Tv", 7, VarType::Text),
        automation::property("Av", 8, VarType::Text),
        automation::property("Connected", 9, VarType::Bool, true, false),
        automation::property("FocusMode", 10, VarType::Bool),
        automation::property("MirrorLock", 11, VarType::Bool, true, false),
        automation::property("FileName", 12, VarType::Text),
        automation::property("NoShotsLeft", 13, VarType::I2, true, false),
        automation::property("ImageQuality", 14, VarType::Text),
        automation::property("ImageSize", 15, VarType::Text),
        automation::property("ISO", 16, VarType::Text),
        automation::property("ShootingMode", 17, VarType::Text, true, false),
        automation::property("SaveFocusImages", 18, VarType::Bool),
        automation::property("FocusSavePath", 19, VarType::Text),
        automation::property("WaitingForDownload", 20, VarType::Bool),
        automation::property("AllowedTv", 21, VarType::Text, true, false),
        automation::method("Connect", 23, VarType::I4),
        automation::method("Disconnect", 24, VarType::I4),
        automation::method("End", 25, VarType::I4),
        automation::method("Release", 26, VarType::I4),
        automation::method("RequestBatteryLevel", 27, VarType::Empty),
        automation::method("DevlopRaw", 28, VarType::Text, {{"FileToDevelop", VarType::Text}}),
        automation::property("PicturesToCome", 29, VarType::I4, true, false),
        automation::property("LastRelease", 30, VarType::I4, true, false),
        automation::property("PictureRelease", 31, VarType::I4, true, false),
        automation::method("Reconnect", 32, VarType::I4),
        automation::method("ReleaseNamed", 33, VarType::I4,
                           {{"FileName", VarType::Text}, {"SavePath", VarType::Text}}),
        automation::property("ReleasesExposing", 34, VarType::I4, true, false),
        automation::property("PictureNote", 35, VarType::Text, true, false),
    });
    return table;
}

// Events are numbered from 1 in a table of their own, so their identifiers overlap the member
// identifiers. For example, 1 is both OnComplete here and CamModel among the members.
const MemberTable& expectedEvents() {
    static const MemberTable table({
        automation::event("OnComplete", 1, {{"FileName", VarType::Text}}),
        automation::event("OnConnected", 2, {{"CamModel", VarType::Text}}),
        automation::event("OnDisconnected", 3),
        automation::event("OnBatteryLevelChange", 4, {{"BatteryLevel", VarType::Text}}),
        automation::event("OnReadyForRelease", 5, {{"ReadyState", VarType::Bool}}),
        automation::event("OnStatusUpdate", 6, {{"CamStatus", VarType::Text}}),
        automation::event("OnBulbMode", 7, {{"BulbMode", VarType::Bool}}),
        automation::event("OnButtonClick", 8, {{"Button", VarType::Text}}),
    });
    return table;
}

// Keeps table order, so comparing two of these vectors checks order as well as content. A failure
// also prints every member of both tables.
std::vector<std::string> describe(const MemberTable& t) {
    std::vector<std::string> out;
    for (const Member& m : t.members()) out.push_back(describe(m));
    return out;
}

TEST(VosquinInterfaceTest, MemberTableIsThePublishedInterface) {
    // Order, names, identifiers, types and access, member by member.
    EXPECT_EQ(describe(CVosquinCtrl::members()), describe(expectedMembers()));
    EXPECT_EQ(describe(CVosquinCtrl::events()), describe(expectedEvents()));

    // The shape of it, as the host's type information reads it.
    const MemberTable& t = CVosquinCtrl::members();
    // 34 entries: 21 properties at 1 to 21, 6 methods at 23 to 28, then 7 later members at 29 to
    // 35, which gives 21 + 6 + 7.
    ASSERT_EQ(t.members().size(), 34u);
    for (DispId id = 1; id <= 21; ++id) {
        ASSERT_NE(t.find(id), nullptr) << id;
        EXPECT_EQ(t.find(id)->kind, MemberKind::Property) << id;
    }
    // The gap at 22 has to stay empty, and find reports it as null rather than as some other
    // member.
    EXPECT_EQ(t.find(22), nullptr);
    for (DispId id = 23; id <= 28; ++id) {
        ASSERT_NE(t.find(id), nullptr) << id;
        EXPECT_EQ(t.find(id)->kind, MemberKind::Method) << id;
    }
    // Added since, after the methods.
    ASSERT_NE(t.find(29), nullptr);
    EXPECT_EQ(t.find(29)->kind, MemberKind::Property);
    ASSERT_NE(t.find(32), nullptr);
    EXPECT_EQ(t.find(32)->kind, MemberKind::Method);
    // The last pair is written in lower case and still resolves to 20, so idOf is expected to
    // match names whatever their case.
    const std::pair<const char*, DispId> spotChecks[] = {
        {"CamModel", 1}, {"Connected", 9},  {"NoShotsLeft", 13},
        {"ISO", 16},     {"AllowedTv", 21}, {"Connect", 23},
        {"Release", 26}, {"DevlopRaw", 28}, {"waitingfordownload", 20}};
    for (const auto& [name, id] : spotChecks) EXPECT_EQ(t.idOf(name), id) << name;
    // NoShotsLeft is the table's only two-byte integer, and RequestBatteryLevel returns no value,
    // so its type is Empty.
    EXPECT_EQ(t.find(13)->type, VarType::I2);
    EXPECT_EQ(t.find(27)->type, VarType::Empty);
    EXPECT_EQ(CVosquinCtrl::events().idOf("OnBulbMode"), 7);
}

class VosquinDispatchTest : public test::VosquinTest {};

TEST_F(VosquinDispatchTest, ReadOnlyPropertiesRefusePutsAndUnknownIdentifiersFailCleanly) {
    // make() is called with no argument here, unlike make(false) below, which leaves the window to
    // the later createWindow call.
    make();
    // These are the six members the expected table builds with the two extra flags true and false;
    // a put on each must be refused.
    for (DispId id : {1, 9, 11, 13, 17, 21}) {
        // Text members get a string and every other member gets an int16. Bool members such as 9
        // and 11 get the int16 too, because the refusal is expected whatever the value's type.
        const Variant value = CVosquinCtrl::members().find(id)->type == VarType::Text
                                  ? Variant(std::string("x"))
                                  : Variant(std::int16_t(1));
        EXPECT_EQ(errorNumber([&] { ctrl().invoke(id, InvokeKind::Put, {value}); }),
                  AutomationError::kSetNotSupported)
            << id;
    }
    // The unused identifier 22 gives member-not-found for a read, a write and a call alike.
    for (InvokeKind kind : {InvokeKind::Get, InvokeKind::Put, InvokeKind::Method})
        EXPECT_EQ(errorNumber([&] { ctrl().invoke(22, kind, {}); }),
                  AutomationError::kMemberNotFound);
    // Connect is a method, so reading it as a property is reported as member-not-found rather than
    // as a type or kind error.
    EXPECT_EQ(errorNumber([&] { ctrl().invoke(ids::kConnect, InvokeKind::Get); }),
              AutomationError::kMemberNotFound);
    // DevlopRaw declares one parameter, so a call with none gives wrong-argument-count.
    EXPECT_EQ(errorNumber([&] { ctrl().invoke(ids::kDevlopRaw, InvokeKind::Method); }),
              AutomationError::kWrongArgumentCount);
    // Still working afterwards.
    put("FileName", std::string("M42-"));
    EXPECT_EQ(text("FileName"), "M42-");
}

TEST_F(VosquinDispatchTest, BeforeTheWindowExistsDialogPropertiesReadEmptyAndPutsAreIgnored) {
    // make(false) leaves the control without its window until createWindow is called further down.
    make(false);
    for (const char* name : {"CamModel", "SavePath", "Tv", "Av", "ISO", "ImageQuality", "ImageSize",
                             "ShootingMode", "AllowedTv"})
        EXPECT_EQ(text(name), "") << name;
    for (const char* name : {"ThumbPc", "PicPc", "ThumbCam", "PicCam", "Connected", "MirrorLock"})
        EXPECT_FALSE(flag(name)) << name;
    // NoShotsLeft reads as a two-byte zero, which matches its I2 type in the table.
    EXPECT_EQ(get("NoShotsLeft"), Variant(std::int16_t(0)));

    for (const char* name : {"ThumbPc", "PicPc", "ThumbCam", "PicCam"}) put(name, true);
    put("SavePath", std::string("/somewhere/"));
    for (const char* name : {"Tv", "Av", "ISO", "ImageQuality", "ImageSize"})
        put(name, std::string("1/125"));
    // The puts above were dropped: PicPc is still false, SavePath is still empty, and no call
    // reached RCSetTvValue.
    EXPECT_FALSE(flag("PicPc"));
    EXPECT_EQ(text("SavePath"), "");
    EXPECT_EQ(simrc::callCount("RCSetTvValue"), 0);

    // The flags and texts the host keeps in the control are stored...
    put("FocusMode", true);
    put("SaveFocusImages", true);
    put("FileName", std::string("M31-"));
    put("FocusSavePath", std::string("/app/"));
    put("WaitingForDownload", true);
    EXPECT_TRUE(flag("FocusMode"));
    EXPECT_EQ(text("FileName"), "M31-");

    // ...and the window's start clears the first three.
    ctrl().createWindow(parent.get());
    EXPECT_FALSE(flag("FocusMode"));
    EXPECT_FALSE(flag("SaveFocusImages"));
    EXPECT_EQ(text("FileName"), "");
    EXPECT_EQ(text("FocusSavePath"), "/app/");
    EXPECT_TRUE(flag("WaitingForDownload"));
    // The save folder starts as the program's folder.
    EXPECT_EQ(text("SavePath"), QCoreApplication::applicationDirPath().toStdString() + "/");
    // Nothing in this test, window creation included, raised an event to the recorder.
    EXPECT_TRUE(rec.events.empty());
}

TEST_F(VosquinDispatchTest, MethodsAnswerZeroAndAConnectWithoutAWindowHasNoOneToTell) {
    make(false);
    // Nothing to release with: Release says so.
    EXPECT_EQ(call("Release"), Variant(kReleaseNotReady));
    EXPECT_EQ(call("Disconnect"), Variant(std::int32_t(0)));
    EXPECT_EQ(call("End"), Variant(std::int32_t(0)));
    EXPECT_EQ(call("RequestBatteryLevel"), Variant());
    // A raw file that does not exist gives an empty string and no error.
    EXPECT_EQ(call("DevlopRaw", {std::string("/no/such.CR2")}), Variant(std::string()));
    // Connect makes the dialog on demand; without the control's window its events
    // have nowhere to go and are dropped.
    connectCamera();
    // The state changes even though no event is recorded: Connected becomes true and CamModel
    // holds the camera's model.
    EXPECT_TRUE(flag("Connected"));
    EXPECT_EQ(text("CamModel"), "EOS 20D");
    EXPECT_TRUE(rec.events.empty());
}

// Forwards to a control and notes every identifier it is driven with.
class RecordingControl : public IControl {
public:
    // Keeps a reference and does not take ownership, so the wrapped control must outlive this
    // object.
    explicit RecordingControl(IControl& inner) : inner_(inner) {}
    const MemberTable& memberTable() const override { return inner_.memberTable(); }
    // The identifier and kind are noted before forwarding, so a call that throws is still
    // recorded.
    Variant invoke(DispId id, InvokeKind kind, const std::vector<Variant>& args) override {
        calls.emplace_back(id, kind);
        return inner_.invoke(id, kind, args);
    }
    const MemberTable& eventTable() const override { return inner_.eventTable(); }
    std::uint32_t advise(IEventSink* sink) override { return inner_.advise(sink); }
    void unadvise(std::uint32_t cookie) override { inner_.unadvise(cookie); }
    QWidget* createWindow(QWidget* parent) override { return inner_.createWindow(parent); }
    QWidget* window() const override { return inner_.window(); }
    void destroyWindow() override { inner_.destroyWindow(); }
    // Calls in the order they arrived. The dispatch test clears this before each case so that it
    // can count one case at a time.
    std::vector<std::pair<DispId, InvokeKind>> calls;

private:
    IControl& inner_;
};

TEST_F(VosquinDispatchTest, TheHostWrapperReachesEveryMemberByItsIdentifier) {
    make();
    connectReady();
    // Every call the host wrapper makes passes through the recorder before it reaches the real
    // control.
    RecordingControl recording(ctrl());
    VosquinHost h;
    h.attach(&recording);
    const QString q = QStringLiteral("x");
    // One wrapper call: the member it should reach, the invoke kind expected, and a lambda that
    // makes the call.
    struct Case {
        const char* member;
        InvokeKind kind;
        std::function<void()> use;
    };
    const InvokeKind G = InvokeKind::Get, P = InvokeKind::Put, M = InvokeKind::Method;
    // Read-only members appear only as gets. Connect comes last because it raises the
    // "Communication setting" choice, which is answered once just below.
    const Case cases[] = {
        {"CamModel", G, [&] { h.CamModel(); }},
        {"ThumbPc", G, [&] { h.ThumbPc(); }},
        {"ThumbPc", P, [&] { h.setThumbPc(false); }},
        {"PicPc", G, [&] { h.PicPc(); }},
        {"PicPc", P, [&] { h.setPicPc(true); }},
        {"ThumbCam", G, [&] { h.ThumbCam(); }},
        {"ThumbCam", P, [&] { h.setThumbCam(false); }},
        {"PicCam", G, [&] { h.PicCam(); }},
        {"PicCam", P, [&] { h.setPicCam(false); }},
        {"SavePath", G, [&] { h.SavePath(); }},
        {"SavePath", P, [&] { h.setSavePath(testenv::appDir() + "/"); }},
        {"Tv", G, [&] { h.Tv(); }},
        {"Tv", P, [&] { h.setTv("1/60"); }},
        {"Av", G, [&] { h.Av(); }},
        {"Av", P, [&] { h.setAv(q); }},
        {"Connected", G, [&] { h.Connected(); }},
        {"FocusMode", G, [&] { h.FocusMode(); }},
        {"FocusMode", P, [&] { h.setFocusMode(false); }},
        {"MirrorLock", G, [&] { h.MirrorLock(); }},
        {"FileName", G, [&] { h.FileName(); }},
        {"FileName", P, [&] { h.setFileName(q); }},
        {"NoShotsLeft", G, [&] { h.NoShotsLeft(); }},
        {"ImageQuality", G, [&] { h.ImageQuality(); }},
        {"ImageQuality", P, [&] { h.setImageQuality("Fine"); }},
        {"ImageSize", G, [&] { h.ImageSize(); }},
        {"ImageSize", P, [&] { h.setImageSize(q); }},
        {"ISO", G, [&] { h.ISO(); }},
        {"ISO", P, [&] { h.setISO("400"); }},
        {"ShootingMode", G, [&] { h.ShootingMode(); }},
        {"SaveFocusImages", G, [&] { h.SaveFocusImages(); }},
        {"SaveFocusImages", P, [&] { h.setSaveFocusImages(false); }},
        {"FocusSavePath", G, [&] { h.FocusSavePath(); }},
        {"FocusSavePath", P, [&] { h.setFocusSavePath(q); }},
        {"WaitingForDownload", G, [&] { h.WaitingForDownload(); }},
        {"WaitingForDownload", P, [&] { h.setWaitingForDownload(false); }},
        {"AllowedTv", G, [&] { h.AllowedTv(); }},
        {"RequestBatteryLevel", M, [&] { h.RequestBatteryLevel(); }},
        {"DevlopRaw", M, [&] { h.DevlopRaw(q); }},
        {"Release", M, [&] { h.Release(); }},
        {"End", M, [&] { h.End(); }},
        {"Disconnect", M, [&] { h.Disconnect(); }},
        {"Connect", M, [&] { h.Connect(); }},
    };
    // The same -1 answer in the dialog-service test leaves the camera unconnected.
    testenv::dialogs().expectChoice("Communication setting", -1);  // for the last Connect
    for (const Case& c : cases) {
        recording.calls.clear();
        c.use();
        // Each wrapper call must cost exactly one invoke, so no property read may hide a second
        // call behind it.
        ASSERT_EQ(recording.calls.size(), 1u) << c.member;
        // The identifier reached is compared with the one the control's own table gives for that
        // name, not with a number written into the test.
        EXPECT_EQ(recording.calls[0].first, CVosquinCtrl::members().idOf(c.member)) << c.member;
        EXPECT_EQ(recording.calls[0].second, c.kind) << c.member;
    }

    // Events arrive as signals with their arguments.
    std::vector<QString> seen;
    QObject::connect(&h, &VosquinHost::OnBatteryLevelChange,
                     [&](const QString& level) { seen.push_back("battery " + level); });
    QObject::connect(&h, &VosquinHost::OnReadyForRelease,
                     [&](bool ready) { seen.push_back(ready ? "ready" : "not ready"); });
    QObject::connect(&h, &VosquinHost::OnBulbMode,
                     [&](bool bulb) { seen.push_back(bulb ? "bulb" : "no bulb"); });
    // Answering 0 this time lets Connect go through, as it does in the registration test.
    testenv::dialogs().expectChoice("Communication setting", 0);
    h.setPicPc(true);  // the box is off while disconnected: only checked
    h.Connect();
    h.RequestBatteryLevel();
    // "ready" and "no bulb" come from connecting, and "battery Good" from the battery request, in
    // that order.
    EXPECT_EQ(seen, (std::vector<QString>{"ready", "no bulb", "battery Good"}));
    h.detach();
}

// Registration through the library's own entry points, as the registration tool
// and the host do it, into a registry file of the test's own.
class VosquinRegistrationTest : public test::VosquinTest {
protected:
    // VOSQUIN_LIBRARY is made absolute because the registry stores absolute paths, and the
    // registration test compares against this path.
    static QString library() { return QFileInfo(VOSQUIN_LIBRARY).absoluteFilePath(); }
    static QString libraryFolder() { return QFileInfo(VOSQUIN_LIBRARY).absolutePath(); }
};

TEST_F(VosquinRegistrationTest, RegisterCreateByClassNameDriveByIdentifierUnregister) {
    // Goes through the library's own registration entry point, as the registration tool does.
    ASSERT_EQ(registerLibrary(library()), kOk);
    const auto reg = registry::findClass("VOSQUIN.VosquinCtrl.1");
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->clsid, "{5711C8E4-96F4-4C06-A1A9-1296BB158D9D}");
    EXPECT_EQ(reg->typeName, "Vosquin Control");
    EXPECT_EQ(reg->miscStatus, 0x20191u);
    // The class records the library's absolute path, as library() gives it.
    EXPECT_EQ(QString::fromStdString(reg->library), library());
    EXPECT_TRUE(registry::findClass("VOSQUIN.VosquinPropPage.1"));
    // Exactly one type library is registered, and unregistering below must remove it.
    ASSERT_EQ(registry::typeLibraries().size(), 1u);
    EXPECT_EQ(registry::typeLibraries()[0].guid, "{5C7CD0A3-F434-40DE-A25F-FBA8D2283E59}");
    EXPECT_EQ(registry::typeLibraries()[0].version, "1.0");
    EXPECT_EQ(registry::typeLibraries()[0].name, "Vosquin ActiveX Control module");

    {
        // Host and wrapper live only inside this block, so the control is gone at the closing
        // brace and canUnloadNow can turn true.
        ControlHost host(parent.get());
        VosquinHost vosquin;
        std::vector<QString> connected, statuses;
        QObject::connect(&vosquin, &VosquinHost::OnConnected,
                         [&](const QString& m) { connected.push_back(m); });
        vosquin.load(host, testenv::appDir());
        // While a control from the library is alive, the library reports that it cannot be
        // unloaded.
        EXPECT_FALSE(canUnloadNow(library()));
        vosquin.setPicPc(true);
        testenv::dialogs().expectChoice("Communication setting", 0);
        // With the choice answered 0, Connect returns 0 and raises OnConnected once with the model
        // name.
        EXPECT_EQ(vosquin.Connect(), 0);
        EXPECT_EQ(connected, std::vector<QString>{"EOS 20D"});
        EXPECT_TRUE(vosquin.Connected());
        EXPECT_EQ(vosquin.CamModel(), "EOS 20D");
        EXPECT_EQ(vosquin.ISO(), "400");
        EXPECT_EQ(vosquin.Tv(), "1");
        EXPECT_EQ(vosquin.ImageQuality(), "Fine");
        EXPECT_EQ(vosquin.ImageSize(), "Large");
        EXPECT_EQ(vosquin.ShootingMode(), "Manual");
        EXPECT_EQ(vosquin.NoShotsLeft(), 250);
        EXPECT_FALSE(vosquin.MirrorLock());
        EXPECT_TRUE(vosquin.PicPc());

        // The spy is set up before the release so that it catches the completion.
        QSignalSpy complete(&vosquin, &VosquinHost::OnComplete);
        vosquin.setSavePath(testenv::appDir() + "/");
        vosquin.setFileName("M31-");
        // Set before Release and expected false again once the picture has arrived.
        vosquin.setWaitingForDownload(true);
        EXPECT_EQ(vosquin.Release(), 0);
        // Waits for the camera work to go idle. sendPostedEvents then delivers the queued events
        // on this thread, so the spy counts OnComplete without an event loop.
        ASSERT_TRUE(simrc::waitUntilIdle());
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(complete.size(), 1);
        // The path is SavePath plus the FileName prefix plus a four-digit counter: appDir + "/" +
        // "M31-" + "0001" + ".JPG".
        EXPECT_EQ(complete[0][0].toString(), testenv::appDir() + "/M31-0001.JPG");
        EXPECT_FALSE(vosquin.WaitingForDownload());

        QSignalSpy disconnected(&vosquin, &VosquinHost::OnDisconnected);
        EXPECT_EQ(vosquin.Disconnect(), 0);
        // Disconnect raises OnDisconnected before it returns, so the count is checked without
        // waiting.
        EXPECT_EQ(disconnected.size(), 1);
    }
    EXPECT_TRUE(canUnloadNow(library()));

    // After unregistering, the class and the type library are gone, and creating by class name
    // fails with kCantCreateObject.
    ASSERT_EQ(unregisterLibrary(library()), kOk);
    EXPECT_FALSE(registry::findClass("VOSQUIN.VosquinCtrl.1"));
    EXPECT_TRUE(registry::typeLibraries().empty());
    EXPECT_EQ(errorNumber([] { createControl("VOSQUIN.VosquinCtrl.1"); }),
              AutomationError::kCantCreateObject);
}

TEST_F(VosquinRegistrationTest, TheHostRegistersTheShippedLibraryWhenTheClassIsUnusable) {
    // Not registered at all.
    EXPECT_FALSE(VosquinHost::ensureRegistered(testenv::appDir()));  // nothing shipped there
    // From the folder that holds the library, registration succeeds and the class points at that
    // library.
    EXPECT_TRUE(VosquinHost::ensureRegistered(libraryFolder()));
    EXPECT_EQ(QString::fromStdString(registry::findClass("VOSQUIN.VosquinCtrl.1")->library),
              library());

    // Registered to a library that is gone.
    ClassRegistration stale = *registry::findClass("VOSQUIN.VosquinCtrl.1");
    // Points the class at a file that does not exist, as if the earlier library had been removed.
    stale.library = (testenv::appDir() + "/old/libvosquin.so").toStdString();
    registry::registerClass(stale);
    // ensureRegistered sees that the recorded library is gone and registers the one in
    // libraryFolder.
    EXPECT_TRUE(VosquinHost::ensureRegistered(libraryFolder()));
    EXPECT_EQ(QString::fromStdString(registry::findClass("VOSQUIN.VosquinCtrl.1")->library),
              library());

    // Registered to a library that is not the control's (another build, another
    // program): loading fails, and the shipped library takes its place.
    stale.library = QFileInfo(SIMRC_LIBRARY).absoluteFilePath().toStdString();
    registry::registerClass(stale);
    ControlHost host(parent.get());
    VosquinHost vosquin;
    // load is given the library folder as well. When loading the recorded library fails, the
    // shipped one is registered and loaded in its place.
    vosquin.load(host, testenv::appDir(), libraryFolder());
    EXPECT_EQ(QString::fromStdString(registry::findClass("VOSQUIN.VosquinCtrl.1")->library),
              library());
    // A control was still created, and it starts unconnected.
    ASSERT_NE(vosquin.control(), nullptr);
    EXPECT_FALSE(vosquin.Connected());
    // The log went where the host said.
    EXPECT_TRUE(QFileInfo::exists(testenv::appDir() + "/logfile.txt"));
}

// The control and the program link one shared library of services: a box the
// loaded control raises goes through the host's dialog service and its modal hook,
// with no help from the program's own symbols.
TEST_F(VosquinRegistrationTest, ABoxTheLoadedControlRaisesReachesTheHostsDialogService) {
    // The control's library is registered and loaded into this process through the host.
    ASSERT_EQ(registerLibrary(library()), kOk);
    std::vector<bool> modal;
    // The hook records true when a box goes up and false when it comes down.
    platform::Dialogs::setModalHook([&](bool up) { modal.push_back(up); });
    ControlHost host(parent.get());
    VosquinHost vosquin;
    vosquin.load(host, testenv::appDir());
    testenv::dialogs().expectChoice("Communication setting", -1);
    vosquin.Connect();
    EXPECT_FALSE(vosquin.Connected());
    // One box, raised and lowered once around the refused choice.
    EXPECT_EQ(modal, (std::vector<bool>{true, false}));
    ASSERT_EQ(testenv::dialogs().shown().size(), 1u);

    // The service as the control's library finds it is this process's one copy.
    void* handle = ::dlopen(library().toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    // Looks the symbol up as the control's library resolves it. Matching the program's own address
    // of Dialogs::backend shows that both use a single copy.
    void* theirs = ::dlsym(handle, "_ZN7zelmora8platform7Dialogs7backendEv");
    ::dlclose(handle);
    EXPECT_EQ(theirs, reinterpret_cast<void*>(&platform::Dialogs::backend));
    Dl_info info{};
    // dladdr names the file that holds the symbol, which should be the shared services library
    // rather than either binary.
    ASSERT_NE(::dladdr(theirs, &info), 0);
    EXPECT_TRUE(QString(info.dli_fname).endsWith("libzelmora-services.so")) << info.dli_fname;
    vosquin.detach();
}

// The host's pointer to the control it loaded follows the ControlHost: clearing it or
// hosting another control leaves the wrapper with none, never a freed one.
TEST_F(VosquinRegistrationTest, TheHostLetsGoWhenItsControlHostRemovesTheControl) {
    ASSERT_EQ(registerLibrary(library()), kOk);
    ControlHost host(parent.get());
    VosquinHost vosquin;
    vosquin.load(host, testenv::appDir());
    ASSERT_NE(vosquin.control(), nullptr);
    // Clearing the ControlHost destroys its control, and the wrapper's pointer becomes null
    // instead of left dangling.
    host.clear();
    EXPECT_EQ(vosquin.control(), nullptr);
    vosquin.detach();
    // A detached wrapper with no control rejects calls with kInvalidProcedureCall.
    EXPECT_EQ(errorNumber([&] { vosquin.Connected(); }), AppError::kInvalidProcedureCall);

    vosquin.load(host, testenv::appDir());
    ASSERT_NE(vosquin.control(), nullptr);
    // Hosting a different control also clears the wrapper's pointer to the one it loaded.
    host.setControl(createControl(VosquinHost::kClassName));
    EXPECT_EQ(vosquin.control(), nullptr);
    vosquin.detach();
}

// The class registry is the user's: another copy of the program may have registered
// its own control there. The one beside this program takes its place, traced.
TEST_F(VosquinRegistrationTest, AControlRegisteredByAnotherCopyGivesWayToTheOneBesideThisProgram) {
    // Tracing is turned on so that the trace lines can be searched below.
    testenv::enableTrace();
    const QString other = testenv::appDir() + "/other/libvosquin.so";
    // Copies the library into a second folder and registers that copy, standing for the control of
    // another copy of the program.
    ASSERT_TRUE(QDir().mkpath(testenv::appDir() + "/other"));
    ASSERT_TRUE(QFile::copy(library(), other));
    ASSERT_EQ(registerLibrary(other), kOk);
    ASSERT_EQ(QString::fromStdString(registry::findClass("VOSQUIN.VosquinCtrl.1")->library), other);

    EXPECT_TRUE(VosquinHost::ensureRegistered(libraryFolder()));
    EXPECT_EQ(QString::fromStdString(registry::findClass("VOSQUIN.VosquinCtrl.1")->library),
              library());
    // Exactly one trace line names the path that was replaced.
    EXPECT_TRUE(testenv::traceLines().filter("in place of " + other).size() == 1)
        << testenv::traceLines().join("\n").toStdString();
    // Already this program's own: left alone.
    EXPECT_TRUE(VosquinHost::ensureRegistered(libraryFolder()));
    EXPECT_EQ(testenv::traceLines().filter("Registering the camera control").size(), 1);
    // With nothing beside the program, another copy's control is better than none.
    ASSERT_EQ(registerLibrary(other), kOk);
    // appDir holds no library, so the other copy's registration is kept and the call still
    // succeeds.
    EXPECT_TRUE(VosquinHost::ensureRegistered(testenv::appDir()));
    EXPECT_EQ(QString::fromStdString(registry::findClass("VOSQUIN.VosquinCtrl.1")->library), other);
}

}  // namespace
}  // namespace zelmora::vosquin
