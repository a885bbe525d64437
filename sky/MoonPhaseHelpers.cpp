/*
 * Holds the moon phase window's decisions as plain functions: which picture an age shows and
 * whether to flip it, how the zone arrows step, the texts shown for a location, and how the
 * editor's fields are read back. editorTexts and readEditor form a pair: readEditor rebuilds the
 * texts editorTexts would show for the current place. When a typed coordinate parses to the same
 * value as those texts, readEditor keeps the stored, more precise figure. Every rejected input
 * goes through refuse, so the window gets one AppError kind carrying the message to show.
 */
#include "sky/MoonPhaseHelpers.h"

#include <cmath>

#include "platform/core/AppError.h"
#include "shell/AppPaths.h"
#include "shell/Conv.h"
#include "shell/Errors.h"
#include "sky/clsLocation.h"

namespace zelmora::sky::MoonPhaseHelpers {

namespace {

// Every input rejection becomes this error, with the moon phase window as its source.
[[noreturn]] void refuse(const QString& message) {
    throw AppError(AppError::kInvalidProcedureCall, QStringLiteral("frmMoonPhase"), message);
}

// Degrees and minutes of one coordinate, within 0..maxDegrees in total.
double readAngle(const QString& degreeText, const QString& minuteText, int maxDegrees,
                 const QString& word, const QString& message) {
    // Both texts must be whole numbers. Degrees must be 0..maxDegrees and minutes 0..59, and the
    // maximum degree allows only 0 minutes, so 90°0' passes and 90°1' is refused.
    const std::optional<int> deg = Conv::wholeNumber(degreeText);
    const std::optional<int> min = Conv::wholeNumber(minuteText);
    if (!deg || !min || *deg < 0 || *deg > maxDegrees || *min < 0 || *min > 59 ||
        (*deg == maxDegrees && *min > 0))
        refuse(message);
    return clsLocation::HourMinSecToDec(static_cast<std::int16_t>(*deg),
                                        static_cast<std::int16_t>(*min), 0, word);
}

}  // namespace

int pictureNumber(float age) {
    const int n = static_cast<int>(std::nearbyint(age));  // ties to even
    return n == 0 ? 1 : n;
}

QString picturePath(int n) {
    return AppPaths::join(AppPaths::resourceDir(), QStringLiteral("MoonPhases"),
                          QStringLiteral("moon") + QString::number(n) + QStringLiteral(".gif"));
}

bool rotatesPicture(double latitude) {
    // Latitude exactly 0 is not flipped.
    return latitude < 0;
}

namespace {
// A zone text the arrows can step: hours, whole or in quarters, in or out of range.
std::optional<double> steppableZone(const QString& text) {
    const std::optional<double> zone = clsLocation::quarterHours(text);
    // Magnitudes over 99 are not stepped, even when they are written in quarters.
    if (!zone || std::fabs(*zone) > 99) return std::nullopt;
    return zone;
}
}  // namespace

std::optional<QString> zoneStepUp(const QString& zoneText) {
    const std::optional<double> zone = steppableZone(zoneText);
    // The stop matches only exactly 12, so 12.5 still steps up to 13.5.
    if (!zone || *zone == 12) return std::nullopt;
    return clsLocation::zoneText(*zone + 1);
}

std::optional<QString> zoneStepDown(const QString& zoneText) {
    const std::optional<double> zone = steppableZone(zoneText);
    if (!zone || *zone == -12) return std::nullopt;
    return clsLocation::zoneText(*zone - 1);
}

SummaryTexts summaryTexts(const clsLocation& location, const QLocale& locale) {
    SummaryTexts t;
    t.name = location.getLocationName();
    // Shortest form that reads back to the same number, with the locale's decimal separator.
    t.timeZone = locale.toString(location.getTimeZone(), 'g', QLocale::FloatingPointShortest);
    t.longitude = locale.toString(location.getLongitude(), 'g', QLocale::FloatingPointShortest);
    t.latitude = locale.toString(location.getLatitude(), 'g', QLocale::FloatingPointShortest);
    // Exactly 0 counts as West and South here, matching editorTexts.
    t.eastWest = location.getLongitude() > 0 ? QStringLiteral("East") : QStringLiteral("West");
    t.northSouth = location.getLatitude() > 0 ? QStringLiteral("North") : QStringLiteral("South");
    return t;
}

EditorTexts editorTexts(const clsLocation& location) {
    // 144.9999 rounds to 60 minutes: shown as the next whole degree instead,
    // so that the editor never offers a value its own Save would refuse.
    auto split = [](double value, QString& degreeText, QString& minuteText) {
        // The sign is dropped because the side is carried separately by the index and East/West
        // fields.
        int degrees = std::abs(clsLocation::GetHour(value));
        int minutes = clsLocation::GetMin(value);
        if (minutes == 60) {
            ++degrees;
            minutes = 0;
        }
        degreeText = QString::number(degrees);
        minuteText = QString::number(minutes);
    };
    EditorTexts t;
    const double lon = location.getLongitude(), lat = location.getLatitude();
    split(lon, t.longDegree, t.longMinutes);
    split(lat, t.latDegree, t.latMinutes);
    t.utcOffset = clsLocation::zoneText(location.getTimeZone());
    // Index 0 (North) only for strictly positive latitude.
    t.northSouthIndex = lat > 0 ? 0 : 1;
    t.eastWestIndex = lon > 0 ? 0 : 1;
    t.hoursEastWest = lon > 0 ? QStringLiteral("East") : QStringLiteral("West");
    return t;
}

EditedLocation readEditor(const EditorInput& input, const clsLocation* shown) {
    EditedLocation l;
    // The name is checked first, so a bad name is reported before any coordinate or zone problem.
    const QString problem = clsLocation::nameProblem(input.name);
    if (!problem.isEmpty()) refuse(problem);
    l.name = input.name;
    const QString latitudeMessage = QStringLiteral(
        "The latitude must be whole degrees from 0 to 90 and whole minutes from 0 to 59.");
    const QString longitudeMessage = QStringLiteral(
        "The longitude must be whole degrees from 0 to 180 and whole minutes from 0 to 59.");
    l.latitude =
        readAngle(input.latDegree, input.latMinutes, 90, input.northSouth, latitudeMessage);
    l.longitude =
        readAngle(input.longDegree, input.longMinutes, 180, input.eastWest, longitudeMessage);
    // Fields left as they were shown keep the place's own figures, which whole
    // minutes would round. A place the editor cannot show keeps nothing.
    if (shown)
        guarded([&] {
            const EditorTexts t = editorTexts(*shown);
            const QString north =
                t.northSouthIndex == 0 ? QStringLiteral("North") : QStringLiteral("South");
            const QString east =
                t.eastWestIndex == 0 ? QStringLiteral("East") : QStringLiteral("West");
            // Both sides are parsed with the same messages and rounding, so equality means the
            // user left this field as shown.
            if (l.latitude == readAngle(t.latDegree, t.latMinutes, 90, north, latitudeMessage))
                l.latitude = shown->getLatitude();
            if (l.longitude == readAngle(t.longDegree, t.longMinutes, 180, east, longitudeMessage))
                l.longitude = shown->getLongitude();
        });
    // The zone is parsed last, so coordinate errors are reported before zone errors.
    const std::optional<double> zone = clsLocation::zoneFromText(input.utcOffset);
    if (!zone)
        refuse(
            QStringLiteral("The UTC offset must be hours from -12 to 14, whole or in quarters "
                           "(10.5 for 10 h 30 min, 5.75 for 5 h 45 min)."));
    l.zone = *zone;
    return l;
}

}  // namespace zelmora::sky::MoonPhaseHelpers
