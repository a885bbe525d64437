// What the program's settings cost the disk, with the program's own store on a
// folder of the test's: a window that closes, and the program's exit, write each
// settings file once, whole, and lose nothing.
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <map>
#include <ostream>
#include <vector>

#include "mainwindow/tests/ProgramOnTheSimulators.h"
#include "platform/os/FileWrite.h"
#include "platform/os/IniSettingsStore.h"
#include "shell/Globals.h"

using namespace zelmora;
using platform::IniSettingsStore;

namespace {

class SettingsOnDisk : public testenv::ProgramOnTheSimulators {
protected:
    void SetUp() override {
        ASSERT_TRUE(settingsDir.isValid());
        const std::string folder = QFile::encodeName(settingsDir.path()).toStdString();
        platform::setWriteObserver([this, folder](const std::string& path) {
            if (path.rfind(folder, 0) == 0)
                ++writes[QFileInfo(QString::fromStdString(path)).fileName().toStdString()];
        });
        platform::setFlushObserver([this, folder](const std::string& path) {
            if (path.rfind(folder, 0) == 0) ++flushes;
        });
        // Taking the lock flushes the lock file.
        IniSettingsStore::setLockObserver([this](const QString&) { ++flushes; });
        platform::setSettings(std::make_shared<IniSettingsStore>(
            settingsDir.path(), IniSettingsStore::Writes::Batched));
        savedOnAnEarlierNight();
        ProgramOnTheSimulators::SetUp();
    }
    // What the folder holds before the program starts.
    virtual void savedOnAnEarlierNight() {}
    void TearDown() override {
        ProgramOnTheSimulators::TearDown();
        platform::failFileWrites(0, ENOSPC);
        platform::setWriteObserver({});
        platform::setFlushObserver({});
        IniSettingsStore::setLockObserver({});
    }

    QWidget* openMoonPhase() {
        menu("mnuMoonPhase");
        deliver();
        return windows().ifLoaded(Win::frmMoonPhase);
    }
    void exitTheProgram() {
        menu("mnuExit");
        deliver();
    }
    // Runs `step`, which must write each settings file once: its lock file, the
    // file and its folder flushed once each.
    void expectEachFileWrittenOnceBy(const std::function<void()>& step) {
        writes.clear();
        flushes = 0;
        step();
        EXPECT_EQ(writes, (std::map<std::string, int>{{"Zelmora 3.ini", 1}, {"Moonphase.ini", 1}}));
        EXPECT_EQ(flushes, 2 * 3);
    }
    // What a second copy of the program started now would read.
    QString onDisk(const QString& app, const QString& section, const QString& key) const {
        return IniSettingsStore(settingsDir.path())
            .get(app, section, key, QStringLiteral("<none>"));
    }
    // The key is on the disk as the program reads it.
    void expectSaved(const QString& app, const QString& section, const QString& key) const {
        EXPECT_EQ(onDisk(app, section, key), Settings::getApp(app, section, key, "<none>"))
            << section.toStdString() << "/" << key.toStdString();
        EXPECT_NE(onDisk(app, section, key), "<none>") << key.toStdString();
    }

    QTemporaryDir settingsDir;
    std::map<std::string, int> writes;
    int flushes = 0;
};

// A shutter cable set up on an earlier night (the simulated serial cable, or
// the simulated DSUSB box), with "Initialise Port on Startup" unticked.
class ACableSetUpOnAnEarlierNight : public SettingsOnDisk,
                                    public ::testing::WithParamInterface<bool> {
protected:
    bool dsusb() const { return GetParam(); }
    void savedOnAnEarlierNight() override {
        struct Saved {
            const char* section;
            const char* key;
            const char* value;
        };
        // Image Capture was last left on its Long Exposures tab.
        std::vector<Saved> saved = {{"DSLRControl", "InitOnStartup", "False"},
                                    {"DSLRControl", "SimulatedCables", "True"},
                                    {"Options", "CaptureMode", "2"}};
        if (dsusb())
            saved.push_back({"DSUSB", "Enabled", "1"});
        else
            saved.insert(saved.end(), {{"Serialdata", "ComPort", "COM1"},
                                       {"Serialdata", "ShutterSignal", "DTR"},
                                       {"Serialdata", "SerialEnabled", "True"}});
        for (const Saved& s : saved)
            Settings::save(QString::fromLatin1(s.section), QString::fromLatin1(s.key),
                           QString::fromLatin1(s.value));
    }
};

}  // namespace

