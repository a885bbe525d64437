#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <string>

#include "platform/core/AppError.h"
#include "platform/os/FileWrite.h"
#include "platform/os/SettingsStore.h"
#include "shell/AppPaths.h"
#include "shell/Globals.h"
#include "sky/LocationCollection.h"
#include "sky/clsLocation.h"
#include "testing/TestEnv.h"

using namespace zelmora;
using zelmora::sky::clsLocation;

namespace {

void writeFile(const QByteArray& bytes) {
    QDir().mkpath(AppPaths::dataFiles());
    QFile f(clsLocation::filePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile() {
    QFile f(clsLocation::filePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString setting(const char* key) {
    return Settings::getApp("Moonphase", "Location", key, "<absent>");
}

}  // namespace

// Each line is taken as written, or named with the reason and left out of the
// list; nothing is read as some other value.
TEST(LocationTest, ParsesLinesOfTheLocationsFile) {
    testenv::enableTrace();
    struct Row {
        const char* line;
        double lat, lon, zone;  // when taken
        const char* why;        // when not
    } rows[] = {
        {"Home;-33.5;151.25;10", -33.5, 151.25, 10, nullptr},
        {"Plus;1E-05;-0.5;+11", 1e-05, -0.5, 11, nullptr},      // exponent form, signed zone
        {"Comma;-37,5;144,25;-3", -37.5, 144.25, -3, nullptr},  // a hand-written decimal comma
        {"Extra;1;2;3;ignored", 1, 2, 3, nullptr},
        {"Adelaide;-34.9285;138.6007;10.5", -34.9285, 138.6007, 10.5, nullptr},
        {"Kathmandu;27.7172;85.324;5.75", 27.7172, 85.324, 5.75, nullptr},
        {"St Johns;47.5615;-52.7126;-3.5", 47.5615, -52.7126, -3.5, nullptr},
        {"Chatham;-43.95;-176.55;12.75", -43.95, -176.55, 12.75, nullptr},
        {"Kiritimati;1.87;-157.4;14", 1.87, -157.4, 14, nullptr},
        {"Short;12.5", 0, 0, 0, "it has 2 of the four fields"},
        {"Junk;abc;;x", 0, 0, 0, "the latitude \"abc\" is not a number"},
        {"NoLon;1;;3", 0, 0, 0, "the longitude \"\" is not a number"},
        {"A;B;-33.5;151.25;10", 0, 0, 0, "the latitude \"B\" is not a number"},
        {";1;2;3", 0, 0, 0, "it has no name"},
        {"Far;91;0;0", 0, 0, 0, "the latitude 91 is outside -90 to 90"},
        {"Wide;0;180.5;0", 0, 0, 0, "the longitude 180.5 is outside -180 to 180"},
        {"Nepal typo;27.7;85.3;5.45", 0, 0, 0, "the time zone \"5.45\" is not hours"},
        {"Beyond;0;0;15", 0, 0, 0, "the time zone \"15\" is not hours"},
        {"Words;0;0;x", 0, 0, 0, "the time zone \"x\" is not hours"},
    };
    QByteArray bytes;
    for (const Row& r : rows) bytes += QByteArray(r.line) + "\r\n";
    bytes += "\r\nLast;0;0;0";  // a blank line, and no line end at the end
    writeFile(bytes);
    clsLocation current;
    current.loadLastLocation();
    const auto& list = current.LocationList();
    QStringList notTaken;
    for (const QString& l : current.LinesNotTaken()) notTaken << l;
    int taken = 0;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.line);
        const QString name = QString::fromUtf8(r.line).section(u';', 0, 0);
        const QString named =
            QStringLiteral("line %1 \"%2\": ").arg(i + 1).arg(QString::fromUtf8(r.line));
        const bool isNamed = std::any_of(notTaken.begin(), notTaken.end(), [&](const QString& l) {
            return l.startsWith(named) && l.contains(QString::fromUtf8(r.why ? r.why : "~"));
        });
        if (r.why) {
            EXPECT_TRUE(isNamed) << notTaken.join("\n").toStdString();
            EXPECT_EQ(name.isEmpty() ? nullptr : list.find(name), nullptr) << "listed anyway";
            continue;
        }
        ++taken;
        const clsLocation* l = list.find(name);
        ASSERT_NE(l, nullptr);
        EXPECT_DOUBLE_EQ(l->getLatitude(), r.lat);
        EXPECT_DOUBLE_EQ(l->getLongitude(), r.lon);
        EXPECT_EQ(l->getTimeZone(), r.zone);
    }
    EXPECT_NE(list.find("Last"), nullptr);
    EXPECT_EQ(list.count(), taken + 1);
    EXPECT_EQ(notTaken.size(), static_cast<int>(std::size(rows)) - taken);
    // The trace names them too.
    int traced = 0;
    for (const QString& l : testenv::traceLines())
        traced += l.startsWith("Locations.txt: not taken: line ");
    EXPECT_EQ(traced, notTaken.size());
}

// With nothing saved yet, the place the program names is that place as the
// list gives it, or, without a line of that name, as the shipped list gives it.
TEST(LocationTest, WhatIsNotSavedYetIsThePlaceAsTheListGivesIt) {
    struct Case {
        const char* what;
        QByteArray file;  // "" for no Locations.txt
        std::vector<std::pair<const char*, const char*>> saved;
        const char* name;
        double zone, longitude, latitude;
    } cases[] = {
        {"no list", "", {}, "Melbourne", 11, 144.9631, -37.8136},
        {"the list's own Melbourne",
         "Sydney;-33.8688;151.2093;11\r\nmelbourne;-37.5;145.25;10\r\n",
         {},
         "Melbourne",
         10,
         145.25,
         -37.5},
        {"no line of that name",
         "Sydney;-33.8688;151.2093;11\r\n",
         {},
         "Melbourne",
         11,
         144.9631,
         -37.8136},
        {"a name saved alone",
         "Sydney;-33.8688;151.2093;11\r\n",
         {{"LocationName", "Sydney"}},
         "Sydney",
         11,
         151.2093,
         -33.8688},
        {"what was saved wins",
         "Sydney;-33.8688;151.2093;11\r\n",
         {{"LocationName", "Sydney"}, {"Longitude", "151"}, {"TimeZone", "10"}},
         "Sydney",
         10,
         151,
         -33.8688},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(clsLocation::filePath());
        if (!c.file.isEmpty()) writeFile(c.file);
        for (const char* key : {"LocationName", "TimeZone", "Longitude", "Latitude"})
            platform::settings().remove("Moonphase", "Location", key);
        for (const auto& [key, value] : c.saved)
            Settings::saveApp("Moonphase", "Location", key, value);
        clsLocation current;
        current.loadLastLocation();
        EXPECT_EQ(current.getLocationName(), c.name);
        EXPECT_EQ(current.getTimeZone(), c.zone);
        EXPECT_EQ(current.getLongitude(), c.longitude);
        EXPECT_EQ(current.getLatitude(), c.latitude);
    }
}

// The place named when nothing is saved is the shipped list's own line.
TEST(LocationTest, TheBuiltInPlaceIsTheShippedListsLine) {
    QFile shipped(QStringLiteral(SKY_DEFAULT_LOCATIONS));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    writeFile(shipped.readAll());
    clsLocation current;
    current.loadLastLocation();
    const clsLocation* listed = current.LocationList().find(clsLocation::kDefaultName);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->getTimeZone(), clsLocation::kDefaultZone);
    EXPECT_EQ(listed->getLongitude(), clsLocation::kDefaultLongitude);
    EXPECT_EQ(listed->getLatitude(), clsLocation::kDefaultLatitude);
}

TEST(LocationTest, UnreadableSettingKeepsTheValueHeldAndIsTraced) {
    testenv::enableTrace();
    Settings::saveApp("Moonphase", "Location", "Longitude", "east");
    Settings::saveApp("Moonphase", "Location", "TimeZone", "99999");
    clsLocation current;
    current.setLocation("Here", 3, 12.5, 40);
    current.loadLastLocation();
    EXPECT_EQ(current.getLocationName(), "Melbourne");
    EXPECT_EQ(current.getLongitude(), 12.5);
    EXPECT_EQ(current.getTimeZone(), 3);
    EXPECT_EQ(current.getLatitude(), -37.8136);
    EXPECT_EQ(testenv::traceLines(),
              (QStringList{"Bad setting Moonphase Location TimeZone=99999, value kept",
                           "Bad setting Moonphase Location Longitude=east, value kept"}));
}

// Coordinates keep every digit through settings and file, however often they
// are read and written again.
TEST(LocationTest, LoadSaveLoadKeepsFullPrecision) {
    const double lat = -37.8136, lon = 144.963123456789, tiny = 0.00001234;
    writeFile("Melbourne CBD;-37.8136;144.963123456789;11\r\nTiny;1.234E-05;-0.5;0\r\n");
    {
        clsLocation current;
        current.loadLastLocation();
        current.setLocation("Extra", -5, lon, lat);
        current.SaveLocation();
        current.SaveLastLocation();
    }
    EXPECT_EQ(readFile(),
              "Melbourne CBD;-37.8136;144.963123456789;11\r\n"
              "Tiny;1.234E-05;-0.5;0\r\n"  // as written: it was not saved
              "Extra;-37.8136;144.963123456789;-5\r\n");
    EXPECT_EQ(setting("Longitude"), "144.963123456789");
    EXPECT_EQ(setting("Latitude"), "-37.8136");
    EXPECT_EQ(setting("TimeZone"), "-5");

    clsLocation again;
    again.loadLastLocation();
    EXPECT_EQ(again.getLongitude(), lon);
    EXPECT_EQ(again.getLatitude(), lat);
    EXPECT_EQ(again.LocationList().find("tiny")->getLatitude(), tiny);
    again.SaveLocation();
    EXPECT_EQ(readFile(),
              "Melbourne CBD;-37.8136;144.963123456789;11\r\n"
              "Tiny;1.234E-05;-0.5;0\r\n"
              "Extra;-37.8136;144.963123456789;-5\r\n");
    // A zone of half an hour goes through the settings and the file as it is.
    again.setLocation("Tiny", 9.5, -0.5, tiny);
    again.SaveLocation();
    again.SaveLastLocation();
    EXPECT_EQ(readFile(),
              "Melbourne CBD;-37.8136;144.963123456789;11\r\n"
              "Tiny;0.00001234;-0.5;9.5\r\n"
              "Extra;-37.8136;144.963123456789;-5\r\n");
    EXPECT_EQ(setting("TimeZone"), "9.5");
    clsLocation third;
    third.loadLastLocation();
    EXPECT_EQ(third.getTimeZone(), 9.5);
}

// A user whose locale writes "," as the decimal separator gets the same file
// and settings texts, and reads them back unchanged.
TEST(LocationTest, CommaLocaleChangesNothingStored) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::string oldNumeric = std::setlocale(LC_NUMERIC, nullptr);
    const bool cLocaleSwitched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    {
        clsLocation current;
        current.setLocation("Berlin", 1, 13.404954, 52.520008);
        current.SaveLocation();
        current.SaveLastLocation();
        EXPECT_EQ(readFile(), "Berlin;52.520008;13.404954;1\r\n");
        EXPECT_EQ(setting("Longitude"), "13.404954");
        EXPECT_EQ(setting("Latitude"), "52.520008");
        clsLocation again;
        again.loadLastLocation();
        EXPECT_EQ(again.getLongitude(), 13.404954);
        EXPECT_EQ(again.LocationList().find("Berlin")->getLatitude(), 52.520008);
    }
    std::setlocale(LC_NUMERIC, oldNumeric.c_str());
    QLocale::setDefault(saved);
    if (!cLocaleSwitched) GTEST_LOG_(INFO) << "de_DE C locale not installed; Qt locale only";
}

