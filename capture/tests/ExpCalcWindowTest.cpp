// The exposure calculator as a user works it: typing into its boxes, moving
// on, pressing Calculate, with the capture window open to take the result.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "capture/CaptureWindows.h"
#include "capture/frmCapture.h"
#include "capture/frmExpCalc.h"
#include "capture/tests/FakeCameraLink.h"
#include "platform/os/IniSettingsStore.h"
#include "shell/Neighbours.h"
#include "shell/WindowRegistry.h"
#include "testing/TestEnv.h"

using namespace zelmora;
using namespace zelmora::capture;

namespace {

const QString kRefused = QStringLiteral("Please ensure all drop down boxes have a valid value!");

class ExpCalcWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settingsDir.isValid());
        platform::setSettings(std::make_shared<platform::IniSettingsStore>(settingsDir.path()));
        CameraLink::setInstance(std::make_shared<capture::testing::FakeCameraLink>());
        ShutterCable::setInstance(std::make_shared<ShutterCable>());
        registerWindows();
        capture = dynamic_cast<frmCapture*>(windows().load(Win::frmCapture));
        ASSERT_NE(capture, nullptr);
        capture->selectTab(2);
        calc = dynamic_cast<frmExpCalc*>(windows().load(Win::frmExpCalc));
        ASSERT_NE(calc, nullptr);
        calc->show();
        QApplication::setActiveWindow(calc);
        ASSERT_TRUE(QTest::qWaitForWindowActive(calc));
    }
    void TearDown() override {
        EXPECT_TRUE(testenv::dialogs().allUsed()) << "an expected box was not shown";
    }

    QComboBox* box(const char* name) { return calc->findChild<QComboBox*>(name); }
    // Clicks into the box, selects what is there and types over it, then
    // moves on with Tab as a user would.
    void type(const char* name, const QString& text) {
        QComboBox* b = box(name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b->lineEdit(), Qt::LeftButton);
        b->lineEdit()->selectAll();
        QTest::keyClicks(b->lineEdit(), text);
        QTest::keyClick(b->lineEdit(), Qt::Key_Tab);
    }
    void calculate() {
        QTest::mouseClick(calc->findChild<QPushButton*>("cbCalculate"), Qt::LeftButton);
    }
    // As text gtest prints.
    std::string result() { return calc->findChild<QLabel*>("lblExposure")->text().toStdString(); }
    std::string shown(const char* name) { return box(name)->currentText().toStdString(); }
    std::string minutesBox() { return capture->txtExpMin->text().toStdString(); }
    std::string secondsBox() { return capture->txtExpSec->text().toStdString(); }

    QTemporaryDir settingsDir;
    frmCapture* capture = nullptr;
    frmExpCalc* calc = nullptr;
};

}  // namespace

TEST_F(ExpCalcWindow, TypedFiguresAreUsedAsTyped) {
    // Each typed figure is also the first characters of a list entry with another value.
    struct Case {
        QString m, s, p, ff, n;
        QString shown;      // in the box after moving on
        const char* which;  // the box
        QString label;      // by hand: N^2 FF / (S 2.512^(9 - M)), 4 places
        QString minutes, seconds;
    };
    const std::vector<Case> cases = {
        // 100 / 2.512^5.6 (a filter of factor 100, not the D6.0 sun filter)
        {"3.4", "100", "1", "100", "10", "100", "cbFilterFactor", "0.5753 Secs ", "0", "1"},
        // 36 / (800 x 2.512^-7.5) at f/6, not f/6.3
        {"16.5", "800", "1", "1", "6", "6", "cbFRatio", "45.0153 Secs ", "0", "45"},
        // 25 / (800 x 2.512^-7.5) at f/5, not f/5.6
        {"16.5", "800", "1", "1", "5", "5", "cbFRatio", "31.2606 Secs ", "0", "31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        type("cbBrightness", c.m);
        type("cbFilmSpeed", c.s);
        type("cbRecipFail", c.p);
        type("cbFilterFactor", c.ff);
        type("cbFRatio", c.n);
        EXPECT_EQ(shown(c.which), c.shown.toStdString());
        calculate();
        EXPECT_EQ(result(), c.label.toStdString());
        EXPECT_EQ(minutesBox(), c.minutes.toStdString());
        EXPECT_EQ(secondsBox(), c.seconds.toStdString());
    }

    // A reciprocity exponent of 0 stays 0 (not "0.60 (Severe)") and has no result.
    type("cbRecipFail", "0");
    EXPECT_EQ(shown("cbRecipFail"), "0");
    testenv::dialogs().expectMsgBox(kRefused);
    calculate();
    EXPECT_EQ(minutesBox(), "0");
    EXPECT_EQ(secondsBox(), "31");
}

TEST_F(ExpCalcWindow, AnUnreadableEntryGivesTheMessageAndClearsTheResult) {
    type("cbBrightness", "16.5");
    type("cbFilmSpeed", "800");
    type("cbRecipFail", "1");
    type("cbFilterFactor", "1");
    type("cbFRatio", "10");
    calculate();
    ASSERT_EQ(result(), "2 Min 5 Secs");

    struct Case {
        const char* box;
        QString text;
    };
    for (const Case& c : {Case{"cbBrightness", "abc"}, Case{"cbBrightness", "16,5"},
                          Case{"cbBrightness", "16.5 abc"}, Case{"cbFilmSpeed", "800 ISO"},
                          Case{"cbFilterFactor", "2x"}, Case{"cbFRatio", "f/10"}}) {
        SCOPED_TRACE(std::string(c.box) + " " + c.text.toStdString());
        const QString before = box(c.box)->currentText();
        type(c.box, c.text);
        testenv::dialogs().expectMsgBox(kRefused);
        calculate();
        EXPECT_EQ(result(), "");
        // The capture window keeps the last result it was given.
        EXPECT_EQ(minutesBox(), "2");
        EXPECT_EQ(secondsBox(), "5");
        type(c.box, before);
        calculate();
        EXPECT_EQ(result(), "2 Min 5 Secs");
    }

    // An entry as the list gives it, and a number with the list's words, are read.
    box("cbBrightness")->setCurrentIndex(24);  // "16.5      Nebulae, bright ..."
    calculate();
    EXPECT_EQ(result(), "2 Min 5 Secs");
    type("cbFilterFactor", "2 Neutral density 2x (0.3)");
    calculate();
    EXPECT_EQ(result(), "4 Min 10 Secs");
}
