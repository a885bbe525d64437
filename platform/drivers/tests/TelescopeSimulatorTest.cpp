/*
 * Drives the telescope simulator on a virtual clock: a slew moves at the configured rate as the
 * test advances testenv::vclock, so positions part way and at the end can be checked exactly. A
 * synchronous slew returns with the virtual time moved on to its end. The fixture's mount helper
 * builds a connected simulator at a chosen rate, pointing at RA 10 h and Dec 0. Other tests read a
 * Config through TelescopeSimulator::loadConfig from the in-memory settings store, switch
 * capabilities off or inject faults, and check which DriverErrors numbers the calls raise.
 */
#include <cmath>

#include "platform/drivers/DriverErrors.h"
#include "platform/drivers/SimulatorSettings.h"
#include "platform/drivers/TelescopeSimulator.h"
#include "platform/drivers/tests/DriverTestEnv.h"
#include "platform/os/IniSettingsStore.h"

using namespace zelmora;
using namespace zelmora::drivers;
using zelmora::drivers::testing::DriverTest;
using zelmora::drivers::testing::errorNumber;

namespace {

class TelescopeSimulatorTest : public DriverTest {
protected:
    // A connected mount at 2 deg/s, pointing at RA 10 h, Dec 0.
    std::shared_ptr<TelescopeSimulator> mount(double rate = 2.0) {
        TelescopeSimulator::Config c;
        c.slewRate = rate;
        auto t = std::make_shared<TelescopeSimulator>(c);
        t->setPointing(10.0, 0.0);
        t->setConnected(true);
        return t;
    }
};

}  // namespace

