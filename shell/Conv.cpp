/*
 * Converts between texts and numbers, Booleans, colours and twips. All number reading goes through
 * parseDouble, which uses the C locale and throws AppError kTypeMismatch on blank, unreadable or
 * non-finite text. The integer readers take that double and narrow it, and isNumeric runs the same
 * reading and turns the error into false. The text writers keep "." as the decimal point and never
 * return "-0" forms.
 */
#include "shell/Conv.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/AppError.h"
#include "platform/os/SettingsStore.h"

namespace zelmora::Conv {

namespace {
[[noreturn]] void mismatch() {
    throw AppError(AppError::kTypeMismatch, QStringLiteral("Conv"),
                   QStringLiteral("Type mismatch"));
}
}  // namespace

double parseDouble(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) mismatch();
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) mismatch();
    return v;
}

std::int32_t parseInt32(const QString& text) {
    return toInt32(parseDouble(text));
}

std::int16_t parseInt16(const QString& text) {
    return toInt16(parseDouble(text));
}

bool parseBool(const QString& text) {
    const std::optional<bool> value = platform::yesNo(text);
    if (!value) mismatch();
    return *value;
}

QString boolText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString numberText(double x) {
    if (x == 0.0) return QStringLiteral("0");
    // %g with 15 digits switches to the exponent form exactly where the plain
    // conversion does (below 1E-04 and from 1E+15); only the letter case differs.
    QString s = QString::number(x, 'g', 15);
    s.replace(u'e', u'E');
    return s;
}

QString plainNumberText(double x) {
    if (x == 0.0 || !std::isfinite(x)) return QStringLiteral("0");
    QString s = QString::number(x, 'g', 15);
    if (!s.contains(u'e')) return s;
    // Very small or large magnitudes: spell the same 15 digits out in full.
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(x))));
    // For 1.5E-07 the exponent is -7, so 21 decimals are asked for and "0.000000150000000000000"
    // is trimmed to "0.00000015". For 1.5E+16 the exponent is 16, no decimals are asked for, and
    // "15000000000000000" has no point to trim.
    s = QString::number(x, 'f', std::max(0, 14 - exponent));
    if (s.contains(u'.')) {
        while (s.endsWith(u'0')) s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
    }
    return s;
}

std::optional<int> wholeNumber(const QString& text) {
    // One to six digits keeps every match well inside int, so toInt cannot overflow; "1234567",
    // "1.0" and "" all give nullopt.
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?\\d{1,6})\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toInt();
}

QString fixed(double x, int decimals) {
    const double scale = std::pow(10.0, decimals);
    // fixed(0.125, 2): 12.5 rounds to 13, giving "0.13".
    const double r = std::round(x * scale) / scale;  // halves away from zero
    // A negative value that rounds to zero (-0.001 at two decimals) becomes +0.0 here, so the text
    // is "0.00", not "-0.00".
    return QString::number(r == 0.0 ? 0.0 : r, 'f', decimals);
}

bool isNumeric(const QString& text) {
    try {
        parseDouble(text);
        return true;
    } catch (const AppError&) {
        return false;
    }
}

QString zeroPadded(double x, int minDigits) {
    double r = std::round(x);  // halves away from zero
    if (r == 0.0) r = 0.0;     // no "-00"
    const QString digits = QString::number(std::fabs(r), 'f', 0);
    // zeroPadded(-5, 2): the digits "5" are padded to "05" and the sign is put in front, giving
    // "-05".
    return (r < 0 ? QStringLiteral("-") : QString()) + digits.rightJustified(minDigits, u'0');
}

QColor colorFromBgr(std::uint32_t bgr) {
    // Red sits in the low byte, blue in the third byte.
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

std::uint32_t bgrFromColor(const QColor& c) {
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}

std::int32_t twipsToPixels(std::int32_t twips) {
    // 22 twips is 1.47 px, which rounds to 1; 23 twips is 1.53 px, which rounds to 2.
    return static_cast<std::int32_t>(roundHalfEven(static_cast<double>(twips) / kTwipsPerPixel));
}

}  // namespace zelmora::Conv
