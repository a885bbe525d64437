/*
 * Keeps one program-wide telescope state and a set of failure traces, and does the work of the
 * control window's poll on them. ScopePoll reads the pending button from its host, halts any slew,
 * turns a jog press into a target through jogTarget and starts it with SlewToTargetAsync, then
 * calls ReadScopePosition and pushes each coordinate pair to the host or blanks it.
 * ReadScopePosition stores what the driver can read and derives the missing pair at the site with
 * RaDecToAltAz or AltAzToRaDec. DegToDMS gives the sexagesimal display text.
 */
#include "sky/modScope.h"

#include <cmath>

#include "platform/astro/Astro.h"
#include "shell/Errors.h"
#include "shell/Globals.h"
#include "shell/ProgramState.h"
#include "sky/FailureTrace.h"
#include "sky/ScopeDriver.h"

namespace zelmora::sky {

namespace {

// One FailureTrace per poll step. siteWarned keeps the missing-site log line to one per program
// reset.
struct PollTraces {
    FailureTrace abort{QStringLiteral("modScope.AbortScopeSlew")};
    FailureTrace jog{QStringLiteral("modScope.ScopePoll")};
    FailureTrace read{QStringLiteral("modScope.ReadScopePosition")};
    bool siteWarned = false;
};

struct Module {
    ScopeState state;
    PollTraces traces;
};

// The static is built on first use, and the lambda registers the reset hook just once; that hook
// assigns a fresh Module, so the position, capabilities, traces and siteWarned all go back to
// their defaults together.
Module& module() {
    static Module m;
    static const bool hooked = [] {
        addResetHook([] { m = Module{}; });
        return true;
    }();
    (void)hooked;
    return m;
}

PollTraces& traces() {
    return module().traces;
}

// Makes a single correction in each direction, so the input must lie within one turn of the range:
// -10 gives 350 and 370 gives 10, but 730 would stay out of range.
double wrapDegrees(double az) {
    if (az < 0) az += 360.0;
    if (az >= 360.0) az -= 360.0;
    // Rounding can land exactly on 360 after adding it to a tiny negative.
    return az >= 360.0 ? 0.0 : az;
}

void warnNoSite() {
    if (traces().siteWarned) return;
    traces().siteWarned = true;
    Globals::WriteLogLine(QStringLiteral(
        "Telescope: the driver reports no site, so the position it cannot give is left blank"));
}

}  // namespace

ScopeState& scopeState() {
    return module().state;
}

namespace modScope {

// Buttons 1 and 2 move north/south and 3 and 4 east/west. In alt-az mode the step goes to altitude
// or azimuth and the result is converted at the site; otherwise it goes straight to RA or Dec.
bool jogTarget(int button, double step, double& ra, double& dec) {
    const ScopeState& s = scopeState();
    if (button < 1 || button > 4) return false;
    const bool northSouth = button <= 2;
    const bool reversed = northSouth ? s.bReverseNS : s.bReverseEW;
    // +1 for buttons 1 and 3 (up, north, east, more azimuth), swapped when reversed.
    double sign = (button == 1 || button == 3) ? 1.0 : -1.0;
    if (reversed) sign = -sign;
    // Only mode 0 takes the horizontal path; every other value, including -1 for not readable, is
    // treated as equatorial.
    if (s.lAlignmentMode == 0) {
        double az = s.dScopeAz, alt = s.dScopeAlt;
        if (northSouth)
            alt += sign * step;
        else
            az += sign * step;
        AltAzToRaDec(az, alt, ra, dec);
    } else {
        ra = s.dScopeRA;
        dec = s.dScopeDec;
        if (northSouth) {
            // Toward the pole of the site's hemisphere.
            dec += (s.dSiteLatitude < 0 ? -sign : sign) * step;
        } else {
            // RA hours are scaled so the move on the sky equals the step: at Dec 60 the factor is
            // 7.5, so a 1-degree step changes RA by about 0.133 h. kMinFactor bounds the division
            // near the pole, where 1 degree becomes 1000 hours.
            double factor = 15.0 * std::cos(s.dScopeDec * kDegToRad);
            if (factor < kMinFactor) factor = kMinFactor;
            ra += sign * step / factor;
        }
    }
    // Dec is clamped, not wrapped, so a jog past the pole stops at it.
    if (dec > 90) dec = 90;
    if (dec < -90) dec = -90;
    if (!std::isfinite(ra)) return false;
    // Whole turns first: at the pole one jog moves thousands of hours.
    ra = std::fmod(ra, 24.0);
    while (ra < 0) ra += 24.0;
    while (ra >= 24.0) ra -= 24.0;
    return true;
}

// The halt always runs first, so a new jog replaces any slew in progress, and button 5 only halts.
// A refused jog still counts as a success for the trace; only a thrown error counts as a failure.
// The position is read on every poll, even after a failed jog.
void ScopePoll(ScopePollHost& host) {
    const ScopeState& s = scopeState();
    const std::int16_t b = host.ButtonState();
    if (b >= 1 && b <= 5 && state().bScopeLinked) {
        AbortScopeSlew();
        if (b != 5) {
            try {
                if (s.lAlignmentMode == 0 && !s.bSiteKnown) {
                    // An alt-az jog is converted at the site; a guessed site
                    // would send the mount somewhere else.
                    warnNoSite();
                    host.jogNotDone(kNoSiteForJogs);
                } else if (!s.bCanSlew || !s.bCanSlewAsync) {
                    host.jogNotDone(QStringLiteral(
                        "the telescope driver cannot slew asynchronously, which jogs need"));
                } else {
                    // For example, a jog amount of 30 arc-minutes gives a 0.5-degree step.
                    const double step = host.jogArcMinutes() / 60.0;
                    double ra = 0, dec = 0;
                    if (jogTarget(b, step, ra, dec)) SlewToTargetAsync(ra, dec);
                }
                traces().jog.succeeded();
            } catch (...) {
                const AppError e = currentError();
                traces().jog.failed(e);
                host.jogNotDone(driverSays(e));
            }
        }
    }
    try {
        ReadScopePosition(true);
        traces().read.succeeded();
    } catch (...) {
        traces().read.failed();
    }
    // A pair is shown when it can be read or derived from the site. If the read failed, the values
    // stored earlier are shown.
    if (s.bCanReadRaDec || s.bSiteKnown) {
        host.setRightAscension(s.dScopeRA);
        host.setDeclination(s.dScopeDec);
    } else {
        host.blankEquatorial();
    }
    if (s.bCanReadAltAz || s.bSiteKnown) {
        host.setAzimuth(s.dScopeAz);
        host.setAltitude(s.dScopeAlt);
    } else {
        host.blankHorizontal();
    }
}

void SlewToTargetAsync(double ra, double dec) {
    const ScopeState& s = scopeState();
    if (!state().bScopeLinked || !s.bCanSlew || !s.bCanSlewAsync) return;
    // The negated comparisons also reject NaN. Both ends are inclusive, so RA 24 passes.
    if (!(ra >= 0 && ra <= 24) || !(dec >= -90 && dec <= 90))
        throw AppError(AppError::kInvalidProcedureCall, QStringLiteral("modScope"),
                       QStringLiteral("Target outside the sky"));
    const auto driver = scope();
    if (!driver) return;
    driver->SlewToCoordinatesAsync(ra, dec);
}

void AbortScopeSlew() {
    guarded([] {
        if (const auto driver = scope()) driver->AbortSlew();
    });
}

void ReadScopePosition(bool update) {
    ScopeState& s = scopeState();
    // When update is false, or the mount is not linked, the stored values are left as they are.
    if (!state().bScopeLinked || !update) return;
    const auto driver = scope();
    if (!driver) return;
    if (s.bCanReadRaDec) {
        s.dScopeRA = driver->RightAscension();
        s.dScopeDec = driver->Declination();
    }
    if (s.bCanReadAltAz) {
        s.dScopeAz = wrapDegrees(driver->Azimuth());
        s.dScopeAlt = driver->Altitude();
    }
    // When a pair cannot be read and no site is known, that pair keeps its previous values.
    if (s.bCanReadRaDec && s.bCanReadAltAz) return;
    if (!s.bSiteKnown) {
        warnNoSite();
        return;
    }
    if (!s.bCanReadRaDec) AltAzToRaDec(s.dScopeAz, s.dScopeAlt, s.dScopeRA, s.dScopeDec);
    if (!s.bCanReadAltAz) RaDecToAltAz(s.dScopeRA, s.dScopeDec, s.dScopeAz, s.dScopeAlt);
}

QString driverSays(const AppError& e) {
    return QStringLiteral("the driver says \"%1\"").arg(e.description());
}

// The 1e12 limit keeps the seconds count within long long. For example, 10.2 gives 36720 s, so the
// text is "10:12:00". A value of -0.5 gives "-00:30:00".
QString DegToDMS(double value, bool forceSign) {
    if (!std::isfinite(value) || std::fabs(value) > 1e12) return {};
    QChar sign = u'+';
    if (value < 0) {
        value = -value;
        sign = u'-';
    }
    // Whole seconds, with a nudge so that 10.2 is 10:12:00 and not 10:11:59.
    const auto total = static_cast<long long>(std::floor(value * 3600.0 + 1e-9));
    const long long d = total / 3600;
    const long long m = (total / 60) % 60;
    const long long sec = total % 60;
    auto two = [](long long v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    QString text = two(d) + u':' + two(m) + u':' + two(sec);
    if (sign == u'-' || forceSign) text.prepend(sign);
    return text;
}

void RaDecToAltAz(double ra, double dec, double& az, double& alt) {
    const ScopeState& s = scopeState();
    // Only lower bounds are checked; an input below its bound yields 0, 0.
    if (s.dSiteLatitude < -90 || s.dSiteLongitude < -360 || ra < -24 || dec < -90) {
        az = 0;
        alt = 0;
        return;
    }
    // The hour angle is LST minus RA in hours, converted to radians.
    const double lst = astro::now_lst(s.dSiteLongitude * kDegToRad);
    double a = 0, z = 0;
    // The hour angle is positive west and the ephemeris gives azimuth from
    // north through east, so the result needs no mirroring.
    astro::hadec_aa(s.dSiteLatitude * kDegToRad, (lst - ra) * kHoursToRad, dec * kDegToRad, a, z);
    alt = a * kRadToDeg;
    az = wrapDegrees(z * kRadToDeg);
}

void AltAzToRaDec(double az, double alt, double& ra, double& dec) {
    const ScopeState& s = scopeState();
    if (s.dSiteLatitude < -90 || s.dSiteLongitude < -360 || alt < -90 || az < -360) {
        ra = 0;
        dec = 0;
        return;
    }
    double h = 0, e = 0;
    astro::aa_hadec(s.dSiteLatitude * kDegToRad, alt * kDegToRad, az * kDegToRad, h, e);
    const double lst = astro::now_lst(s.dSiteLongitude * kDegToRad);
    // RA is LST minus the hour angle, wrapped into [0, 24) by a single correction each way.
    ra = lst - h * kRadToHours;
    if (ra < 0) ra += 24;
    if (ra >= 24) ra -= 24;
    dec = e * kRadToDeg;
}

}  // namespace modScope
}  // namespace zelmora::sky
