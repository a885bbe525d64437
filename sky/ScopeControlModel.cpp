/*
 * Runs the telescope control window's side of the program: `ProbeScope` links the driver once,
 * then the 200 ms poll (`timer_`) checks on each tick that the driver object, the program's link
 * flag and the driver's own connection all hold. On that tick it re-reads any driver it has not
 * read yet through `readDriver`, then hands the rest to `modScope::ScopePoll`. Jog presses wait in
 * `buttonState_` until `ButtonState` reads and clears them. A slew starts the 800 ms indicator
 * (`timer2_`), which dims the lamp while the mount moves and stands still again once it stops.
 * Each refused or failed action ends on screen and in the log through `say`.
 */
#include "sky/ScopeControlModel.h"

#include <QPointer>
#include <optional>

#include "platform/os/Dialogs.h"
#include "platform/time/Clock.h"
#include "platform/time/Timer.h"
#include "shell/Errors.h"
#include "shell/Globals.h"
#include "shell/ProgramState.h"
#include "sky/CoordParser.h"
#include "sky/ScopeDriver.h"

namespace zelmora::sky {

using platform::Dialogs;
namespace Msg = platform::Msg;

namespace {

// Interval of the link poll in milliseconds; because presses are latched, a click shorter than
// this still reaches the poll.
constexpr int kPollMs = 200;
constexpr int kIndicatorMs = 800;

// A driver step whose failure is skipped; it is traced so that a refusal
// can be found afterwards.
template <typename F>
bool step(const char* proc, F&& body) {
    return trapAndTrace(QString::fromLatin1(proc), std::forward<F>(body));
}

const QString kCaption = QStringLiteral("Telescope Control");
const QString kNotSlewed = QStringLiteral("Not slewed");

// Folds one turn back into 0 to 360: -10 becomes 350 and 365 becomes 5. A tiny negative such as
// -1e-15 rounds to exactly 360 on the add and is folded to 0 by the next test.
double wrapAzimuth(double az) {
    if (az < 0) az += 360.0;
    if (az >= 360.0) az -= 360.0;
    return az >= 360.0 ? 0.0 : az;
}

}  // namespace

// `timer_` stays off until `ProbeScope` has a working link. `timer2_` starts at interval 0, the
// value this class sets whenever the slew indicator is to stand still; `cbSlew_Click` gives it
// `kIndicatorMs`.
ScopeControlModel::ScopeControlModel(ScopeView& view, QObject* parent)
    : QObject(parent), view_(view) {
    timer_ = new platform::Timer(this);
    timer_->setEnabled(false);
    timer_->setInterval(kPollMs);
    timer2_ = new platform::Timer(this);
    timer2_->setInterval(0);
    connect(timer_, &platform::Timer::timeout, this, [this] { timer_Timer(); });
    connect(timer2_, &platform::Timer::timeout, this, [this] { Timer2_Timer(); });
}

ScopeControlModel::~ScopeControlModel() = default;

// The latch keeps only the latest press: a second press before the poll reads it replaces the
// first. Index 5 gets the "Not halted" wording, every other index "Not jogged".
void ScopeControlModel::cmdSlew_MouseDown(std::int16_t index) {
    // A press while no mount is linked is dropped here, so that it cannot
    // move a mount linked later.
    if (linkedFor(index == 5 ? QStringLiteral("Not halted") : QStringLiteral("Not jogged")))
        buttonState_ = index;
}

void ScopeControlModel::cmdSlew_MouseUp() {
    // Nothing to clear: a press the poll has taken is already cleared by its
    // read, and one it has not taken yet must stay for it.
}

// Read and clear, so each latched press is handed out once; 0 means nothing is pressed.
std::int16_t ScopeControlModel::ButtonState() {
    const std::int16_t b = buttonState_;
    buttonState_ = 0;
    return b;
}

void ScopeControlModel::setSouthernHemisphere(bool value) {
    southern_ = value;
    SetJogCaptions();
}

void ScopeControlModel::setAlignMode(std::int32_t value) {
    alignMode_ = value;
    SetJogCaptions();
}

// Mode 0 gets screen directions; any other mode, including -1 for unreadable, gets compass
// letters, with N and S swapped south of the equator.
std::array<QString, 4> ScopeControlModel::jogCaptions(std::int32_t alignMode, bool southern) {
    if (alignMode == 0)
        return {QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("R"), QStringLiteral("L")};
    if (southern)
        return {QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("E"), QStringLiteral("W")};
    return {QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("E"), QStringLiteral("W")};
}

void ScopeControlModel::SetJogCaptions() {
    view_.showJogCaptions(jogCaptions(alignMode_, southern_));
}

void ScopeControlModel::setLamp(std::uint32_t bgr) {
    lamp_ = bgr;
    view_.showLamp(bgr);
}

// A throw from `connected()` is swallowed by `guarded` and leaves `up` false, so a failing driver
// counts as not linked.
bool ScopeControlModel::linkedFor(const QString& notDone) {
    const auto driver = scope();
    bool up = false;
    if (driver && state().bScopeLinked) guarded([&] { up = driver->connected(); });
    if (!up)
        say(notDone,
            QStringLiteral("the telescope is not linked (Telescope > Link > Establish links it)"));
    return up;
}

// The connect is sent only when the program flag is not already set; the flag is then taken from
// what the driver reports back, so a silent connect failure is still caught. The poll is enabled
// before `readDriver` and switched off again if the driver gives no coordinates.
void ScopeControlModel::ProbeScope() {
    ProgramState& ps = state();
    const auto driver = scope();
    if (!driver) {
        ps.bScopeLinked = false;
        return;
    }
    if (!ps.bScopeLinked) guarded([&] { driver->setConnected(true); });
    guarded([&] { ps.bScopeLinked = driver->connected(); });
    if (!ps.bScopeLinked) {
        Dialogs::msgBox(QStringLiteral("Error connecting to telescope."), Msg::Exclamation);
        return;
    }
    timer_->setEnabled(true);
    if (!readDriver(driver)) {
        Dialogs::msgBox(
            QStringLiteral("Scope driver not capable of providing Equatorial or Alt/Az ") +
                QStringLiteral("coordinates, disconnecting"),
            Msg::Exclamation);
        guarded([&] { driver->setConnected(false); });
        ps.bScopeLinked = false;
        // Nothing is left to poll.
        timer_->setEnabled(false);
        setLamp(kRed);
    }
}

// `unloaded_` is what `targetAgreed` checks once its question returns, so a slew whose question
// outlived the window is not sent.
void ScopeControlModel::unload() {
    unloaded_ = true;
    timer_->setEnabled(false);
    timer2_->setInterval(0);
}

// `read_` is set first so the next tick treats this driver as read. Each property is read under
// `guarded`, so one refusal leaves the others' values in place. Azimuth goes through
// `wrapAzimuth`.
bool ScopeControlModel::readDriver(const std::shared_ptr<drivers::Telescope>& driver) {
    ScopeState& s = scopeState();
    read_ = driver;
    buttonState_ = 0;  // a press meant for another mount
    const bool az = guarded([&] { s.dScopeAz = wrapAzimuth(driver->Azimuth()); });
    const bool alt = guarded([&] { s.dScopeAlt = driver->Altitude(); });
    s.bCanReadAltAz = az && alt;
    const bool ra = guarded([&] { s.dScopeRA = driver->RightAscension(); });
    const bool dec = guarded([&] { s.dScopeDec = driver->Declination(); });
    s.bCanReadRaDec = ra && dec;
    if (!s.bCanReadAltAz && !s.bCanReadRaDec) return false;

    // A site read earlier (from another driver, or before its settings
    // changed) is no longer this mount's: nothing is worked out from it.
    s.bSiteKnown = false;
    s.dSiteLatitude = 0;
    s.dSiteLongitude = 0;
    setSouthernHemisphere(false);
    double latitude = 0, longitude = 0;
    if (guarded([&] { latitude = driver->SiteLatitude(); }) &&
        guarded([&] { longitude = driver->SiteLongitude(); })) {
        s.dSiteLatitude = latitude;
        s.dSiteLongitude = longitude;
        s.bSiteKnown = true;
        setSouthernHemisphere(latitude < 0);
    }

    // A driver that cannot report its mount gets -1, which is not 0, so jogs stay on and use
    // compass captions.
    std::int32_t mode = -1;
    if (!guarded([&] { mode = driver->AlignmentMode(); })) mode = -1;
    s.lAlignmentMode = mode;
    setAlignMode(mode);

    guarded([&] { s.bCanSlew = driver->CanSlew(); });
    guarded([&] { s.bCanSlewAsync = driver->CanSlewAsync(); });
    view_.showNotice({});
    setJogsForSite();
    return true;
}

void ScopeControlModel::setJogsForSite() {
    const ScopeState& s = scopeState();
    // Only mode 0 without a known site turns the jogs off; for example, mode 0 with latitude -37
    // read turns them on.
    const bool on = s.lAlignmentMode != 0 || s.bSiteKnown;
    view_.enableJogs(on);
    if (!on) say(QStringLiteral("Jogs are off"), modScope::kNoSiteForJogs);
}

// When `readDriver` fails, the driver is disconnected and the flag cleared, so the calling tick
// turns the lamp red.
void ScopeControlModel::linkCameBack(const std::shared_ptr<drivers::Telescope>& driver) {
    if (readDriver(driver)) return;
    say(QStringLiteral("The link was dropped"),
        QStringLiteral("the driver reports neither RA/Dec nor Alt/Az"));
    guarded([&] { driver->setConnected(false); });
    state().bScopeLinked = false;
}

// A throw from `connected()` is traced once per failure streak by `tickTrace_` and turns the lamp
// red. It leaves `read_` as it was, so a passing error does not force a re-read.
void ScopeControlModel::timer_Timer() {
    const auto driver = scope();
    bool up = false;
    // No driver object: it was let go (the link was terminated).
    if (driver) {
        try {
            up = driver->connected() && state().bScopeLinked;
            tickTrace_.succeeded();
        } catch (...) {
            tickTrace_.failed();
            setLamp(kRed);
            return;
        }
    }
    if (!up) {
        // Nothing pressed now is for the mount that comes next.
        buttonState_ = 0;
        // Forgetting the read driver makes a returning link be read afresh, even if it is the same
        // object.
        read_.reset();
        setLamp(kRed);
        return;
    }
    // An expired `read_` locks to null and so also differs from the current driver.
    if (read_.lock() != driver) {
        linkCameBack(driver);
        if (!state().bScopeLinked) {
            setLamp(kRed);
            return;
        }
    }
    setLamp(kBrightGreen);
    trapAndTrace(QStringLiteral("modScope.ScopePoll"), [&] { modScope::ScopePoll(*this); });
}

// While the mount slews, the first tick dims bright green to green and later ticks leave it. When
// slewing ends the lamp goes bright green and the indicator stops. A throw stops it with a red
// lamp.
void ScopeControlModel::Timer2_Timer() {
    const auto driver = scope();
    if (!driver) {
        timer2_->setInterval(0);
        return;
    }
    try {
        if (driver->Slewing()) {
            if (lamp_ == kBrightGreen) setLamp(kGreen);
        } else {
            setLamp(kBrightGreen);
            timer2_->setInterval(0);
        }
        indicatorTrace_.succeeded();
    } catch (...) {
        indicatorTrace_.failed();
        setLamp(kRed);
        timer2_->setInterval(0);
    }
}

void ScopeControlModel::cbSlew_Click(const QString& raText, const QString& decText,
                                     const QString& name) {
    std::optional<double> ra, dec;
    // The placeholder texts count as empty, so they fail the check below instead of parsing.
    if (!raText.isEmpty() && raText != kRaPlaceholder) ra = CoordParser::hoursFromText(raText);
    if (!decText.isEmpty() && decText != kDecPlaceholder)
        dec = CoordParser::degreesFromText(decText);
    // A text that does not read, or a place outside the sky, must never
    // reach the mount as some default position.
    if (!ra || !dec || *ra < 0 || *ra > 24 || *dec < -90 || *dec > 90) {
        Dialogs::msgBox(kInvalidCoordinates, Msg::OKOnly);
        return;
    }
    if (!linkedFor(kNotSlewed)) return;
    const QString what =
        name.isEmpty() ? QStringLiteral("The target %1, %2").arg(raText, decText) : name;
    if (!targetAgreed(*ra, *dec, what)) return;
    QPointer<ScopeControlModel> alive(this);
    const auto driver = scope();
    view_.showNotice({});
    // The indicator starts before the targets are set, so every early return below sets it back to
    // 0.
    timer2_->setInterval(kIndicatorMs);
    // Declination goes before right ascension; a refused target is only traced, and the slew is
    // still tried.
    step("frmScopeControl.cbSlew_Click", [&] { driver->setTargetDeclination(*dec); });
    step("frmScopeControl.cbSlew_Click", [&] { driver->setTargetRightAscension(*ra); });
    bool async = false, can = false;
    // The asynchronous slew is preferred; `CanSlew` is asked only when the driver cannot slew
    // asynchronously.
    guarded([&] { async = driver->CanSlewAsync(); });
    if (!async) guarded([&] { can = driver->CanSlew(); });
    if (!async && !can) {
        timer2_->setInterval(0);
        say(kNotSlewed, QStringLiteral("the telescope driver cannot slew"));
        return;
    }
    try {
        if (async)
            driver->SlewToCoordinatesAsync(*ra, *dec);
        else
            // Returns when the mount has arrived; events keep being handled
            // meanwhile, so this object may be gone afterwards.
            driver->SlewToCoordinates(*ra, *dec);
    } catch (...) {
        const AppError e = currentError();
        Globals::traceError(e);
        // The error is traced first because it does not depend on this object; the window is
        // touched only if it still exists.
        if (!alive) return;
        timer2_->setInterval(0);
        say(kNotSlewed, modScope::driverSays(e));
    }
}

// With a known site and altitude 0 or above, no question is asked. Otherwise No is the default
// button, so pressing Enter refuses.
bool ScopeControlModel::targetAgreed(double ra, double dec, const QString& what) {
    const ScopeState& s = scopeState();
    QString question;
    QString refusal;
    if (s.bSiteKnown) {
        double az = 0, alt = 0;
        modScope::RaDecToAltAz(ra, dec, az, alt);
        if (alt >= 0) return true;
        const QString where =
            QStringLiteral("altitude %1, azimuth %2")
                .arg(modScope::DegToDMS(alt, false), modScope::DegToDMS(az, false));
        question = QStringLiteral("%1 is below the horizon (%2).\n\nSlew the telescope there?")
                       .arg(what, where);
        refusal = QStringLiteral("%1 is below the horizon (%2)").arg(what, where);
    } else {
        question = QStringLiteral(
                       "The telescope driver does not report its site, so whether %1 is above "
                       "the horizon cannot be checked.\n\nSlew the telescope there?")
                       .arg(what);
        refusal = QStringLiteral(
                      "the driver reports no site, so whether %1 is above the horizon could not "
                      "be checked")
                      .arg(what);
    }
    QPointer<ScopeControlModel> alive(this);
    const int answer =
        Dialogs::msgBox(question, Msg::YesNo | Msg::Exclamation | Msg::DefaultButton2, kCaption);
    // The question let events run: the window, the program or the link may
    // have gone.
    if (!alive) return false;
    if (answer != Msg::Yes) {
        say(kNotSlewed, refusal);
        return false;
    }
    // After Yes, the window, the program and the link are all checked again, since any of them may
    // have gone while the question was up.
    return !unloaded_ && !platform::shuttingDown() && linkedFor(kNotSlewed);
}

void ScopeControlModel::Sync_Click() {
    const QString notSynced = QStringLiteral("Not synced");
    if (!linkedFor(notSynced)) return;
    try {
        // `linkedFor` returning true guarantees a driver object, so `scope()` is not null here.
        scope()->SyncToTarget();
        view_.showNotice({});
    } catch (...) {
        const AppError e = currentError();
        Globals::traceError(e);
        say(notSynced, modScope::driverSays(e));
    }
}

void ScopeControlModel::cmdSetup_Click() {
    if (const auto driver = scope())
        step("frmScopeControl.cmdSetup_Click", [&] { driver->SetupDialog(); });
}

void ScopeControlModel::setRightAscension(double hours) {
    view_.showRightAscension(modScope::DegToDMS(hours, false));
}

void ScopeControlModel::setDeclination(double degrees) {
    view_.showDeclination(modScope::DegToDMS(degrees, true));
}

// The driver's azimuth may lie just outside 0 to 360, so it is folded again before display.
void ScopeControlModel::setAzimuth(double degrees) {
    view_.showAzimuth(modScope::DegToDMS(wrapAzimuth(degrees), false));
}

void ScopeControlModel::setAltitude(double degrees) {
    view_.showAltitude(modScope::DegToDMS(degrees, false));
}

void ScopeControlModel::blankEquatorial() {
    view_.showRightAscension({});
    view_.showDeclination({});
}

void ScopeControlModel::blankHorizontal() {
    view_.showAzimuth({});
    view_.showAltitude({});
}

void ScopeControlModel::jogNotDone(const QString& why) {
    say(QStringLiteral("Not jogged"), why);
}

// For example, ("Not synced", "the driver says no") gives "Not synced: the driver says no.",
// logged with a "Telescope Control: " prefix.
void ScopeControlModel::say(const QString& notDone, const QString& why) {
    const QString text = notDone + QStringLiteral(": ") + why + u'.';
    Globals::WriteLogLine(QStringLiteral("Telescope Control: ") + text);
    view_.showNotice(text);
}

}  // namespace zelmora::sky
