/*
 * Writes the trace log, saves and restores window places, and keeps a session memory around the
 * settings store. The trace file opens on the first logged line while tracing is on. Window places
 * are stored in twips in the "WindowPos" section. Restoring a place also installs a tracker that
 * keeps the window's normal place, and saving reads that place when the window is minimised or
 * maximised. Settings reads either settle a key or record its stored text as not used, and every
 * change to that list is told to one listener. save keeps a user's own text when the new value
 * means the same thing.
 */
#include "shell/Globals.h"

#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os/SettingsStore.h"
#include "shell/AppPaths.h"
#include "shell/Conv.h"
#include "shell/ProgramState.h"
#include "shell/WindowRegistry.h"

namespace zelmora {

namespace {

struct TraceFile {
    std::FILE* file = nullptr;
    // Cleared on close, so after closeTraceLog a failed open is reported again.
    QString problem;  // why the file could not be opened this run
    ~TraceFile() { close(); }
    void close() {
        if (file) std::fclose(file);
        file = nullptr;
        problem.clear();
    }
};

// A function-local static, so the file is closed by its destructor at program exit.
TraceFile& trace() {
    static TraceFile t;
    return t;
}

// The caption comes from the argument first, then the "designCaption" property, then the window
// title.
QString captionOf(QWidget* form, const QString& designCaption) {
    if (!designCaption.isEmpty()) return designCaption;
    const QVariant v = form->property("designCaption");
    if (v.isValid() && !v.toString().isEmpty()) return v.toString();
    return form->windowTitle();
}

const char* const kNormalPos = "zelmoraNormalPos";
const char* const kSavedPlace = "zelmoraSavedPlace";
const QString kTracker = QStringLiteral("zelmoraNormalPositionTracker");

// Remembers where a window stood while it was neither minimised nor maximised,
// so that closing it in either state saves its normal place.
class NormalPositionTracker : public QObject {
public:
    using QObject::QObject;
    // Only Move and Show events made in a normal state are recorded. Returning false lets every
    // event go on to the window.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Show) {
            auto* w = static_cast<QWidget*>(watched);
            if (!(w->windowState() &
                  (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
                w->setProperty(kNormalPos, w->pos());
        }
        return false;
    }
};

// The current place is recorded at once. The tracker, found by object name among direct children,
// is installed only once, and as a child of the frame it goes when the frame goes.
void trackNormalPosition(QWidget* frame) {
    frame->setProperty(kNormalPos, frame->pos());
    if (!frame->findChild<QObject*>(kTracker, Qt::FindDirectChildrenOnly)) {
        auto* tracker = new NormalPositionTracker(frame);
        tracker->setObjectName(kTracker);
        frame->installEventFilter(tracker);
    }
}

// Text that is missing reads as "0". Unreadable or out-of-range text is logged and also gives 0,
// so a bad setting cannot stop a window from opening.
std::int32_t readPosition(const QString& key) {
    const QString text = Settings::get(QStringLiteral("WindowPos"), key, QStringLiteral("0"));
    try {
        return Conv::parseInt32(text);
    } catch (const AppError&) {
        Globals::WriteLogLine(QStringLiteral("Bad window position ") + key + QStringLiteral("=") +
                              text + QStringLiteral(", using 0"));
        return 0;
    }
}

}  // namespace

namespace Globals {

void WriteLogLine(const QString& text) {
    // With tracing off, nothing is written and the file is not even opened.
    if (!state().bTraceOn) return;
    TraceFile& t = trace();
    if (!t.file) {
        const QString path = AppPaths::join(AppPaths::dataFiles(), QStringLiteral("tracefile.log"));
        // Mode "wb" truncates the file, so each open in a run starts it empty. Binary mode keeps
        // the explicit "\r\n" as written.
        t.file = std::fopen(QFile::encodeName(path).constData(), "wb");
        if (!t.file) {
            // Said once a run: a missing trace must not pass unnoticed, nor flood.
            if (t.problem.isEmpty()) {
                t.problem = QStringLiteral("The trace log ") + path +
                            QStringLiteral(" cannot be written (") +
                            QString::fromLocal8Bit(std::strerror(errno)) +
                            QStringLiteral("); tracing goes on without it.");
                std::fprintf(stderr, "%s\n", t.problem.toLocal8Bit().constData());
            }
            return;
        }
        t.problem.clear();
    }
    // Each line is written in double quotes and ends in CR LF.
    const QByteArray line = '"' + text.toUtf8() + "\"\r\n";
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), t.file);
    // Flushing after every line puts each line in the file at once.
    std::fflush(t.file);
}

QString errorLine(const AppError& e) {
    // This gives "Error in: <proc> with error:<description> <number>", with no space after the
    // colon.
    return QStringLiteral("Error in: ") + state().sCurrentProc + QStringLiteral(" with error:") +
           e.description() + u' ' + QString::number(e.number());
}

void traceError(const AppError& e) {
    WriteLogLine(errorLine(e));
}

void closeTraceLog() {
    trace().close();
}

QString traceLogProblem() {
    return trace().problem;
}

void RestoreFormPosition(QWidget* form, const QString& designCaption) {
    if (!form) return;
    const QString caption = captionOf(form, designCaption);
    QWidget* frame = frameOf(form);
    // Without a stored place the window is placed beside the others of its road.
    const QString absent = QStringLiteral("\x01");
    // This is true only when a Top key is stored. Comparing against the default that was passed in
    // tells a stored key from a missing one.
    form->setProperty(kSavedPlace,
                      Settings::get(QStringLiteral("WindowPos"), caption + QStringLiteral("Top"),
                                    absent) != absent);
    const std::int32_t top = readPosition(caption + QStringLiteral("Top"));
    const std::int32_t left = readPosition(caption + QStringLiteral("Left"));
    // Stored twips become pixels here: a Top of 1500 places the frame 100 px down.
    frame->move(Conv::twipsToPixels(left), Conv::twipsToPixels(top));
    trackNormalPosition(frame);
}

bool hasSavedPosition(QWidget* form) {
    return form && form->property(kSavedPlace).toBool();
}

void adoptRestoredPosition(QWidget* form) {
    if (!form) return;
    QWidget* frame = frameOf(form);
    const QVariant restored = form->property(kNormalPos);
    // There is nothing to hand over when the form is its own frame or no place was recorded on the
    // form.
    if (frame == form || !restored.isValid()) return;
    // From now on the frame's place is the window's place.
    delete form->findChild<QObject*>(kTracker, Qt::FindDirectChildrenOnly);
    form->setProperty(kNormalPos, QVariant());
    frame->move(restored.toPoint());
    trackNormalPosition(frame);
}

void SaveFormPosition(QWidget* form, const QString& designCaption) {
    if (!form) return;
    const QString caption = captionOf(form, designCaption);
    QWidget* frame = frameOf(form);
    QPoint pos = frame->pos();
    // A minimised, maximised or full-screen frame saves its recorded normal place, or for a
    // top-level window its normal geometry. 100 px is saved as 1500 twips.
    if (frame->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) {
        const QVariant normal = frame->property(kNormalPos);
        if (normal.isValid())
            pos = normal.toPoint();
        else if (frame->isWindow())
            pos = frame->normalGeometry().topLeft();
    }
    Settings::saveInt(QStringLiteral("WindowPos"), caption + QStringLiteral("Top"),
                      Conv::pixelsToTwips(pos.y()));
    Settings::saveInt(QStringLiteral("WindowPos"), caption + QStringLiteral("Left"),
                      Conv::pixelsToTwips(pos.x()));
}

}  // namespace Globals

