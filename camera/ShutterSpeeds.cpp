#include "camera/ShutterSpeeds.h"

#include "shell/Conv.h"
#include "vosquin/CameraTexts.h"

namespace zelmora::camera::ShutterSpeeds {

std::optional<QString> text(int code) {
    if (const char* t = vosquin::texts::findTvText(code)) return QString::fromLatin1(t);
    return std::nullopt;
}

double seconds(const QString& tvText) {
    QString t = tvText;
    // A seconds mark after a decimal number ("1.5''") is a plain mark, not the
    // decimal point that "0''5" uses.
    if (t.endsWith(QStringLiteral("''")) && t.contains(u'.')) t.chop(2);
    t.replace(QStringLiteral("''"), QStringLiteral("."));
    t.remove(QStringLiteral("(1/3)"));
    if (t.contains(u'/')) {
        // "1/125": the first "1" and the first "/" become "0" -> "00125".
        const int one = t.indexOf(u'1');
        if (one >= 0) t[one] = u'0';
        t[t.indexOf(u'/')] = u'0';
        if (!Conv::isNumeric(t)) return 0;
        const double n = Conv::parseDouble(t);
        if (n == 0) return 0;
        t = Conv::fixed(1.0 / n, 4);
    }
    return Conv::isNumeric(t) ? Conv::parseDouble(t) : 0.0;
}

}  // namespace zelmora::camera::ShutterSpeeds
