/*
 * Checks modScope's sky maths and its poll loop against fixed cases: degree formatting, the
 * coordinate text parser, equatorial/horizontal conversion, jog targets and the driver calls
 * ScopePoll makes. The conversions and jogs read the site and the mount position from the shared
 * scopeState(), so each test writes the site or resets the whole state before calling them. The
 * poll tests install a FakeTelescope as sky::scope() and raise the link flag. They then drive
 * ScopePoll through a Host that hands over one button press and records which fields were shown,
 * in order, and why a jog was turned down.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/astro/Astro.h"
#include "platform/drivers/TelescopeSimulator.h"
#include "shell/ProgramState.h"
#include "sky/CoordParser.h"
#include "sky/ScopeDriver.h"
#include "sky/modScope.h"
#include "sky/tests/FakeTelescope.h"
#include "testing/TestEnv.h"

using namespace zelmora;
using namespace zelmora::sky;
using zelmora::sky::testing::FakeTelescope;

namespace {

constexpr double kRad = M_PI / 180.0;

// The hour-angle difference in degrees, taking the wrap at 24 h into account.
double raDiffDegrees(double a, double b) {
    // The difference is folded into -12..12 h before it is scaled by 15, so RAs on either side of
    // 0 h compare as close: a = 23.9, b = 0.1 gives fmod 23.8, folded to -0.2 h, -3 degrees;
    // swapped, -23.8 folds to +0.2 h, +3 degrees.
    double d = std::fmod(a - b, 24.0);
    if (d > 12) d -= 24;
    if (d < -12) d += 24;
    return d * 15.0;
}

// Also marks the site as known, which the derived pair and alt-az jogs depend on; a test that
// resets ScopeState{} loses the site and must call this again.
void setSite(double lat, double lon) {
    ScopeState& s = scopeState();
    s.dSiteLatitude = lat;
    s.dSiteLongitude = lon;
    s.bSiteKnown = true;
}

// Local sidereal time now for an east-positive longitude given in degrees; now_lst is passed
// radians, and the tests use the result as an RA in hours.
double lstAt(double lonDegrees) {
    return astro::now_lst(lonDegrees * kRad);
}

}  // namespace

TEST(DegToDMS, Table) {
    struct Case {
        double value;
        bool force;
        const char* text;
    } cases[] = {
        {12.25, false, "12:15:00"},
        {12.25, true, "+12:15:00"},
        {-12.25, true, "-12:15:00"},
        {-0.5, false, "-00:30:00"},
        {245.5, false, "245:30:00"},
        {100.0, false, "100:00:00"},
        {0.0, false, "00:00:00"},
        {0.0, true, "+00:00:00"},
        {10.2, false, "10:12:00"},
        {0.1, false, "00:06:00"},
        {1.0 / 3600 * 59.9999, false, "00:00:59"},
        {23.9999999, false, "23:59:59"},  // never rounded up to 24:00:00
        {359.99999, false, "359:59:59"},
        {-70.3833333, true, "-70:22:59"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modScope::DegToDMS(c.value, c.force), QString::fromLatin1(c.text))
            << c.value << " " << c.force;
    // A NaN or infinite value gives an empty string rather than digits.
    EXPECT_EQ(modScope::DegToDMS(std::nan(""), true), QString());
    EXPECT_EQ(modScope::DegToDMS(INFINITY, false), QString());
}

// Every text must give the same value through both the hours and the degrees entry points, so
// hoursFromText also takes "+70..." and degreesFromText takes "16h...". The forms are h/m/s
// letters, colons, spaces, a single decimal, a unit mark after the degrees read as UTF-8 or
// Latin-1, d/m letters and a sign followed by a space. For example, 16h 46m 30s = 16 + 46/60 +
// 30/3600 = 16.775.
TEST(CoordParser, ReadsTheFormsOfTheCatalogueAndTheBoxes) {
    struct Case {
        QString text;
        double value;
    } cases[] = {
        {"16h 46m 30.00s", 16.775},
        {"16:46:30", 16.775},
        {"16 46 30", 16.775},
        {"16.775", 16.775},
        {"16h46m30s", 16.775},
        {"  12h  ", 12.0},
        {"05h 34m 31.9s", 5 + 34 / 60.0 + 31.9 / 3600},
        {QString::fromUtf8("+70\xC2\xB0"
                           "23'00.0"),
         70 + 23 / 60.0},
        {QString::fromLatin1("+70\xB0"
                             "23'00.0"),
         70 + 23 / 60.0},  // a file in the ANSI code page
        {QString::fromUtf8("+70\xC2\xB0"
                           "23'00\""),
         70 + 23 / 60.0},
        {"70:23:00", 70 + 23 / 60.0},
        {"-05 23 00", -(5 + 23 / 60.0)},
        {"-00 30 00", -0.5},  // the sign of a zero degree part counts
        {"- 0:30", -0.5},
        {"70d 23m", 70 + 23 / 60.0},
        {"+90", 90.0},
    };
    // ASSERT ends the test at the first text either parser refuses, so the optional is never
    // dereferenced when it is empty.
    for (const Case& c : cases) {
        const auto h = CoordParser::hoursFromText(c.text);
        const auto d = CoordParser::degreesFromText(c.text);
        ASSERT_TRUE(h.has_value()) << c.text.toStdString();
        ASSERT_TRUE(d.has_value()) << c.text.toStdString();
        EXPECT_NEAR(*h, c.value, 1e-12) << c.text.toStdString();
        EXPECT_NEAR(*d, c.value, 1e-12) << c.text.toStdString();
    }
}

// Refused are empty or blank text, the placeholder forms the scope window shows before a position
// is known, 60 minutes or 61 seconds, more than three fields, and a decimal field followed by
// another. Two signs, trailing words, a lone dot, exponent notation, a decimal comma, a bad unit
// letter and digits of another script are refused too.
TEST(CoordParser, RefusesWhatIsNoCoordinate) {
    const QString bad[] = {"",
                           "   ",
                           "--h--m--s",
                           QString::fromUtf8("--\xC2\xB0--'--.-"),
                           "abc",
                           "12h 60m",
                           "12 30 61",
                           "1 2 3 4",
                           "12.5 30",
                           "+-5",
                           "12h 30m 15s junk",
                           ".",
                           "1e5",
                           "12,5",
                           "12h 3x",
                           QString::fromUtf8("\xD9\xA1\xD9\xA2")};  // digits of another script
    for (const QString& t : bad) {
        EXPECT_FALSE(CoordParser::hoursFromText(t).has_value()) << t.toStdString();
        EXPECT_FALSE(CoordParser::degreesFromText(t).has_value()) << t.toStdString();
    }
}

// RA = LST - hour angle fixes each object's place relative to the meridian at latitude 50. Dec 60
// at HA 0 culminates 10 degrees north of the zenith: altitude 80, azimuth 0. HA 12 with Dec 80 is
// the lower culmination: 50 - (90 - 80) = 40. The RA may leave 0..24 h here (LST 20 with HA -6
// gives 26), and the conversion is expected to take it.
TEST(ScopeConversions, KnownPlacesInTheSky) {
    setSite(50, 8);
    const double lst = lstAt(8);
    struct Case {
        double haHours, dec, alt, az;
    } cases[] = {
        {0, 60, 80, 0},    // culminating north of the zenith: due north is 0, never 360
        {0, 20, 60, 180},  // culminating south
        {-6, 0, 0, 90},    // rising due east
        {6, 0, 0, 270},    // setting due west
        {12, 80, 40, 0},   // below the pole
    };
    for (const Case& c : cases) {
        double az = -1, alt = -1;
        modScope::RaDecToAltAz(lst - c.haHours, c.dec, az, alt);
        EXPECT_NEAR(alt, c.alt, 1e-5) << c.haHours << " " << c.dec;
        // remainder maps the azimuth error into -180..180, so 359.99999 against 0 counts as close;
        // the two bounds after it then demand 0 rather than 360.
        const double dAz = std::remainder(az - c.az, 360.0);
        EXPECT_NEAR(dAz, 0, 1e-5) << c.haHours << " " << c.dec << " az " << az;
        EXPECT_GE(az, 0);
        EXPECT_LT(az, 360);
    }
}

TEST(ScopeConversions, LongitudeIsEastPositive) {
    // 15 degrees east is one sidereal hour ahead of Greenwich.
    setSite(40, 15);
    // At 15 degrees east the LST is GMST + 1 h, so RA = GMST + 1 lies on the meridian, and Dec 10
    // at latitude 40 culminates due south at 90 - 30 = 60. Reading the longitude as west-positive
    // would put the object 2 h from the meridian and fail both checks.
    const double gmst = astro::gmstHours(astro::nowUtc());
    double az = 0, alt = 0;
    modScope::RaDecToAltAz(std::fmod(gmst + 1.0, 24.0), 10, az, alt);
    EXPECT_NEAR(az, 180, 1e-5);
    EXPECT_NEAR(alt, 60, 1e-5);
}

// The sweep covers three latitudes (north, south, near the equator), 14 RAs from 0.25 h in 1.7 h
// steps and Dec -75..75 in 15-degree steps. Each point is checked against the simulator and then
// converted back. Azimuth and RA errors are weighted by cos(alt) and cos(dec), so they measure
// distance on the sky, where such differences shrink towards the zenith or the pole.
TEST(ScopeConversions, RoundTripsAndAgreesWithTheSimulator) {
    for (double lat : {50.0, -33.9, 0.5}) {
        setSite(lat, 8);
        drivers::TelescopeSimulator::Config config;
        config.latitude = lat;
        config.longitude = 8;
        config.slewRate = 0;
        drivers::TelescopeSimulator sim(config);
        sim.setConnected(true);
        for (double ra = 0.25; ra < 24; ra += 1.7) {
            for (double dec = -75; dec <= 75; dec += 15) {
                double az = 0, alt = 0;
                modScope::RaDecToAltAz(ra, dec, az, alt);
                sim.setPointing(ra, dec);
                EXPECT_NEAR(alt, sim.Altitude(), 1e-6) << ra << " " << dec;
                // Compared on the sky: azimuth itself is ill-conditioned near the zenith.
                EXPECT_NEAR(std::remainder(az - sim.Azimuth(), 360.0) * std::cos(alt * kRad), 0,
                            1e-6)
                    << ra << " " << dec;
                if (std::fabs(alt) > 85) continue;  // azimuth is ill-defined near the zenith
                double ra2 = 0, dec2 = 0;
                modScope::AltAzToRaDec(az, alt, ra2, dec2);
                EXPECT_NEAR(raDiffDegrees(ra2, ra) * std::cos(dec * kRad), 0, 1e-6)
                    << ra << " " << dec;
                EXPECT_NEAR(dec2, dec, 1e-6);
                // The RA that AltAzToRaDec returns must already be wrapped into 0..24 h.
                EXPECT_GE(ra2, 0);
                EXPECT_LT(ra2, 24);
            }
        }
    }
}

// Each case puts one input just below its lower bound: latitude -90.5, longitude -361, RA -24.5,
// azimuth -361, or Dec or altitude -90.5. Both outputs, preset to 7, must then be set to 0,
// neither computed nor left alone.
TEST(ScopeConversions, InputsBelowTheirBoundsGiveZero) {
    struct Case {
        double lat, lon, a, b;
        bool toHorizontal;
    } cases[] = {
        {-90.5, 8, 5, 10, true},  {50, -361, 5, 10, true},    {50, 8, -24.5, 10, true},
        {50, 8, 5, -90.5, true},  {-90.5, 8, 100, 10, false}, {50, -361, 100, 10, false},
        {50, 8, -361, 10, false}, {50, 8, 100, -90.5, false},
    };
    for (const Case& c : cases) {
        setSite(c.lat, c.lon);
        double x = 7, y = 7;
        if (c.toHorizontal)
            modScope::RaDecToAltAz(c.a, c.b, x, y);
        else
            modScope::AltAzToRaDec(c.a, c.b, x, y);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
    }
    // Just inside the bounds a value is computed.
    setSite(-90, -360);
    double az = 0, alt = 0;
    // At latitude -90 the south celestial pole stands at the zenith, so Dec -90 gives altitude 90
    // whatever the RA and longitude; this shows that -90, -360 and -24 are accepted bounds.
    modScope::RaDecToAltAz(-24, -90, az, alt);
    EXPECT_NEAR(alt, 90, 1e-5);
}

// Each button on each mount, reversed or not, in each hemisphere.
TEST(ScopeJog, EquatorialTable) {
    const double step = 1.0;  // degrees
    const double ra0 = 10, dec0 = 20;
    // An east-west step of one degree on the sky is 1/15 h of RA at the equator and grows by
    // 1/cos(dec): at Dec 20 it is 1 / (15 * 0.9397) = 0.0709 h.
    const double dRa = step / (15 * std::cos(dec0 * modScope::kDegToRad));
    struct Case {
        int button;
        bool reversed;
        bool south;
        double ra, dec;
    } cases[] = {
        {1, false, false, ra0, 21},         {1, false, true, ra0, 19},
        {1, true, false, ra0, 19},          {1, true, true, ra0, 21},
        {2, false, false, ra0, 19},         {2, false, true, ra0, 21},
        {2, true, false, ra0, 21},          {2, true, true, ra0, 19},
        {3, false, false, ra0 + dRa, dec0}, {3, true, false, ra0 - dRa, dec0},
        {4, false, false, ra0 - dRa, dec0}, {4, true, true, ra0 + dRa, dec0},
        {3, false, true, ra0 + dRa, dec0},
    };
    // With lAlignmentMode 2, buttons 1 and 2 move Dec and buttons 3 and 4 move RA. The southern
    // site swaps 1 and 2 and reversal swaps them again, so south plus reversed gives the plain
    // northern move, while RA moves ignore the hemisphere. Only the flag of the axis under test is
    // set, so reading the other axis's flag would show up as a wrong move.
    for (const Case& c : cases) {
        ScopeState& s = scopeState();
        s = ScopeState{};
        s.lAlignmentMode = 2;
        s.dScopeRA = ra0;
        s.dScopeDec = dec0;
        s.dSiteLatitude = c.south ? -30 : 50;
        s.bReverseNS = c.button <= 2 && c.reversed;
        s.bReverseEW = c.button >= 3 && c.reversed;
        double ra = 0, dec = 0;
        ASSERT_TRUE(modScope::jogTarget(c.button, step, ra, dec));
        EXPECT_NEAR(ra, c.ra, 1e-12) << c.button << c.reversed << c.south;
        EXPECT_NEAR(dec, c.dec, 1e-12) << c.button << c.reversed << c.south;
    }
    // Buttons outside 1..4 give no target, the halt button's 5 included.
    double ra = 0, dec = 0;
    EXPECT_FALSE(modScope::jogTarget(5, step, ra, dec));
    EXPECT_FALSE(modScope::jogTarget(0, step, ra, dec));
}

// At Dec 0, 3600' is 60 degrees, or 4 h, so 23.5 h wraps to 3.5 h. At Dec 60, 30' is 0.5 / (15 *
// 0.5) h, and 30' west of 0.01 h wraps -0.0233 to 23.9767. At Dec 90 the divisor 15*cos(dec) is
// floored at 0.001, so 5' (0.0833 degrees) adds 83.3 h, 15.33 h after wrapping. A Dec step past
// either pole stops at ±90.
TEST(ScopeJog, WrapsClampsAndFloorsTheFactor) {
    struct Case {
        int button;
        double minutes, ra0, dec0, ra, dec;
    } cases[] = {
        {3, 3600, 23.5, 0, 3.5, 0},                              // 60 degrees east past 24 h
        {3, 30, 10, 60, 10 + 0.5 / 7.5, 60},                     // 30' east at Dec 60
        {4, 30, 0.01, 0, 24 - 0.0233333333333, 0},               // west past 0 h
        {3, 5, 4, 90, std::fmod(4 + 5 / 60.0 / 0.001, 24), 90},  // the factor's floor at the pole
        {1, 60, 4, 89.5, 4, 90},                                 // stops at the pole
        {2, 60, 4, -89.5, 4, -90},
    };
    for (const Case& c : cases) {
        ScopeState& s = scopeState();
        s = ScopeState{};
        s.lAlignmentMode = 1;
        s.dSiteLatitude = 50;
        s.dScopeRA = c.ra0;
        s.dScopeDec = c.dec0;
        double ra = 0, dec = 0;
        // The tables give the step in arc minutes, while jogTarget takes degrees.
        ASSERT_TRUE(modScope::jogTarget(c.button, c.minutes / 60, ra, dec));
        EXPECT_NEAR(ra, c.ra, 1e-9) << c.ra0 << " " << c.dec0;
        EXPECT_NEAR(dec, c.dec, 1e-9);
        EXPECT_GE(ra, 0);
        EXPECT_LT(ra, 24);
    }
}

// With lAlignmentMode 0 the jog target still comes back as RA/Dec. Converted back at the same site
// and moment, it must equal the start moved one degree along exactly one horizontal axis. Both
// reverse flags are set together, so each reversed case flips whichever axis its button moves.
TEST(ScopeJog, AltAzMountMovesOneHorizontalAxis) {
    struct Case {
        int button;
        bool reversed;
        double dAlt, dAz;
    } cases[] = {
        {1, false, 1, 0}, {2, false, -1, 0}, {3, false, 0, 1}, {4, false, 0, -1},
        {1, true, -1, 0}, {2, true, 1, 0},   {3, true, 0, -1}, {4, true, 0, 1},
    };
    for (const Case& c : cases) {
        ScopeState& s = scopeState();
        s = ScopeState{};
        // setSite comes after the reset, which clears the site along with everything else.
        setSite(50, 8);
        s.lAlignmentMode = 0;
        s.dScopeAz = 130;
        s.dScopeAlt = 35;
        s.bReverseNS = c.reversed;
        s.bReverseEW = c.reversed;
        double ra = 0, dec = 0;
        ASSERT_TRUE(modScope::jogTarget(c.button, 1.0, ra, dec));
        double az = 0, alt = 0;
        modScope::RaDecToAltAz(ra, dec, az, alt);
        EXPECT_NEAR(alt, 35 + c.dAlt, 1e-6) << c.button << c.reversed;
        EXPECT_NEAR(az, 130 + c.dAz, 1e-6) << c.button << c.reversed;
    }
}

namespace {

// The poll's host: a press to deliver and what was shown.
struct Host : ScopePollHost {
    std::int16_t press = 0;
    // 60 arc minutes makes each jog one degree, as in the Dec 20 to 21 case below.
    int minutes = 60;
    QStringList shown;
    double ra = -1, dec = -1, az = -1, alt = -1;
    // Hands over the pending press once and leaves 0, so the next poll sees no button.
    std::int16_t ButtonState() override { return std::exchange(press, 0); }
    int jogArcMinutes() const override { return minutes; }
    // Each call records its field's name, so tests can check which fields were refreshed or
    // blanked and in what order.
    void setRightAscension(double v) override { ra = v, shown << "ra"; }
    void setDeclination(double v) override { dec = v, shown << "dec"; }
    void setAzimuth(double v) override { az = v, shown << "az"; }
    void setAltitude(double v) override { alt = v, shown << "alt"; }
    void blankEquatorial() override { shown << "blank ra/dec"; }
    void blankHorizontal() override { shown << "blank az/alt"; }
    QStringList notDone;
    void jogNotDone(const QString& why) override { notDone << why; }
};

class ScopePollTest : public ::testing::Test {
protected:
    // Each poll test starts with the fake as the driver, the link flag up, every read and slew
    // capability on, lAlignmentMode 2 and a known site at latitude 50, longitude 8.
    void SetUp() override {
        fake = std::make_shared<FakeTelescope>();
        sky::scope() = fake;
        state().bScopeLinked = true;
        ScopeState& s = scopeState();
        s.bCanReadRaDec = s.bCanReadAltAz = s.bCanSlew = s.bCanSlewAsync = true;
        s.lAlignmentMode = 2;
        setSite(50, 8);
    }
    std::shared_ptr<FakeTelescope> fake;
    Host host;
};

}  // namespace

// Button 5 halts: AbortSlew goes first, then RA, Dec, Az and Alt are read in that order with no
// slew; 6 h and 40 degrees are the values the test expects the fake to report.
TEST_F(ScopePollTest, HaltAbortsAndRefreshesWithoutASlew) {
    host.press = 5;
    modScope::ScopePoll(host);
    EXPECT_EQ(fake->calls,
              QStringList({"AbortSlew", "RightAscension", "Declination", "Azimuth", "Altitude"}));
    EXPECT_EQ(host.shown, QStringList({"ra", "dec", "az", "alt"}));
    EXPECT_EQ(host.ra, 6);
    EXPECT_EQ(host.alt, 40);
}

TEST_F(ScopePollTest, AJogAbortsThenSlewsFromTheLastPosition) {
    scopeState().dScopeRA = 6;
    scopeState().dScopeDec = 20;
    host.press = 1;
    modScope::ScopePoll(host);
    // The slew follows AbortSlew before any read, so its target comes from dScopeRA/dScopeDec as
    // stored: Dec 20 plus the one-degree jog gives 21, and RA 6 is unchanged.
    EXPECT_EQ(fake->calls.mid(0, 2), QStringList({"AbortSlew", "SlewToCoordinatesAsync"}));
    EXPECT_DOUBLE_EQ(fake->slewDec, 21);
    EXPECT_DOUBLE_EQ(fake->slewRa, 6);
    // The press is consumed: the next poll only refreshes.
    fake->clear();
    modScope::ScopePoll(host);
    EXPECT_FALSE(fake->calls.contains("SlewToCoordinatesAsync"));
}

// Without asynchronous slews the jog is refused with a reason through jogNotDone, and no slew of
// either kind is sent. With the link flag down no driver call is made at all, yet all four fields
// still reach the host.
TEST_F(ScopePollTest, NothingIsSentWithoutAsynchronousSlewsOrALink) {
    host.press = 3;
    scopeState().bCanSlewAsync = false;
    modScope::ScopePoll(host);
    EXPECT_FALSE(fake->calls.contains("SlewToCoordinatesAsync"));
    EXPECT_FALSE(fake->calls.contains("SlewToCoordinates"));
    EXPECT_EQ(host.notDone,
              QStringList{"the telescope driver cannot slew asynchronously, which jogs need"});

    fake->clear();
    host.shown.clear();
    scopeState().bCanSlewAsync = true;
    state().bScopeLinked = false;
    host.press = 3;
    modScope::ScopePoll(host);
    EXPECT_TRUE(fake->calls.isEmpty()) << fake->calls.join(",").toStdString();
    EXPECT_EQ(host.shown.size(), 4);  // the last values are still shown
}

// Bounds are checked before anything is sent. RA 24.5, Dec 91 and NaN raise AppError, while RA 24
// and Dec -90 are accepted and give exactly one asynchronous slew.
TEST_F(ScopePollTest, AnOutOfRangeTargetRaises) {
    EXPECT_THROW(modScope::SlewToTargetAsync(24.5, 0), AppError);
    EXPECT_THROW(modScope::SlewToTargetAsync(1, 91), AppError);
    EXPECT_THROW(modScope::SlewToTargetAsync(std::nan(""), 0), AppError);
    EXPECT_TRUE(fake->calls.isEmpty());
    modScope::SlewToTargetAsync(24, -90);
    EXPECT_EQ(fake->calls, QStringList({"SlewToCoordinatesAsync"}));
}

TEST_F(ScopePollTest, OnePairIsDerivedFromTheOther) {
    // Horizontal only: RA/Dec come from the site and the sidereal time.
    scopeState().bCanReadRaDec = false;
    // At latitude 50, Az 180 with Alt 60 lies on the meridian 30 degrees below the zenith, so Dec
    // = 50 - 30 = 20 and RA equals the local sidereal time.
    fake->az = 180;
    fake->alt = 60;
    modScope::ScopePoll(host);
    EXPECT_FALSE(fake->calls.contains("RightAscension"));
    EXPECT_NEAR(host.dec, 20, 1e-5);
    EXPECT_NEAR(raDiffDegrees(host.ra, lstAt(8)), 0, 1e-5);

    // Equatorial only.
    scopeState().bCanReadRaDec = true;
    scopeState().bCanReadAltAz = false;
    // RA equal to the LST puts the object on the meridian: Dec 60 at latitude 50 culminates north
    // at altitude 80, azimuth 0.
    fake->ra = lstAt(8);
    fake->dec = 60;
    fake->clear();
    modScope::ScopePoll(host);
    EXPECT_FALSE(fake->calls.contains("Azimuth"));
    EXPECT_NEAR(host.alt, 80, 1e-5);
    EXPECT_NEAR(std::remainder(host.az, 360.0), 0, 1e-5);
    EXPECT_LT(host.az, 360);
}

TEST_F(ScopePollTest, WithoutASiteTheDerivedPairStaysBlank) {
    testenv::enableTrace();
    // With no known site the derived horizontal pair is blanked on every poll, but the "reports no
    // site" warning is traced only once across the two polls.
    scopeState().bSiteKnown = false;
    scopeState().bCanReadAltAz = false;
    modScope::ScopePoll(host);
    modScope::ScopePoll(host);
    EXPECT_EQ(host.shown, QStringList({"ra", "dec", "blank az/alt", "ra", "dec", "blank az/alt"}));
    int warnings = 0;
    for (const QString& l : testenv::traceLines()) warnings += l.contains("reports no site");
    EXPECT_EQ(warnings, 1);

    // An alt-az mount without a site is not jogged to a guessed place.
    scopeState().lAlignmentMode = 0;
    scopeState().bCanReadAltAz = true;
    host.press = 1;
    fake->clear();
    modScope::ScopePoll(host);
    EXPECT_FALSE(fake->calls.contains("SlewToCoordinatesAsync"));
    EXPECT_EQ(host.notDone, QStringList{modScope::kNoSiteForJogs});
}

TEST_F(ScopePollTest, AFailingReadEndsTheRefreshButTheDisplayFollows) {
    testenv::enableTrace();
    // Only Declination fails. Reading stops there, so Azimuth is never requested, yet the host
    // still gets four fields per poll (12 over three polls), with Dec taken from the stored -12.
    // The repeated failure is traced once.
    fake->failing = {"Declination"};
    scopeState().dScopeDec = -12;
    for (int i = 0; i < 3; ++i) modScope::ScopePoll(host);
    EXPECT_FALSE(fake->calls.contains("Azimuth"));
    EXPECT_EQ(host.dec, -12);
    EXPECT_EQ(host.ra, 6);
    EXPECT_EQ(host.shown.size(), 12);
    int traced = 0;
    for (const QString& l : testenv::traceLines()) traced += l.contains("Declination failed");
    EXPECT_EQ(traced, 1) << "a repeating failure is traced once";
}

TEST_F(ScopePollTest, AbortIgnoresFailures) {
    // Both the abort and the slew fail. The abort failure is swallowed, the slew failure reaches
    // the host through jogNotDone with the driver's message quoted, and the display still gets its
    // four fields.
    fake->failing = {"AbortSlew", "SlewToCoordinatesAsync"};
    host.press = 2;
    EXPECT_NO_THROW(modScope::ScopePoll(host));
    EXPECT_EQ(host.shown.size(), 4);
    EXPECT_EQ(host.notDone, QStringList{"the driver says \"SlewToCoordinatesAsync failed\""});
    // With no driver installed at all, AbortScopeSlew still returns without throwing.
    sky::scope().reset();
    EXPECT_NO_THROW(modScope::AbortScopeSlew());
}
