#include "sky/clsLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <cmath>
#include <vector>

#include "platform/core/AppError.h"
#include "platform/os/FileWrite.h"
#include "platform/os/SettingsStore.h"
#include "shell/AppPaths.h"
#include "shell/Conv.h"
#include "shell/Errors.h"
#include "shell/Globals.h"
#include "sky/LocationCollection.h"

namespace zelmora::sky {

namespace {

const QString kApp = QStringLiteral("Moonphase");
const QString kSection = QStringLiteral("Location");
const QString kSource = QStringLiteral("clsLocation");

// Reads one stored setting; a text that is no number is traced and leaves
// `target` as it was.
template <typename T, typename Parse>
void readSetting(const QString& key, const QString& defaultValue, T& target, Parse parse) {
    const QString text = Settings::getApp(kApp, kSection, key, defaultValue);
    try {
        target = parse(text);
    } catch (const AppError&) {
        Globals::WriteLogLine(QStringLiteral("Bad setting Moonphase Location ") + key +
                              QStringLiteral("=") + text + QStringLiteral(", value kept"));
    }
}

// Locations.txt from older versions is in the ANSI code page; ours is UTF-8. Line
// by line, so that one old line leaves the others as they are.
QString decodeLine(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(bytes);
}

// How many lines not taken the load names on screen; the trace has them all.
constexpr int kNamedAtMost = 10;

}  // namespace

clsLocation::clsLocation() = default;
clsLocation::~clsLocation() = default;

LocationCollection& clsLocation::LocationList() {
    if (!list_) list_ = std::make_unique<LocationCollection>();
    return *list_;
}

void clsLocation::setLocation(const QString& sName, double iZone, double dLong, double dlat) {
    name_ = sName;
    zone_ = iZone;
    longitude_ = dLong;
    latitude_ = dlat;
}

QString clsLocation::filePath() {
    return AppPaths::join(AppPaths::dataFiles(), QStringLiteral("Locations.txt"));
}

QString clsLocation::CommaToPoint(QString text) {
    return text.replace(u',', u'.');
}

QString clsLocation::nameProblem(const QString& name) {
    if (name.trimmed().isEmpty()) return QStringLiteral("Please enter a name for the location.");
    if (name.contains(u';') || name.contains(u'\n') || name.contains(u'\r'))
        return QStringLiteral("A location name cannot contain \";\" or a line break.");
    return {};
}

std::optional<double> clsLocation::quarterHours(const QString& text) {
    double hours = 0;
    if (!guarded([&] { hours = Conv::parseDouble(CommaToPoint(text)); })) return std::nullopt;
    // Zones run in whole hours, half hours and quarter hours (Nepal, Chatham).
    if (std::fmod(hours * 4, 1.0) != 0) return std::nullopt;
    return hours;
}

std::optional<double> clsLocation::zoneFromText(const QString& text) {
    const std::optional<double> zone = quarterHours(text);
    if (!zone || *zone < -12 || *zone > 14) return std::nullopt;
    return zone;
}

QString clsLocation::zoneText(double zone) {
    return Conv::plainNumberText(zone);
}

void clsLocation::SaveLastLocation() const {
    guarded([&] {
        Settings::saveApp(kApp, kSection, QStringLiteral("LocationName"), name_);
        Settings::saveApp(kApp, kSection, QStringLiteral("TimeZone"), zoneText(zone_));
        Settings::saveApp(kApp, kSection, QStringLiteral("Longitude"),
                          Conv::plainNumberText(longitude_));
        Settings::saveApp(kApp, kSection, QStringLiteral("Latitude"),
                          Conv::plainNumberText(latitude_));
    });
}

void clsLocation::loadLastLocation() {
    LoadLocationList();
    name_ = Settings::getApp(kApp, kSection, QStringLiteral("LocationName"), kDefaultName);
    // What is not saved yet is the named place as the list gives it (on the first
    // opening, the shipped list's Melbourne); without such a line, the built-in
    // values, which are that line's.
    const clsLocation* listed = LocationList().find(name_);
    const auto saved = [](const QString& key) {
        return platform::settings().contains(kApp, kSection, key);
    };
    const QString zoneKey = QStringLiteral("TimeZone");
    if (listed && !saved(zoneKey))
        zone_ = listed->zone_;
    else
        readSetting(zoneKey, zoneText(kDefaultZone), zone_, [](const QString& t) {
            const std::optional<double> zone = zoneFromText(t);
            if (!zone)
                throw AppError(AppError::kTypeMismatch, kSource, QStringLiteral("Not a zone"));
            return *zone;
        });
    // Full precision: the stored text is read as it is, never re-rounded.
    const auto coordinate = [](const QString& t) { return Conv::parseDouble(CommaToPoint(t)); };
    const QString longitudeKey = QStringLiteral("Longitude");
    if (listed && !saved(longitudeKey))
        longitude_ = listed->longitude_;
    else
        readSetting(longitudeKey, Conv::plainNumberText(kDefaultLongitude), longitude_, coordinate);
    const QString latitudeKey = QStringLiteral("Latitude");
    if (listed && !saved(latitudeKey))
        latitude_ = listed->latitude_;
    else
        readSetting(latitudeKey, Conv::plainNumberText(kDefaultLatitude), latitude_, coordinate);
}

std::vector<clsLocation::FileLine> clsLocation::ReadLocationFile() {
    QFile file(filePath());
    if (!QFileInfo(file).isFile()) return {};  // no saved locations yet
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(AppError::kPathFileAccess, kSource,
                       QStringLiteral("Locations.txt could not be read: ") + file.errorString());
    const QByteArray bytes = file.readAll();
    std::vector<FileLine> lines;
    // A byte-order mark written by an editor belongs to the file, not to the name
    // on the first line: it is kept in front of that line, whatever the line becomes.
    static const QByteArray kByteOrderMark = "\xEF\xBB\xBF";
    const qsizetype start = bytes.startsWith(kByteOrderMark) ? kByteOrderMark.size() : 0;
    qsizetype pos = start;
    while (pos < bytes.size()) {
        qsizetype k = pos;
        while (k < bytes.size() && bytes[k] != '\r' && bytes[k] != '\n') ++k;
        FileLine line;
        if (lines.empty()) line.lead = bytes.left(start);
        line.bytes = bytes.mid(pos, k - pos);
        if (k < bytes.size()) {
            const qsizetype endLength =
                bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n' ? 2 : 1;
            line.end = bytes.mid(k, endLength);
            k += endLength;
        }
        line.text = decodeLine(line.bytes);
        if (!line.text.trimmed().isEmpty()) line.parsed = ParseLocationLine(line.text);
        lines.push_back(std::move(line));
        pos = k;
    }
    if (lines.empty() && start > 0) {
        FileLine markOnly;  // the mark and nothing else: a place saved goes after it
        markOnly.lead = bytes.left(start);
        lines.push_back(std::move(markOnly));
    }
    return lines;
}

void clsLocation::LoadLocationList() {
    notTaken_.clear();
    std::vector<FileLine> lines;
    if (!guarded([&] { lines = ReadLocationFile(); })) return;
    QHash<QString, int> firstLine;  // case-folded name -> the line it was taken from
    int shown = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i].text;
        if (line.trimmed().isEmpty()) continue;
        const int number = static_cast<int>(i) + 1;
        ParsedLine& parsed = lines[i].parsed;
        QString problem = parsed.problem;
        if (problem.isEmpty()) {
            const QString name = parsed.location->getLocationName();
            const int first = firstLine.value(name.toCaseFolded(), 0);
            if (first > 0)
                problem = QStringLiteral("%1 is listed already (line %2)")
                              .arg(LocationList().find(name)->getLocationName())
                              .arg(first);
            else if (AddToList(std::move(parsed.location)))
                firstLine.insert(name.toCaseFolded(), number);
        }
        if (problem.isEmpty()) continue;
        // Named, never used with other values: the line stays in the file as it is.
        const QString named = QStringLiteral("line %1 \"%2\": %3").arg(number).arg(line, problem);
        Globals::WriteLogLine(QStringLiteral("Locations.txt: not taken: ") + named);
        if (shown++ < kNamedAtMost) notTaken_ << named;
    }
    if (shown > kNamedAtMost)
        notTaken_ << QStringLiteral("and %1 more (the trace log names them all)")
                         .arg(shown - kNamedAtMost);
}