TEST(LocationTest, SavingCreatesAMissingFileAndFolder) {
    ASSERT_FALSE(QDir(AppPaths::dataFiles()).exists());
    clsLocation current;
    current.loadLastLocation();
    current.SaveLocation();
    EXPECT_EQ(readFile(), "Melbourne;-37.8136;144.9631;11\r\n");
}

TEST(LocationTest, AWriteFailureIsReported) {
    QDir().mkpath(clsLocation::filePath());  // a folder where the file should be
    clsLocation current;
    current.setLocation("Home", 10, 151.25, -33.5);
    try {
        current.SaveLocation();
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), AppError::kPathFileAccess);
        EXPECT_TRUE(e.description().startsWith("Locations.txt could not be written"));
    }
}

TEST(LocationTest, SaveUpdatesInAnyCaseOrAppends) {
    writeFile("Home;-33.5;151.25;10\r\nCamp;-31.2;149.1;10\r\n");
    clsLocation current;
    current.loadLastLocation();
    current.setLocation("HOME", 11, 151.5, -33.75);
    current.SaveLocation();
    current.setLocation("Dark Site", 9, 120, -30);
    current.SaveLocation();
    EXPECT_EQ(readFile(),
              "HOME;-33.75;151.5;11\r\n"
              "Camp;-31.2;149.1;10\r\n"
              "Dark Site;-30;120;9\r\n");
    // The list holds copies: moving the current location changes no entry.
    current.setLocation("Dark Site", 2, 1, 2);
    EXPECT_EQ(current.LocationList().find("dark site")->getLongitude(), 120);
    EXPECT_EQ(current.LocationList().names(), (QStringList{"HOME", "Camp", "Dark Site"}));
}