namespace Settings {

namespace {

// What this session knows of the stored texts beyond their values: which keys are
// yes/no settings, and which stored values were not used.
struct NotUsedValue {
    // inForce is the value the program uses in place of the unused text.
    QString section, key, text, inForce;
};
struct Memory {
    QSet<QString> yesNoKeys;
    std::vector<NotUsedValue> notUsed;  // in the order they were named
    std::function<void()> listener;
};
Memory& memory() {
    static Memory m;
    // The reset hook is registered once, on the first call. It replaces the memory with an empty
    // one.
    static const bool hooked = [] {
        addResetHook([] { m = Memory{}; });
        return true;
    }();
    (void)hooked;
    return m;
}
// Sections and keys are matched without regard to case, as the store does.
QString folded(const QString& section, const QString& key) {
    // Both parts are case-folded and joined with a newline, so "Main","Key" and "MAIN","key"
    // match.
    return section.toCaseFolded() + u'\n' + key.toCaseFolded();
}
std::vector<NotUsedValue>::iterator findNotUsed(const QString& section, const QString& key) {
    std::vector<NotUsedValue>& list = memory().notUsed;
    const QString k = folded(section, key);
    return std::find_if(list.begin(), list.end(),
                        [&](const NotUsedValue& v) { return folded(v.section, v.key) == k; });
}
void tellNotUsedListener() {
    if (memory().listener) {
        // The function is copied before the call because the listener may call setNotUsedListener
        // while it runs.
        const auto listener = memory().listener;  // it may replace itself
        listener();
    }
}
// Whether two texts of section/key say the same: the same yes/no for a yes/no
// setting, else the same text.
bool sameValue(const QString& section, const QString& key, const QString& a, const QString& b) {
    // For a yes/no key both texts must read as yes/no and agree, so two unreadable texts never
    // count as equal.
    if (!memory().yesNoKeys.contains(folded(section, key))) return a == b;
    const std::optional<bool> x = platform::yesNo(a);
    return x && x == platform::yesNo(b);
}

}  // namespace

QString get(const QString& section, const QString& key, const QString& defaultValue) {
    return platform::settings().get(kAppName, section, key, defaultValue);
}

void save(const QString& section, const QString& key, const QString& value) {
    // For a key with an unused text, saving the value already in force keeps the user's text in
    // the store. Any other value drops the entry, tells the listener and is written.
    if (const auto it = findNotUsed(section, key); it != memory().notUsed.end()) {
        if (sameValue(section, key, value, it->inForce)) return;  // the user's text stands
        memory().notUsed.erase(it);
        tellNotUsedListener();
    } else if (memory().yesNoKeys.contains(folded(section, key)) &&
               platform::settings().contains(kAppName, section, key) &&
               sameValue(section, key, value, get(section, key, {}))) {
        // For example, a stored "true" is kept when "True" is saved.
        return;  // says it already, as the user wrote it
    }
    platform::settings().save(kAppName, section, key, value);
}

void saveBool(const QString& section, const QString& key, bool value) {
    save(section, key, Conv::boolText(value));
}

void saveInt(const QString& section, const QString& key, std::int64_t value) {
    save(section, key, QString::number(value));
}

// The key is marked yes/no before anything else, so later saves compare by meaning. An unreadable
// text leaves value at the default and is returned in notUsed.
YesNo readBool(const QString& section, const QString& key, bool defaultValue) {
    memory().yesNoKeys.insert(folded(section, key));
    YesNo read{defaultValue, std::nullopt};
    if (!platform::settings().contains(kAppName, section, key)) {
        settled(section, key);
        return read;
    }
    const QString text = get(section, key, {});
    if (const std::optional<bool> value = platform::yesNo(text)) {
        settled(section, key);
        read.value = *value;
        return read;
    }
    notUsed(section, key, text, platform::kNotYesNo, Conv::boolText(defaultValue));
    read.notUsed = text;
    return read;
}

bool getBool(const QString& section, const QString& key, bool defaultValue) {
    return readBool(section, key, defaultValue).value;
}

void notUsed(const QString& section, const QString& key, const QString& text, const QString& why,
             const QString& inForce) {
    Globals::WriteLogLine(platform::notUsedLine(section, key, text, why));
    NotUsedValue value{section, key, text, inForce};
    // There is one entry per key: a repeat replaces the old entry in its place.
    if (const auto it = findNotUsed(section, key); it != memory().notUsed.end())
        *it = std::move(value);
    else
        memory().notUsed.push_back(std::move(value));
    tellNotUsedListener();
}

std::optional<std::int32_t> readNumber(const QString& section, const QString& key,
                                       const QString& defaultText, const QString& inForce,
                                       const std::function<bool(std::int32_t)>& fits) {
    const QString text = get(section, key, defaultText);
    try {
        const std::int32_t n = Conv::parseInt32(text);
        // A null fits accepts every number.
        if (!fits || fits(n)) {
            settled(section, key);
            return n;
        }
    } catch (const AppError& e) {
        // Any other AppError, such as the out-of-range error from parseInt32, falls through and is
        // reported as out of range, the same as a number that fits rejects.
        if (e.number() == AppError::kTypeMismatch) {
            notUsed(section, key, text, QStringLiteral("not a number"), inForce);
            return std::nullopt;
        }
    }
    notUsed(section, key, text, QStringLiteral("out of range"), inForce);
    return std::nullopt;
}

void settled(const QString& section, const QString& key) {
    if (const auto it = findNotUsed(section, key); it != memory().notUsed.end()) {
        memory().notUsed.erase(it);
        tellNotUsedListener();
    }
}

void setNotUsedListener(std::function<void()> listener) {
    memory().listener = std::move(listener);
}

std::optional<QString> notUsedText(const QString& section, const QString& key) {
    const auto it = findNotUsed(section, key);
    if (it == memory().notUsed.end()) return std::nullopt;
    return it->text;
}

// An empty section list gives every entry. Sections match without regard to case, and each line
// reads "section/key = text".
QStringList notUsedList(const QStringList& sections) {
    QStringList list;
    for (const NotUsedValue& v : memory().notUsed)
        if (sections.isEmpty() || sections.contains(v.section, Qt::CaseInsensitive))
            list << v.section + u'/' + v.key + QStringLiteral(" = ") + v.text;
    return list;
}

// Unlike readNumber, this throws on bad text.
std::int32_t getInt(const QString& section, const QString& key, const QString& defaultValue) {
    return Conv::parseInt32(get(section, key, defaultValue));
}

// getApp and saveApp go straight to the store and do not touch the not-used memory.
QString getApp(const QString& app, const QString& section, const QString& key,
               const QString& defaultValue) {
    return platform::settings().get(app, section, key, defaultValue);
}

void saveApp(const QString& app, const QString& section, const QString& key, const QString& value) {
    platform::settings().save(app, section, key, value);
}

void flush() {
    platform::settings().flush();
}

}  // namespace Settings
}  // namespace zelmora