clsLocation::ParsedLine clsLocation::ParseLocationLine(const QString& line) {
    const QStringList fields = line.split(u';');
    ParsedLine parsed;
    if (fields.size() < 4) {
        parsed.problem = QStringLiteral("it has %1 of the four fields name;latitude;longitude;zone")
                             .arg(fields.size());
        return parsed;
    }
    if (fields[0].trimmed().isEmpty()) {
        parsed.problem = QStringLiteral("it has no name");
        return parsed;
    }
    // A decimal comma written by hand is read as the point it stands for.
    auto coordinate = [&](int i, const QString& what, double limit, double& value) {
        if (!guarded([&] { value = Conv::parseDouble(CommaToPoint(fields[i])); })) {
            parsed.problem = QStringLiteral("the %1 \"%2\" is not a number").arg(what, fields[i]);
            return false;
        }
        if (value < -limit || value > limit) {
            parsed.problem = QStringLiteral("the %1 %2 is outside -%3 to %3")
                                 .arg(what, fields[i].trimmed())
                                 .arg(limit);
            return false;
        }
        return true;
    };
    double latitude = 0, longitude = 0;
    if (!coordinate(1, QStringLiteral("latitude"), 90, latitude) ||
        !coordinate(2, QStringLiteral("longitude"), 180, longitude))
        return parsed;
    const std::optional<double> zone = zoneFromText(fields[3]);
    if (!zone) {
        parsed.problem = QStringLiteral(
                             "the time zone \"%1\" is not hours from -12 to 14, whole or in "
                             "quarters (10.5 is 10 h 30 min, 5.75 is 5 h 45 min)")
                             .arg(fields[3]);
        return parsed;
    }
    parsed.location = std::make_unique<clsLocation>();
    parsed.location->setLocation(fields[0], *zone, longitude, latitude);
    return parsed;
}

