#include <gtest/gtest.h>

#include "platform/os/SettingsStore.h"
#include "shell/Globals.h"
#include "testing/TestEnv.h"

using namespace zelmora;

TEST(SettingsTest, IntegersAsStoredTexts) {
    struct Case {
        QString stored;
        std::int32_t expect;
        bool error;
    };
    const std::vector<Case> cases = {
        {"0", 0, false},         {"-15", -15, false}, {" 42 ", 42, false},
        {"40000", 40000, false}, {"abc", 0, true},
    };
    for (const auto& c : cases) {
        Settings::save("Options", "Value", c.stored);
        try {
            const std::int32_t got = Settings::getInt("Options", "Value", "0");
            EXPECT_FALSE(c.error) << c.stored.toStdString();
            EXPECT_EQ(got, c.expect) << c.stored.toStdString();
        } catch (const AppError& e) {
            EXPECT_TRUE(c.error) << c.stored.toStdString();
            EXPECT_EQ(e.number(), 13);
        }
    }
}

namespace {
const QStringList kYes = {"True", "true", "TRUE", "1", "-1", " True "};
const QStringList kNo = {"False", "false", "FALSE", "0", " 0 "};
const QStringList kUnreadable = {"yes", "no", "on", "off", "2", "", "Truee", "0.5"};

// The settings file edited by hand, past the program's own saves.
void byHand(const QString& section, const QString& key, const QString& text) {
    platform::settings().save(kAppName, section, key, text);
}
}  // namespace

// A yes/no setting reads as what it says however it is written; a text that is
// no yes/no gives the default and is named in the trace, every time it is read.
TEST(SettingsTest, YesNoReadsAsWrittenAndWhatCannotBeReadIsNamed) {
    testenv::enableTrace();
    for (const bool fallback : {false, true}) {
        for (const auto& [texts, value] : {std::pair{kYes, true}, std::pair{kNo, false}})
            for (const QString& text : texts) {
                byHand("Options", "Value", text);
                const Settings::YesNo read = Settings::readBool("Options", "Value", fallback);
                EXPECT_EQ(read.value, value) << text.toStdString();
                EXPECT_FALSE(read.notUsed) << text.toStdString();
                EXPECT_EQ(Settings::notUsedList(), QStringList{});
            }
        for (const QString& text : kUnreadable) {
            byHand("Options", "Value", text);
            const Settings::YesNo read = Settings::readBool("Options", "Value", fallback);
            EXPECT_EQ(read.value, fallback) << text.toStdString();
            EXPECT_EQ(read.notUsed, text);
            EXPECT_EQ(testenv::traceLines().last(),
                      "Setting Options/Value = " + text + " is not True or False and was not used");
            EXPECT_EQ(Settings::notUsedList(), QStringList{"Options/Value = " + text});
            Settings::settled("Options", "Value");
        }
    }
    // Absent: the default, with nothing named.
    EXPECT_TRUE(Settings::getBool("Options", "Absent", true));
    EXPECT_FALSE(Settings::getBool("Options", "Absent", false));
}

// Saving a yes/no leaves the text as the user wrote it unless the value changes;
// a text that was not used stays until a save changes the value in force, or the
// user sets it.
TEST(SettingsTest, ASaveRewritesWhatTheUserWroteOnlyWhenTheValueChanges) {
    for (const auto& [texts, value] : {std::pair{kYes, true}, std::pair{kNo, false}})
        for (const QString& text : texts) {
            byHand("DSUSB", "Enabled", text);
            ASSERT_EQ(Settings::getBool("DSUSB", "Enabled", !value), value);
            Settings::saveBool("DSUSB", "Enabled", value);
            Settings::save("dsusb", "ENABLED", value ? "1" : "0");  // keys in any case
            EXPECT_EQ(Settings::get("DSUSB", "Enabled", ""), text);
            Settings::save("DSUSB", "Enabled", value ? "0" : "1");
            EXPECT_EQ(Settings::get("DSUSB", "Enabled", ""), value ? "0" : "1");
        }
    for (const QString& text : kUnreadable) {
        byHand("Serialdata", "SerialEnabled", text);
        ASSERT_FALSE(Settings::getBool("Serialdata", "SerialEnabled", false));
        Settings::saveBool("Serialdata", "SerialEnabled", false);
        EXPECT_EQ(Settings::get("Serialdata", "SerialEnabled", ""), text);
        Settings::saveBool("Serialdata", "SerialEnabled", true);
        EXPECT_EQ(Settings::get("Serialdata", "SerialEnabled", ""), "True");
        EXPECT_EQ(Settings::notUsedText("Serialdata", "SerialEnabled"), std::nullopt);

        byHand("Serialdata", "SerialEnabled", text);
        ASSERT_FALSE(Settings::getBool("Serialdata", "SerialEnabled", false));
        Settings::settled("Serialdata", "SerialEnabled");  // the user chose
        Settings::saveBool("Serialdata", "SerialEnabled", false);
        EXPECT_EQ(Settings::get("Serialdata", "SerialEnabled", ""), "False");
    }
    // A key not read as a yes/no is written as given.
    Settings::save("Options", "Delay", "1");
    Settings::save("Options", "Delay", "-1");
    EXPECT_EQ(Settings::get("Options", "Delay", ""), "-1");
}

// A number that cannot be read, or is out of range, is named the same way and
// kept as written while the value in force in its place is saved.
TEST(SettingsTest, ANumberNotUsedIsNamedAndKept) {
    testenv::enableTrace();
    const auto fits = [](std::int32_t n) { return n >= 0 && n <= 7; };
    for (const auto& [text, why] :
         {std::pair{"abc", "not a number"}, std::pair{"9", "out of range"},
          std::pair{"99999999999", "out of range"}}) {
        byHand("lptdata", "FullPressPina", text);
        EXPECT_EQ(Settings::readNumber("lptdata", "FullPressPina", "0", "3", fits), std::nullopt);
        EXPECT_EQ(testenv::traceLines().last(),
                  QStringLiteral("Setting lptdata/FullPressPina = %1 is %2 and was not used")
                      .arg(text, why));
        Settings::saveInt("lptdata", "FullPressPina", 3);
        EXPECT_EQ(Settings::get("lptdata", "FullPressPina", ""), text);
    }
    Settings::saveInt("lptdata", "FullPressPina", 4);
    EXPECT_EQ(Settings::get("lptdata", "FullPressPina", ""), "4");
    EXPECT_EQ(Settings::readNumber("lptdata", "FullPressPina", "0", "4", fits), 4);
}

TEST(SettingsTest, DefaultsAreReadNotWritten) {
    testenv::memSettings().clearWrites();
    EXPECT_EQ(Settings::getInt("Options", "Color", "192"), 192);
    EXPECT_FALSE(Settings::getBool("XhairType", "BullsEye", false));
    EXPECT_TRUE(testenv::memSettings().writes().empty());
    Settings::saveBool("XhairType", "BullsEye", true);
    EXPECT_EQ(Settings::get("XhairType", "BullsEye", ""), "True");
    Settings::saveApp("Moonphase", "Location", "TimeZone", "+11");
    EXPECT_EQ(Settings::getApp("Moonphase", "Location", "TimeZone", ""), "+11");
    EXPECT_EQ(Settings::get("Location", "TimeZone", "none"), "none");
}
