/*
 * Suggests an exposure time from five drop-down entries (brightness, film speed, reciprocity
 * exponent, filter factor and f-ratio) and supplies the fixed lists those boxes show. A list entry
 * is a number, for some lists followed by blanks and a description. getParameter reads an entry's
 * leading number, while readEntry accepts typed text only as a plain number or a number plus one
 * of that list's descriptions. calculate() validates all five boxes, applies the brightness
 * formula and the reciprocity correction, rounds to four places, and splits the result into the
 * minutes and seconds the window's boxes take. Any rejected input returns the same message and
 * never reaches ok = true.
 */
#include "capture/ExposureCalculation.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

#include "shell/Conv.h"
#include "shell/Errors.h"

namespace zelmora::capture {

namespace {
// This one message is reported by every failure of calculate(), whether a box is empty, unreadable
// or out of range, or the result is too large.
const QString kEmpty = QStringLiteral("Please ensure all drop down boxes have a valid value!");

// The leading numeric characters of a text, "." as the decimal point.
double leadingNumber(const QString& text) {
    // Accepts one leading sign, then digits and at most one point, stopping at the first other
    // character. Thus "12.5abc" gives 12.5, "1.2.3" gives 1.2, and "-" or "abc" give 0 because no
    // digit was seen.
    const QString t = text.trimmed();
    int end = 0;
    bool digits = false, point = false;
    if (end < t.size() && (t[end] == u'-' || t[end] == u'+')) ++end;
    for (; end < t.size(); ++end) {
        const QChar c = t[end];
        if (c.isDigit())
            digits = true;
        else if (c == u'.' && !point)
            point = true;
        else
            break;
    }
    if (!digits) return 0;
    return Conv::parseDouble(t.left(end));
}

// An entry as the window takes it: a number ("." as the decimal point),
// optionally followed by blanks and the words of one of the box's entries.
// Anything else ("abc", "16,5", "2x", a number with words of one's own) is
// not read at all rather than read in part.
std::optional<double> readEntry(const QString& text, const QStringList& list) {
    // Group 1 is the number and group 2 is whatever follows at least one blank, so text glued to
    // the number, such as "2x", fails to match.
    static const QRegularExpression number(
        QStringLiteral("^\\s*([+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+))(?:\\s+(.*))?$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QString words = m.captured(2).simplified();
    // After blanks are collapsed, the words must equal the part after the first blank of some list
    // entry. The number itself is not compared, so "9.9 Moon, full" reads as 9.9. Lists without
    // descriptions (film speed, f-ratio) therefore accept only bare numbers.
    if (!words.isEmpty()) {
        const bool listed = std::any_of(list.begin(), list.end(), [&](const QString& entry) {
            const QString e = entry.simplified();
            const int blank = e.indexOf(u' ');
            return blank > 0 && e.mid(blank + 1) == words;
        });
        if (!listed) return std::nullopt;
    }
    // Digits beyond any double's range read as no number.
    double value = 0;
    if (!guarded([&] { value = Conv::parseDouble(m.captured(1)); })) return std::nullopt;
    return value;
}

}  // namespace

// Reads only up to the first blank, so "6.7      Moon, thin crescent" gives 6.7; a start that is
// not numeric gives 0 rather than an error.
double ExposureCalculation::getParameter(const QString& entry) {
    const QString t = entry.trimmed();
    const int blank = t.indexOf(u' ');
    return leadingNumber(blank < 0 ? t : t.left(blank));
}

ExposureCalculation ExposureCalculation::calculate(const QString& brightness,
                                                   const QString& filmSpeed,
                                                   const QString& recipFail,
                                                   const QString& filterFactor,
                                                   const QString& fRatio) {
    // Empty boxes are caught before any reading, and each early return leaves the rest of r at its
    // defaults.
    ExposureCalculation r;
    for (const QString* t : {&brightness, &filmSpeed, &recipFail, &filterFactor, &fRatio})
        if (t->isEmpty()) {
            r.message = kEmpty;
            return r;
        }
    const std::optional<double> read[5] = {
        readEntry(brightness, brightnessList()), readEntry(filmSpeed, filmSpeedList()),
        readEntry(recipFail, recipFailList()), readEntry(filterFactor, filterFactorList()),
        readEntry(fRatio, fRatioList())};
    if (std::any_of(std::begin(read), std::end(read), [](const auto& v) { return !v; })) {
        r.message = kEmpty;
        return r;
    }
    const double m = *read[0];
    const double s = *read[1];
    const double p = *read[2];
    const double ff = *read[3];
    const double n = *read[4];
    // A zero speed, exponent or factor gives no exposure (division by zero or nothing to show).
    if (s <= 0 || p <= 0 || ff <= 0 || n <= 0) {
        r.message = kEmpty;
        return r;
    }
    // The base time is N²·FF / (S·2.512^(9−M)), and M may be negative, as with the solar entry.
    // Example: f/8, speed 100, M 9 and no filter give 64/100 = 0.64 s.
    double t = n * n * ff / (s * std::pow(2.512, 9.0 - m));
    // This is the reciprocity correction: exponent 1 leaves the time unchanged, while with 0.8 the
    // 0.64 s becomes 1.64^1.25 − 1, about 0.86 s.
    t = std::pow(t + 1.0, 1.0 / p) - 1.0;
    // Rounds to four decimal places, with ties going to even.
    t = Conv::roundHalfEven(t * 10000.0) / 10000.0;
    // An overflowing pow gives infinity, and any time over 2e9 seconds is refused as well.
    if (!std::isfinite(t) || t > 2e9) {
        r.message = kEmpty;
        return r;
    }
    r.seconds = t;
    // Under a minute, the seconds box keeps the full four-place value and the minutes box is 0.
    if (t < 60) {
        r.label = Conv::numberText(t) + QStringLiteral(" Secs ");
        r.boxMinutes = 0;
        r.boxSeconds = t;
    } else {
        // Seconds are the whole-rounded time modulo 60 and minutes are the rest. Example: 125.3 s
        // gives seconds 125 mod 60 = 5 and minutes (125.3−5)/60 = 2.005, rounded to 2, shown as "2
        // Min 5 Secs"; the fraction is dropped.
        const double secs = std::fmod(Conv::roundHalfEven(t), 60.0);
        const double minutes = Conv::roundHalfEven((t - secs) / 60.0);
        // The minutes box takes a 16-bit value, so more than 32767 minutes is refused before
        // Conv::toInt16 could raise.
        if (minutes > 32767) {
            r.message = kEmpty;
            return r;
        }
        r.boxMinutes = Conv::toInt16(minutes);
        r.boxSeconds = secs;
        r.label = QString::number(r.boxMinutes) + QStringLiteral(" Min ") + Conv::numberText(secs) +
                  QStringLiteral(" Secs");
    }
    r.ok = true;
    return r;
}

// Built once, on the first call. Each row becomes the value, six blanks and the description, and
// those blanks let getParameter and readEntry split the value from the text.
const QStringList& ExposureCalculation::brightnessList() {
    static const QStringList l = [] {
        const std::pair<const char*, const char*> rows[] = {
            {"6.7", "Moon, thin crescent"},
            {"5.9", "Moon, wide crescent"},
            {"5.7", "Moon, dimly lit features on terminator"},
            {"5.2", "Moon, quarter phase"},
            {"5.0", "Moon, brightly lit features on terminator"},
            {"4.4", "Moon, gibbous"},
            {"3.4", "Moon, full"},
            {"13.5", "Moon, earthshine on unilluminated portion"},
            {"4.7", "Moon, eclipse, partial"},
            {"10.5", "Moon, eclipse, umbra and penumbra together"},
            {"12.2", "Moon, eclipse, total, relatively light"},
            {"14.8", "Moon, eclipse, total, relatively dark"},
            {"-10.8", "Sun, full disk or partial eclipse (use filter!)"},
            {"4.8", "Sun, total eclipse, prominences"},
            {"7.5", "Sun, total eclipse, inner corona (3\u00b0 field)"},
            {"9.0", "Sun, total eclipse, outer corona (10\u00b0 field)"},
            {"4.4", "Mercury (including 1m atmospheric extinction)"},
            {"1.5", "Venus"},
            {"4.0", "Mars"},
            {"5.3", "Jupiter"},
            {"6.7", "Saturn"},
            {"8.6", "Uranus"},
            {"9.3", "Neptune"},
            {"17.0", "Comets (typical; they vary widely)"},
            {"16.5", "Nebulae, bright (M42, M27, M57) (with suitable film)"},
            {"20.0", "Nebulae, faint (California, Horsehead) (w. suitable film)"},
            {"18.0", "Nebulae, faint, deliberate underexp. (w. suitable film)"},
            {"18.0", "Galaxies, bright cores"},
            {"21.0", "Galaxies, outer regions  (see online help)"},
            {"19.0", "Galaxies, outer regions, deliberate underexposure"},
            {"21.0", "Sky fog limit, very dark desert or mountain sky"},
            {"20.0", "Sky fog limit, dark country sky"},
            {"19.0", "Sky fog limit, country sky with some glow from town"},
            {"17.5", "Sky fog limit, town sky with 5th-magnitude stars visible"},
            {"16.0", "Sky fog limit, city sky with 4th-magnitude stars visible"},
        };
        QStringList out;
        for (const auto& [value, text] : rows)
            out << QString::fromLatin1(value) + QStringLiteral("      ") + QString::fromUtf8(text);
        return out;
    }();
    return l;
}

// A list of bare numbers, so typed text with words after the number is never accepted for this
// box.
const QStringList& ExposureCalculation::filmSpeedList() {
    static const QStringList l = {"25",  "50",  "64",   "100",  "200", "400",
                                  "640", "800", "1000", "1600", "3200"};
    return l;
}

const QStringList& ExposureCalculation::recipFailList() {
    static const QStringList l = {"0.60   (Severe)",
                                  "0.70   (Older fast films, Kodak Tri-X Pan)",
                                  "0.80   (Older slow films, newer fast films)",
                                  "0.85   (Kodak T-Max 100, 400)",
                                  "0.90   (Newer slow films, hypered films)",
                                  "0.95   (Kodak Elite Chrome 100, 200, other exceptional films)",
                                  "1.00   (No reciprocity failure; CCD imaging)"};
    return l;
}

const QStringList& ExposureCalculation::filterFactorList() {
    // Built once, on the first call. Each factor is padded to eight characters, so "1.0" takes
    // five blanks and "1000000" one.
    static const QStringList l = [] {
        const std::pair<const char*, const char*> rows[] = {
            {"1.0", "No filter. If using a filter, type the factor or use menu -->"},
            {"1.4", "#3, #8 light yellow (\"minus violet\")"},
            {"4.0", "#11 (X1) yellow-green"},
            {"1.5", "#12 deep yellow, Technical Pan and color films"},
            {"2.0", "#12 deep yellow, most b&w films"},
            {"2.0", "#15 (G) deep yellow, Technical Pan and color films"},
            {"2.5", "#15 (G) deep yellow, most b&w films"},
            {"2.0", "#21 orange, Technical Pan and color films"},
            {"4.0", "#21 orange, most b&w films"},
            {"2.0", "#23A light red, Technical Pan and color films"},
            {"6.0", "#23A light red, most b&w films"},
            {"1.5", "#25 (A) red, emission nebulae on Technical Pan film only"},
            {"3.0", "#25 (A) red, Technical Pan and color films"},
            {"8.0", "#25 (A) red, most b&w films"},
            {"1.5", "#29 (F) deep red, emission nebulae on Technical Pan film"},
            {"8.0", "#29 (F) deep red, Technical Pan and color films"},
            {"20.0", "#29 (F) deep red, most b&w films"},
            {"4.0", "#38A medium blue"},
            {"12.0", "#44 blue-green, Technical Pan film"},
            {"8.0", "#44 blue-green, most b&w films"},
            {"8.0", "#47 (C5) blue, Technical Pan film"},
            {"6.0", "#47 (C5) blue, most b&w films"},
            {"12.0", "#58 (B) green, Technical Pan film"},
            {"8.0", "#58 (B) green, most b&w films"},
            {"5.0", "#66 deep violet"},
            {"4.0", "#80A,B bluish color balancing filter"},
            {"2.0", "#80C bluish color balancing filter"},
            {"1.5", "#82, 82A bluish color balancing filter"},
            {"1.5", "#85, 85B orange color balancing filter"},
            {"1.4", "Didymium (\"color enhancing\") filter"},
            {"1.3", "Lumicon minus-violet"},
            {"1.5", "Lumicon H-alpha, emission nebulae, Technical Pan film"},
            {"5.0", "Lumicon H-alpha, other objects, Technical Pan film"},
            {"12.0", "Lumicon H-alpha, most b&w films"},
            {"1.2", "Broadband nebula filter (on emission nebulae)"},
            {"4.0", "Broadband nebula filter (on other objects)"},
            {"2.0", "Neutral density 2x (0.3)"},
            {"4.0", "Neutral density 4x (0.6)"},
            {"10.0", "Neutral density 10x (1.0)"},
            {"1000000", "Sun filter, D6.0 (Solar-Skreen)"},
            {"100000", "Sun filter, D5.0 (Baader visual, Thousand Oaks Type 2)"},
            {"10000", "Sun filter, D4.0 (Thousand Oaks Type 3)"},
            {"6300", "Sun filter, D3.8 (Baader photographic)"},
        };
        QStringList out;
        for (const auto& [value, text] : rows) {
            // Blanks pad the factor to a column; the long solar factors keep one.
            const QString v = QString::fromLatin1(value);
            out << v + QString(std::max<qsizetype>(1, 8 - v.size()), u' ') +
                       QString::fromUtf8(text);
        }
        return out;
    }();
    return l;
}

// A list of bare numbers like the film speeds, so only a plain number is read from this box.
const QStringList& ExposureCalculation::fRatioList() {
    static const QStringList l = {"1.4", "1.8", "2",   "2.8", "4",   "4.5", "5.6", "6.3",
                                  "8",   "10",  "11",  "16",  "22",  "32",  "45",  "64",
                                  "90",  "128", "160", "200", "250", "320", "400"};
    return l;
}

}  // namespace zelmora::capture
