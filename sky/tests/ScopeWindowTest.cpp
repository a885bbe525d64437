/*
 * Drives the frmScopeControl window end to end on a TelescopeSimulator installed as sky::scope().
 * A virtual clock, whose advance runs the window's polls and timers, scripted message boxes and
 * driver setup dialogs from testenv, and real key and mouse events from QTest make up the rest.
 * The fixture opens the window, finds its controls by object name and reads back the jog captions,
 * position labels, lamp colour and notice line. Link changes are made as the Telescope menu makes
 * them, by replacing or dropping the shared driver. The tests thereby check how the window copes
 * when the driver, its settings or the link change under it.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/astro/Astro.h"
#include "platform/drivers/DriverChooser.h"
#include "platform/drivers/DriverRegistry.h"
#include "platform/drivers/TelescopeSimulator.h"
#include "platform/os/IniSettingsStore.h"
#include "platform/time/Clock.h"
#include "platform/time/Timer.h"
#include "shell/AppPaths.h"
#include "shell/Conv.h"
#include "shell/Errors.h"
#include "shell/Globals.h"
#include "shell/ProgramState.h"
#include "shell/WindowRegistry.h"
#include "sky/CoordParser.h"
#include "sky/ScopeDriver.h"
#include "sky/SkyWindows.h"
#include "sky/frmScopeControl.h"
#include "sky/modScope.h"
#include "testing/TestEnv.h"

using namespace zelmora;
using namespace zelmora::sky;
using drivers::TelescopeSimulator;
using M = ScopeControlModel;

namespace {

class ScopeWindowTest : public ::testing::Test {
protected:
    // The default simulator is a southern site (latitude -33.9, longitude 151.2), which decides
    // the jog captions the first tests expect.
    void SetUp() override {
        state().sCatalogueFile = QStringLiteral(SKY_DEFAULT_CATALOGUE);
        TelescopeSimulator::Config config;
        config.latitude = -33.9;
        config.longitude = 151.2;
        sim = std::make_shared<TelescopeSimulator>(config);
        sky::scope() = sim;
    }
    frmScopeControl* open() {
        window = new frmScopeControl;
        return window;
    }
    // The window opened on a simulated mount set up as `config`, one poll later.
    void openOn(const TelescopeSimulator::Config& config) {
        // The link flag is cleared before opening, so the window starts unlinked; the tests then
        // expect a green lamp after the 400 ms advance.
        sim = std::make_shared<TelescopeSimulator>(config);
        sky::scope() = sim;
        state().bScopeLinked = false;
        open();
        window->show();
        testenv::vclock().advance(400);
    }
    template <typename T>
    T* control(const char* name) {
        // A missing control is recorded as a failure, and null is returned to the caller.
        T* w = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString text(const char* name) { return control<QLabel>(name)->text(); }
    QString caption(int i) {
        return control<QPushButton>(QStringLiteral("cmdSlew%1").arg(i).toLatin1().constData())
            ->text();
    }
    // The frame's Window colour as a BGR integer, the form in which ScopeControlModel's lamp
    // constants are compared.
    std::uint32_t lamp() {
        return Conv::bgrFromColor(control<QFrame>("shStatus")->palette().color(QPalette::Window));
    }
    // What the window says on screen about the last thing it did not do.
    QString notice() {
        // A window without the label yields a placeholder that says so in failure messages; a
        // hidden label counts as saying nothing.
        auto* line = window->findChild<QLabel*>(QStringLiteral("lblNotice"));
        if (!line) return QStringLiteral("<the window has no notice line>");
        return line->isVisible() ? line->text() : QString();
    }
    QPushButton* button(const char* name) { return control<QPushButton>(name); }
    void click(const char* name) {
        QPushButton* b = button(name);
        // A missing button is skipped, since control has already recorded the failure.
        if (b) QTest::mouseClick(b, Qt::LeftButton);
    }
    // The jog amount chosen with the keyboard: End picks the last, 60 degrees.
    void jogSixtyDegrees() {
        auto* jog = control<QComboBox>("cbJog");
        jog->setFocus();
        // End selects the last of the 11 entries, whose data is 3600 arc minutes.
        QTest::keyClick(jog, Qt::Key_End);
        ASSERT_EQ(jog->currentData().toInt(), 3600);
    }
    void chooseObject(const char* entry) {
        auto* objects = control<QComboBox>("cbObjects");
        const int i = objects->findText(QLatin1String(entry));
        ASSERT_GE(i, 0) << entry;
        objects->setCurrentIndex(i);
        // setCurrentIndex does not emit activated, which Qt emits only on a user's choice, so the
        // signal is raised by hand to run the window's handler.
        emit objects->activated(i);
    }
    // What Telescope > Link > Terminate does: the driver is told and let go.
    static void terminateLink() {
        if (const auto driver = sky::scope()) guarded([&] { driver->setConnected(false); });
        state().bScopeLinked = false;
        // Afterwards sky::scope() is empty, so the window's polls find no driver at all, not
        // merely a disconnected one.
        sky::scope().reset();
    }
    // What Telescope > Link > Establish does: a new driver object of the chosen
    // kind (the simulator, set up as `config`), connected.
    std::shared_ptr<TelescopeSimulator> establishLink(const TelescopeSimulator::Config& config) {
        // The config is saved before the registry creates the driver, so the new simulator object
        // is set up as config. The link flag then follows whether that object reports itself
        // connected.
        TelescopeSimulator::saveConfig(config);
        auto driver = std::dynamic_pointer_cast<TelescopeSimulator>(
            drivers::DriverRegistry::instance().createTelescope(drivers::kSimTelescopeId));
        EXPECT_NE(driver, nullptr);
        if (!driver) return nullptr;
        sky::scope() = driver;
        driver->setConnected(true);
        state().bScopeLinked = driver->connected();
        return driver;
    }

    std::shared_ptr<TelescopeSimulator> sim;
    frmScopeControl* window = nullptr;  // deleted by the registry's reset
};

}  // namespace

TEST_F(ScopeWindowTest, LoadsInOrderAndShowsThePosition) {
    // Stored as "1" and "yes", only the first is read as set. Loading replaces the leftover
    // bReverseNS = true, so the state follows the stored values and not the earlier window.
    Settings::save("Telescope", "RevereseEW", "1");
    Settings::save("Telescope", "RevereseNS", "yes");  // no yes/no: read as clear
    scopeState().bReverseNS = true;                    // left over from an earlier window
    open();
    EXPECT_TRUE(windows().isLoaded(Win::frmScopeControl));
    // The probe found a southern site before the captions were set.
    EXPECT_EQ(caption(1), "S");
    EXPECT_EQ(caption(2), "N");
    EXPECT_EQ(caption(3), "E");
    EXPECT_EQ(caption(4), "W");
    EXPECT_EQ(control<QComboBox>("cbJog")->currentText(), "5'");
    EXPECT_EQ(control<QComboBox>("cbJog")->currentData().toInt(), 5);
    // The jog list holds 11 amounts in arc minutes, from the default 5' up to 3600', which is 60
    // degrees.
    EXPECT_EQ(control<QComboBox>("cbJog")->count(), 11);
    EXPECT_EQ(control<QComboBox>("cbJog")->itemData(10).toInt(), 3600);
    EXPECT_TRUE(control<QCheckBox>("Check1")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("Check2")->isChecked());
    EXPECT_TRUE(scopeState().bReverseEW);
    EXPECT_FALSE(scopeState().bReverseNS);
    // Before the first poll the entry boxes hold placeholders, forms that CoordParser refuses.
    EXPECT_EQ(control<QLineEdit>("txtRa")->text(), "--h--m--s");
    EXPECT_EQ(control<QLineEdit>("txtDec")->text(), QString::fromUtf8("--\xC2\xB0--'--.-"));

    // 200 ms of virtual time covers a poll: the lamp turns green and the labels show the
    // simulator's position as DegToDMS formats it, with Dec carrying a sign.
    testenv::vclock().advance(200);
    EXPECT_EQ(lamp(), M::kBrightGreen);
    EXPECT_EQ(text("lblRa"), modScope::DegToDMS(sim->RightAscension(), false));
    EXPECT_TRUE(text("lblDec").startsWith(u'+') || text("lblDec").startsWith(u'-'));
    EXPECT_EQ(text("lblAzimuth"), modScope::DegToDMS(sim->Azimuth(), false));
    EXPECT_FALSE(text("lblAltitude").isEmpty());

    // A click changes the shared state at once; closing writes both flags back as "0" or "1" and
    // stores the window position.
    control<QCheckBox>("Check1")->click();
    EXPECT_FALSE(scopeState().bReverseEW);
    control<QCheckBox>("Check2")->click();
    window->close();
    EXPECT_FALSE(windows().isLoaded(Win::frmScopeControl));
    EXPECT_EQ(Settings::get("Telescope", "RevereseEW", ""), "0");
    EXPECT_EQ(Settings::get("Telescope", "RevereseNS", ""), "1");
    EXPECT_NE(Settings::get("WindowPos", "Telescope ControlTop", "none"), "none");
    EXPECT_NE(Settings::get("WindowPos", "Telescope ControlLeft", "none"), "none");
}

TEST_F(ScopeWindowTest, ChooseAnObjectAndSlewWithTheIndicator) {
    open();
    window->loadCatalogue();  // "Load Catalogue" right after opening lists each object once
    auto* objects = control<QComboBox>("cbObjects");
    ASSERT_GE(objects->count(), 110);
    EXPECT_EQ(objects->findText("M42 - Orion Nebula"), 41);
    const int m8 = objects->findText("M8 - Lagoon Nebula");
    objects->setCurrentIndex(m8);
    emit objects->activated(m8);
    // Choosing an entry fills the boxes with that entry's coordinates in the h/m/s form for RA and
    // a signed degree form for Dec.
    EXPECT_EQ(control<QLineEdit>("txtRa")->text(), "18h 03m 37.0s");
    EXPECT_EQ(control<QLineEdit>("txtDec")->text(), QString::fromUtf8("-24\xC2\xB0"
                                                                      "23'12.0"));

    testenv::vclock().advance(200);
    control<QPushButton>("cbSlew")->click();
    EXPECT_TRUE(sim->Slewing());
    testenv::vclock().advance(800);
    // The slew is asynchronous. The simulator reports Slewing right after the click, and this loop
    // waits up to 300 steps of 200 ms, 60 s of virtual time, for it to end before the labels are
    // compared.
    for (int i = 0; i < 300 && sim->Slewing(); ++i) testenv::vclock().advance(200);
    testenv::vclock().advance(1000);
    EXPECT_EQ(lamp(), M::kBrightGreen);
    EXPECT_EQ(text("lblRa"), "18:03:37");
    EXPECT_EQ(text("lblDec"), "-24:23:12");

    // A jog button click moves the mount one step (5' north: south on this site).
    const double dec = sim->Declination();
    control<QPushButton>("cmdSlew2")->click();
    testenv::vclock().advance(1000);
    // 5' is 5/60 = 0.0833 degrees; at this southern site cmdSlew2 is captioned N and raises Dec by
    // that much.
    EXPECT_NEAR(sim->Declination() - dec, 5.0 / 60, 1e-9);
}

// "DD:MM:SS" with an optional sign, in degrees.
double degreesOf(const QString& dms) {
    // Turns a label back into degrees, for example "-24:23:12" into -(24 + 23/60 + 12/3600) =
    // -24.3867. Text without exactly three fields gives NaN, so any EXPECT_NEAR on it fails.
    const bool negative = dms.startsWith(u'-');
    const QStringList parts =
        dms.mid(dms.startsWith(u'-') || dms.startsWith(u'+') ? 1 : 0).split(u':');
    if (parts.size() != 3) return std::nan("");
    const double d = parts[0].toDouble() + parts[1].toDouble() / 60 + parts[2].toDouble() / 3600;
    return negative ? -d : d;
}

TEST_F(ScopeWindowTest, WhatTheDriversSettingsChangeIsReadAgainWhenTheyClose) {
    QTemporaryDir settingsDir;
    ASSERT_TRUE(settingsDir.isValid());
    // Settings go to an ini store in a temporary directory, so the driver configuration and window
    // settings this test writes stay there.
    platform::setSettings(std::make_shared<platform::IniSettingsStore>(settingsDir.path()));
    // A northern site whose driver reports altitude and azimuth.
    TelescopeSimulator::Config north;
    north.latitude = 50.0;
    north.longitude = 8.0;
    north.slewRate = 0;  // slews arrive at once
    sim = std::make_shared<TelescopeSimulator>(north);
    sky::scope() = sim;
    open();
    window->show();
    testenv::vclock().advance(400);
    EXPECT_EQ(caption(1), "N");
    EXPECT_EQ(caption(2), "S");
    const QString azimuthBefore = text("lblAzimuth");
    ASSERT_FALSE(azimuthBefore.isEmpty());

    // Settings...: the site moves south and the driver stops reporting Alt/Az.
    testenv::driverUi().setSetupAction([](QDialog& dialog) {
        // The dialog is worked as a user would work it. Text typed into each spin box is committed
        // with Tab, and the Alt/Az box is clicked 4 pixels from its left edge. The action returns
        // false if a control is missing.
        auto* latitude = dialog.findChild<QDoubleSpinBox*>("latitude");
        auto* longitude = dialog.findChild<QDoubleSpinBox*>("longitude");
        auto* altAz = dialog.findChild<QCheckBox*>("canReadAltAz");
        EXPECT_TRUE(latitude && longitude && altAz);
        if (!latitude || !longitude || !altAz) return false;
        for (auto [box, text] : {std::pair{latitude, "-33.9"}, std::pair{longitude, "151.2"}}) {
            box->selectAll();
            QTest::keyClicks(box, text);
            QTest::keyClick(box, Qt::Key_Tab);
        }
        QTest::mouseClick(altAz, Qt::LeftButton, {}, QPoint(4, altAz->height() / 2));
        return true;
    });
    QTest::mouseClick(control<QPushButton>("cmdSetup"), Qt::LeftButton);
    // Exactly one setup dialog must have been shown, and the simulator's own config must carry the
    // new site and the dropped capability.
    ASSERT_EQ(testenv::driverUi().setupDialogsShown(), 1);
    ASSERT_EQ(sim->config().latitude, -33.9);
    ASSERT_FALSE(sim->config().can.readAltAz);

    // The jog buttons follow the southern sky at once.
    EXPECT_EQ(caption(1), "S");
    EXPECT_EQ(caption(2), "N");
    EXPECT_EQ(caption(3), "E");
    EXPECT_EQ(caption(4), "W");

    // Slew to M42: Az/Alt are those of M42 from the new site.
    window->loadCatalogue();
    auto* objects = control<QComboBox>("cbObjects");
    const int m42 = objects->findText("M42 - Orion Nebula");
    ASSERT_GE(m42, 0);
    objects->setCurrentIndex(m42);
    emit objects->activated(m42);
    // It stands below the horizon there at this time: the user agrees to go.
    testenv::dialogs().expectMsgBox("M42 - Orion Nebula is below the horizon", platform::Msg::Yes);
    QTest::mouseClick(control<QPushButton>("cbSlew"), Qt::LeftButton);
    EXPECT_TRUE(testenv::dialogs().allUsed());
    testenv::vclock().advance(1000);

    // The reference has the same southern setup with Alt/Az reading on, pointed where the
    // simulator now points. Because the driver no longer reports Alt/Az, the window must derive it
    // from RA/Dec and the new site to within 0.05 degrees of the reference.
    TelescopeSimulator::Config south = sim->config();
    south.can.readAltAz = true;
    TelescopeSimulator reference(south);
    reference.setConnected(true);
    reference.setPointing(sim->RightAscension(), sim->Declination());
    EXPECT_NEAR(degreesOf(text("lblAzimuth")), reference.Azimuth(), 0.05)
        << text("lblAzimuth").toStdString()
        << " before the settings: " << azimuthBefore.toStdString();
    EXPECT_NEAR(degreesOf(text("lblAltitude")), reference.Altitude(), 0.05)
        << text("lblAltitude").toStdString();
    window->close();
}

// A jog clicked while no mount is linked moves nothing, then or when the link
// comes back, and the window says why.
TEST_F(ScopeWindowTest, AJogClickedWhileUnlinkedMovesNothingThenOrLater) {
    struct Row {
        const char* name;
        bool terminate;  // Link > Terminate and Establish, or the mount's own link drops
    };
    // For both ways of losing the link, a jog clicked while unlinked is refused with a notice and
    // is not kept for later. Once linked again, a click jogs 60 degrees from where the mount then
    // points.
    for (const Row row : {Row{"Link > Terminate, then Link > Establish", true},
                          Row{"the mount drops the link, then answers again", false}}) {
        SCOPED_TRACE(row.name);
        TelescopeSimulator::Config north;
        north.latitude = 50.0;
        north.longitude = 8.0;
        north.slewRate = 0;  // a slew, wanted or not, arrives at once
        openOn(north);
        ASSERT_EQ(lamp(), M::kBrightGreen);
        jogSixtyDegrees();

        if (row.terminate)
            terminateLink();
        else
            sim->setConnected(false);
        testenv::vclock().advance(400);
        // The lost link shows as a red lamp within 400 ms, before the click.
        EXPECT_EQ(lamp(), M::kRed);
        click("cmdSlew1");  // N
        testenv::vclock().advance(400);
        EXPECT_TRUE(notice().contains("Not jogged")) << notice().toStdString();
        EXPECT_TRUE(notice().contains("not linked")) << notice().toStdString();

        // After Establish the driver is a new object from the registry, so positions are read from
        // mount rather than from sim.
        std::shared_ptr<TelescopeSimulator> mount = sim;
        if (row.terminate)
            mount = establishLink(north);
        else
            sim->setConnected(true);
        ASSERT_NE(mount, nullptr);
        const double ra0 = mount->RightAscension(), dec0 = mount->Declination();
        // Three seconds pass with no click, so a refused click held over would have moved the
        // mount by now.
        testenv::vclock().advance(3000);  // no click
        EXPECT_EQ(lamp(), M::kBrightGreen);
        EXPECT_NEAR(mount->Declination(), dec0, 1e-9) << "the mount moved by itself";
        EXPECT_NEAR(mount->RightAscension(), ra0, 1e-9) << "the mount moved by itself";

        // A click made now jogs once, from where this mount points.
        click("cmdSlew1");
        testenv::vclock().advance(400);
        // At latitude 50 button 1 is N, so the jog adds 60 degrees to Dec.
        EXPECT_NEAR(mount->Declination(), dec0 + 60.0, 1e-6);
        window->close();
    }
}

// Without a site from the driver the window guesses none: Alt/Az stay blank and
// an alt-azimuth mount's jogs, worked out at the site, are off, saying why.
TEST_F(ScopeWindowTest, ASiteTheDriverNoLongerReportsIsNotUsed) {
    TelescopeSimulator::Config altAz;
    // alignmentMode 0 gives an alt-azimuth mount, whose first button is captioned U.
    altAz.alignmentMode = 0;
    altAz.latitude = 50.0;
    altAz.longitude = 8.0;
    altAz.slewRate = 0;
    openOn(altAz);
    ASSERT_EQ(caption(1), "U");
    ASSERT_FALSE(text("lblAltitude").isEmpty());

    // Settings...: the site moves to 30 deg S, and neither it nor Alt/Az is reported.
    testenv::driverUi().setSetupAction([](QDialog& dialog) {
        // Latitude is typed as in the test above; the site and Alt/Az boxes are then clicked off.
        auto* latitude = dialog.findChild<QDoubleSpinBox*>("latitude");
        auto* site = dialog.findChild<QCheckBox*>("canReadSite");
        auto* altAz = dialog.findChild<QCheckBox*>("canReadAltAz");
        EXPECT_TRUE(latitude && site && altAz);
        if (!latitude || !site || !altAz) return false;
        latitude->selectAll();
        QTest::keyClicks(latitude, "-30");
        QTest::keyClick(latitude, Qt::Key_Tab);
        for (QCheckBox* box : {site, altAz})
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        return true;
    });
    click("cmdSetup");
    ASSERT_EQ(sim->config().latitude, -30.0);
    ASSERT_FALSE(sim->config().can.readSite);
    ASSERT_FALSE(sim->config().can.readAltAz);

    // Each check waits one second. It then demands blank Alt/Az, RA still shown, buttons 1 to 4
    // disabled with halt enabled, and a notice naming the site. A click on the disabled U button
    // must leave the mount where it was. Running it again after reopening shows that the state
    // comes from the driver, not from the window that was closed.
    auto expectNothingGuessed = [&](const char* when) {
        SCOPED_TRACE(when);
        testenv::vclock().advance(1000);
        EXPECT_EQ(text("lblAzimuth").toStdString(), "");
        EXPECT_EQ(text("lblAltitude").toStdString(), "");
        EXPECT_FALSE(text("lblRa").isEmpty()) << "the driver still reports RA and Dec";
        for (int i = 1; i <= 4; ++i)
            EXPECT_FALSE(
                button(QStringLiteral("cmdSlew%1").arg(i).toLatin1().constData())->isEnabled())
                << i;
        EXPECT_TRUE(button("cmdSlew5")->isEnabled()) << "halt stays";
        EXPECT_TRUE(notice().contains("Jogs are off")) << notice().toStdString();
        EXPECT_TRUE(notice().contains("site")) << notice().toStdString();
        const double ra = sim->RightAscension(), dec = sim->Declination();
        click("cmdSlew1");  // U
        testenv::vclock().advance(400);
        EXPECT_NEAR(sim->RightAscension(), ra, 1e-9) << "the U jog moved the mount";
        EXPECT_NEAR(sim->Declination(), dec, 1e-9) << "the U jog moved the mount";
    };
    expectNothingGuessed("after Settings...");
    window->close();
    open();
    window->show();
    expectNothingGuessed("after reopening");
    window->close();
}

// "Slew to" a target below the horizon asks first, saying where it is; the
// mount moves only on Yes. Without a site from the driver it cannot be checked,
// and the window asks too.
TEST_F(ScopeWindowTest, ATargetBelowTheHorizonIsNotSlewedToWithoutTheUsersWord) {
    // M42's RA in hours, parsed from text in the catalogue's form.
    const double m42 = *CoordParser::hoursFromText("05h 35m 17.3s");
    struct Row {
        const char* name;
        bool siteReported;
        int answer;
        const char* asked;
    } rows[] = {
        {"below the horizon, No", true, platform::Msg::No, "below the horizon"},
        {"below the horizon, Yes", true, platform::Msg::Yes, "below the horizon"},
        {"no site from the driver, No", false, platform::Msg::No, "cannot be checked"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A site where M42 stands on the meridian below the pole: altitude about -45.
        TelescopeSimulator::Config config;
        config.latitude = 50.0;
        // now_lst(0) is the sidereal time at longitude 0, and each 15 degrees east adds 1 h, so
        // this longitude makes the site's LST M42's RA plus 12 h. remainder keeps it within
        // -180..180. An hour angle of 12 h is the lower culmination, below the pole.
        config.longitude = std::remainder((m42 + 12.0 - astro::now_lst(0)) * 15.0, 360.0);
        config.slewRate = 0;
        config.can.readSite = row.siteReported;
        openOn(config);
        chooseObject("M42 - Orion Nebula");
        const double ra0 = sim->RightAscension(), dec0 = sim->Declination();
        // The flag starts true so that it stays true if the box never appears; it is set from the
        // simulator while the question is on screen, so it shows whether the mount moved before
        // the answer.
        bool movedWhileAsked = true;
        testenv::dialogs().expectMsgBox(row.asked, row.answer).whileShowing([&] {
            movedWhileAsked = sim->RightAscension() != ra0 || sim->Declination() != dec0;
        });
        click("cbSlew");
        testenv::vclock().advance(1000);
        EXPECT_TRUE(testenv::dialogs().allUsed()) << "no question before the slew";
        // With no box shown, the placeholder puts that fact in the failure messages instead of
        // reading a missing entry.
        const QString asked = testenv::dialogs().shown().empty()
                                  ? QStringLiteral("<nothing was asked>")
                                  : testenv::dialogs().shown().back().text;
        EXPECT_TRUE(asked.contains("M42 - Orion Nebula")) << asked.toStdString();
        if (row.siteReported) {
            // Matches the altitude the question reports, about -45 here.
            EXPECT_TRUE(asked.contains("altitude -4")) << asked.toStdString();
        }
        EXPECT_FALSE(movedWhileAsked);
        // Yes must reach M42 below -40 degrees; No must leave the mount unmoved above the horizon,
        // with "Not slewed" in the notice.
        if (row.answer == platform::Msg::Yes) {
            EXPECT_NEAR(sim->RightAscension(), m42, 1e-6);
            EXPECT_LT(sim->Altitude(), -40.0);
        } else {
            EXPECT_EQ(sim->RightAscension(), ra0) << "the mount slewed";
            EXPECT_EQ(sim->Declination(), dec0) << "the mount slewed";
            EXPECT_GT(sim->Altitude(), 0.0) << "the mount went below the horizon";
            EXPECT_TRUE(notice().contains("Not slewed")) << notice().toStdString();
        }
        window->close();
        testenv::dialogs().clear();
    }
}

// The window closed, or the program ended, while the below-horizon question is
// up: a Yes given after that moves nothing, then or later.
TEST_F(ScopeWindowTest, AWindowClosedWhileTheQuestionIsUpMovesNothing) {
    const double m42 = *CoordParser::hoursFromText("05h 35m 17.3s");
    // Both rows answer Yes, but the window is closed from inside the box, once with the
    // shutting-down flag set; the mount must not slew then or afterwards.
    for (const bool exit : {false, true}) {
        SCOPED_TRACE(exit ? "the program ends" : "the window closes");
        TelescopeSimulator::Config config;  // M42 below the pole, as above
        config.latitude = 50.0;
        config.longitude = std::remainder((m42 + 12.0 - astro::now_lst(0)) * 15.0, 360.0);
        config.slewRate = 0;
        openOn(config);
        chooseObject("M42 - Orion Nebula");
        const double ra0 = sim->RightAscension(), dec0 = sim->Declination();
        testenv::dialogs()
            .expectMsgBox("below the horizon", platform::Msg::Yes)
            .whileShowing([this, exit] {
                if (exit) platform::setShuttingDown(true);
                window->close();
            });
        click("cbSlew");
        EXPECT_TRUE(testenv::dialogs().allUsed());
        // Deferred deletions run now, so the closed window is destroyed before the clock advances
        // and the checks cover the time after its destruction.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        testenv::vclock().advance(1000);
        // Cleared so that later rows and tests do not run as if the program were ending.
        platform::setShuttingDown(false);
        EXPECT_EQ(sim->RightAscension(), ra0) << "the mount slewed";
        EXPECT_EQ(sim->Declination(), dec0) << "the mount slewed";
        EXPECT_FALSE(sim->Slewing());
        testenv::dialogs().clear();
    }
}

// Sync and "Slew to" that do not happen say so on screen, with the reason, and
// in the trace.
TEST_F(ScopeWindowTest, ASyncOrSlewThatDoesNotHappenSaysWhy) {
    testenv::enableTrace();
    // Each row adjusts the simulator's config, does something before the click, then clicks. It
    // checks that the notice holds the refusal and its reason, and that the refusal appears in
    // trace lines written after the click.
    struct Row {
        const char* name;
        const char* button;
        std::function<void(TelescopeSimulator::Config&)> setUp;
        std::function<void()> before;
        const char* said;
        const char* why;
    } rows[] = {
        {"Sync while the mount slews", "Sync", [](auto&) {},
         [this] {
             // The slew to M31 is still running when Sync is clicked, which is the case this row
             // needs.
             chooseObject("M31 - Andromeda Galaxy");
             click("cbSlew");
             ASSERT_TRUE(sim->Slewing());
         },
         "Not synced", "not possible while slewing"},
        {"Sync with a driver that cannot sync", "Sync", [](auto& c) { c.can.sync = false; }, [] {},
         "Not synced", "not implemented"},
        {"Slew to while the link is down", "cbSlew", [](auto&) {},
         [this] {
             chooseObject("M31 - Andromeda Galaxy");
             terminateLink();
         },
         "Not slewed", "not linked"},
        {"Slew to with a mount that fails", "cbSlew", [](auto& c) { c.slewFails = true; },
         [this] { chooseObject("M31 - Andromeda Galaxy"); }, "Not slewed", "motor fault"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TelescopeSimulator::Config config;  // 50 N, 8 E: M31 is always up
        row.setUp(config);
        openOn(config);
        row.before();
        // Lines already traced are counted, so only those written after the click are searched.
        const int traced = testenv::traceLines().size();
        click(row.button);
        testenv::vclock().advance(400);
        EXPECT_TRUE(notice().contains(row.said)) << notice().toStdString();
        EXPECT_TRUE(notice().contains(row.why)) << notice().toStdString();
        const QStringList lines = testenv::traceLines().mid(traced);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) {
            return l.contains(row.said);
        })) << lines.join(" | ").toStdString();
        window->close();
    }
}

TEST_F(ScopeWindowTest, OpensThroughTheRegistry) {
    // Once the windows are registered, showAs returns the window through its IScopeControlWindow
    // interface; the cast back lets the fixture track it. The custom objects editor must open
    // through the registry too.
    registerWindows();
    auto* w = windows().showAs<IScopeControlWindow>(Win::frmScopeControl);
    ASSERT_NE(w, nullptr);
    window = dynamic_cast<frmScopeControl*>(w);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(windows().show(Win::frmCustomObjects), nullptr);
}

// A picture of the window for looking at it (not compared).
TEST_F(ScopeWindowTest, Picture) {
    // Runs only when SCOPE_SHOT_DIR is set, and writes both images into that directory.
    const QByteArray dir = qgetenv("SCOPE_SHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP();
    open();
    window->show();
    testenv::vclock().advance(400);
    window->grab().save(QString::fromLocal8Bit(dir) + "/scope-window.png");
    registerWindows();
    QWidget* editor = windows().load(Win::frmCustomObjects);
    editor->show();
    editor->grab().save(QString::fromLocal8Bit(dir) + "/custom-objects.png");
}