// A name listed twice: the first is kept, the second traced, and no later line
// is lost when the list is written again.
// A name listed twice: the first is kept, the second named, and no line is
// lost or changed when another location is saved.
TEST(LocationTest, DuplicateNameInTheFileKeepsTheFirst) {
    testenv::enableTrace();
    writeFile("Home;-33.5;151.25;10\r\nhome;1;2;3\r\nCamp;-31.2;149.1;10\r\n");
    clsLocation current;
    current.loadLastLocation();
    EXPECT_EQ(current.LocationList().names(), (QStringList{"Home", "Camp"}));
    EXPECT_EQ(current.LocationList().find("HOME")->getLatitude(), -33.5);
    EXPECT_EQ(current.LinesNotTaken(),
              QStringList{"line 2 \"home;1;2;3\": Home is listed already (line 1)"});
    EXPECT_EQ(testenv::traceLines(),
              QStringList{"Locations.txt: not taken: line 2 \"home;1;2;3\": Home is listed already "
                          "(line 1)"});
    current.setLocation("Camp", 11, 149.1, -31.2);
    current.SaveLocation();
    EXPECT_EQ(readFile(), "Home;-33.5;151.25;10\r\nhome;1;2;3\r\nCamp;-31.2;149.1;11\r\n");
    // Saving the name replaces the line it was taken from, not the duplicate.
    current.setLocation("HOME", 9, 1, 2);
    current.SaveLocation();
    EXPECT_EQ(readFile(), "HOME;2;1;9\r\nhome;1;2;3\r\nCamp;-31.2;149.1;11\r\n");
}

