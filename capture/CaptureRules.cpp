/*
 * Holds the capture window's rules as pure functions over box texts and flags, so they run without
 * widgets. Numbers are parsed through Conv. Its AppError either propagates (longSeconds,
 * totalExposure) or is caught and read as invalid (needsGapWarning, mirrorDelayValid). The pre-run
 * checks gather every failing message, in display order, into one CheckResult; the gap question is
 * a step there but does not clear ok. The tab rules return only the changes to make, and the
 * naming and save-target helpers produce the stems, folders and control switches a run hands the
 * control.
 */
#include "capture/CaptureRules.h"

#include "platform/core/AppError.h"
#include "platform/os/Dialogs.h"
#include "platform/os/FileNames.h"
#include "shell/AppPaths.h"
#include "shell/Conv.h"

namespace zelmora::capture::rules {

using platform::Msg::Exclamation;

// Empty boxes read as "00". Minutes are widened to 64 bits before multiplying so that an overflow
// can be detected: 35791395 minutes gives 2147483700, which is just past INT32_MAX.
double longSeconds(const QString& minutes, const QString& seconds) {
    const std::int32_t m = Conv::parseInt32(minutes.isEmpty() ? QStringLiteral("00") : minutes);
    const std::int32_t s = Conv::parseInt32(seconds.isEmpty() ? QStringLiteral("00") : seconds);
    const std::int64_t whole = std::int64_t(m) * 60;
    if (whole > INT32_MAX || whole < INT32_MIN) Conv::toInt32(double(whole));  // raises 6
    return double(whole) + s;
}

// The between, count and lead-in boxes are parsed before the zero-count test, so a non-number
// still raises when the count is 0. Example: count 3, between 10, lead-in 5, a counted mirror
// delay of 2 and exposure 30 give gaps 2*10+5 = 25 and a total of (2+30)*3+25 = 121.
std::int32_t totalExposure(const QString& count, const QString& between, const QString& leadIn,
                           const QString& mirrorDelay, bool mirrorCounts, double exposure) {
    const std::int32_t b = Conv::parseInt32(between);
    const std::int32_t n = Conv::parseInt32(count);
    const std::int32_t l = Conv::parseInt32(leadIn);
    const std::int32_t d = mirrorCounts ? Conv::parseInt32(mirrorDelay) : 0;
    if (n == 0) return 0;
    // The gap sum is formed in 64 bits and then passed through Conv::toInt32, which raises if the
    // sum leaves the 32-bit range.
    const std::int32_t gaps = Conv::toInt32(double(std::int64_t(n - 1) * b + l));
    return Conv::toInt32((d + exposure) * n + gaps);
}

QString totalLabel(std::int32_t total, bool longTab) {
    return (longTab ? QStringLiteral("Total Exp Time: ")
                    : QStringLiteral("Total Approx Exp Time: ")) +
           QString::number(total) + QStringLiteral(" secs");
}

// Only 1 to 7 seconds trigger the warning: "5" warns, while "8" and "0" do not. A text that does
// not parse as a 16-bit number never warns.
bool needsGapWarning(const QString& between, bool checkGap, bool connected) {
    if (!checkGap || !connected) return false;
    try {
        const std::int16_t b = Conv::parseInt16(between);
        return b > 0 && b < 8;
    } catch (const AppError&) {
        return false;
    }
}

bool mirrorDelayValid(const QString& text) {
    try {
        const std::int16_t v = Conv::parseInt16(text);
        return v >= 1 && v <= 59;
    } catch (const AppError&) {
        return false;
    }
}

namespace {
const QString kNoDirectory = QStringLiteral(
    "You have chosen to download images to the PC but have not specified a download directory. Go "
    "to the File Naming TAB and choose a download directory.");
const QString kBadDirectory = QStringLiteral(
    "You have chosen to download images to the PC but the directory you have specified is invalid. "
    "Go to the File Naming TAB and choose a valid download directory.");

// Appends a message step and marks the whole check failed. Callers carry on afterwards, so one
// pass can report several problems.
void fail(CheckResult& r, const QString& text, int style) {
    r.steps.push_back({text, style, false});
    r.ok = false;
}
// Runs only when images go to the PC. The two tests are independent, so one input can add both
// messages.
void folderChecks(CheckResult& r, const RunInputs& in) {
    if (!in.pictoPC) return;
    if (in.directory.isEmpty()) fail(r, kNoDirectory, Exclamation);
    if (!in.directoryExists) fail(r, kBadDirectory, Exclamation);
}
// The question is offered only when images stay off the PC. It is a step for the caller to ask,
// not a failure.
void gapQuestion(CheckResult& r, const RunInputs& in) {
    if (in.gapWarning && !in.pictoPC) r.steps.push_back({kGapQuestion, 0, true});
}
// Images neither downloaded nor kept on the card would be lost.
void saveTargetCheck(CheckResult& r, const RunInputs& in) {
    if (in.connected && !in.pictoPC && !in.pictoCam) fail(r, kNoSaveTarget, Exclamation);
}
}  // namespace

// The steps appear in the order they are added here. Bulb is judged only while connected, because
// tv is read only then. The gap question always comes last.
CheckResult shortRunChecks(const RunInputs& in) {
    CheckResult r;
    if (!in.connected) fail(r, kNoCamera, Exclamation);
    if (in.expCount.isEmpty() || in.expCount == QStringLiteral("0"))
        fail(r, QStringLiteral("Enter Valid Values in the No Exposures entry field!"), 0);
    if (in.connected && in.tv == QStringLiteral("Bulb"))
        fail(r,
             QStringLiteral("Your Camera is currently set to Bulb Mode. Choose a Tv setting other "
                            "than Bulb and try again!"),
             Exclamation);
    folderChecks(r, in);
    saveTargetCheck(r, in);
    if (in.cameraMirrorLock)
        fail(r,
             QStringLiteral("You currently Mirror Lock Turned on. Turn off Mirror Lock in your "
                            "camera and try again."),
             Exclamation);
    gapQuestion(r, in);
    return r;
}

// Unlike the short checks, a missing camera is not itself a failure here. The mirror-lock tests
// compare the camera with the checkbox only while connected, and the DSUSB test runs either way.
CheckResult longRunChecks(const RunInputs& in) {
    CheckResult r;
    if (in.expMin.isEmpty() || in.expSec.isEmpty())
        fail(r,
             QStringLiteral("Enter Valid Values in the Exposure Control Min & Sec entry fields!"),
             0);
    else if (in.expTime <= 0)  // a negative time is as unusable as none
        fail(r, QStringLiteral("Exposure Time Cannot be 0 seconds!"), 0);
    folderChecks(r, in);
    saveTargetCheck(r, in);
    gapQuestion(r, in);
    if (in.connected && in.cameraMirrorLock && !in.mirrorLockBox)
        fail(r,
             QStringLiteral("You have Mirror Lock set in your Camera, but have not selected the "
                            "Mirror Lock Checkbox. Either Turn Mirror Lock off in your camera, or "
                            "select the Mirror Lock checkbox!"),
             Exclamation);
    if (in.connected && !in.cameraMirrorLock && in.mirrorLockBox)
        fail(r,
             QStringLiteral("You have the Mirror Lock Checkbox selected, but do not have Mirror "
                            "Lock enabled in your camera. Either Turn on Mirror Lock in your "
                            "camera, or deselect the Mirror Lock checkbox!"),
             Exclamation);
    if (in.dsusbEnabled && !in.dsusbConnected)
        fail(
            r,
            QStringLiteral("You have told Zelmora to use a DSUSB to control your camera shutter, "
                           "but no DSUSB seems to be connected. Connect your DSUSB and try again!"),
            Exclamation);
    return r;
}

// Each assignment sets the optional it names; anything left unassigned stays empty and its control
// is untouched. Tab 1 enables its controls only for a connected, non-Bulb camera with a save
// target. Tab 2 enables them only for a connected Bulb camera with a target; with no camera, it
// puts 0 into the PC box and 1 into the camera box and turns start/stop on. Tab 3 ties four
// controls to pictoPC.
ModeChanges modeControls(int tab, bool connected, const QString& tv, bool pictoPC, bool pictoCam) {
    ModeChanges c;
    const bool target = pictoPC || pictoCam;
    const bool bulb = tv == QStringLiteral("Bulb");
    switch (tab) {
        case 1:
            if (connected && !bulb && target) {
                c.txtObjPrefix = c.cbExpStart = c.cbExpStop = c.chPictoCam = c.chPictoPC =
                    c.button19 = true;
            } else if (connected) {
                c.cbExpStart = c.cbExpStop = c.button19 = false;
            } else {
                c.chPictoPC = c.cbExpStart = c.cbExpStop = c.chPictoCam = c.txtObjPrefix =
                    c.button19 = false;
            }
            c.showShortExpLB = true;
            break;
        case 2:
            c.button19 = false;
            if (connected && bulb && target) {
                c.cbExpStart = c.cbExpStop = c.chPictoCam = c.chPictoPC = true;
            } else if (connected) {
                c.cbExpStart = c.cbExpStop = false;
            } else {
                c.txtObjPrefix = false;
                c.setPictoPC = 0;
                c.chPictoPC = false;
                c.setPictoCam = 1;
                c.cbExpStart = c.cbExpStop = true;
            }
            break;
        case 3:
            c.txtObjPrefix = c.chkUseISO = c.txtDirectory = c.cmdBrowse = pictoPC;
            break;
        default:
            break;
    }
    return c;
}

// Tests the same conditions as modeControls in priority order, so the first unmet one names the
// cure. Tab 2 without a camera gives no hint, since modeControls turns Start on there.
QString startHint(int tab, bool connected, const QString& tv, bool pictoPC, bool pictoCam) {
    const bool target = pictoPC || pictoCam;
    const bool bulb = tv == QStringLiteral("Bulb");
    if (tab == 1) {
        if (!connected) return kHintConnect;
        if (bulb) return kHintBulbOnShortTab;
        if (!target) return kHintNoTarget;
    } else if (tab == 2 && connected) {
        if (!bulb) return kHintNotBulb;
        if (!target) return kHintNoTarget;
    }
    return {};
}

// Example: "M/42..a" becomes "M_42_a", and "a...b" becomes "a_.b", which no longer holds "..".
QString safeObjectName(const QString& name) {
    static const QString kInvalid = QStringLiteral("\\/:*?\"<>|");
    QString out = name;
    for (QChar& ch : out)
        if (kInvalid.contains(ch) || ch.unicode() < 0x20 || ch.unicode() == 0x7F) ch = u'_';
    while (out.contains(QStringLiteral("..")))
        out.replace(QStringLiteral(".."), QStringLiteral("_"));
    return out;
}

// The emptiness test is made on the raw box but trimming happens afterwards, so a box holding only
// blanks gives "-" alone when ISO is off.
QString fileStem(const QString& prefixBox, bool useISO, double seconds, const QString& iso) {
    if (prefixBox.isEmpty()) return {};
    const QString prefix = safeObjectName(prefixBox.trimmed());
    if (!useISO) return prefix + u'-';
    return prefix + u'-' + Conv::numberText(seconds) + QStringLiteral("s-") + safeObjectName(iso) +
           u'-';
}

QString sampleName(const QString& prefixBox, bool useISO) {
    const QString prefix = safeObjectName(prefixBox.trimmed());
    return useISO ? prefix + QStringLiteral("-360s-ISO400-001.crw")
                  : prefix + QStringLiteral("-001.crw");
}

// The stem is too long when fitStem, given the folder's name limit, returns anything other than
// the stem unchanged.
bool nameTooLong(const QString& prefixBox, bool useISO, const QString& folder) {
    namespace names = platform::filenames;
    // The longest a run names a frame: an hour's exposure, a five-digit ISO,
    // and a four-digit frame number.
    const std::string stem =
        (fileStem(prefixBox, useISO, 3600, QStringLiteral("25600")) + QStringLiteral("9999"))
            .toStdString();
    return names::fitStem(stem, names::nameMax(folder.toStdString())) != stem;
}

// Checking the PC box turns PC download on and thumbnails off, and clearing it does the reverse;
// PicCam is left unset.
SaveTargets pcBoxChanged(bool checked) {
    return checked ? SaveTargets{true, std::nullopt, false}
                   : SaveTargets{false, std::nullopt, true};
}

// Checking the camera box keeps pictures on the card and turns thumbnails on, and clearing it
// turns both off; PicPc is left unset.
SaveTargets camBoxChanged(bool checked) {
    return checked ? SaveTargets{std::nullopt, true, true}
                   : SaveTargets{std::nullopt, false, false};
}

// The tests check whether the optionals hold a value, not what their bools are. Since pcBoxChanged
// always sets both, the PC box's ThumbPc always wins. Example: both boxes checked gives PicPc
// true, PicCam true and ThumbPc false.
SaveTargets applySaveTargets(bool pictoPC, bool pictoCam) {
    SaveTargets r = camBoxChanged(pictoCam);
    const SaveTargets pc = pcBoxChanged(pictoPC);
    if (pc.PicPc) r.PicPc = pc.PicPc;
    if (pc.ThumbPc) r.ThumbPc = pc.ThumbPc;
    return r;
}

// A short run follows the control's own PicPc switch. A long run needs a camera: it prefers the
// Thumbs folder under appDir whenever pictures stay on the card, and uses the chosen directory
// only for PC-only saving.
QString runSavePath(bool longRun, bool connected, bool controlPicPc, bool pictoPC, bool pictoCam,
                    const QString& directory, const QString& appDir) {
    const auto withSlash = [](QString d) { return d.endsWith(u'/') ? d : d + u'/'; };
    const QString thumbs = withSlash(AppPaths::join(appDir, QStringLiteral("Thumbs")));
    if (!longRun) return controlPicPc ? withSlash(directory) : thumbs;
    if (!connected) return {};
    if (pictoCam) return thumbs;
    if (pictoPC) return withSlash(directory);
    return {};
}

}  // namespace zelmora::capture::rules
