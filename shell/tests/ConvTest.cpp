/*
 * Tests Conv's text and number conversions against tables of inputs and expected outputs:
 * half-even rounding, parsing whole numbers and booleans with the expected error numbers,
 * number-to-text in exponent and plain forms, whole-number input as typed, BGR colours and twips.
 * The last test checks AppPaths::join.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <limits>
#include <optional>
#include "platform/core/AppError.h"

#include "shell/AppPaths.h"
#include "shell/Conv.h"

using namespace zelmora;

TEST(ConvTest, RoundsHalfToEven) {
    // Exact halves go to the even neighbour: 2.5→2, 3.5→4, -2.5→-2. Values just off a half round
    // normally: 2.4999→2, 2.5001→3.
    const std::vector<std::pair<double, double>> cases = {{0.5, 0},   {1.5, 2},    {2.5, 2},
                                                          {3.5, 4},   {-0.5, 0},   {-1.5, -2},
                                                          {-2.5, -2}, {2.4999, 2}, {2.5001, 3}};
    for (auto [in, out] : cases) EXPECT_EQ(Conv::roundHalfEven(in), out) << in;
}

TEST(ConvTest, TextToWholeNumbers) {
    struct Case {
        QString text;
        std::int32_t value;  // when error == 0
        int error;
    };
    // Spaces are trimmed, exponents are accepted ("1e3"→1000), and fractions round half-even
    // ("2.5"→2, "3.5"→4). Empty or non-numeric text, trailing letters included, gives error 13.
    // "2147483648", one past the largest int32, gives 6, while INT32_MIN itself parses.
    const std::vector<Case> cases = {
        {"0", 0, 0},      {"-15", -15, 0},  {" 42 ", 42, 0},      {"40000", 40000, 0},
        {"2.5", 2, 0},    {"3.5", 4, 0},    {"abc", 0, 13},       {"", 0, 13},
        {"12abc", 0, 13}, {"1e3", 1000, 0}, {"2147483648", 0, 6}, {"-2147483648", INT32_MIN, 0},
    };
    for (const auto& c : cases) {
        if (c.error == 0) {
            EXPECT_EQ(Conv::parseInt32(c.text), c.value) << c.text.toStdString();
        } else {
            // Uses try/catch instead of EXPECT_THROW so the AppError's number can be checked.
            try {
                Conv::parseInt32(c.text);
                ADD_FAILURE() << "no error for " << c.text.toStdString();
            } catch (const AppError& e) {
                EXPECT_EQ(e.number(), c.error) << c.text.toStdString();
            }
        }
    }
    // 40000 fits int32 but not int16, so only parseInt16 throws here.
    EXPECT_THROW(Conv::parseInt16("40000"), AppError);
    EXPECT_EQ(Conv::parseInt16("-32768"), -32768);
}

TEST(ConvTest, TextToBoolean) {
    // "True"/"False" are accepted in any case and with surrounding spaces. The numeric texts "0",
    // "-1" and "1" are accepted too, but "2" throws, as do "yes" and the empty text.
    const std::vector<std::pair<QString, bool>> ok = {
        {"True", true}, {"true", true}, {"FALSE", false}, {"false", false},
        {"0", false},   {"-1", true},   {" True ", true}, {"1", true}};
    for (const auto& [text, value] : ok)
        EXPECT_EQ(Conv::parseBool(text), value) << text.toStdString();
    for (const QString bad : {"yes", "", "Truee", "2"})
        EXPECT_THROW(Conv::parseBool(bad), AppError) << bad.toStdString();
    EXPECT_EQ(Conv::boolText(true), "True");
    EXPECT_EQ(Conv::boolText(false), "False");
}

TEST(ConvTest, NumberTexts) {
    // At most 15 significant digits, so 0.1+0.2 prints "0.3". The exponent form, with sign and two
    // digits, appears below 0.0001 (1E-05) and from 1E+15 upward. 123456789012345, just under
    // 1E+15, stays plain.
    const std::vector<std::pair<double, QString>> cases = {{0, "0"},
                                                           {-37.8136, "-37.8136"},
                                                           {144.9999, "144.9999"},
                                                           {0.0001, "0.0001"},
                                                           {0.00001, "1E-05"},
                                                           {1.5e16, "1.5E+16"},
                                                           {123456789012345.0, "123456789012345"},
                                                           {0.1 + 0.2, "0.3"},
                                                           {-0.5, "-0.5"},
                                                           {1e15, "1E+15"}};
    for (const auto& [x, text] : cases) EXPECT_EQ(Conv::numberText(x), text) << x;
    // fixed pads to the given decimals and drops the sign of a value that rounds to zero: -0.001
    // gives "0.00".
    EXPECT_EQ(Conv::fixed(2.345, 2), "2.35");
    EXPECT_EQ(Conv::fixed(-0.001, 2), "0.00");
    EXPECT_EQ(Conv::parseDouble(Conv::numberText(-37.8136)), -37.8136);
}

// Plain decimal text: the same digits, never the exponent form.
TEST(ConvTest, PlainNumberTexts) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The same 15 digits as numberText, never in exponent form: 1.5e16 gives "15000000000000000".
    // -0, NaN and infinity all give "0".
    const std::vector<std::pair<double, QString>> cases = {{-37.8136, "-37.8136"},
                                                           {144.9631, "144.9631"},
                                                           {0, "0"},
                                                           {-0.0, "0"},
                                                           {1e-05, "0.00001"},
                                                           {-1.5e-7, "-0.00000015"},
                                                           {10, "10"},
                                                           {1.0 / 3, "0.333333333333333"},
                                                           {151.25, "151.25"},
                                                           {1.5e16, "15000000000000000"},
                                                           {nan, "0"},
                                                           {inf, "0"}};
    for (const auto& [x, text] : cases) EXPECT_EQ(Conv::plainNumberText(x), text) << x;
}

TEST(ConvTest, WholeNumbersAsTyped) {
    // Accepts one optional sign and surrounding spaces or tabs ("\t-05\t"→-5). It refuses
    // seven-digit text, decimals, exponents, doubled signs, inner spaces, and empty or sign-only
    // text.
    const std::vector<std::pair<QString, std::optional<int>>> cases = {
        {"0", 0},    {"+11", 11}, {" -12 ", -12},  {"999999", 999999}, {"1234567", {}},
        {"1.5", {}}, {"1e3", {}}, {"", {}},        {" ", {}},          {"+", {}},
        {"--1", {}}, {"1 2", {}}, {"\t-05\t", -5}, {"x1", {}}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(Conv::wholeNumber(text), value) << text.toStdString();
}

TEST(ConvTest, ColoursAreBgr) {
    // The low byte is red: 0x580030 splits into red 0x30=48, green 0 and blue 0x58=88.
    EXPECT_EQ(Conv::colorFromBgr(192), QColor(192, 0, 0));
    EXPECT_EQ(Conv::colorFromBgr(0x580030), QColor(48, 0, 88));
    EXPECT_EQ(Conv::bgrFromColor(QColor(48, 0, 88)), 0x580030u);
    EXPECT_EQ(Conv::pixelsToTwips(100), 1500);
    EXPECT_EQ(Conv::twipsToPixels(1500), 100);
    // 15 twips per pixel in these cases. -70/15 is about -4.67 and the expected result is -5, so
    // the conversion rounds to nearest instead of cutting toward zero.
    EXPECT_EQ(Conv::twipsToPixels(-70), -5);
}

TEST(ConvTest, PathJoin) {
    // Exactly one slash is kept at the joint, a backslash stays inside the name, and an empty base
    // gives the part alone.
    EXPECT_EQ(AppPaths::join("/app", "DataFiles"), "/app/DataFiles");
    EXPECT_EQ(AppPaths::join("/app/", "/DataFiles"), "/app/DataFiles");
    EXPECT_EQ(AppPaths::join("/app", "Thumbs", "a.jpg"), "/app/Thumbs/a.jpg");
    EXPECT_EQ(AppPaths::join("/app", "Medium\\Normal"), "/app/Medium\\Normal");
    EXPECT_EQ(AppPaths::join("", "x"), "x");
}