// A line that cannot be read stays as it is, and a place of its name saved in
// the editor is a line of its own.
TEST(LocationTest, ALineNotTakenStaysAsItIs) {
    writeFile("Broken;abc;;x\nHome;-33.5;151.25;10");
    clsLocation current;
    current.loadLastLocation();
    current.setLocation("Broken", 1, 2, 3);
    current.SaveLocation();
    EXPECT_EQ(readFile(), "Broken;abc;;x\nHome;-33.5;151.25;10\r\nBroken;3;2;1\r\n");
}

TEST(LocationTest, NamesThatWouldCorruptTheFileAreRefused) {
    writeFile("Home;-33.5;151.25;10\r\n");
    for (const QString& name : {QString("A;B"), QString("Two\nLines"), QString("CR\rhere"),
                                QString(""), QString("   ")}) {
        SCOPED_TRACE(name.toStdString());
        clsLocation current;
        current.loadLastLocation();
        current.setLocation(name, 1, 2, 3);
        EXPECT_THROW(current.SaveLocation(), AppError);
        EXPECT_EQ(current.LocationList().count(), 1);
        EXPECT_EQ(readFile(), "Home;-33.5;151.25;10\r\n");
    }
}

TEST(LocationTest, OldAnsiFileIsRead) {
    writeFile("Troms\xf8;69.6492;18.9553;1\r\n");
    clsLocation current;
    current.loadLastLocation();
    ASSERT_EQ(current.LocationList().count(), 1);
    EXPECT_EQ(current.LocationList().at(0).getLocationName(), QString::fromUtf8("Tromsø"));
    // Saved as it stands: the line keeps its code page.
    current.setLocation(QString::fromUtf8("Tromsø"), 1, 18.9553, 69.6492);
    current.SaveLocation();
    EXPECT_EQ(readFile(), "Troms\xf8;69.6492;18.9553;1\r\n");
    // Changed: written anew, in UTF-8.
    current.setLocation(QString::fromUtf8("Tromsø"), 2, 18.9553, 69.6492);
    current.SaveLocation();
    EXPECT_EQ(readFile(), "Troms\xc3\xb8;69.6492;18.9553;2\r\n");
}

// Decoded line by line: one line in the old code page leaves the UTF-8 lines as
// they are, and a save of another place leaves it in its code page.
TEST(LocationTest, OneOldLineLeavesTheOtherLinesUtf8) {
    writeFile("S\xc3\xa3o Paulo;-23.55;-46.63;-3\r\nTroms\xf8;69.6492;18.9553;1\r\n");
    clsLocation current;
    current.loadLastLocation();
    EXPECT_EQ(current.LocationList().names(),
              (QStringList{QString::fromUtf8("São Paulo"), QString::fromUtf8("Tromsø")}));
    current.setLocation("Camp", 10, 149.1, -31.2);
    current.SaveLocation();
    EXPECT_EQ(readFile(),
              "S\xc3\xa3o Paulo;-23.55;-46.63;-3\r\nTroms\xf8;69.6492;18.9553;1\r\n"
              "Camp;-31.2;149.1;10\r\n");
}

