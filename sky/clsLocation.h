#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zelmora::sky {

class LocationCollection;

// An observing place: name, time zone and decimal-degree coordinates (east and
// north positive). The current location of the moon-phase window also owns
// the list of saved places (DataFiles/Locations.txt) and remembers the last
// place used under the settings application "Moonphase". The zone is in hours,
// whole or in quarters (10.5, 5.75, -3.5), as real zones are.
class clsLocation {
public:
    clsLocation();
    ~clsLocation();
    clsLocation(const clsLocation&) = delete;
    clsLocation& operator=(const clsLocation&) = delete;

    // The saved locations in file order, keyed by name without regard to case.
    LocationCollection& LocationList();

    void setLocation(const QString& sName, double iZone, double dLong, double dlat);
    QString getLocationName() const { return name_; }
    double getTimeZone() const { return zone_; }
    double getLongitude() const { return longitude_; }
    double getLatitude() const { return latitude_; }

    // The place named when none is saved yet, with the values the shipped
    // Locations.txt gives it (used where the list has no line of that name).
    static inline const QString kDefaultName = QStringLiteral("Melbourne");
    static constexpr double kDefaultZone = 11;
    static constexpr double kDefaultLongitude = 144.9631;
    static constexpr double kDefaultLatitude = -37.8136;

    // The last location in the settings store. Loading reads the saved list and
    // then the four keys (a key that does not read as a number keeps the value
    // held); a key not saved yet takes the value of the named place's line in the
    // list, or else the default above.
    void SaveLastLocation() const;
    void loadLastLocation();

    // The lines of Locations.txt the last load could not take as written (not
    // listed, and left in the file as they are), each as "line N "text": why".
    const QStringList& LinesNotTaken() const { return notTaken_; }

    // Puts the current location into the list (updating the entry of the same
    // name in any letter case, else appending it) and writes its line into
    // Locations.txt, creating the file when missing: the line the list took
    // that name from is replaced, or a line is added at the end; every other
    // line stays as it is, byte for byte. Raises AppError when the name cannot
    // be stored or the file cannot be written.
    void SaveLocation();

    // Degrees, minutes and seconds of a decimal coordinate.
    static std::int16_t GetHour(double dCoord);  // truncated, signed
    static std::int16_t GetMin(double dCoord);   // |fraction| * 60, ties to even
    static std::int16_t GetSec(double dCoord);   // signed, ties to even
    // Negated only for exactly "South" or "West".
    static double HourMinSecToDec(std::int16_t iHour, std::int16_t iMin, std::int16_t iSec,
                                  const QString& sNthSthEstWst);

    // Why a name cannot be stored in Locations.txt, or "" when it can.
    static QString nameProblem(const QString& name);
    // Hours, whole or in quarters (10.5, 5.75, -3.5), in any range; nothing for
    // any other text.
    static std::optional<double> quarterHours(const QString& text);
    // A time zone as written in the file or typed: hours from -12 to 14, whole
    // or in quarters; nothing for any other text.
    static std::optional<double> zoneFromText(const QString& text);
    // A zone as it is written: "10", "10.5", "-3.5".
    static QString zoneText(double zone);
    // DataFiles/Locations.txt of the application folder in use.
    static QString filePath();

private:
    // One line of the file: the place it names, or why it cannot be taken.
    struct ParsedLine {
        std::unique_ptr<clsLocation> location;
        QString problem;
    };
    // One line of Locations.txt as it stands, its own line end (CR LF, LF, CR,
    // or none at the end of the file) kept so that it can be written back as it
    // was, and what it gives (nothing for a blank line).
    struct FileLine {
        QByteArray bytes, end;
        QString text;
        ParsedLine parsed;
        QByteArray lead;  // the file's byte-order mark, in front of its first line
    };
    // The file's lines; none when there is no file. Raises AppError when the
    // file is there but cannot be read.
    static std::vector<FileLine> ReadLocationFile();
    void LoadLocationList();
    static ParsedLine ParseLocationLine(const QString& line);
    // Writes the saved location's line into the file as it now stands.
    static void SaveLocationList(const clsLocation& saved);
    static QString CommaToPoint(QString text);
    bool AddToList(std::unique_ptr<clsLocation> location);
    static void CopyLocation(const clsLocation& from, clsLocation& to);

    std::unique_ptr<LocationCollection> list_;
    QStringList notTaken_;
    QString name_;
    double zone_ = 0;
    double longitude_ = 0;
    double latitude_ = 0;
};

}  // namespace zelmora::sky