// At half the slew time both axes are half way, RA 10.5 and Dec 5.0, so Dec covers its 10 deg in
// the same 7.5 s that RA needs for its 15 deg.
TEST_F(TelescopeSimulatorTest, AsyncSlewReachesItsTargetOnVirtualTime) {
    auto t = mount();
    // 1 h of RA is 15 deg, 10 deg of Dec: both axes move at 2 deg/s, 7.5 s in all.
    t->SlewToCoordinatesAsync(11.0, 10.0);
    EXPECT_TRUE(t->Slewing());
    EXPECT_DOUBLE_EQ(t->TargetRightAscension(), 11.0);
    EXPECT_DOUBLE_EQ(t->TargetDeclination(), 10.0);
    testenv::vclock().advance(3750);
    EXPECT_TRUE(t->Slewing());
    EXPECT_NEAR(t->RightAscension(), 10.5, 1e-9);
    EXPECT_NEAR(t->Declination(), 5.0, 1e-9);
    testenv::vclock().advance(3750);
    EXPECT_FALSE(t->Slewing());
    EXPECT_DOUBLE_EQ(t->RightAscension(), 11.0);
    EXPECT_DOUBLE_EQ(t->Declination(), 10.0);
    // A minute after arriving, RA is unchanged.
    testenv::vclock().advance(60'000);
    EXPECT_DOUBLE_EQ(t->RightAscension(), 11.0) << "the mount tracks: RA and Dec stay";
}

TEST_F(TelescopeSimulatorTest, AbortSlewStopsWhereTheMountStands) {
    auto t = mount();
    // 20 deg at 2 deg/s takes 10 s, so 2.5 s in, Dec stands at 5.
    t->SlewToCoordinatesAsync(10.0, 20.0);  // 10 s
    testenv::vclock().advance(2500);
    t->AbortSlew();
    EXPECT_FALSE(t->Slewing());
    EXPECT_NEAR(t->Declination(), 5.0, 1e-9);
    testenv::vclock().advance(30'000);
    EXPECT_NEAR(t->Declination(), 5.0, 1e-9);
    // A second abort with no slew running must not throw.
    t->AbortSlew();  // nothing to stop: no failure
}

TEST_F(TelescopeSimulatorTest, SlewTakesTheShortWayRoundInRightAscension) {
    auto t = mount();
    t->setPointing(23.5, 0);
    // Going the long way would be 23 h; half way through the short way, RA wraps past 24 h to 0.
    t->SlewToCoordinatesAsync(0.5, 0);  // through 0 h: 1 h = 15 deg = 7.5 s
    testenv::vclock().advance(3750);
    EXPECT_NEAR(t->RightAscension(), 0.0, 1e-9);
    testenv::vclock().advance(3750);
    EXPECT_FALSE(t->Slewing());
    EXPECT_DOUBLE_EQ(t->RightAscension(), 0.5);
}

TEST_F(TelescopeSimulatorTest, SynchronousSlewWaitsAndCanBeAbortedFromInsideTheWait) {
    auto t = mount();
    t->SlewToCoordinates(10.0, 20.0);
    // The synchronous call returns only once virtual time has reached the end of the 10 s slew.
    EXPECT_EQ(now(), 10'000);
    EXPECT_FALSE(t->Slewing());
    EXPECT_DOUBLE_EQ(t->Declination(), 20.0);

    testenv::vclock().scheduleIn(4'000, [&] { t->AbortSlew(); });
    t->SlewToCoordinates(10.0, 0.0);
    EXPECT_EQ(now(), 14'000) << "the abort ended the wait";
    // The abort fires 4 s into the slew from Dec 20 toward 0: 20 - 4 × 2 = 12.
    EXPECT_NEAR(t->Declination(), 12.0, 1e-9);

    std::weak_ptr<TelescopeSimulator> weak = t;
    testenv::vclock().scheduleIn(1'000, [&] { t.reset(); });  // the program lets go of it
    // The temporary from lock() keeps the simulator alive for the whole call, so resetting t
    // inside the wait cannot destroy it mid-slew; once the statement ends, no owner is left.
    weak.lock()->SlewToCoordinates(10.0, 20.0);
    EXPECT_TRUE(weak.expired());
}

TEST_F(TelescopeSimulatorTest, SyncAndInstantSlews) {
    // A rate of 0 makes a slew end at once: Slewing is already false and the position is the
    // target.
    auto t = mount(0);
    t->SlewToCoordinatesAsync(5.0, -30.0);
    EXPECT_FALSE(t->Slewing());
    EXPECT_DOUBLE_EQ(t->RightAscension(), 5.0);
    // A fresh simulator with no target set fails to read its target.
    EXPECT_EQ(errorNumber([&] { TelescopeSimulator().TargetDeclination(); }),
              DriverErrors::kValueNotSet);
    t->setTargetDeclination(45.0);
    t->setTargetRightAscension(6.0);
    // Sync moves the position to the target with no slew.
    t->SyncToTarget();
    EXPECT_DOUBLE_EQ(t->RightAscension(), 6.0);
    EXPECT_DOUBLE_EQ(t->Declination(), 45.0);
}

TEST_F(TelescopeSimulatorTest, HorizontalCoordinatesFollowTheSiteAndTheClock) {
    TelescopeSimulator::Config c;
    c.latitude = 50.0;
    auto t = std::make_shared<TelescopeSimulator>(c);  // starts on the meridian at Dec 0
    t->setConnected(true);
    // With latitude 50 and the mount on the meridian at Dec 0, altitude is 90 - 50 = 40 and the
    // azimuth points due south.
    EXPECT_NEAR(t->Altitude(), 40.0, 1e-6);
    EXPECT_NEAR(t->Azimuth(), 180.0, 1e-6) << "south, from north through east";
    testenv::vclock().advance(3'600'000);  // an hour later the star has moved west
    EXPECT_LT(t->Altitude(), 40.0);
    EXPECT_GT(t->Azimuth(), 180.0);
    EXPECT_DOUBLE_EQ(t->SiteLatitude(), 50.0);
    EXPECT_EQ(t->AlignmentMode(), 2);
}

TEST_F(TelescopeSimulatorTest, StoredSettingsThatAreNoNumbersGiveTheDefaults) {
    const TelescopeSimulator::Config defaults;
    for (const char* stored : {"", "north", "nan", "inf", "-inf"}) {
        SCOPED_TRACE(stored);
        for (const char* key : {"AlignmentMode", "Latitude", "Longitude", "SlewRate"})
            testenv::memSettings().save(SimulatorSettings::kApp, kSimTelescopeId, key, stored);
        // The settings reader rejects text that does not parse and non-finite values such as nan
        // and inf, so every key gives its default.
        const auto c = TelescopeSimulator::loadConfig();
        EXPECT_EQ(c.alignmentMode, defaults.alignmentMode);
        EXPECT_EQ(c.latitude, defaults.latitude);
        EXPECT_EQ(c.longitude, defaults.longitude);
        EXPECT_EQ(c.slewRate, defaults.slewRate);
    }
}

// A capability written by hand in any usual way reads as what it says; another
// text gives the default and is named to the settings' warnings (the trace log).
TEST_F(TelescopeSimulatorTest, StoredCapabilitiesReadAsWritten) {
    QStringList told;
    platform::IniSettingsStore::setWarningSink([&](const QString& w) { told << w; });
    for (const auto& [stored, can] :
         {std::pair{"0", false}, std::pair{"false", false}, std::pair{"FALSE", false},
          std::pair{"1", true}, std::pair{"true", true}, std::pair{"-1", true},
          std::pair{"maybe", true}}) {
        SCOPED_TRACE(stored);
        told.clear();
        testenv::memSettings().save(SimulatorSettings::kApp, kSimTelescopeId, "CanSlew", stored);
        EXPECT_EQ(TelescopeSimulator::loadConfig().can.slew, can);
        // Only "maybe" is unreadable, so it alone raises a warning; its default, as this row
        // shows, is true.
        EXPECT_EQ(told.size(), qstrcmp(stored, "maybe") == 0 ? 1 : 0);
    }
    EXPECT_EQ(told, QStringList{"Setting " + kSimTelescopeId +
                                "/CanSlew = maybe is not True or False and was not used"});
    platform::IniSettingsStore::setWarningSink({});
}

TEST_F(TelescopeSimulatorTest, CapabilitiesSwitchedOffFailAsNotImplemented) {
    struct Case {
        const char* name;
        void (*off)(TelescopeSimulator::Capabilities&);
        void (*use)(TelescopeSimulator&);
    };
    const Case cases[] = {
        {"RA/Dec", [](auto& c) { c.readRaDec = false; }, [](auto& t) { t.Declination(); }},
        {"Alt/Az", [](auto& c) { c.readAltAz = false; }, [](auto& t) { t.Azimuth(); }},
        {"site", [](auto& c) { c.readSite = false; }, [](auto& t) { t.SiteLongitude(); }},
        {"mode", [](auto& c) { c.readAlignmentMode = false; }, [](auto& t) { t.AlignmentMode(); }},
        {"slew", [](auto& c) { c.slew = false; }, [](auto& t) { t.SlewToCoordinates(1, 1); }},
        {"async", [](auto& c) { c.slewAsync = false; },
         [](auto& t) { t.SlewToCoordinatesAsync(1, 1); }},
        {"sync", [](auto& c) { c.sync = false; }, [](auto& t) { t.SyncToTarget(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TelescopeSimulator::Config config;
        // Each row switches off one capability on a fresh Config, and only the call that needs
        // that capability must fail.
        c.off(config.can);
        TelescopeSimulator t(config);
        t.setConnected(true);
        // With a target set, SyncToTarget can fail only for the switched-off capability, not for a
        // missing target.
        t.setTargetRightAscension(1);
        t.setTargetDeclination(1);
        EXPECT_EQ(errorNumber([&] { c.use(t); }), DriverErrors::kNotImplemented);
        EXPECT_EQ(t.CanSlew(), config.can.slew);
        EXPECT_EQ(t.CanSlewAsync(), config.can.slewAsync);
    }
}

TEST_F(TelescopeSimulatorTest, FaultsAndBadInput) {
    struct Case {
        const char* name;
        void (*inject)(TelescopeSimulator::Config&);
        bool connectedReads;
        int connectError;
        int slewError;
    };
    const Case cases[] = {
        {"refused", [](auto& c) { c.refuseConnect = true; }, false, -1,
         DriverErrors::kNotConnected},
        {"fails", [](auto& c) { c.connectFails = true; }, false, DriverErrors::kDeviceFault,
         DriverErrors::kNotConnected},
        {"slew fails", [](auto& c) { c.slewFails = true; }, true, -1, DriverErrors::kDeviceFault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TelescopeSimulator::Config config;
        // Each row injects one fault: a connection refused, a connection that fails with a device
        // fault, or a slew that fails.
        c.inject(config);
        TelescopeSimulator t(config);
        EXPECT_EQ(errorNumber([&] { t.setConnected(true); }), c.connectError);
        EXPECT_EQ(t.connected(), c.connectedReads);
        EXPECT_EQ(errorNumber([&] { t.SlewToCoordinatesAsync(2, 2); }), c.slewError);
        EXPECT_FALSE(t.Slewing());
    }
    auto t = mount();
    // RA outside 0 to 24 h, Dec outside -90 to 90 deg, or NaN is refused with kInvalidValue.
    for (auto [ra, dec] :
         {std::pair{-0.1, 0.0}, {24.1, 0.0}, {1.0, 90.5}, {1.0, -91.0}, {NAN, 0.0}})
        EXPECT_EQ(errorNumber([&] { t->SlewToCoordinatesAsync(ra, dec); }),
                  DriverErrors::kInvalidValue)
            << ra << " " << dec;
    // No refused slew is left running.
    EXPECT_FALSE(t->Slewing());
}