bool clsLocation::AddToList(std::unique_ptr<clsLocation> location) {
    return LocationList().add(std::move(location));
}

void clsLocation::CopyLocation(const clsLocation& from, clsLocation& to) {
    to.setLocation(from.name_, from.zone_, from.longitude_, from.latitude_);
}

void clsLocation::SaveLocation() {
    const QString problem = nameProblem(name_);
    if (!problem.isEmpty()) throw AppError(AppError::kInvalidProcedureCall, kSource, problem);
    if (clsLocation* listed = LocationList().find(name_)) {
        CopyLocation(*this, *listed);
    } else {
        auto copy = std::make_unique<clsLocation>();
        CopyLocation(*this, *copy);
        AddToList(std::move(copy));
    }
    SaveLocationList(*this);
}

void clsLocation::SaveLocationList(const clsLocation& saved) {
    // The file as it stands now, so that lines written by hand since the list
    // was read are kept too. A file that cannot be read is not written over:
    // its other lines would be lost.
    std::vector<FileLine> lines = ReadLocationFile();
    const QByteArray text = (saved.name_ + u';' + Conv::plainNumberText(saved.latitude_) + u';' +
                             Conv::plainNumberText(saved.longitude_) + u';' + zoneText(saved.zone_))
                                .toUtf8();
    // The line the list takes this name from: the first that reads.
    FileLine* own = nullptr;
    for (FileLine& line : lines) {
        const clsLocation* l = line.parsed.location.get();
        if (!l || l->name_.toCaseFolded() != saved.name_.toCaseFolded()) continue;
        // Saved as it stands: the line keeps the way it was written.
        if (l->name_ == saved.name_ && l->latitude_ == saved.latitude_ &&
            l->longitude_ == saved.longitude_ && l->zone_ == saved.zone_)
            return;
        own = &line;
        break;
    }
    if (own) {
        own->bytes = text;
    } else if (lines.size() == 1 && lines[0].bytes.isEmpty() && lines[0].end.isEmpty()) {
        lines[0].bytes = text;  // a file that holds only its byte-order mark
        lines[0].end = "\r\n";
    } else {
        if (!lines.empty() && lines.back().end.isEmpty()) lines.back().end = "\r\n";
        FileLine added;
        added.bytes = text;
        added.end = "\r\n";
        lines.push_back(std::move(added));
    }
    QByteArray out;
    for (const FileLine& line : lines) out += line.lead + line.bytes + line.end;
    // Whole or not at all: a failed write (a full disk) leaves the old list.
    QDir().mkpath(AppPaths::dataFiles());
    try {
        platform::writeFileWhole(filePath(), out);
    } catch (const AppError& e) {
        throw AppError(AppError::kPathFileAccess, kSource,
                       QStringLiteral("Locations.txt could not be written: ") + e.description());
    }
}

std::int16_t clsLocation::GetHour(double dCoord) {
    return Conv::toInt16(std::trunc(dCoord));
}

std::int16_t clsLocation::GetMin(double dCoord) {
    return Conv::toInt16(std::fabs((dCoord - std::trunc(dCoord)) * 60.0));
}

std::int16_t clsLocation::GetSec(double dCoord) {
    const double f = (dCoord - std::trunc(dCoord)) * 60.0;
    return Conv::toInt16((f - std::trunc(f)) * 60.0);
}

double clsLocation::HourMinSecToDec(std::int16_t iHour, std::int16_t iMin, std::int16_t iSec,
                                    const QString& sNthSthEstWst) {
    const double value = iHour + iMin / 60.0 + iSec / 3600.0;
    if (sNthSthEstWst == QStringLiteral("South") || sNthSthEstWst == QStringLiteral("West"))
        return -value;
    return value;
}

}  // namespace zelmora::sky