// Image Capture opens on its Long Exposures tab, which reads the cable's saved
// set-up whether or not the port was opened at start-up: Start is on, with no
// line saying there is no cable, and the DSUSB box's lamp shows.
TEST_P(ACableSetUpOnAnEarlierNight, TheLongTabReadsItWhenImageCaptureOpens) {
    ASSERT_FALSE(main->menuItem(QStringLiteral("mnuInitPort"))->isChecked());
    connectToTheCamera();
    switchToCaptureMode();
    capture::frmCapture* cap = captureWindow();
    ASSERT_NE(cap, nullptr);
    ASSERT_EQ(cap->TabStrip1->currentIndex(), 1);  // "Long"
    deliver();
    EXPECT_TRUE(cap->cbExpStart->isEnabled()) << cap->lblStartHint->text().toStdString();
    EXPECT_EQ(cap->lblStartHint->text().toStdString(), "");
    if (dsusb())
        EXPECT_TRUE(cap->frConnected->isVisible() || cap->frDisconnected->isVisible())
            << "no DSUSB lamp";
}

INSTANTIATE_TEST_SUITE_P(Cables, ACableSetUpOnAnEarlierNight, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "DSUSB" : "Serial"; });

// Starting the program, opening Moon Phase and closing the main window: each
// settings file is written at most three times (start, a window's save, exit),
// with at most twelve flushes to the disk in all.
TEST_F(SettingsOnDisk, StartMoonPhaseAndExitWriteEachFileAtMostThreeTimes) {
    ASSERT_NE(openMoonPhase(), nullptr);
    exitTheProgram();
    EXPECT_FALSE(writes.empty());
    for (const auto& [file, count] : writes) EXPECT_LE(count, 3) << file;
    EXPECT_LE(flushes, 12);
    expectSaved("Zelmora 3", "WindowPos", "Moon PhaseLeft");
    expectSaved("Moonphase", "Location", "LocationName");
}

// A window's unload writes each file it saved to once; so does the exit, for
// everything the closing windows and the main window saved; nothing is lost.
TEST_F(SettingsOnDisk, AWindowsUnloadAndTheExitWriteEachFileOnce) {
    QWidget* moon = openMoonPhase();
    ASSERT_NE(moon, nullptr);
    deliver();
    frameOf(moon)->move(40, 30);
    expectEachFileWrittenOnceBy([&] {
        frameOf(moon)->close();
        deliver();
    });
    EXPECT_EQ(onDisk("Zelmora 3", "WindowPos", "Moon PhaseLeft"), "600");
    expectSaved("Moonphase", "Location", "LocationName");
    const QString firstLocation = onDisk("Moonphase", "Location", "LocationName");

    // Open again at another place and location: the exit closes it.
    moon = openMoonPhase();
    ASSERT_NE(moon, nullptr);
    frameOf(moon)->move(80, 60);
    auto* locations = control<QComboBox>(moon, "lbLocationList");
    ASSERT_GE(locations->count(), 2);
    const int other = locations->currentText() == locations->itemText(0) ? 1 : 0;
    locations->setCurrentIndex(other);
    emit locations->activated(other);
    expectEachFileWrittenOnceBy([&] { exitTheProgram(); });
    EXPECT_EQ(onDisk("Zelmora 3", "WindowPos", "Moon PhaseLeft"), "1200");
    EXPECT_NE(onDisk("Moonphase", "Location", "LocationName"), firstLocation);
    expectSaved("Moonphase", "Location", "LocationName");
    expectSaved("Zelmora 3", "lptdata", "IndexOfSelectedPort");  // the exit's cable set-up
}

// A disk that is full when the exit writes the settings: the file stays as it
// was, whole, and the trace says which file and why.
TEST_F(SettingsOnDisk, AFullDiskAtTheExitLeavesTheOldFileAndIsTraced) {
    QWidget* moon = openMoonPhase();
    ASSERT_NE(moon, nullptr);
    frameOf(moon)->close();
    deliver();
    const QString file = QDir(settingsDir.path()).filePath("Zelmora 3.ini");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    platform::failFileWrites(1000, ENOSPC);  // full until the test ends
    exitTheProgram();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(onDisk("Zelmora 3", "lptdata", "IndexOfSelectedPort"), "<none>");
    EXPECT_TRUE(testenv::traceLines().contains(
        "Error in: MDIMain.Form_Unload with error:Cannot write the settings file " + file +
        ": No space left on device 75"))
        << testenv::traceLines().join("\n").toStdString();
}