TEST(LocationTest, EveryKindOfLineEndEndsALine) {
    for (const char* end : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(int(end[0]));
        writeFile(QByteArray("Home;-33.5;151.25;10") + end + "Camp;-31.2;149.1;10" + end);
        clsLocation current;
        current.loadLastLocation();
        EXPECT_EQ(current.LocationList().names(), (QStringList{"Home", "Camp"}));
    }
}

// A disk that fills while the list is written: the old list stays, and the error
// says why.
TEST(LocationTest, AFullDiskKeepsTheOldList) {
    writeFile("Home;-33.5;151.25;10\r\n");
    clsLocation current;
    current.loadLastLocation();
    current.setLocation("Camp", 10, 149.1, -31.2);
    platform::failFileWrites(1, ENOSPC);
    try {
        current.SaveLocation();
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), AppError::kPathFileAccess);
        EXPECT_EQ(e.description(), "Locations.txt could not be written: No space left on device");
    }
    EXPECT_EQ(readFile(), "Home;-33.5;151.25;10\r\n");
}

// A long list loads with a look-up per line, not a scan of the list so far.
TEST(LocationTest, TwentyThousandPlacesLoad) {
    QByteArray bytes;
    for (int i = 0; i < 20'000; ++i) bytes += "Place " + QByteArray::number(i) + ";1;2;3\r\n";
    writeFile(bytes);
    clsLocation current;
    current.loadLastLocation();
    ASSERT_EQ(current.LocationList().count(), 20'000);
    EXPECT_NE(current.LocationList().find("PLACE 19999"), nullptr);
    EXPECT_EQ(current.LocationList().find("Place 20000"), nullptr);
}

TEST(LocationTest, DegreesMinutesSeconds) {
    EXPECT_EQ(clsLocation::GetHour(-37.8166), -37);
    EXPECT_EQ(clsLocation::GetMin(-37.8166), 49);
    EXPECT_EQ(clsLocation::GetHour(-0.5), 0);  // the sign lives in the N/S box
    EXPECT_EQ(clsLocation::GetMin(-0.5), 30);
    EXPECT_EQ(clsLocation::GetMin(144.9999), 60);
    EXPECT_EQ(clsLocation::GetMin(10.0 + 0.5 / 60), 0);  // 0.5 -> 0, ties to even
    EXPECT_EQ(clsLocation::GetMin(10.0 + 1.5 / 60), 2);  // 1.5 -> 2
    EXPECT_EQ(clsLocation::GetSec(-37.8136), -49);
    EXPECT_EQ(clsLocation::GetSec(144.9631), 47);

    struct Case {
        int h, m, s;
        const char* word;
        double value;
    } cases[] = {
        {37, 49, 0, "South", -(37 + 49 / 60.0)},
        {37, 49, 0, "south", 37 + 49 / 60.0},
        {144, 57, 47, "West", -(144 + 57 / 60.0 + 47 / 3600.0)},
        {10, 30, 0, "East", 10.5},
        {10, 30, 0, "North", 10.5},
        {0, 30, 0, "WEST", 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_DOUBLE_EQ(clsLocation::HourMinSecToDec(c.h, c.m, c.s, c.word), c.value);
    }
}

// A Locations.txt that an editor began with a UTF-8 byte-order mark keeps it,
// whichever line a save changes or adds; every byte the save did not change stays.
TEST(LocationTest, ASaveKeepsTheFilesByteOrderMark) {
    const QByteArray mark = "\xEF\xBB\xBF";
    const QByteArray lines = "Melbourne;-37.8136;144.9631;11\r\nSydney;-33.8688;151.2093;11\r\n";
    struct Case {
        const char* what;
        QByteArray before;
        const char* name;
        QByteArray after;
    } cases[] = {
        {"the first line", mark + lines, "Melbourne",
         mark + "Melbourne;-38;145;10\r\nSydney;-33.8688;151.2093;11\r\n"},
        {"another line", mark + lines, "Sydney",
         mark + "Melbourne;-37.8136;144.9631;11\r\nSydney;-38;145;10\r\n"},
        {"a new line", mark + lines, "Hobart", mark + lines + "Hobart;-38;145;10\r\n"},
        {"a file of the mark alone", mark, "Hobart", mark + "Hobart;-38;145;10\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(c.before);
        clsLocation current;
        current.loadLastLocation();
        // The mark is no part of the first name.
        if (c.before.size() > mark.size())
            EXPECT_EQ(current.LocationList().names().value(0), "Melbourne");
        current.setLocation(QString::fromLatin1(c.name), 10, 145, -38);
        current.SaveLocation();
        EXPECT_EQ(readFile().toStdString(), c.after.toStdString());
    }
}
