/*
 * Checks the exposure arithmetic apart from any window. ExposureCalculation::calculate takes five
 * texts (brightness, film speed, reciprocity exponent, filter factor and f-ratio), each either a
 * list entry or a typed number. It returns ok with the exposure in seconds, its label and the
 * minutes and seconds for the capture window's boxes, or a refusal message. The fixed lists supply
 * the entries, and getParameter reads the number that leads an entry.
 */
#include <gtest/gtest.h>

#include "capture/ExposureCalculation.h"

using namespace zelmora::capture;

TEST(ExposureCalcTest, WorkedValues) {
    struct Case {
        QString m, s, p, ff, n;
        double seconds;
        QString label;
        int minutes;
        double boxSeconds;
    };
    // Cases pick entries by index, so reordering a list silently changes the values these cases
    // feed in.
    const auto& B = ExposureCalculation::brightnessList();
    const auto& R = ExposureCalculation::recipFailList();
    const auto& F = ExposureCalculation::filterFactorList();
    const std::vector<Case> cases = {
        // Outer corona: 100 x 1 / (100 x 1) = 1 s.
        {B[15], "100", R[6], F[0], "10", 1, "1 Secs ", 0, 1},
        // Galaxy outskirts at f/4: 2525.199 s = 42 min 5 s.
        {B[28], "400", R[6], F[0], "4", 2525.199, "42 Min 5 Secs", 42, 5},
        // Severe reciprocity failure: 1 s becomes 2^(1/0.6) - 1.
        {B[15], "100", R[0], F[0], "10", 2.1748, "2.1748 Secs ", 0, 2.1748},
        // A typed bare factor is taken whole.
        {B[15], "100", R[6], "2", "10", 2, "2 Secs ", 0, 2},
    };
    // The severe case works out as 2^(1/0.6) = 2^1.6667 = 3.1748, less 1, giving 2.1748 s.
    for (const auto& c : cases) {
        const ExposureCalculation r = ExposureCalculation::calculate(c.m, c.s, c.p, c.ff, c.n);
        ASSERT_TRUE(r.ok) << c.label.toStdString();
        EXPECT_NEAR(r.seconds, c.seconds, 1e-9) << c.label.toStdString();
        EXPECT_EQ(r.label, c.label);
        // Under a minute the label keeps up to four decimals plus a trailing space, and boxSeconds
        // keeps the fraction (2.1748). From a minute up, 2525.199 s splits into 42 whole minutes
        // and 5 whole seconds.
        EXPECT_EQ(r.boxMinutes, c.minutes);
        EXPECT_NEAR(r.boxSeconds, c.boxSeconds, 1e-9);
    }
}

TEST(ExposureCalcTest, EmptyZeroOrNonNumericGiveNoResult) {
    const auto& B = ExposureCalculation::brightnessList();
    const QString ok[5] = {B[15], "100", ExposureCalculation::recipFailList()[6],
                           ExposureCalculation::filterFactorList()[0], "10"};
    ASSERT_TRUE(ExposureCalculation::calculate(ok[0], ok[1], ok[2], ok[3], ok[4]).ok);
    // Each input in turn gets each bad text while the other four stay valid, so any refusal comes
    // from that one input alone.
    for (int i = 0; i < 5; ++i) {
        // The 400-digit run of nines must be refused rather than read as an enormous number.
        for (const QString bad : {QString(), QString("0"), QString("abc"), QString("16,5"),
                                  QString("2x"), QString("10 abc"), QString(400, u'9')}) {
            if (i == 0 && bad == "0") continue;  // a magnitude of 0 is a brightness
            QString in[5] = {ok[0], ok[1], ok[2], ok[3], ok[4]};
            in[i] = bad;
            const ExposureCalculation r =
                ExposureCalculation::calculate(in[0], in[1], in[2], in[3], in[4]);
            EXPECT_FALSE(r.ok) << i << " " << bad.toStdString();
            EXPECT_EQ(r.message, "Please ensure all drop down boxes have a valid value!");
        }
    }
}

TEST(ExposureCalcTest, EveryListEntryAndEveryPlainNumberIsRead) {
    using E = ExposureCalculation;
    const QString ok[5] = {E::brightnessList()[15], "100", E::recipFailList()[6],
                           E::filterFactorList()[0], "10"};
    const QStringList* lists[5] = {&E::brightnessList(), &E::filmSpeedList(), &E::recipFailList(),
                                   &E::filterFactorList(), &E::fRatioList()};
    for (int i = 0; i < 5; ++i) {
        // Besides every list entry, plain numbers with surrounding blanks, a plus sign, or no
        // digit on one side of the point must read, as must a number followed by the words of the
        // list's last entry.
        QStringList entries = *lists[i];
        entries << "0.5"
                << " 2 "
                << "+2"
                << ".5"
                << "3."
                << "4   " + lists[i]->last().section(' ', 1);
        // Only brightness accepts 0 and negative values.
        if (i == 0)
            entries << "0"
                    << "-1.5";
        for (const QString& entry : entries) {
            QString in[5] = {ok[0], ok[1], ok[2], ok[3], ok[4]};
            in[i] = entry;
            EXPECT_TRUE(E::calculate(in[0], in[1], in[2], in[3], in[4]).ok)
                << i << " " << entry.toStdString();
        }
    }
}

TEST(ExposureCalcTest, ListsAndParameters) {
    // These counts pin the list lengths that the indices above depend on.
    EXPECT_EQ(ExposureCalculation::brightnessList().size(), 35);
    EXPECT_EQ(ExposureCalculation::filmSpeedList().size(), 11);
    EXPECT_EQ(ExposureCalculation::recipFailList().size(), 7);
    EXPECT_EQ(ExposureCalculation::filterFactorList().size(), 43);
    EXPECT_EQ(ExposureCalculation::fRatioList().size(), 23);
    EXPECT_EQ(ExposureCalculation::getParameter("-10.8      Sun, full disk"), -10.8);
    EXPECT_EQ(ExposureCalculation::getParameter("0.85   (Kodak T-Max 100, 400)"), 0.85);
    EXPECT_EQ(ExposureCalculation::getParameter("1000000 Sun filter"), 1000000);
    // A text that does not start with a number reads as 0.
    EXPECT_EQ(ExposureCalculation::getParameter("x2"), 0);
}
