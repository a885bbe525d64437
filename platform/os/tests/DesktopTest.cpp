/*
 * Checks the desktop pieces: the hot-key notation parser, the X11 remote control, process identity
 * read from the system, detached program start and the screen-grab size limit. Process identity is
 * tested on this process, on a forked child before and after it is reaped, and on an identity with
 * an earlier start time.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

#include "platform/os/PointerScreen.h"
#include "platform/os/RemoteAppControl.h"
#include "platform/os/RemoteAppProcess.h"

using namespace zelmora::platform;

namespace {

TEST(KeySequence, ReadsTheHotKeyNotation) {
    using K = KeyStroke;
    // "^" and "+" set the first two flags and "%" the third; a name in braces comes back
    // upper-cased ("{f9}" gives "F9"), and "{+}" is the plain key.
    const struct {
        const char* text;
        std::vector<KeyStroke> keys;
    } cases[] = {
        {" ", {K{false, false, false, " "}}},
        {"^+F", {K{true, true, false, "F"}}},
        {"{F1}", {K{false, false, false, "F1"}}},
        {"{f9}", {K{false, false, false, "F9"}}},
        {"%{ENTER}", {K{false, false, true, "ENTER"}}},
        {"{+}", {K{false, false, false, "+"}}},
        {"ab", {K{false, false, false, "a"}, K{false, false, false, "b"}}},
    };
    for (const auto& c : cases) {
        const auto keys = parseKeySequence(QString::fromLatin1(c.text));
        ASSERT_TRUE(keys.has_value()) << c.text;
        EXPECT_EQ(*keys, c.keys) << c.text;
    }
    // An unclosed brace, a modifier with no key, parentheses or a stray "}" give no sequence.
    for (const char* bad : {"^", "{F1", "(ab)", "x}"})
        EXPECT_FALSE(parseKeySequence(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(RemoteApp, OffX11NothingIsActivatedOrSent) {
    // The tests run on the offscreen platform: the real control must refuse.
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    X11RemoteAppControl remote;
    EXPECT_FALSE(remote.activate(4242));
    EXPECT_FALSE(remote.sendKeys({KeyStroke{false, false, false, " "}}));
}

// A process is running while it runs: not once it has ended, reaped or not,
// and a later process given the same id is another one.
TEST(RemoteApp, AProcessRunsUntilItEnds) {
    const auto self = runningProcess(QCoreApplication::applicationPid());
    ASSERT_TRUE(self.has_value());
    EXPECT_EQ(runningProcess(self->pid), self);
    EXPECT_GT(self->startTicks, 0u);
    EXPECT_FALSE(runningProcess(0).has_value());

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child at once, without running the handlers it copied from the test process.
    if (child == 0) _exit(0);
    // Ended and not yet reaped.
    siginfo_t info{};
    // WNOWAIT leaves the ended child unreaped, so the check covers a process that has ended but is
    // still listed; waitpid then reaps it.
    ASSERT_EQ(waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(runningProcess(child).has_value());
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_FALSE(runningProcess(child).has_value());

    // Same id, start one tick earlier: an older process under a reused id, which must not compare
    // equal.
    const ProcessIdentity earlier{self->pid, self->startTicks - 1};
    EXPECT_NE(runningProcess(earlier.pid), earlier);
}

TEST(RemoteApp, AProgramStartsOnItsOwn) {
    QTemporaryDir dir;
    const QString program = dir.filePath("remote");
    QFile f(program);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\npwd > started\n");
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);
    EXPECT_GT(startProgram(program), 0);
    // The script writes its working folder to "started"; this waits up to 10 seconds for it.
    QDeadlineTimer deadline(10'000);
    while (!QFile::exists(dir.filePath("started")) && !deadline.hasExpired()) QThread::msleep(5);
    QFile started(dir.filePath("started"));
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(started.readAll()).trimmed(), QDir(dir.path()).canonicalPath())
        << "it runs in its own folder";
    EXPECT_EQ(startProgram(dir.filePath("missing")), 0);
}

TEST(ScreenGrab, NeverMoreThan128PixelsASide) {
    // Only width and height are capped at 128; the position and the 90-pixel height stay.
    EXPECT_EQ(limitGrabArea(QRect(-40, 10, 500, 90)), QRect(-40, 10, 128, 90));
    RecordingGrabber grabber;
    EXPECT_EQ(grabber.grab(QRect(0, 0, 1920, 1080)).size(), QSize(128, 128));
    QtScreenGrabber real;
    const QImage image = real.grab(QRect(5, 5, 4000, 20));
    EXPECT_LE(image.width(), 128);
}

}  // namespace
