// An object name that makes a frame's file name longer than the file system
// allows (255 bytes, counted in UTF-8, not in characters): the name box says so
// as it is typed, and every picture the camera takes still lands, under a name
// shortened to fit that keeps the frame's exposure, ISO and number at its end;
// the run counts it and says that its names were shortened.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include "capture/PlannedRun.h"
#include "capture/frmAutomate.h"
#include "capture/frmCapture.h"
#include "mainwindow/tests/ProgramOnTheSimulators.h"
#include "testing/TestEnv.h"

using namespace zelmora;
namespace Msg = zelmora::platform::Msg;

namespace {

struct LongName {
    const char* what;
    QString name;
};
void PrintTo(const LongName& n, std::ostream* os) {
    *os << n.what;
}

// About 260 characters; and 80 of a script that takes three bytes each.
const LongName kLongNames[] = {
    {"TwoHundredSixtyCharacters", QStringLiteral("Road 3 ") + QString(253, u'M')},
    {"EightyCharactersOfThreeBytes", QString(80, QChar(0x661F))},
};

class LongObjectNames : public testenv::ProgramOnTheSimulators,
                        public ::testing::WithParamInterface<LongName> {
protected:
    capture::frmCapture* inCaptureMode() {
        connectToTheCamera();
        switchToCaptureMode();
        capture::frmCapture* cap = captureWindow();
        if (cap) cap->chkUseISO->setChecked(true);
        return cap;
    }
    // The name box, typed into; what the window says beside it (and the same
    // under where images go, on the exposure tabs).
    static QString typed(capture::frmCapture* cap, const QString& name) {
        cap->txtObjPrefix->setText(name);
        const QString beside = cap->lblNameTooLong->text();
        EXPECT_EQ(cap->lblSaveTarget->text().contains(capture::frmCapture::kNameTooLongText),
                  !beside.isEmpty());
        return beside;
    }
    // Every file that landed fits, is valid UTF-8, and ends with its frame's
    // exposure, ISO and number and the camera's number.
    void expectFitting(const QStringList& files, const QString& end) {
        for (const QString& f : files) {
            const QByteArray bytes = f.toUtf8();
            EXPECT_LE(bytes.size(), 255) << f.toStdString();
            EXPECT_FALSE(f.contains(QChar::ReplacementCharacter)) << "a character cut in half";
            EXPECT_TRUE(QRegularExpression(end).match(f).hasMatch()) << f.toStdString();
            // What is kept of the object name is where it starts.
            EXPECT_TRUE(f.startsWith(GetParam().name.left(20))) << f.toStdString();
        }
    }
};

// The name box says at once when the name is too long for a file name: by its
// bytes, so eighty characters of a three-byte script say it too.
TEST_P(LongObjectNames, TheNameBoxSaysSoAtOnce) {
    capture::frmCapture* cap = inCaptureMode();
    ASSERT_NE(cap, nullptr);
    EXPECT_FALSE(typed(cap, QStringLiteral("M31")).contains(capture::frmCapture::kNameTooLongText));
    EXPECT_TRUE(typed(cap, GetParam().name).contains(capture::frmCapture::kNameTooLongText));
    EXPECT_FALSE(
        typed(cap, GetParam().name.left(40)).contains(capture::frmCapture::kNameTooLongText));
}

// A Short run of two frames under the long name: both land, shortened, and are counted.
TEST_P(LongObjectNames, AShortRunLandsEveryFrame) {
    capture::frmCapture* cap = inCaptureMode();
    ASSERT_NE(cap, nullptr);
    setTv(QStringLiteral("1/10"));
    typed(cap, GetParam().name);
    const int cameraWindowWidth = frameOf(cameraWindow())->width();
    cap->TabStrip1->setCurrentIndex(0);  // "Short"
    cap->txtExpCount->setText(QStringLiteral("2"));
    cap->txtLeadIn->setText(QStringLiteral("0"));
    cap->txtTimeBetween->setText(QStringLiteral("0"));
    click(cap, "cbExpStart");
    ASSERT_TRUE(passUntil([cap] { return !cap->runActive(); }, 60'000));
    deliver();
    const QStringList files = filesIn(lights());
    ASSERT_EQ(files.size(), 2) << "Error in the trace: "
                               << testenv::traceLines().filter("Error:").join(" | ").toStdString();
    expectFitting(files, QStringLiteral("-0\\.1s-\\d+-[12]\\d{4}\\.JPG$"));
    EXPECT_EQ(cap->lblExpTaken->text(), QStringLiteral("Exposures Taken:2"));
    EXPECT_FALSE(cap->lblRunNotice->text().contains(QStringLiteral("missing")))
        << cap->lblRunNotice->text().toStdString();
    EXPECT_EQ(cap->lblRunNotice->text(), capture::PlannedRun::kNamesShortenedText);
    EXPECT_TRUE(tracedStart(capture::PlannedRun::kNamesShortenedText));
    // Camera Control says so too, in a note that does not stretch its window.
    auto* note = control<QLabel>(cameraWindow(), "lblSaveNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().contains(QStringLiteral("shortened"))) << note->text().toStdString();
    EXPECT_LE(frameOf(cameraWindow())->width(), cameraWindowWidth);
}

// A two-step sequence of bulb frames under the long name takes both.
TEST_P(LongObjectNames, ASequenceTakesEveryStep) {
    capture::frmCapture* cap = captureOnTheSerialCable();
    ASSERT_NE(cap, nullptr);
    cap->chkUseISO->setChecked(true);
    typed(cap, GetParam().name);
    const QString file = handWritten("two.txt", "1,3,0,0\r\n1,3,0,0\r\n");
    QPointer<capture::frmAutomate> seq = automateFrom(cap, 1);
    ASSERT_NE(seq, nullptr);
    load(seq, file);
    testenv::dialogs().expectMsgBox(QStringLiteral("Image Quality Setting not on RAW"), Msg::Yes);
    click(seq, "cbStart");
    ASSERT_TRUE(passUntil([&] { return seq && !seq->sequenceActive(); }, 120'000));
    deliver();
    const QStringList files = filesIn(lights());
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    expectFitting(files, QStringLiteral("-3s-\\d+-1\\d{4}\\.JPG$"));
    EXPECT_EQ(framesTaken(cap->lblRunNotice->text()), std::make_pair(2, 2))
        << cap->lblRunNotice->text().toStdString();
    EXPECT_TRUE(tracedStart(capture::PlannedRun::kNamesShortenedText));
}

INSTANTIATE_TEST_SUITE_P(Names, LongObjectNames, ::testing::ValuesIn(kLongNames),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
