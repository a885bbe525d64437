/*
 * A countdown widget: a "Count Down" group box holding a reason label, a large time label and a
 * Voice check box, driven by a timer that ticks once a second after StartCoundown. Each tick works
 * out the seconds left from the monotonic clock against startMs_ and countdowntime_, and shows
 * them as hh:mm:ss. With voice on, it speaks some values by turning their digits into word .wav
 * files played through SoundService, waiting for the playback at whole minutes from 2 to 6. At
 * zero the timer stops, CountDownFinished is emitted and the reason is cleared. The voice choice
 * is read from Settings at construction and saved once at terminate.
 */
#include "capture/ctlCountDown.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <cmath>

#include "platform/os/Media.h"
#include "platform/time/Clock.h"
#include "platform/time/Timer.h"
#include "shell/AppPaths.h"
#include "shell/Conv.h"
#include "shell/Globals.h"
#include "shell/ProgramState.h"

namespace zelmora::capture {

namespace {
// Indexed by digit minus '1', so "one" is at 0; a zero digit has no word and says nothing.
const char* const kOnes[] = {"one", "two",   "three", "four", "five",
                             "six", "seven", "eight", "nine"};
// Indexed by the second digit of a pair that starts with 1.
const char* const kTeens[] = {"ten",     "eleven",  "twelve",    "thirteen",  "fourteen",
                              "fifteen", "sixteen", "seventeen", "eightteen", "nineteen"};
// Indexed by the first digit minus '2', covering 20 to 90.
const char* const kTens[] = {"twenty", "thirty",  "fourty", "fifty",
                             "sixty",  "seventy", "eighty", "ninety"};

// Gives only the file name; PlayWave joins it to the WavFiles folder.
QString wav(const char* word) {
    return QString::fromLatin1(word) + QStringLiteral(".wav");
}

// Any character other than 1 to 9 appends nothing.
void words1(QChar c, QStringList& out) {
    if (c >= u'1' && c <= u'9') out << wav(kOnes[c.unicode() - '1']);
}

// Reads exactly two characters. For example "47" gives the tens word for 4 and then "seven.wav",
// "15" gives the teens word at index 5, "05" gives "five.wav", and "00" gives nothing.
void words2(const QString& t, QStringList& out) {
    const QChar a = t[0], b = t[1];
    if (a == u'1') {
        if (b >= u'0' && b <= u'9') out << wav(kTeens[b.unicode() - '0']);
    } else if (a >= u'2' && a <= u'9') {
        out << wav(kTens[a.unicode() - '2']);
        words1(b, out);
    } else if (a == u'0') {
        words1(b, out);
    }
}

// Splits the digits into groups of three from the right, recursing on each group. For "1234567":
// n=7 and lead=1, so "one" is followed by scale index (7-1)/3-1=1, "million". Then "234567" gives
// "two hundred thirty four thousand" and "567" follows. Over 15 digits, nothing is said.
void words(const QString& t, QStringList& out) {
    const int n = int(t.size());
    if (n == 1) {
        words1(t[0], out);
    } else if (n == 2) {
        words2(t, out);
    } else if (n == 3) {
        // A leading zero drops the "hundred", so "045" says only forty five.
        if (t[0] != u'0') {
            words1(t[0], out);
            out << wav("hundred");
        }
        words2(t.mid(1), out);
    } else if (n >= 4 && n <= 15) {
        // The leading group holds 1 to 3 digits, so the rest is whole groups of three.
        const int lead = n % 3 == 0 ? 3 : n % 3;
        const QString head = t.left(lead);
        words(head, out);
        // A group of zeros says nothing, nor its scale word ("1000000" is "one million").
        if (head.count(u'0') != head.size()) {
            static const char* const kScale[] = {"thousand", "million", "billion", "trillion"};
            // With at most 15 digits, the index runs from 0 to 3; for example n=15 and lead=3 give
            // 12/3-1=3.
            out << wav(kScale[(n - lead) / 3 - 1]);
        }
        words(t.mid(lead), out);
    }
}
}  // namespace

ctlCountDown::ctlCountDown(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ctlCountDown"));
    resize(270, 110);
    Frame5 = new QGroupBox(QStringLiteral("Count Down"), this);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    Frame5->setGeometry(0, 0, 270, 110);
    lblCountReason = new QLabel(Frame5);
    lblCountReason->setObjectName(QStringLiteral("lblCountReason"));
    lblCountReason->setGeometry(10, 20, 250, 18);
    timeLeft = new QLabel(Frame5);
    timeLeft->setObjectName(QStringLiteral("timeLeft"));
    timeLeft->setGeometry(10, 40, 180, 50);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(24);
    f.setBold(true);
    timeLeft->setFont(f);
    timeLeft->setText(QStringLiteral("00:00"));
    chVoice = new QCheckBox(Frame5);
    chVoice->setObjectName(QStringLiteral("chVoice"));
    chVoice->setToolTip(QStringLiteral("Provides voice and visual count down."));
    chVoice->setGeometry(200, 55, 20, 20);
    Label7 = new QLabel(QStringLiteral("Voice"), Frame5);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setGeometry(222, 55, 40, 20);
    tmrCountDown = new platform::Timer(this);
    tmrCountDown->setObjectName(QStringLiteral("tmrCountDown"));
    // An interval of 0 is how this control keeps the timer idle until StartCoundown.
    tmrCountDown->setInterval(0);
    connect(tmrCountDown, &platform::Timer::timeout, this, [this] { tmrCountDown_Timer(); });
    connect(chVoice, &QCheckBox::toggled, this, [this] { chVoice_Click(); });

    // Start of the control.
    waitforVoice_ = false;
    // Off unless the Options "voice" setting says otherwise.
    chVoice->setChecked(
        Settings::getBool(QStringLiteral("Options"), QStringLiteral("voice"), false));
    chVoice_Click();  // an unchanged box raises no toggled signal
    // The key is read as it stands; with no setting, alarm.wav in the WavFiles folder is used.
    sAlarmWavFile_ = Settings::get(QStringLiteral("DSLRControl"), QStringLiteral("AlramWav"),
                                   AppPaths::join(wavFolder(), QStringLiteral("alarm.wav")));
    ChangeColor();
}

// The terminated_ guard keeps the setting from being saved twice if terminate already ran.
ctlCountDown::~ctlCountDown() {
    UserControl_Terminate();
}

void ctlCountDown::UserControl_Terminate() {
    if (terminated_) return;
    terminated_ = true;
    Settings::save(QStringLiteral("Options"), QStringLiteral("voice"),
                   chVoice->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

QString ctlCountDown::wavFolder() {
    return AppPaths::join(AppPaths::resourceDir(), QStringLiteral("WavFiles"));
}

void ctlCountDown::setCountDownReason(const QString& reason) {
    lblCountReason->setText(reason);
}
QString ctlCountDown::CountDownReason() const {
    return lblCountReason->text();
}
QString ctlCountDown::timeLeftText() const {
    return timeLeft->text();
}
bool ctlCountDown::counting() const {
    return tmrCountDown->isRunning();
}

void ctlCountDown::chVoice_Click() {
    voiceEnabled_ = chVoice->isChecked();
}

// Elapsed time is measured from this moment, so the tick near 1000 ms shows countdowntime_ minus
// 1.
void ctlCountDown::StartCoundown() {
    startMs_ = platform::clock().monotonicMs();
    tmrCountDown->setInterval(1000);
}

// Resets the display to "00:00" rather than the hh:mm:ss form that ticks show.
void ctlCountDown::StopCountdown() {
    tmrCountDown->setInterval(0);
    timeLeft->setText(QStringLiteral("00:00"));
}

// Example: with countdowntime_=125 and 4980 ms gone, llround gives 5 and 120 is shown as
// "00:02:00". That is a Sync milestone, so "one", "hundred" and "twenty" are played and waited
// for.
void ctlCountDown::tmrCountDown_Timer() {
    // A tick due while a waited-for word still plays is dropped: the next
    // tick shows the right time anyway.
    if (inTick_) return;
    inTick_ = true;
    waitforVoice_ = false;
    // Rounded monotonic seconds: timer jitter cannot repeat or skip a value,
    // and a change of the wall clock cannot shift the display.
    const qint64 elapsedMs = platform::clock().monotonicMs() - startMs_;
    const auto elapsed = static_cast<std::int32_t>(std::llround(double(elapsedMs) / 1000.0));
    lRemainingSeconds_ = countdowntime_ - elapsed;
    timeLeft->setText(secsToTime(lRemainingSeconds_));
    if (voiceEnabled_) {
        const Milestone m = milestone(lRemainingSeconds_);
        if (m != Milestone::None) {
            waitforVoice_ = m == Milestone::Sync;
            // A false result means the control may already be deleted, so the tick returns without
            // touching any member.
            if (!speak(QString::number(lRemainingSeconds_))) return;
            waitforVoice_ = false;
        }
    }
    // The check is <= 0 because rounding or a late tick can step past zero. CountDownFinished is
    // emitted before the reason is cleared.
    if (lRemainingSeconds_ <= 0) {
        tmrCountDown->setInterval(0);
        emit CountDownFinished();
        setCountDownReason(QString());
    }
    inTick_ = false;
}

// Sync marks whole minutes from 2 to 6. Async marks 60, 30, 20 and 1 to 10. Every other value is
// silent.
ctlCountDown::Milestone ctlCountDown::milestone(std::int32_t r) {
    switch (r) {
        case 360:
        case 300:
        case 240:
        case 180:
        case 120:
            return Milestone::Sync;
        case 60:
        case 30:
        case 20:
            return Milestone::Async;
        default:
            // Only values of 1 or more are ever spoken.
            return r >= 1 && r <= 10 ? Milestone::Async : Milestone::None;
    }
}

// For example, 3725 gives h=1, m=2, s=5, shown as "01:02:05".
QString ctlCountDown::secsToTime(std::int64_t n) {
    const std::int64_t h = n / 3600;
    const std::int64_t m = (n / 60) % 60;
    const std::int64_t s = n % 60;
    return Conv::zeroPadded(double(h), 2) + u':' + Conv::zeroPadded(double(m), 2) + u':' +
           Conv::zeroPadded(double(s), 2);
}

QStringList ctlCountDown::wordsFor(const QString& digits) {
    QStringList out;
    // Only digits are spoken: a sign or any other character says nothing at
    // all (a "-51" would otherwise come out as "hundred fifty one").
    for (const QChar c : digits)
        if (c < u'0' || c > u'9') return out;
    words(digits, out);
    return out;
}

// The result of speak is ignored, and playback waits or not according to the current
// waitforVoice_.
void ctlCountDown::NumericParseTextForSound(const QString& text) {
    speak(text);
}

// Returns false only when the control is gone or the program is ending. Stopping the countdown
// mid-number drops the rest of the words, yet still returns true.
bool ctlCountDown::speak(const QString& digits) {
    // A word waited for lets events run: the window may close, and this
    // control go with it, or the program end, before the next word. A
    // countdown stopped meanwhile (its run stopped, its window closing) says
    // no more of its number.
    const QPointer<ctlCountDown> self(this);
    const bool wasCounting = counting();
    for (const QString& w : wordsFor(digits)) {
        PlayWave(w);
        if (!self || platform::shuttingDown()) return false;
        if (wasCounting && !counting()) break;
    }
    return true;
}

// Only a text that is exactly one of these keys plays anything.
void ctlCountDown::SymbolParseTextForSound(const QString& text) {
    static const QHash<QString, QString> kSymbols = {{"$", "dollars.wav"},
                                                     {".", "dot.wav"},
                                                     {"%", "percent.wav"},
                                                     {"#", "number.wav"},
                                                     {"&", "cents.wav"}};
    if (kSymbols.contains(text)) PlayWave(kSymbols.value(text));
}

// waitforVoice_ decides whether playback is waited for. Mute plays nothing.
void ctlCountDown::PlayWave(const QString& fileName) {
    if (state().bMute) return;
    platform::SoundService::instance().play(AppPaths::join(wavFolder(), fileName), waitforVoice_);
}

// The alarm is never waited for, and an empty path plays nothing.
void ctlCountDown::SoundAlarm() {
    if (sAlarmWavFile_.isEmpty() || state().bMute) return;
    platform::SoundService::instance().play(sAlarmWavFile_, false);
}

// The colour comes from state().lForeColor in BGR order. Only the time label, the frame and the
// Voice label change; the reason label and the check box keep their own palettes.
void ctlCountDown::ChangeColor() {
    const QColor c = Conv::colorFromBgr(state().lForeColor);
    for (QWidget* w : {static_cast<QWidget*>(timeLeft), static_cast<QWidget*>(Frame5),
                       static_cast<QWidget*>(Label7)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, c);
        w->setPalette(p);
        w->update();
    }
}

}  // namespace zelmora::capture