namespace {

// A settings file edited by hand while the program was closed, with the
// simulated cables and the parallel port at 0x378 in the table.
struct HandEdited {
    const char* name;
    const char* section;
    QByteArray line;    // written by hand in that section
    const char* fired;  // the trace line of the cable the press reached; "" for none
    bool dsusbTicked;   // as Port Setup shows it
    QString named;      // what the start's status line and Port Setup name; "" for nothing
};

void PrintTo(const HandEdited& row, std::ostream* os) {
    *os << row.section << "/" << row.line.toStdString();
}

class AHandEditedSettingsFile : public SettingsOnDisk,
                                public ::testing::WithParamInterface<HandEdited> {
protected:
    QString iniFile() const { return QDir(settingsDir.path()).filePath("Zelmora 3.ini"); }
    QByteArray iniText() const {
        QFile f(iniFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void savedOnAnEarlierNight() override {
        const HandEdited& row = GetParam();
        QByteArray text =
            "[DSLRControl]\r\nSimulatedCables=True\r\n"
            "[lptdata]\r\nPort0Address=888\r\nPort0Enabled=-1\r\n"
            "IndexOfSelectedPort=0\r\n";
        if (qstrcmp(row.section, "lptdata") != 0) text += QByteArray("[") + row.section + "]\r\n";
        text += row.line + "\r\n";
        QFile f(iniFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

TEST_P(AHandEditedSettingsFile, ReadsAsWrittenFiresOnlyTheCableItSaysAndKeepsTheText) {
    const HandEdited& row = GetParam();
    deliver();
    const QString status = main->statusPanel(1)->text();
    if (row.named.isEmpty())
        EXPECT_FALSE(status.contains("Settings not used")) << status.toStdString();
    else
        EXPECT_TRUE(status.contains("Settings not used: " + row.named)) << status.toStdString();

    // The box, when chosen, is found by its first poll.
    pass(3000);
    const qsizetype before = testenv::traceLines().size();
    try {
        ShutterCable::instance().PressShutter();
    } catch (const AppError&) {
    }
    ShutterCable::instance().ReleaseShutter();
    const QStringList pressed = testenv::traceLines().mid(before);
    for (const char* line : {"--Triggering DSUSB Shutter--", "--Triggering Serial Shutter--",
                             "--Pressing Parallel Shutter--"})
        EXPECT_EQ(pressed.contains(QString::fromLatin1(line)), qstrcmp(line, row.fired) == 0)
            << line << "\n"
            << pressed.join("\n").toStdString();

    menu("mnuPortSetup");
    QWidget* setup = windows().ifLoaded(Win::frmSelectPort);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(control<QCheckBox>(setup, "chDSUSB")->isChecked(), row.dsusbTicked);
    auto* note = setup->findChild<QLabel*>("lblNotUsed");
    const QString said = note && note->isVisibleTo(setup) ? note->text() : QString();
    EXPECT_TRUE(row.named.isEmpty() ? said.isEmpty() : said.contains(row.named))
        << said.toStdString();
    setup->close();
    deliver();
    EXPECT_TRUE(iniText().contains(row.line)) << iniText().toStdString();
    exitTheProgram();
    EXPECT_TRUE(iniText().contains(row.line)) << iniText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AHandEditedSettingsFile,
    ::testing::Values(HandEdited{"DsusbEnabledTrue", "DSUSB", "Enabled=true",
                                 "--Triggering DSUSB Shutter--", true, ""},
                      HandEdited{"SerialEnabledYes", "Serialdata", "SerialEnabled=yes", "", false,
                                 "Serialdata/SerialEnabled = yes"},
                      HandEdited{"FullPressPinaAbc", "lptdata", "FullPressPina=abc",
                                 "--Pressing Parallel Shutter--", false,
                                 "lptdata/FullPressPina = abc"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
