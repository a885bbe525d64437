/*
 * Checks the helpers that turn a moon age and a clsLocation into what the moon page shows and
 * edits. pictureNumber picks one of 30 pictures, found through picturePath, which needs
 * AppPaths::setResourceDir first; rotatesPicture decides the flip for southern latitudes.
 * editorTexts and summaryTexts split a location into degree, minute, hemisphere and offset texts.
 * readEditor goes the other way, turning an EditorInput into an EditedLocation or throwing
 * AppError. zoneStepUp and zoneStepDown give the text an offset arrow steps to, or an empty
 * optional when no step applies.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QLocale>

#include "platform/core/AppError.h"
#include "shell/AppPaths.h"
#include "sky/MoonPhaseHelpers.h"
#include "sky/clsLocation.h"
#include "sky/clsMoonCalc.h"

using namespace zelmora;
using namespace zelmora::sky;
namespace h = zelmora::sky::MoonPhaseHelpers;

// Plain rounding would send 0.4 and the tie 0.5 to 0, yet both land on 1. Other ties go to the
// even number: 2.5 gives 2 and 3.5 gives 4. The largest ages, 29.5 and 29.53, give 30, the top
// picture.
TEST(MoonPhaseHelpersTest, PictureNumberRoundsTiesToEvenAndNeverZero) {
    struct Case {
        float age;
        int n;
    } cases[] = {{0.0f, 1}, {0.4f, 1},      {0.5f, 1},      {1.5f, 2},   {2.5f, 2},
                 {3.5f, 4}, {14.0869f, 14}, {19.6175f, 20}, {29.5f, 30}, {29.53f, 30}};
    for (const Case& c : cases) EXPECT_EQ(h::pictureNumber(c.age), c.n) << c.age;
}

// Every age the calculator can give has its picture beside the program, and
// Qt's GIF reader loads it.
TEST(MoonPhaseHelpersTest, EveryAgeHasItsPicture) {
    // picturePath resolves against the resource folder, so the folder is set before any picture is
    // looked up.
    AppPaths::setResourceDir(QStringLiteral(ZELMORA_APP_FOLDER));
    const clsMoonCalc calc;
    // 60 days in steps of 0.05 is 1200 ages, more than two lunar cycles, so every age MoonAge
    // returns over that span is checked to map into 1 to 30.
    for (double day = 0; day < 60; day += 0.05) {
        const int n = h::pictureNumber(calc.MoonAge(36000 + day));
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 30);
    }
    for (int n = 1; n <= 30; ++n) {
        const QImage image(h::picturePath(n));
        ASSERT_FALSE(image.isNull()) << h::picturePath(n).toStdString();
        // The brightness test below splits each picture at column 80, which relies on this
        // 160-pixel width.
        EXPECT_EQ(image.size(), QSize(160, 160));
    }
}

// The pictures show what their number says: the lit part grows to full at
// day 15 and a waxing moon is lit on the right.
TEST(MoonPhaseHelpersTest, PicturesAreLitByAge) {
    AppPaths::setResourceDir(QStringLiteral(ZELMORA_APP_FOLDER));
    // Sums the grayscale value of every pixel in columns fromX up to, but not including, toX, over
    // all rows.
    auto brightness = [](int n, int fromX, int toX) {
        const QImage image = QImage(h::picturePath(n)).convertToFormat(QImage::Format_Grayscale8);
        double sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = fromX; x < toX; ++x) sum += image.pixelColor(x, y).value();
        return sum;
    };
    EXPECT_LT(brightness(1, 0, 160), brightness(4, 0, 160));
    EXPECT_LT(brightness(4, 0, 160), brightness(8, 0, 160));
    EXPECT_LT(brightness(8, 0, 160), brightness(15, 0, 160));
    EXPECT_GT(brightness(15, 0, 160), brightness(22, 0, 160));
    // Picture 8's right half must be more than three times as bright as its left; picture 22 must
    // be the reverse.
    EXPECT_GT(brightness(8, 80, 160), 3 * brightness(8, 0, 80));    // first quarter: right
    EXPECT_GT(brightness(22, 0, 80), 3 * brightness(22, 80, 160));  // last quarter: left
}

TEST(MoonPhaseHelpersTest, SouthOfTheEquatorRotates) {
    EXPECT_TRUE(h::rotatesPicture(-37));
    // Any latitude below zero, however small, rotates, while exactly zero does not.
    EXPECT_TRUE(h::rotatesPicture(-0.0001));
    EXPECT_FALSE(h::rotatesPicture(0));
    EXPECT_FALSE(h::rotatesPicture(51.5));
}

// 12 has no up step and -12 no down step, yet 13 and -13 still step both ways and 11.5 steps up to
// 12.5. Text that is not a number, or is a fraction other than a half or quarter hour, gives no
// step either way.
TEST(MoonPhaseHelpersTest, ZoneArrowsStopOnlyFromInsideTheRange) {
    struct Case {
        const char* text;
        const char* up;  // nullptr: unchanged
        const char* down;
    } cases[] = {
        {"12", nullptr, "11"},
        {"-12", "-11", nullptr},
        {"13", "14", "12"},
        {"-13", "-12", "-14"},
        {"0", "1", "-1"},
        {"+3", "4", "2"},
        {" 5 ", "6", "4"},
        {"abc", nullptr, nullptr},
        {"", nullptr, nullptr},
        // Half and quarter hours step by whole hours; other fractions are no zone.
        {"2.5", "3.5", "1.5"},
        {"5.75", "6.75", "4.75"},
        {"-3.5", "-2.5", "-4.5"},
        {"11.5", "12.5", "10.5"},
        {"2.4", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto up = h::zoneStepUp(c.text);
        const auto down = h::zoneStepDown(c.text);
        // A nullptr expectation means the arrow must return an empty optional, not the text
        // unchanged.
        if (c.up)
            EXPECT_EQ(up.value_or("<none>"), c.up);
        else
            EXPECT_FALSE(up.has_value());
        if (c.down)
            EXPECT_EQ(down.value_or("<none>"), c.down);
        else
            EXPECT_FALSE(down.has_value());
    }
}

TEST(MoonPhaseHelpersTest, EditorAndSummaryTexts) {
    struct Case {
        double lon, lat;
        const char *longDeg, *longMin, *latDeg, *latMin, *eastWest, *northSouth;
    } cases[] = {
        {144.9631, -37.8136, "144", "58", "37", "49", "East", "South"},
        {-74.006, 40.7128, "74", "0", "40", "43", "West", "North"},
        {144.9999, -0.9999, "145", "0", "1", "0", "East", "South"},  // 60' carried
        {0, 0, "0", "0", "0", "0", "West", "South"},                 // 0 is West and South
        {-0.5, 0.25, "0", "30", "0", "15", "West", "North"},
    };
    // For 144.9999 the minutes round to 60, and editorTexts carries them into the degree, so 145
    // and 0 are shown. A coordinate of exactly 0 shows as West and South. The indexes are 0 for
    // East or North and 1 otherwise.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lon << " " << c.lat);
        clsLocation l;
        l.setLocation("Here", -4, c.lon, c.lat);
        const auto e = h::editorTexts(l);
        EXPECT_EQ(e.longDegree, c.longDeg);
        EXPECT_EQ(e.longMinutes, c.longMin);
        EXPECT_EQ(e.latDegree, c.latDeg);
        EXPECT_EQ(e.latMinutes, c.latMin);
        EXPECT_EQ(e.hoursEastWest, c.eastWest);
        EXPECT_EQ(e.eastWestIndex, QString(c.eastWest) == "East" ? 0 : 1);
        EXPECT_EQ(e.northSouthIndex, QString(c.northSouth) == "North" ? 0 : 1);
        EXPECT_EQ(e.utcOffset, "-4");
        // Summary numbers follow the locale given: the C locale writes 144.9631, German writes
        // 144,9631.
        const auto s = h::summaryTexts(l, QLocale::c());
        EXPECT_EQ(s.eastWest, c.eastWest);
        EXPECT_EQ(s.northSouth, c.northSouth);
        EXPECT_EQ(s.timeZone, "-4");
    }
    clsLocation l;
    l.setLocation("Melbourne", 11, 144.9631, -37.8136);
    const auto german = h::summaryTexts(l, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(german.longitude, "144,9631");
    EXPECT_EQ(german.latitude, "-37,8136");
    EXPECT_EQ(h::summaryTexts(l, QLocale::c()).longitude, "144.9631");
}

TEST(MoonPhaseHelpersTest, EditorInputIsValidated) {
    // 33 degrees 30 minutes South reads as -33.5 and 151 degrees 15 minutes East as 151.25; the
    // sign comes from the hemisphere word, not the degree field.
    const h::EditorInput good{"Home", "33", "30", "South", "151", "15", "East", "10"};
    const h::EditedLocation l = h::readEditor(good);
    EXPECT_EQ(l.name, "Home");
    EXPECT_EQ(l.zone, 10);
    EXPECT_DOUBLE_EQ(l.latitude, -33.5);
    EXPECT_DOUBLE_EQ(l.longitude, 151.25);
    EXPECT_DOUBLE_EQ(
        h::readEditor({"Pole", "90", "0", "North", "180", "0", "West", "14"}).longitude, -180);
    EXPECT_EQ(h::readEditor({"Far", "0", "0", "North", "0", "0", "East", "-12"}).zone, -12);
    for (const double zone : {10.5, 5.75, -3.5, 12.75, -9.5})
        EXPECT_EQ(
            h::readEditor({"Z", "0", "0", "North", "0", "0", "East", QString::number(zone)}).zone,
            zone);

    // Fields left as shown keep the place's own figures; a changed one is read.
    sky::clsLocation shown;
    shown.setLocation("Perth", 8, 115.8613, -31.9523);
    const h::EditorInput same{"Perth", "31", "57", "South", "115", "52", "East", "9"};
    // Only the zone changed from 8 to 9. The coordinate fields still match shown's texts, so the
    // exact -31.9523 is kept, not the -31.95 that 31 degrees 57 minutes would give.
    EXPECT_EQ(h::readEditor(same, &shown).latitude, -31.9523);
    EXPECT_EQ(h::readEditor(same, &shown).longitude, 115.8613);
    // A changed minute or hemisphere makes the fields count: 31 58 South reads as -(31 + 58/60),
    // and East turned West gives -(115 + 52/60).
    const h::EditorInput moved{"Perth", "31", "58", "South", "115", "52", "West", "9"};
    EXPECT_DOUBLE_EQ(h::readEditor(moved, &shown).latitude, -(31 + 58 / 60.0));
    EXPECT_DOUBLE_EQ(h::readEditor(moved, &shown).longitude, -(115 + 52 / 60.0));

    // Each refused input must throw AppError with the given words in its description. A degree
    // with a fraction or a minus sign, minutes of 60 or more, and offsets of 15, -13, 5.45 or
    // 14.25 are all refused.
    struct Bad {
        h::EditorInput input;
        const char* message;
    } bad[] = {
        {{"", "33", "30", "South", "151", "15", "East", "10"}, "enter a name"},
        {{"A;B", "33", "30", "South", "151", "15", "East", "10"}, "cannot contain"},
        {{"Two\nlines", "33", "30", "South", "151", "15", "East", "10"}, "cannot contain"},
        {{"Home", "x", "30", "South", "151", "15", "East", "10"}, "latitude"},
        {{"Home", "33.5", "0", "South", "151", "15", "East", "10"}, "latitude"},
        {{"Home", "91", "0", "South", "151", "15", "East", "10"}, "latitude"},
        {{"Home", "90", "1", "South", "151", "15", "East", "10"}, "latitude"},
        {{"Home", "33", "60", "South", "151", "15", "East", "10"}, "latitude"},
        {{"Home", "-33", "30", "South", "151", "15", "East", "10"}, "latitude"},
        {{"Home", "33", "", "South", "151", "15", "East", "10"}, "latitude"},
        {{"Home", "33", "30", "South", "181", "15", "East", "10"}, "longitude"},
        {{"Home", "33", "30", "South", "151", "75", "East", "10"}, "longitude"},
        {{"Home", "33", "30", "South", "151", "15", "East", "15"}, "UTC offset"},
        {{"Home", "33", "30", "South", "151", "15", "East", "-13"}, "UTC offset"},
        {{"Home", "33", "30", "South", "151", "15", "East", "ten"}, "UTC offset"},
        {{"Home", "33", "30", "South", "151", "15", "East", "5.45"}, "UTC offset"},
        {{"Home", "33", "30", "South", "151", "15", "East", "14.25"}, "UTC offset"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.message);
        try {
            h::readEditor(b.input);
            // Reaching this line means the input was taken, and that is the failure.
            ADD_FAILURE() << "accepted";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.description().contains(b.message)) << e.description().toStdString();
        }
    }
}
