/*
 * Answers dialogs from a test script. Each expect call appends an expectation to a queue, and
 * every dialog entry point goes through take, which logs the box, pumps pending events and checks
 * it against the front of the queue, strictly in order. A match pops the expectation, runs its
 * optional action and returns its scripted answer or reply. A mismatch records a test failure, and
 * the entry point then falls back to a cancelling answer. whileShowing and duringRun change only
 * the most recently added expectation, so each must follow the expect call it belongs to.
 */
#include "testing/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace zelmora::testenv {

namespace {
// Names each kind for failure messages; the return after the switch covers a value outside the
// enum.
const char* kindName(ScriptedDialogs::Kind k) {
    switch (k) {
        case ScriptedDialogs::Kind::MsgBox:
            return "message box";
        case ScriptedDialogs::Kind::InputBox:
            return "input box";
        case ScriptedDialogs::Kind::OpenFile:
            return "open-file dialog";
        case ScriptedDialogs::Kind::SaveFile:
            return "save-file dialog";
        case ScriptedDialogs::Kind::Folder:
            return "folder picker";
        case ScriptedDialogs::Kind::Choice:
            return "list choice";
    }
    return "dialog";
}
}  // namespace

ScriptedDialogs& ScriptedDialogs::expectMsgBox(const QString& contains, int answer) {
    script_.push_back({Kind::MsgBox, contains, answer, {}, {}});
    return *this;
}
ScriptedDialogs& ScriptedDialogs::expectMsgBoxDuringRun(const QString& contains, int answer) {
    return expectMsgBox(contains, answer).duringRun();
}
ScriptedDialogs& ScriptedDialogs::expectInput(const QString& contains, const QString& reply) {
    script_.push_back({Kind::InputBox, contains, 0, reply, {}});
    return *this;
}
ScriptedDialogs& ScriptedDialogs::expectOpenFile(const QString& reply) {
    script_.push_back({Kind::OpenFile, {}, 0, reply, {}});
    return *this;
}
ScriptedDialogs& ScriptedDialogs::expectSaveFile(const QString& reply) {
    script_.push_back({Kind::SaveFile, {}, 0, reply, {}});
    return *this;
}
ScriptedDialogs& ScriptedDialogs::expectFolder(const QString& reply) {
    script_.push_back({Kind::Folder, {}, 0, reply, {}});
    return *this;
}
ScriptedDialogs& ScriptedDialogs::expectChoice(const QString& contains, int choice) {
    script_.push_back({Kind::Choice, contains, choice, {}, {}});
    return *this;
}
ScriptedDialogs& ScriptedDialogs::whileShowing(std::function<void()> action) {
    // With an empty script the action is dropped without notice.
    if (!script_.empty()) script_.back().action = std::move(action);
    return *this;
}

ScriptedDialogs& ScriptedDialogs::duringRun() {
    if (!script_.empty()) script_.back().duringRun = true;
    return *this;
}

void ScriptedDialogs::setRunsUnderWay(std::function<QStringList()> runs) {
    runsUnderWay_ = std::move(runs);
}

// Empties the queue and the shown log but keeps the runs-under-way callback.
void ScriptedDialogs::clear() {
    script_.clear();
    shown_.clear();
}

std::optional<ScriptedDialogs::Expectation> ScriptedDialogs::take(Kind kind, const QString& text,
                                                                  const QString& title, int style) {
    // Logged before matching, so shown() also lists boxes that fail.
    shown_.push_back({kind, text, style});
    // As the box comes up: a run may end while it is up.
    const QStringList runs = runsUnderWay_ ? runsUnderWay_() : QStringList();
    // A real box runs its own loop while it is up: what was posted before it
    // (an act of the user's scheduled at this pass) lands while it shows.
    QCoreApplication::processEvents();
    // Only the front expectation is tried: its kind must be equal and its text must appear in the
    // message or the title. On a mismatch it stays queued, so later boxes are checked against it
    // too.
    if (script_.empty() || script_.front().kind != kind ||
        !(text.contains(script_.front().contains) || title.contains(script_.front().contains))) {
        ADD_FAILURE() << "Unexpected " << kindName(kind) << ": \"" << text.toStdString() << "\""
                      << (runs.isEmpty()
                              ? std::string()
                              : " while " + runs.join(QStringLiteral(" and ")).toStdString() +
                                    " was under way")
                      << (script_.empty()
                              ? std::string(" (nothing expected)")
                              : " (expected a " + std::string(kindName(script_.front().kind)) +
                                    " with \"" + script_.front().contains.toStdString() + "\")");
        return std::nullopt;
    }
    // The expectation is consumed before its action runs, so a box the action brings up is matched
    // against the next one.
    Expectation e = std::move(script_.front());
    script_.pop_front();
    // Even a matched box fails the test when a run is under way without duringRun, yet its
    // scripted answer is still returned.
    if (!runs.isEmpty() && !e.duringRun)
        ADD_FAILURE() << "The " << kindName(kind) << " \"" << text.toStdString()
                      << "\" came up while " << runs.join(QStringLiteral(" and ")).toStdString()
                      << " was under way (a run says what it could not do in its window and the "
                         "trace; a box the user asks for by hand during a run is expected with "
                         "duringRun)";
    if (e.action) e.action();
    return e;
}

int ScriptedDialogs::msgBox(const QString& text, int style, const QString& title) {
    const auto e = take(Kind::MsgBox, text, title, style);
    if (e) return e->answer;
    // The answer that changes least: Cancel/No where offered, else OK.
    switch (style & 0x7) {
        case platform::Msg::OKCancel:
        case platform::Msg::YesNoCancel:
        case platform::Msg::RetryCancel:
            return platform::Msg::Cancel;
        case platform::Msg::YesNo:
            return platform::Msg::No;
        case platform::Msg::AbortRetryIgnore:
            return platform::Msg::Abort;
        default:
            return platform::Msg::OK;
    }
}

QString ScriptedDialogs::inputBox(const QString& prompt, const QString& title, const QString&) {
    const auto e = take(Kind::InputBox, prompt, title, 0);
    // An unexpected input box yields an empty QString, as a cancelled one would.
    return e ? e->reply : QString();
}

QString ScriptedDialogs::openFile(const platform::FileDialogRequest& r) {
    // File dialogs are matched on the request's title alone.
    const auto e = take(Kind::OpenFile, r.title, r.title, 0);
    return e ? e->reply : QString();
}

QString ScriptedDialogs::saveFile(const platform::FileDialogRequest& r) {
    const auto e = take(Kind::SaveFile, r.title, r.title, 0);
    return e ? e->reply : QString();
}

QString ScriptedDialogs::browseForFolder(const QString&, const QString& title) {
    // The folder picker is matched on its title; the start folder plays no part.
    const auto e = take(Kind::Folder, title, title, 0);
    return e ? e->reply : QString();
}

int ScriptedDialogs::chooseItem(const QString& title, const QString&, const QStringList& items,
                                int) {
    // The items are joined one per line so that contains can match any single item. For example,
    // items "A" and "B" give the text "A\nB". An unexpected list answers -1, the same as a cancel.
    const auto e = take(Kind::Choice, items.join(u'\n'), title, 0);
    return e ? e->answer : -1;
}

}  // namespace zelmora::testenv
