// Camera Control opened on a registry of controls that was cut short (a full
// disk, a crash while another copy wrote it): the real camera window, release
// control and simulated camera library, a real settings folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "camera/CameraWindows.h"
#include "camera/clsCamera.h"
#include "camera/frmCameraControl.h"
#include "camera/tests/CameraControlFakes.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/os/IniSettingsStore.h"
#include "platform/rcsdk/SimCamera.h"
#include "shell/ProgramState.h"
#include "shell/WindowRegistry.h"
#include "testing/TestEnv.h"

using namespace zelmora;

namespace {

class DamagedRegistryEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(configDir.isValid());
        platform::setSettings(std::make_shared<platform::IniSettingsStore>(configDir.path()));
        registryFile = configDir.filePath("classes.json");
        automation::registry::setFile(registryFile);
        camera::frmCameraControl::setControlLibraryFolder(
            QFileInfo(QStringLiteral(VOSQUIN_LIBRARY)).absolutePath());
        testenv::enableTrace();
        simrc::setSynchronousDelivery(true);
        main = std::make_unique<camera::test::FakeMainWindow>();
        oMainCamera() = std::make_shared<clsCamera>();
        camera::registerWindows();
    }
    void TearDown() override {
        delete camWin.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        automation::registry::setFile({});
        simrc::reset();
        EXPECT_TRUE(testenv::dialogs().allUsed()) << "a scripted box was not shown";
    }

    void openCameraControl() {
        camWin = qobject_cast<camera::frmCameraControl*>(windows().show(Win::frmCameraControl));
        // What the program posted while the window opened is handled.
        QCoreApplication::sendPostedEvents();
    }
    void closeCameraControl() {
        camWin->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QPushButton* connectButton() const {
        return camWin ? camWin->findChild<QPushButton*>(QStringLiteral("cmdConnect")) : nullptr;
    }

    QTemporaryDir configDir;
    QString registryFile;
    std::unique_ptr<camera::test::FakeMainWindow> main;
    QPointer<camera::frmCameraControl> camWin;
};

}  // namespace

TEST_F(DamagedRegistryEndToEnd, TheCameraControlIsRegisteredAgainAndTheUserToldOnce) {
    // A first start registers the control; then the registry is cut short.
    openCameraControl();
    ASSERT_NE(connectButton(), nullptr);
    closeCameraControl();
    QByteArray whole;
    {
        QFile f(registryFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        whole = f.readAll();
    }
    ASSERT_GT(whole.size(), 40);
    const QByteArray cut = whole.left(whole.size() / 2);
    {
        QFile f(registryFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(cut);
    }

    // The next start: the control is there and the user is told where the
    // damaged file was kept.
    const QString kept = registryFile + QStringLiteral(".damaged");
    testenv::dialogs().expectMsgBox(kept);
    openCameraControl();
    ASSERT_NE(camWin, nullptr);
    ASSERT_NE(connectButton(), nullptr) << "Camera Control opened without its control";
    EXPECT_TRUE(connectButton()->isVisibleTo(camWin));
    QFile keptFile(kept);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), cut);
    const QStringList trace = testenv::traceLines();
    EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [&](const QString& line) {
        return line.contains(kept);
    })) << trace.join('\n').toStdString();
    testenv::dialogs().expectChoice(QStringLiteral("Communication setting"), 0);
    QTest::mouseClick(connectButton(), Qt::LeftButton);
    EXPECT_TRUE(oMainCamera()->connected());

    // Every later start finds the registry whole: nothing more is said.
    closeCameraControl();
    const auto shown = testenv::dialogs().shown().size();
    openCameraControl();
    EXPECT_NE(connectButton(), nullptr);
    EXPECT_EQ(testenv::dialogs().shown().size(), shown);
}
