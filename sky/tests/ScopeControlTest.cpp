/*
 * Tests the scope control model against a recording fake telescope and a simulator driven by the
 * virtual clock. A View records whatever the model pushes to the window (coordinate texts, lamp
 * colours, jog captions, notices, jog enabling) and hands the model its jog step in arc minutes.
 * Each test first installs a driver in sky::scope(), then builds the model; probe() builds it and
 * calls ProbeScope, which links the mount and starts the poll timer. advance() moves the virtual
 * clock so the model's poll and slew indicator timers fire. The tests cover the button latch,
 * captions, probe outcomes, jog directions, slew and halt, driver call order, refused coordinate
 * texts and traced failures.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/drivers/TelescopeSimulator.h"
#include "platform/time/Timer.h"
#include "shell/ProgramState.h"
#include "sky/CoordParser.h"
#include "sky/ScopeControlModel.h"
#include "sky/ScopeDriver.h"
#include "sky/modScope.h"
#include "sky/tests/FakeTelescope.h"
#include "testing/TestEnv.h"

using namespace zelmora;
using namespace zelmora::sky;
using drivers::TelescopeSimulator;
using zelmora::sky::testing::FakeTelescope;
using M = ScopeControlModel;

namespace {

// Each member keeps the last value the model showed. lamp starts at 0xFFFFFFFF so that any colour
// shown replaces it, and lamps keeps every colour in order, so a brief colour such as the dimmed
// green of a slew can still be found after later ticks overwrite lamp.
struct View : ScopeView {
    // The jog step handed to the model: 60 arc minutes is the one degree move that the jog tests
    // expect for each click.
    int minutes = 60;
    QString ra, dec, az, alt;
    std::uint32_t lamp = 0xFFFFFFFF;
    std::vector<std::uint32_t> lamps;
    std::array<QString, 4> captions;
    int jogArcMinutes() const override { return minutes; }
    void showRightAscension(const QString& t) override { ra = t; }
    void showDeclination(const QString& t) override { dec = t; }
    void showAzimuth(const QString& t) override { az = t; }
    void showAltitude(const QString& t) override { alt = t; }
    void showLamp(std::uint32_t bgr) override {
        lamp = bgr;
        lamps.push_back(bgr);
    }
    void showJogCaptions(const std::array<QString, 4>& c) override { captions = c; }
    QString notice;
    bool jogsOn = true;
    void showNotice(const QString& t) override { notice = t; }
    void enableJogs(bool on) override { jogsOn = on; }
};

// Builds the four captions in the order jogCaptions returns them, which is the order of jog
// buttons 1 to 4.
std::array<QString, 4> caps(const char* a, const char* b, const char* c, const char* d) {
    return {QString::fromLatin1(a), QString::fromLatin1(b), QString::fromLatin1(c),
            QString::fromLatin1(d)};
}

// Counts the trace lines containing part; each bool match adds 0 or 1. Tests use it to tell a
// failure traced once from one traced on every poll.
int traced(const QString& part) {
    int n = 0;
    for (const QString& l : testenv::traceLines()) n += l.contains(part);
    return n;
}

class ScopeControlTest : public ::testing::Test {
protected:
    // Installs a simulator as the program's driver and also returns it, so a test can read the
    // mount's true position behind the model's back.
    std::shared_ptr<TelescopeSimulator> simulator(TelescopeSimulator::Config c = {}) {
        auto sim = std::make_shared<TelescopeSimulator>(c);
        sky::scope() = sim;
        return sim;
    }
    // The model is built after the driver is installed, because ProbeScope talks to whatever
    // sky::scope() holds at that moment.
    void probe() {
        model = std::make_unique<M>(view);
        model->ProbeScope();
    }
    void advance(qint64 ms) { testenv::vclock().advance(ms); }

    View view;
    std::unique_ptr<M> model;
};

}  // namespace

// ButtonState is a read-once latch: it returns the pressed button and then 0 until the next press.
TEST_F(ScopeControlTest, ButtonStateIsReadOnce) {
    sky::scope() = std::make_shared<FakeTelescope>();
    state().bScopeLinked = true;
    M m(view);
    EXPECT_EQ(m.ButtonState(), 0);
    m.cmdSlew_MouseDown(3);
    EXPECT_EQ(m.ButtonState(), 3);
    EXPECT_EQ(m.ButtonState(), 0);
    // A click released before any poll is still delivered (then cleared).
    m.cmdSlew_MouseDown(2);
    m.cmdSlew_MouseUp();
    EXPECT_EQ(m.ButtonState(), 2);
    EXPECT_EQ(m.ButtonState(), 0);
    // A press while no mount is linked is not kept for a mount linked later.
    state().bScopeLinked = false;
    m.cmdSlew_MouseDown(1);
    EXPECT_EQ(m.ButtonState(), 0);
    EXPECT_TRUE(view.notice.startsWith("Not jogged: the telescope is not linked"))
        << view.notice.toStdString();
}

// Alignment mode 0 gives U/D/R/L in either hemisphere; the other modes give N/S/E/W, with N and S
// swapped in the southern hemisphere.
TEST_F(ScopeControlTest, JogCaptionsTable) {
    EXPECT_EQ(M::jogCaptions(0, false), caps("U", "D", "R", "L"));
    EXPECT_EQ(M::jogCaptions(0, true), caps("U", "D", "R", "L"));
    EXPECT_EQ(M::jogCaptions(1, true), caps("S", "N", "E", "W"));
    EXPECT_EQ(M::jogCaptions(2, false), caps("N", "S", "E", "W"));
    EXPECT_EQ(M::jogCaptions(-1, false), caps("N", "S", "E", "W"));
    M m(view);
    // The setters push fresh captions to the view straight away, without a call to SetJogCaptions.
    m.setSouthernHemisphere(true);
    EXPECT_EQ(view.captions, caps("S", "N", "E", "W"));
    m.setAlignMode(0);
    EXPECT_EQ(view.captions, caps("U", "D", "R", "L"));
}

TEST_F(ScopeControlTest, ProbeUnderEachCapability) {
    // The defaults describe a fully capable, linked driver at 50 N in alignment mode 2; each case
    // overrides only what it changes.
    struct Case {
        const char* name;
        bool noDriver = false;
        bool refuse = false;
        bool raDec = true, altAz = true, site = true, mode = true;
        double latitude = 50;
        int alignment = 2;
        // expected
        bool linked = true;
        const char* message = nullptr;
        std::array<QString, 4> captions = caps("N", "S", "E", "W");
        std::int32_t lMode = 2;
        bool siteKnown = true;
    };
    const Case cases[] = {
        {.name = "no driver", .noDriver = true, .linked = false},
        {.name = "link refused",
         .refuse = true,
         .linked = false,
         .message = "Error connecting to telescope."},
        {.name = "alt-az only", .raDec = false},
        {.name = "equatorial only", .altAz = false},
        {.name = "neither pair",
         .raDec = false,
         .altAz = false,
         .linked = false,
         .message = "Scope driver not capable of providing Equatorial or Alt/Az coordinates, "
                    "disconnecting"},
        {.name = "southern site", .latitude = -33.9, .captions = caps("S", "N", "E", "W")},
        {.name = "alt-az mount",
         .latitude = -33.9,
         .alignment = 0,
         .captions = caps("U", "D", "R", "L"),
         .lMode = 0},
        {.name = "site unreadable", .site = false, .latitude = -33.9, .siteKnown = false},
        {.name = "mode unreadable", .mode = false, .alignment = 0, .lMode = -1},
    };
    // Program state, dialogs and view are reset on every pass, so no link or message from the
    // previous case carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetProgramState();
        testenv::dialogs().clear();
        view = View{};
        TelescopeSimulator::Config config;
        config.latitude = c.latitude;
        config.alignmentMode = c.alignment;
        config.refuseConnect = c.refuse;
        config.can.readRaDec = c.raDec;
        config.can.readAltAz = c.altAz;
        config.can.readSite = c.site;
        config.can.readAlignmentMode = c.mode;
        std::shared_ptr<TelescopeSimulator> sim;
        if (!c.noDriver) sim = simulator(config);
        if (c.message) testenv::dialogs().expectMsgBox(QString::fromLatin1(c.message));
        model = std::make_unique<M>(view);
        // The model starts out northern and in mode 1, so any different captions afterwards can
        // only come from what the probe read off the driver.
        model->setSouthernHemisphere(false);
        model->setAlignMode(1);
        model->ProbeScope();
        model->SetJogCaptions();
        EXPECT_TRUE(testenv::dialogs().allUsed());
        if (c.message) {
            ASSERT_EQ(testenv::dialogs().shown().size(), 1u);
            EXPECT_EQ(testenv::dialogs().shown()[0].text, QString::fromLatin1(c.message));
            EXPECT_EQ(testenv::dialogs().shown()[0].style, platform::Msg::Exclamation);
        } else {
            EXPECT_TRUE(testenv::dialogs().shown().empty());
        }
        EXPECT_EQ(state().bScopeLinked, c.linked);
        // The poll timer runs exactly when the probe ended linked.
        EXPECT_EQ(model->timer().isRunning(), c.linked);
        // A refused or incapable driver is left disconnected.
        if (sim && !c.linked) {
            EXPECT_FALSE(sim->connected());
        }
        if (!c.linked) continue;
        const ScopeState& s = scopeState();
        EXPECT_EQ(s.bCanReadRaDec, c.raDec);
        EXPECT_EQ(s.bCanReadAltAz, c.altAz);
        EXPECT_EQ(s.bSiteKnown, c.siteKnown);
        EXPECT_EQ(s.lAlignmentMode, c.lMode);
        EXPECT_TRUE(s.bCanSlew);
        EXPECT_TRUE(s.bCanSlewAsync);
        EXPECT_EQ(view.captions, c.captions);
        if (c.siteKnown) {
            EXPECT_EQ(s.dSiteLatitude, c.latitude);
        } else {
            // With the site unreadable, the hemisphere stays as it was set before the probe,
            // northern, even though the simulator sits at 33.9 S.
            EXPECT_FALSE(model->SouthernHemisphere());
        }
    }
}

// Each jog button on the simulator and the virtual clock: the mount ends one
// step away on the expected axis, in the expected direction.
TEST_F(ScopeControlTest, JogTableOnTheSimulator) {
    // Reversal flips both axes; a southern latitude flips north and south; mode 0 maps the buttons
    // to altitude and azimuth instead of declination and right ascension.
    struct Case {
        int button;
        bool reversed;
        double latitude;
        int mode;
        double dRaDeg, dDec, dAlt, dAz;  // expected change (dRaDeg on the sky at the equator)
    } cases[] = {
        {1, false, 50, 2, 0, 1, 0, 0},   {2, false, 50, 2, 0, -1, 0, 0},
        {3, false, 50, 2, 1, 0, 0, 0},   {4, false, 50, 2, -1, 0, 0, 0},
        {1, true, 50, 2, 0, -1, 0, 0},   {3, true, 50, 2, -1, 0, 0, 0},
        {1, false, -30, 2, 0, -1, 0, 0}, {2, false, -30, 2, 0, 1, 0, 0},
        {1, true, -30, 2, 0, 1, 0, 0},   {4, true, -30, 2, 1, 0, 0, 0},
        {1, false, 50, 0, 0, 0, 1, 0},   {2, true, 50, 0, 0, 0, 1, 0},
        {3, false, 50, 0, 0, 0, 0, 1},   {4, false, 50, 0, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.button << " rev " << c.reversed << " lat "
                                          << c.latitude << " mode " << c.mode);
        resetProgramState();
        TelescopeSimulator::Config config;
        config.latitude = c.latitude;
        config.alignmentMode = c.mode;
        config.slewRate = 0;  // so the sky does not turn between the jog and the check
        auto sim = simulator(config);
        model = std::make_unique<M>(view);
        model->ProbeScope();
        // The reverse flags are set after the probe, directly in the shared scope state that the
        // model reads when jogging.
        scopeState().bReverseNS = scopeState().bReverseEW = c.reversed;
        // The poll runs every 200 ms, so one advance of 200 lets it read the starting position.
        advance(200);  // one poll: the position is known
        const double ra0 = sim->RightAscension(), dec0 = sim->Declination();
        const double alt0 = sim->Altitude(), az0 = sim->Azimuth();
        model->cmdSlew_MouseDown(static_cast<std::int16_t>(c.button));
        advance(50);
        model->cmdSlew_MouseUp();  // a 50 ms click, released before the next poll
        advance(150);
        if (c.mode != 0) {
            // remainder wraps the hour difference into the range -12 to 12 before it is turned
            // into degrees: from 23.99 h to 0.05 h gives remainder(-23.94, 24) = 0.06 h, that is
            // 0.9 degrees, not -359.1.
            const double dRa = std::remainder(sim->RightAscension() - ra0, 24.0) * 15.0;
            EXPECT_NEAR(dRa, c.dRaDeg, 1e-6);
            EXPECT_NEAR(sim->Declination() - dec0, c.dDec, 1e-6);
        } else {
            EXPECT_NEAR(sim->Altitude() - alt0, c.dAlt, 1e-5);
            EXPECT_NEAR(std::remainder(sim->Azimuth() - az0, 360.0), c.dAz, 1e-5);
        }
    }
}

// Holding the button through five polls (1000 ms at 200 ms each) still moves the mount one step,
// because the latch hands the press over only once.
TEST_F(ScopeControlTest, AHeldButtonJogsOnce) {
    TelescopeSimulator::Config config;
    config.slewRate = 0;
    auto sim = simulator(config);
    probe();
    advance(200);
    const double dec0 = sim->Declination();
    model->cmdSlew_MouseDown(1);
    advance(1000);  // five polls while held
    model->cmdSlew_MouseUp();
    advance(400);
    EXPECT_NEAR(sim->Declination() - dec0, 1.0, 1e-9);
}

// The lamp turns bright green on the first poll; during a slew the indicator timer Timer2 runs at
// 800 ms.
TEST_F(ScopeControlTest, SlewToACatalogueObjectWithTheLamp) {
    auto sim = simulator();  // 4 degrees a second
    probe();
    advance(200);
    EXPECT_EQ(view.lamp, M::kBrightGreen);
    // M42 from the default catalogue.
    const QString ra = QStringLiteral("05h 35m 17.3s");
    const QString dec = QString::fromUtf8(
        "-05\xC2\xB0"
        "23'28.0");
    model->cbSlew_Click(ra, dec);
    EXPECT_EQ(model->Timer2().interval(), 800);
    ASSERT_TRUE(sim->Slewing());
    // While slewing the lamp dims at every indicator tick and the poll brightens it.
    view.lamps.clear();
    advance(800);
    EXPECT_NE(std::find(view.lamps.begin(), view.lamps.end(), M::kGreen), view.lamps.end());
    // Waits up to 200 polls, 40 seconds of virtual time, for the slew to end.
    for (int i = 0; i < 200 && sim->Slewing(); ++i) advance(200);
    ASSERT_FALSE(sim->Slewing());
    advance(800);
    EXPECT_EQ(model->Timer2().interval(), 0) << "the indicator stops with the slew";
    EXPECT_EQ(view.lamp, M::kBrightGreen);
    // The mount lands exactly on the parsed target, and the window shows it in whole seconds with
    // colons.
    EXPECT_NEAR(sim->RightAscension(), *CoordParser::hoursFromText(ra), 1e-9);
    EXPECT_NEAR(sim->Declination(), *CoordParser::degreesFromText(dec), 1e-9);
    EXPECT_EQ(view.ra, QStringLiteral("05:35:17"));
    EXPECT_EQ(view.dec, QStringLiteral("-05:23:28"));
}

// At 4 degrees a second the mount has moved more than 3 degrees after one second; button 5 halts
// it well short of +60, and five more seconds move it no further.
TEST_F(ScopeControlTest, HaltStopsASlewMidway) {
    auto sim = simulator();
    probe();
    advance(200);
    const double dec0 = sim->Declination();
    model->cbSlew_Click(QString::number(sim->RightAscension(), 'f', 6), QStringLiteral("+60"));
    advance(1000);
    ASSERT_TRUE(sim->Slewing());
    model->cmdSlew_MouseDown(5);
    model->cmdSlew_MouseUp();
    advance(200);
    EXPECT_FALSE(sim->Slewing());
    const double stopped = sim->Declination();
    EXPECT_GT(stopped, dec0 + 3);
    EXPECT_LT(stopped, 60 - 30);
    advance(5000);
    EXPECT_DOUBLE_EQ(sim->Declination(), stopped);
}

// Declination is targeted before right ascension; the asynchronous slew is preferred, and CanSlew
// is asked only when it is unavailable.
TEST_F(ScopeControlTest, SlewCommandCallOrder) {
    auto fake = std::make_shared<FakeTelescope>();  // at 50 N, 8 E
    sky::scope() = fake;
    probe();
    M& m = *model;
    const QString ra = QStringLiteral("16h 46m 30.00s");
    const QString dec = QString::fromUtf8(
        "+70\xC2\xB0"
        "23'00.0");  // never sets at 50 N
    fake->clear();
    m.cbSlew_Click(ra, dec);
    EXPECT_EQ(fake->calls,
              QStringList({"connected", "setTargetDeclination", "setTargetRightAscension",
                           "CanSlewAsync", "SlewToCoordinatesAsync"}));
    // 16h 46m 30s is 16 + 46/60 + 30/3600 = 16.775 hours; 70 degrees 23 minutes is 70.38333
    // degrees.
    EXPECT_DOUBLE_EQ(fake->slewRa, 16.775);
    EXPECT_NEAR(fake->slewDec, 70.383333333, 1e-8);
    EXPECT_DOUBLE_EQ(fake->targetRa, 16.775);
    EXPECT_EQ(m.Timer2().interval(), 800);

    fake->clear();
    fake->canSlewAsync = false;
    m.cbSlew_Click(ra, dec);
    EXPECT_EQ(fake->calls,
              QStringList({"connected", "setTargetDeclination", "setTargetRightAscension",
                           "CanSlewAsync", "CanSlew", "SlewToCoordinates"}));
    // Failing target steps are skipped and the slew runs.
    fake->clear();
    fake->canSlewAsync = true;
    fake->failing = {"setTargetDeclination", "setTargetRightAscension"};
    m.cbSlew_Click(ra, dec);
    EXPECT_TRUE(fake->calls.contains("SlewToCoordinatesAsync"));
    EXPECT_EQ(view.notice, "");

    // A driver that cannot slew at all: nothing is sent, and the window says so.
    fake->clear();
    fake->failing.clear();
    fake->canSlew = fake->canSlewAsync = false;
    // Timer2 is stopped first, so its interval of 0 afterwards shows that the refused slew did not
    // start the indicator.
    m.Timer2().setInterval(0);
    m.cbSlew_Click(ra, dec);
    EXPECT_FALSE(fake->calls.contains("SlewToCoordinates"));
    EXPECT_EQ(m.Timer2().interval(), 0);
    EXPECT_EQ(view.notice, "Not slewed: the telescope driver cannot slew.");

    // Link down: nothing is sent, not even the target, and no indicator.
    fake->clear();
    fake->canSlew = fake->canSlewAsync = true;
    // With the link down, the model asks only "connected" and sends nothing more.
    fake->connected_ = false;
    m.cbSlew_Click(ra, dec);
    EXPECT_EQ(m.Timer2().interval(), 0);
    EXPECT_EQ(fake->calls, QStringList({"connected"}));
    EXPECT_TRUE(view.notice.startsWith("Not slewed: the telescope is not linked"))
        << view.notice.toStdString();
}

// No probe is run here, so any call the fake records could only come from cbSlew_Click. Empty
// texts, placeholders, trailing junk and values outside 0 to 24 hours or -90 to +90 degrees all
// get the same OK-only box.
TEST_F(ScopeControlTest, TargetTextsThatDoNotReadSendNothing) {
    auto fake = std::make_shared<FakeTelescope>();
    sky::scope() = fake;
    M m(view);
    const QString okRa = QStringLiteral("12h 00m 00s"), okDec = QStringLiteral("+10 00 00");
    const std::pair<QString, QString> cases[] = {
        {"", okDec},
        {M::kRaPlaceholder, okDec},
        {okRa, M::kDecPlaceholder},
        {okRa, ""},
        {"twelve", okDec},
        {okRa, "+10 00 00 junk"},
        {"24h 00m 01s", okDec},
        {"-0h 10m", okDec},
        {okRa, "+90 00 01"},
        {okRa, "-91"},
    };
    for (const auto& [ra, dec] : cases) {
        testenv::dialogs().expectMsgBox(M::kInvalidCoordinates);
        m.cbSlew_Click(ra, dec);
        EXPECT_TRUE(fake->calls.isEmpty()) << ra.toStdString() << " / " << dec.toStdString();
        EXPECT_EQ(m.Timer2().interval(), 0);
    }
    EXPECT_TRUE(testenv::dialogs().allUsed());
    for (const auto& shown : testenv::dialogs().shown()) {
        EXPECT_EQ(shown.text, M::kInvalidCoordinates);
        EXPECT_EQ(shown.style, platform::Msg::OKOnly);
    }
    // The message text is pinned character for character.
    EXPECT_EQ(M::kInvalidCoordinates,
              QString::fromUtf8("Invalid Co-Ordinates. Enter Valid Coordniates eg RA = 16h 46m "
                                "30.00s    Dec = +70\xC2\xB0"
                                "23'00.0"));
}

// A failing driver turns the lamp red and is traced once per run of failures; after a recovery, a
// new failure is traced again.
TEST_F(ScopeControlTest, ADriverThatFailsInTheTick) {
    testenv::enableTrace();
    auto fake = std::make_shared<FakeTelescope>();
    sky::scope() = fake;
    probe();
    ASSERT_TRUE(model->timer().isRunning());
    advance(200);
    EXPECT_EQ(view.lamp, M::kBrightGreen);

    fake->failing = {"connected"};
    advance(1000);
    EXPECT_EQ(view.lamp, M::kRed);
    EXPECT_EQ(traced("connected failed"), 1) << "traced once, not every 200 ms";
    fake->failing.clear();
    advance(200);
    EXPECT_EQ(view.lamp, M::kBrightGreen);
    fake->failing = {"connected"};
    advance(200);
    EXPECT_EQ(traced("connected failed"), 2) << "a new failure after a recovery is traced";

    // The slew indicator stops on a failing Slewing.
    fake->failing = {"Slewing"};
    // Timer2 is started by hand; at 800 ms, two ticks fit in 1600 ms, and the first failing
    // Slewing stops the indicator.
    model->Timer2().setInterval(800);
    advance(1600);
    EXPECT_EQ(model->Timer2().interval(), 0);
    EXPECT_EQ(traced("Slewing failed"), 1);

    // Sync and Settings... report their failures without a box: the failed
    // sync in the window's notice line too.
    fake->failing = {"SyncToTarget", "SetupDialog"};
    model->Sync_Click();
    model->cmdSetup_Click();
    EXPECT_EQ(view.notice, "Not synced: the driver says \"SyncToTarget failed\".");
    EXPECT_EQ(traced("Not synced: the driver says"), 1);
    EXPECT_EQ(traced("SetupDialog failed"), 1);
    EXPECT_TRUE(testenv::dialogs().shown().empty());

    // A driver let go (Terminate) turns the lamp red.
    fake->failing.clear();
    advance(200);
    EXPECT_EQ(view.lamp, M::kBrightGreen);
    // Once the driver pointer is released, the next poll finds no driver and shows red.
    sky::scope().reset();
    advance(200);
    EXPECT_EQ(view.lamp, M::kRed);
}

// Sync_Click syncs to the target already stored on the driver, not to any text in the window.
TEST_F(ScopeControlTest, SyncUsesTheStoredTarget) {
    TelescopeSimulator::Config config;
    config.slewRate = 0;
    auto sim = simulator(config);
    probe();
    sim->setTargetRightAscension(3.25);
    sim->setTargetDeclination(-12.5);
    model->Sync_Click();
    EXPECT_DOUBLE_EQ(sim->RightAscension(), 3.25);
    EXPECT_DOUBLE_EQ(sim->Declination(), -12.5);
}

// The link is down to begin with, so the probe opens with setConnected. After SiteLongitude fails,
// the site stays unknown and its latitude stays 0, even though SiteLatitude was read before it.
TEST_F(ScopeControlTest, ProbeAsksInItsOrder) {
    auto fake = std::make_shared<FakeTelescope>();
    fake->connected_ = false;
    fake->failing = {"SiteLongitude"};  // the site stays unknown
    sky::scope() = fake;
    probe();
    EXPECT_EQ(fake->calls,
              QStringList({"setConnected", "connected", "Azimuth", "Altitude", "RightAscension",
                           "Declination", "SiteLatitude", "SiteLongitude", "AlignmentMode",
                           "CanSlew", "CanSlewAsync"}));
    EXPECT_FALSE(scopeState().bSiteKnown);
    EXPECT_EQ(scopeState().dSiteLatitude, 0);
    // A window opened while linked does not connect again.
    fake->clear();
    // Probing again while already linked starts with "connected" and skips setConnected.
    probe();
    EXPECT_EQ(fake->calls.mid(0, 2), QStringList({"connected", "Azimuth"}));
}
