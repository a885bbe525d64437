/*
 * Exercises the automation layer against built toy libraries. Registering a library writes its
 * classes into a JSON registry file, createControl and createObject find a class there by name and
 * load its library, and ControlHost parents the control's window. SetUp points the registry at a
 * fresh temporary folder for each test and TearDown clears it, so tests share no registry state.
 * Later tests damage the registry, make file writes, renames or links fail through platform hooks,
 * or put other kinds of node at its place, then check the errors, notices and set-aside copies
 * that follow. The registration tool runs as a child process against the same files.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/ControlHost.h"
#include "platform/automation/ModuleAbi.h"
#include "platform/automation/ModuleLoader.h"
#include "platform/os/FileWrite.h"

using namespace zelmora;
using namespace zelmora::automation;

namespace {

// Keeps every fired event with its arguments in firing order, so a test can count what arrived
// while advised and check that nothing arrives after unadvise.
struct RecordingSink : IEventSink {
    std::vector<std::pair<DispId, std::vector<Variant>>> events;
    void onEvent(DispId id, const std::vector<Variant>& args) override {
        events.emplace_back(id, args);
    }
};

// Every test gets its own empty registry file.
class ControlLoadingTest : public ::testing::Test {
protected:
    // A failed assertion here ends the test before any registry call; otherwise every registry
    // call in the test uses classes.json inside this folder.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        registry::setFile(dir.filePath("classes.json"));
    }
    // Setting an empty path means no later test keeps using this test's folder, which is deleted
    // along with the fixture.
    void TearDown() override { registry::setFile({}); }

    // The error's number and description when f throws, else 0.
    static std::pair<int, QString> failure(const std::function<void()>& f) {
        // Only AppError is caught; any other exception escapes and fails the test on its own.
        try {
            f();
        } catch (const AppError& e) {
            return {e.number(), e.description()};
        }
        // Number 0 means nothing was thrown, so comparing it with an expected error constant fails
        // when a call unexpectedly succeeds.
        return {0, {}};
    }

    // A fresh folder per fixture instance holds this test's registry and scratch files.
    QTemporaryDir dir;
};

TEST_F(ControlLoadingTest, ToyControlIsRegisteredCreatedDrivenAndFiresEventsUntilUnregistered) {
    ASSERT_EQ(registerLibrary(TOY_GOOD), kOk);
    const auto reg = registry::findClass("ZELMORA.ToyCtrl.1");
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->clsid, "{7A0E1C55-3B1D-4C8E-9F00-0000000000A1}");
    // The registry stores the library's absolute path, whatever path was passed to
    // registerLibrary.
    EXPECT_EQ(QString::fromStdString(reg->library), QFileInfo(TOY_GOOD).absoluteFilePath());
    // The same value, stored in its decimal form 131473, is read back in
    // StoredStatusOutside32BitsReadsAsNone.
    EXPECT_EQ(reg->miscStatus, 0x20191u);
    ASSERT_EQ(registry::typeLibraries().size(), 1u);

    {
        // Class names ignore case, as they always have.
        std::unique_ptr<IControl> toy = createControl("zelmora.toyctrl.1");
        RecordingSink sink;
        // The cookie is what unadvise needs later to detach this sink.
        const std::uint32_t cookie = toy->advise(&sink);
        // invoke takes DispIds looked up in this table, while get, put and call take member names.
        const MemberTable& t = toy->memberTable();

        toy->invoke(t.idOf("Caption"), InvokeKind::Put, {std::string("M31")});
        EXPECT_EQ(toy->invoke(t.idOf("Caption"), InvokeKind::Get), Variant(std::string("M31")));
        toy->invoke(t.idOf("Count"), InvokeKind::Put, {std::int32_t(7)});
        // Count was put as a 32-bit integer, but it reads back as a 16-bit one, and it is found by
        // its name in lower case.
        EXPECT_EQ(toy->get("count"), Variant(std::int16_t(7)));
        // Add keeps a running total and accepts either integer width: 0 + 5 = 5, then 5 + 2 = 7,
        // which Total also reports.
        EXPECT_EQ(toy->call("Add", {std::int16_t(5)}), Variant(std::int32_t(5)));
        EXPECT_EQ(toy->call("Add", {std::int32_t(2)}), Variant(std::int32_t(7)));
        EXPECT_EQ(toy->get("Total"), Variant(std::int32_t(7)));
        EXPECT_EQ(toy->call("Echo", {std::string("hello")}), Variant(std::string("hello")));
        toy->call("Reset");

        // The first event is Changed, carrying the member name, from the Caption put; the third is
        // WasReset, from Reset.
        ASSERT_EQ(sink.events.size(), 3u);
        EXPECT_EQ(sink.events[0].first, toy->eventTable().idOf("Changed"));
        EXPECT_EQ(sink.events[0].second, std::vector<Variant>{std::string("Caption")});
        EXPECT_EQ(sink.events[2].first, toy->eventTable().idOf("WasReset"));

        // An unknown identifier fails cleanly and leaves the control working.
        const auto [number, text] = failure([&] { toy->invoke(22, InvokeKind::Get); });
        EXPECT_EQ(number, AutomationError::kMemberNotFound);
        // Total can be read but not put, so putting it is refused with its own error number.
        EXPECT_EQ(failure([&] { toy->put("Total", std::int32_t(1)); }).first,
                  AutomationError::kSetNotSupported);
        EXPECT_EQ(toy->get("Caption"), Variant(std::string("M31")));

        // With the sink detached, the next Caption put must leave the recorded count at three.
        toy->unadvise(cookie);
        toy->put("Caption", std::string("M42"));
        EXPECT_EQ(sink.events.size(), 3u);
        // While the control is alive its library must stay loaded.
        EXPECT_FALSE(canUnloadNow(TOY_GOOD));
    }
    // The control's unique_ptr was destroyed at the end of the block, so the library now reports
    // it may be unloaded.
    EXPECT_TRUE(canUnloadNow(TOY_GOOD));

    // Unregistering removes the library's classes and its type library from the registry.
    ASSERT_EQ(unregisterLibrary(TOY_GOOD), kOk);
    EXPECT_TRUE(registry::classes().empty());
    EXPECT_TRUE(registry::typeLibraries().empty());
    // With the class gone, creation fails as "not registered", not as a load failure.
    const auto [number, text] = failure([] { createControl("ZELMORA.ToyCtrl.1"); });
    EXPECT_EQ(number, AutomationError::kCantCreateObject);
    EXPECT_TRUE(text.contains("is not registered")) << text.toStdString();
}

TEST_F(ControlLoadingTest, HostKeepsTheControlsWindowFillingItAndDestroysItFirst) {
    ASSERT_EQ(registerLibrary(TOY_GOOD), kOk);
    auto host = std::make_unique<ControlHost>();
    IControl& toy = host->load("ZELMORA.ToyCtrl.1");
    host->show();
    host->resize(300, 200);
    // A QPointer becomes null when its widget is destroyed, which is how this test sees the window
    // go.
    QPointer<QWidget> window = toy.window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->parentWidget(), host.get());
    // After the resize, the control's window fills the host from its origin.
    EXPECT_EQ(window->geometry(), QRect(0, 0, 300, 200));
    EXPECT_EQ(toy.get("WindowAlive"), Variant(true));
    // Destroying the host takes the control's window with it and releases the control, so the
    // library may then unload.
    host.reset();
    EXPECT_FALSE(window);
    EXPECT_TRUE(canUnloadNow(TOY_GOOD));
}

TEST_F(ControlLoadingTest, EachWayLoadingCanFailHasItsOwnClearError) {
    ASSERT_EQ(registerLibrary(TOY_GOOD), kOk);
    // A text file with a library name gets past the existence check and fails only when it is
    // loaded.
    const QString text = dir.filePath("fake.so");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a library");
    }
    // Writes registry entries directly, without registering a library, so each class can point at
    // a chosen file.
    auto add = [](const char* progId, const std::string& clsid, const QString& library) {
        registry::registerClass({clsid, progId, "", library.toStdString(), 0});
    };
    add("Test.Missing.1", "{00000000-0000-0000-0000-000000000001}", dir.filePath("gone.so"));
    add("Test.Text.1", "{00000000-0000-0000-0000-000000000002}", text);
    add("Test.NotAutomation.1", "{00000000-0000-0000-0000-000000000003}", NOT_AUTOMATION_LIBRARY);
    add("Test.OldVersion.1", "{00000000-0000-0000-0000-000000000004}", TOY_BAD_VERSION);
    add("Test.NoFactory.1", "{00000000-0000-0000-0000-000000000005}", TOY_NO_FACTORY);
    // This one points at the real toy library, which has no class with this CLSID.
    add("Test.NotProvided.1", "{00000000-0000-0000-0000-000000000006}", TOY_GOOD);

    struct Case {
        const char* name;
        int number;
        const char* says;
    };
    // Each row gives a class name, the error number expected, and a fragment its description must
    // hold; the empty name is refused before any lookup.
    const std::vector<Case> cases = {
        {"Test.Unknown.1", AutomationError::kCantCreateObject, "is not registered"},
        {"", AutomationError::kCantCreateObject, "No class name"},
        {"Test.Missing.1", AutomationError::kFileNotFound, "does not exist"},
        {"Test.Text.1", AutomationError::kCantCreateObject, "cannot be loaded"},
        {"Test.NotAutomation.1", AutomationError::kEntryPointNotFound, "AutomationAbiVersion"},
        {"Test.OldVersion.1", AutomationError::kCantCreateObject, "version 999"},
        {"Test.NoFactory.1", AutomationError::kEntryPointNotFound, "DllGetClassObject"},
        {"Test.NotProvided.1", AutomationError::kCantCreateObject, "does not provide"},
        {"ZELMORA.ToyObject.1", AutomationError::kNoSuchInterface, "is not a control"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [number, description] = failure([&] { createControl(c.name); });
        EXPECT_EQ(number, c.number);
        EXPECT_TRUE(description.contains(c.says)) << description.toStdString();
    }
    // The plain object is fine as an object.
    EXPECT_EQ(createObject("ZELMORA.ToyObject.1")->get("Value"), Variant(std::int32_t(0)));

    // A damaged registry is kept aside: what it held is registered no more.
    QStringList notices;
    registry::setDamageNotice([&](const QString& text) { notices << text; });
    {
        QFile f(registry::file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Invalid JSON makes the next read set the file aside as .damaged, read the registry as
        // empty and send a single notice.
        f.write("{ not json");
    }
    const auto [number, description] = failure([] { createControl("ZELMORA.ToyCtrl.1"); });
    EXPECT_EQ(number, AutomationError::kCantCreateObject);
    EXPECT_TRUE(description.contains("is not registered")) << description.toStdString();
    EXPECT_TRUE(QFile::exists(registry::file() + ".damaged"));
    EXPECT_EQ(notices.size(), 1);
    registry::setDamageNotice({});
}

// What the file system offers for setting a file aside without replacing
// anything: the no-replace rename, or only a hard link, or neither.
struct AsideRoad {
    // Also serves as the test's instance name, through the name generator passed to
    // INSTANTIATE_TEST_SUITE_P.
    const char* name;
    int renameAnswer;  // 0: the rename works
    int linkAnswer;    // 0: the link works
};

class ADamagedRegistry : public ControlLoadingTest,
                         public ::testing::WithParamInterface<AsideRoad> {
protected:
    void SetUp() override {
        ControlLoadingTest::SetUp();
        // A nonzero answer goes to the hook with a count of 1'000'000, far more calls than one
        // test makes; TearDown passes 0, 0 so other tests get the real calls.
        if (GetParam().renameAnswer)
            platform::failNoReplaceRenames(1'000'000, GetParam().renameAnswer);
        if (GetParam().linkAnswer) platform::failHardLinks(1'000'000, GetParam().linkAnswer);
    }
    void TearDown() override {
        platform::failNoReplaceRenames(0, 0);
        platform::failHardLinks(0, 0);
        ControlLoadingTest::TearDown();
    }
};

// Six roads: a working no-replace rename; the rename failing with EINVAL or ENOSYS while the link
// works; and the rename failing while the link fails too, with EPERM or EOPNOTSUPP.
INSTANTIATE_TEST_SUITE_P(
    Roads, ADamagedRegistry,
    ::testing::Values(AsideRoad{"NoReplaceRename", 0, 0}, AsideRoad{"RenameEinvalLink", EINVAL, 0},
                      AsideRoad{"RenameEnosysLink", ENOSYS, 0},
                      AsideRoad{"RenameEinvalNoLink", EINVAL, EPERM},
                      AsideRoad{"RenameEnosysNoLink", ENOSYS, EPERM},
                      AsideRoad{"RenameEnosysLinkUnsupported", ENOSYS, EOPNOTSUPP}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(ADamagedRegistry, IsKeptAsideOnceAndRegisteredOver) {
    QStringList notices;
    registry::setDamageNotice([&](const QString& text) { notices << text; });
    ASSERT_EQ(registerLibrary(TOY_GOOD), kOk);
    // The registry exactly as one full registration wrote it; truncated copies of it stand in as
    // damage.
    QByteArray whole;
    {
        QFile f(registry::file());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        whole = f.readAll();
    }
    // Keeps the first keep bytes: for a 600-byte registry that is 300 bytes first, then 200.
    const auto cutShort = [&](int keep) {
        QFile f(registry::file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(whole.left(keep));
    };
    const auto contents = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    };

    // Registering over it (a library's own registration, under the lock).
    cutShort(whole.size() / 2);
    // Registering over the damaged file sets it aside byte for byte, then writes a whole registry
    // again.
    ASSERT_EQ(registerLibrary(TOY_GOOD), kOk);
    EXPECT_NE(createControl("ZELMORA.ToyCtrl.1"), nullptr);
    const QString first = registry::file() + ".damaged";
    EXPECT_EQ(contents(first), whole.left(whole.size() / 2));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(first)) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains(registry::file())) << notices[0].toStdString();
    // The toy library registers two classes: the control and the plain ToyObject.
    EXPECT_EQ(registry::classes().size(), 2u);
    // classes() has just read the rewritten file, and that read added no notice.
    EXPECT_EQ(notices.size(), 1);  // a whole registry again: nothing more to say

    // Damaged again and only read: kept beside the first, which stays as it was.
    cutShort(whole.size() / 3);
    // A plain lookup, which writes nothing, still sets the damaged file aside, under the next free
    // name .damaged-2.
    EXPECT_FALSE(registry::findClass("ZELMORA.ToyCtrl.1"));
    const QString second = registry::file() + ".damaged-2";
    EXPECT_EQ(contents(second), whole.left(whole.size() / 3));
    EXPECT_EQ(contents(first), whole.left(whole.size() / 2));
    ASSERT_EQ(notices.size(), 2);
    EXPECT_TRUE(notices[1].contains(second)) << notices[1].toStdString();
    // After the second set-aside the registry reads as empty, and this read adds no third notice.
    EXPECT_TRUE(registry::classes().empty());
    EXPECT_EQ(notices.size(), 2);
    registry::setDamageNotice({});
}

TEST_F(ControlLoadingTest, StoredStatusOutside32BitsReadsAsNone) {
    struct Case {
        const char* stored;
        std::uint32_t read;
    };
    // 131473 is 0x20191 and 4294967295 is the largest 32-bit value; one past it, a negative, an
    // exponent too large and a string each read as 0.
    for (const Case& c :
         {Case{"131473", 0x20191u}, Case{"4294967295", 0xFFFFFFFFu}, Case{"4294967296", 0u},
          Case{"-1", 0u}, Case{"1e20", 0u}, Case{"\"x\"", 0u}}) {
        SCOPED_TRACE(c.stored);
        {
            QFile f(registry::file());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The status is spliced in unquoted, so each row is a different JSON literal; every
            // pass overwrites the whole file.
            f.write(QByteArray(R"({"classes": [{"clsid": "{1}", "progId": "Test.Status.1", )"
                               R"("library": "/nowhere.so", "miscStatus": )") +
                    c.stored + "}]}");
        }
        // Each lookup has to see the file just written, or the rows after the first would read a
        // stale value.
        const auto reg = registry::findClass("Test.Status.1");
        ASSERT_TRUE(reg);
        EXPECT_EQ(reg->miscStatus, c.read);
    }
}

TEST_F(ControlLoadingTest, RegistrationToolRegistersAndUnregistersABuiltLibrary) {
    const QString file = dir.filePath("tool.json");
    // Waits up to 30 s for the tool and returns its exit code with its standard error.
    auto run = [&](QStringList args) {
        QProcess p;
        p.start(REGSVR_TOOL, args);
        EXPECT_TRUE(p.waitForFinished(30'000));
        return std::make_pair(p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError()));
    };
    // The tool writes the registry named by --registry; setFile then makes this process read that
    // same file.
    EXPECT_EQ(run({"--registry", file, TOY_GOOD}).first, 0);
    registry::setFile(file);
    EXPECT_TRUE(registry::findClass("ZELMORA.ToyCtrl.1"));
    EXPECT_EQ(run({"-u", "--registry", file, TOY_GOOD}).first, 0);
    EXPECT_FALSE(registry::findClass("ZELMORA.ToyCtrl.1"));
    // The two string literals join into a path that does not exist, and the tool exits with 1 and
    // names the cause.
    const auto [code, err] = run({"--registry", file, TOY_NO_FACTORY "-missing"});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(err.contains("does not exist")) << err.toStdString();
    // With no library argument the tool prints its usage and exits with 2.
    EXPECT_EQ(run({}).first, 2);
}

}  // namespace

namespace {

// A disk that fills while the registry is written: the registry stays as it was,
// and the error says why.
TEST_F(ControlLoadingTest, AFullDiskKeepsTheRegistryAndSaysWhy) {
    registry::registerClass({"{1}", "Test.Kept.1", "Kept", "/nowhere.so", 0});
    QFile f(registry::file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    // Only the next file write fails, with ENOSPC, whose system text must end the error
    // description.
    platform::failFileWrites(1, ENOSPC);
    const auto [number, text] = failure([] {
        registry::registerClass({"{2}", "Test.Lost.1", "Lost", "/x.so", 0});
    });
    EXPECT_EQ(number, AppError::kPathFileAccess);
    EXPECT_TRUE(text.endsWith("cannot be written: No space left on device")) << text.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The failed write leaves the previous registry's bytes exactly as they were.
    EXPECT_EQ(f.readAll(), before);
    EXPECT_TRUE(registry::findClass("Test.Kept.1"));
    EXPECT_FALSE(registry::findClass("Test.Lost.1"));
}

}  // namespace

namespace {

// What stands at a path, as lstat sees it: its kind and identity, where a
// link points and what the file at its end holds.
struct Standing {
    bool there = false;
    mode_t kind = 0;
    ino_t inode = 0;
    dev_t device = 0;
    QString linkTo;
    QByteArray contents;
    // The defaulted comparison covers every field, so any change in kind, inode, link target or
    // contents makes two Standings differ.
    bool operator==(const Standing&) const = default;
};
// gtest calls this to print a Standing in failure messages; the mode is shown in octal.
void PrintTo(const Standing& s, std::ostream* os) {
    if (!s.there) {
        *os << "nothing";
        return;
    }
    *os << "mode " << std::oct << s.kind << std::dec << ", inode " << s.inode << ", device "
        << s.device << ", link to '" << s.linkTo.toStdString() << "', holding '"
        << s.contents.toStdString() << "'";
}
// lstat does not follow links, so a link is described as the link itself.
Standing standing(const QString& path) {
    Standing s;
    struct stat st {};
    // Nothing at the path gives a Standing with there false and every other field at its default.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return s;
    s.there = true;
    s.kind = st.st_mode & S_IFMT;
    s.inode = st.st_ino;
    s.device = st.st_rdev;
    if (S_ISLNK(st.st_mode)) {
        s.linkTo = QFile::symLinkTarget(path);
        QFile f(path);
        // stat follows the link; the file is opened only when the link's end is a regular file, so
        // a pipe or device at its end is never opened, and a link to nothing leaves contents
        // empty.
        struct stat end {};
        if (::stat(QFile::encodeName(path).constData(), &end) == 0 && S_ISREG(end.st_mode) &&
            f.open(QIODevice::ReadOnly))
            s.contents = f.readAll();
    }
    return s;
}

// The folder's entries, without the registry's own lock file.
std::string entries(const QString& folder) {
    // Hidden and system entries are listed too, so pipes, devices and dot files all count; the
    // comma-joined string prints readably when two listings differ.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                               QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral("classes.json.lock"));
    return names.join(", ").toStdString();
}

}  // namespace

// Only a regular file is the registry: a device, a named pipe, a folder or a
// link at its place is refused with a message naming it, by the program and by
// the registration tool, and nothing in the folder is renamed, replaced or
// written. Every node is made by the test in its own folder.
TEST_F(ControlLoadingTest, OnlyARegularFileAtTheRegistrysPlaceIsReadOrSetAside) {
    const QString registryFile = dir.filePath("classes.json");
    const QString target = dir.filePath("elsewhere.json");
    // The link's end holds damaged JSON, so following the link would trigger a set-aside or an
    // overwrite there, which the final check would catch.
    const QByteArray targetBytes = "{ a registry of someone else's, damaged";
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(targetBytes);
    }
    const QString device = dir.filePath("device");
    // Making a character device may be refused without privilege; the device rows are then
    // skipped, not failed.
    const bool devices =
        ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (!devices) std::printf("mknod not permitted (%s): no device rows\n", std::strerror(errno));
    struct Case {
        const char* name;
        std::function<bool()> make;  // false: cannot be made here
    };
    const QByteArray at = QFile::encodeName(registryFile);
    const std::vector<Case> cases = {
        {"a character device",
         [&] { return devices && ::mknod(at.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
        {"a named pipe", [&] { return ::mkfifo(at.constData(), 0644) == 0; }},
        {"a folder", [&] { return QDir().mkdir(registryFile); }},
        {"a link to a damaged file",
         [&] { return QFile::link(QStringLiteral("elsewhere.json"), registryFile); }},
        {"a link to a device",
         [&] { return devices && QFile::link(QStringLiteral("device"), registryFile); }},
        {"a link to nothing", [&] { return QFile::link(QStringLiteral("nowhere"), registryFile); }},
    };
    QStringList notices;
    registry::setDamageNotice([&](const QString& text) { notices << text; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous row left: a folder needs removeRecursively, while a file, link
        // or node needs remove.
        QDir(registryFile).removeRecursively();
        QFile::remove(registryFile);
        if (!c.make()) {
            std::printf("%-26s cannot be made here: skipped\n", c.name);
            continue;
        }
        // A snapshot of the node and of the folder listing, taken before anything touches them,
        // for the comparisons that follow.
        const Standing before = standing(registryFile);
        const std::string folder = entries(dir.path());

        // The registration tool pointed at it. A read that never returned is
        // ended after half a minute, so that the test reports it.
        QProcess tool;
        tool.start(REGSVR_TOOL, {"--registry", registryFile, TOY_GOOD});
        // waitForFinished returns false on timeout; the kill and second wait end the process so
        // its exit code and output can still be read.
        const bool returned = tool.waitForFinished(30'000);
        if (!returned) {
            tool.kill();
            tool.waitForFinished();
        }
        const QString said = QString::fromLocal8Bit(tool.readAllStandardError()).trimmed();
        std::printf("%-26s tool: %s, exit %d: %s\n", c.name,
                    returned ? "returned" : "never returned", tool.exitCode(), qPrintable(said));
        EXPECT_TRUE(returned);
        // Exit code 1 means the tool stopped with a message, not with a usage error.
        EXPECT_EQ(tool.exitCode(), 1);
        EXPECT_TRUE(said.contains(registryFile)) << said.toStdString();
        EXPECT_EQ(standing(registryFile), before) << "the tool changed what stands there";
        EXPECT_EQ(entries(dir.path()), folder);

        // The program reading it and registering in it.
        if (returned) {
            // Only after the tool has returned, so a node that blocks readers cannot also hang
            // this process.
            registry::setFile(registryFile);
            // Reading and registering must each throw kPathFileAccess with the path in their text.
            const auto [readNumber, readText] = failure([] { registry::classes(); });
            const auto [writeNumber, writeText] = failure([] {
                registry::registerClass({"{1}", "Test.Refused.1", "Refused", "/x.so", 0});
            });
            std::printf("%-26s read: %d %s\n", c.name, readNumber, qPrintable(readText));
            EXPECT_EQ(readNumber, AppError::kPathFileAccess);
            EXPECT_EQ(writeNumber, AppError::kPathFileAccess);
            EXPECT_TRUE(readText.contains(registryFile)) << readText.toStdString();
            EXPECT_TRUE(writeText.contains(registryFile)) << writeText.toStdString();
            EXPECT_EQ(standing(registryFile), before) << "the program changed what stands there";
            EXPECT_EQ(entries(dir.path()), folder);
        }
        // The user is told too, once each (the three links read alike).
        for (const QString& n : notices) EXPECT_TRUE(n.contains(registryFile)) << n.toStdString();
        // Only the pipe row checks the notice count; the other rows only check that every notice
        // names the path.
        if (std::string_view(c.name) == "a named pipe") EXPECT_EQ(notices.size(), 1);
        notices.clear();
    }
    registry::setDamageNotice({});
    // What the links pointed at is as it was.
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), targetBytes);
    // The device node the links pointed at is still a character device.
    if (devices) EXPECT_TRUE(standing(device).kind == S_IFCHR);
}
