#include "capture/frmAutomate.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <algorithm>
#include <utility>

#include "capture/CameraLink.h"
#include "capture/ExposureFile.h"
#include "capture/ExposureRun.h"
#include "capture/frmCapture.h"
#include "platform/os/Dialogs.h"
#include "shell/AppPaths.h"
#include "shell/Conv.h"
#include "shell/Errors.h"
#include "shell/Globals.h"
#include "shell/MainWindow.h"
#include "shell/ProgramState.h"
#include "shell/WindowRegistry.h"

namespace zelmora::capture {

using platform::Dialogs;
namespace Msg = platform::Msg;

namespace {

const QString kNoIso = QStringLiteral("N/A");
const QString kFilter = QStringLiteral("Exposure File (*.txt)|*.txt");

CameraLink& link() {
    return CameraLink::instance();
}

void log(const QString& line) {
    Globals::WriteLogLine(line);
}

QString badFileMessage() {
    return QStringLiteral(
               "Check your exposure file. The software is having trouble reading the data. Make "
               "sure you have a valid file called exposurefile.txt in the following direcotry ") +
           AppPaths::appDir() + QStringLiteral(".");
}

// The rows keep their TABs in the item text (the read-back rules work on it);
// this paints each TAB as a column stop.
class TabRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        // The row's own background and selection, without its unexpanded text.
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
        const QStringList cells = text.split(u'\t', Qt::SkipEmptyParts);
        const int column = opt.rect.width() / 4;
        p->save();
        p->setPen(opt.state & QStyle::State_Selected ? opt.palette.color(QPalette::HighlightedText)
                                                     : opt.palette.color(QPalette::Text));
        for (int i = 0; i < cells.size() && i < 4; ++i)
            p->drawText(opt.rect.adjusted(4 + i * column, 0, 0, 0),
                        Qt::AlignVCenter | Qt::AlignLeft, cells[i]);
        p->restore();
    }
};

// The record a listed step was read or made as, and the step of the
// window's file it stands for.
constexpr int kRecordRole = Qt::UserRole;
constexpr int kOriginRole = Qt::UserRole + 1;

// A file that does not read as whole steps, and its lines that do not.
QString notWholeSteps(const QString& path, const expfile::ReadResult& read) {
    constexpr std::size_t kLinesShown = 10;
    constexpr qsizetype kLineShown = 60;
    QString text = QStringLiteral("The exposure file ") + path +
                   QStringLiteral(
                       " does not read as whole steps of four values (count, exposure, delay, "
                       "ISO):");
    for (std::size_t i = 0; i < read.brokenLines.size() && i < kLinesShown; ++i) {
        QString line = expfile::lineText(read, read.brokenLines[i]);
        if (line.size() > kLineShown) line = line.left(kLineShown - 3) + QStringLiteral("...");
        text += QStringLiteral("\nline %1: %2").arg(QString::number(read.brokenLines[i]), line);
    }
    if (read.brokenLines.size() > kLinesShown)
        text += QStringLiteral("\n(%1 more lines)").arg(read.brokenLines.size() - kLinesShown);
    return text + u'\n';
}

// Values after the last whole step, which no step of the list holds.
QString leftOverValues(const expfile::ReadResult& read, const QString& fate) {
    if (read.leftOver.isEmpty()) return {};
    return QStringLiteral(" Values that make no whole step, at its end, are ") + fate +
           QStringLiteral(": ") + read.leftOver + u'.';
}

QString notWholeOnLoad(const QString& path, const expfile::ReadResult& read) {
    return notWholeSteps(path, read) +
           QStringLiteral(
               "The list takes the values four at a time as they come, so a step listed "
               "from these lines may hold values of another.") +
           leftOverValues(read, QStringLiteral("not listed")) +
           QStringLiteral(
               " The file is not saved over without asking: correct it in an editor and "
               "load it again, or save the list under another name.");
}

// The steps no run can take, one a line: where each is, and why.
template <typename Checked>
QString problemLines(const std::vector<Checked>& steps) {
    constexpr int kShown = 20;
    constexpr qsizetype kLineShown = 60;
    QString text;
    int n = 0;
    for (const Checked& s : steps) {
        if (s.why.isEmpty()) continue;
        if (++n > kShown) continue;
        QString shown = s.text;
        if (shown.size() > kLineShown) shown = shown.left(kLineShown - 3) + QStringLiteral("...");
        text += (s.line > 0 ? QStringLiteral("line %1: ").arg(s.line)
                            : QStringLiteral("step %1: ").arg(s.number)) +
                shown + QStringLiteral(" \u2014 ") + s.why + u'\n';
    }
    if (n > kShown) text += QStringLiteral("(%1 more steps)\n").arg(n - kShown);
    return text;
}

template <typename T>
T* named(T* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

frmCapture* loadedCapture() {
    return windows().ifLoadedAs<frmCapture>(Win::frmCapture);
}

void setStatusLine(const QString& text) {
    if (IMainWindow* m = mainWindow())
        if (QLabel* p = m->statusPanel(1)) p->setText(text);
}

// How an ended sequence ended, in the status bar's words.
QString endWord(const SequenceRun& run) {
    switch (run.end()) {
        case SequenceRun::End::Complete:
            return run.tookEverything() ? QStringLiteral("Sequence Complete")
                                        : QStringLiteral("Sequence Ended");
        case SequenceRun::End::Cancelled:
            return QStringLiteral("Sequence Cancelled");
        default:
            return QStringLiteral("Sequence Stopped");
    }
}

// What a sequence says goes on Image Capture's line while that is open. Once
// the sequence has ended (and again when a late picture corrects its count)
// the status bar says how it ended; without Image Capture, the account itself.
void sayOnScreen(const SequenceRun& run, const QString& text) {
    frmCapture* capture = loadedCapture();
    if (capture) capture->showRunNotice(text, !run.plan().shortSteps);
    if (!run.running()) setStatusLine(capture ? endWord(run) : text);
}

void sequenceEnded(const SequenceRun& run) {
    // The alarm tells a sequence that has reached its end with every frame
    // taken (also one cancelled in its last step): no success otherwise.
    const bool reachedEnd = run.end() == SequenceRun::End::Complete ||
                            (run.end() == SequenceRun::End::Cancelled && run.reachedLastStep());
    if (run.framesMissing() == 0 && reachedEnd)
        if (frmCapture* capture = loadedCapture()) capture->SoundAlarm();
    // A sequence that outlived its window ends after any that started since.
    auto* window = windows().ifLoadedAs<frmAutomate>(Win::frmAutomate);
    if (!(window && window->sequenceActive() && &window->sequence() != &run))
        state().bSequenceRunning = false;
}

}  // namespace

frmAutomate::frmAutomate(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmAutomate"));
    setWindowTitle(kCaption);
    setAttribute(Qt::WA_DeleteOnClose);

    lbExposures = named(new QListWidget(this), "lbExposures");
    lbExposures->setGeometry(8, 8, 620, 120);
    lbExposures->setItemDelegate(new TabRowDelegate(lbExposures));

    frAddModify = named(new QGroupBox(QStringLiteral("Add/Modify"), this), "frAddModify");
    frAddModify->setGeometry(8, 134, 400, 172);
    const auto label = [](QWidget* parent, const QString& text, int y) {
        auto* l = new QLabel(text, parent);
        l->setGeometry(10, y, 130, 20);
    };
    label(frAddModify, QStringLiteral("No Exposures:"), 22);
    txtNoExp = named(new QLineEdit(frAddModify), "txtNoExp");
    txtNoExp->setGeometry(145, 22, 80, 20);
    label(frAddModify, QStringLiteral("Exposure Time(sec):"), 46);
    txtExpLength = named(new QLineEdit(frAddModify), "txtExpLength");
    txtExpLength->setGeometry(145, 46, 80, 20);
    lbTv = named(new QComboBox(frAddModify), "lbTv");
    lbTv->setGeometry(145, 46, 100, 22);
    lbTv->hide();
    label(frAddModify, QStringLiteral("Delay(sec):"), 70);
    txtDelayBetwExp = named(new QLineEdit(frAddModify), "txtDelayBetwExp");
    txtDelayBetwExp->setGeometry(145, 70, 80, 20);
    txtDelayBetwExp->setToolTip(QStringLiteral("Set this to 30 secs when downloading RAW images"));
    label(frAddModify, QStringLiteral("ISO Speed:"), 94);
    lbISOSpeed = named(new QComboBox(frAddModify), "lbISOSpeed");
    lbISOSpeed->setGeometry(145, 94, 100, 22);
    lbISOSpeed->setEditable(true);
    lbISOSpeed->addItems({kNoIso, "100", "200", "400", "800", "1000", "1600", "3200"});
    cbAdd = named(new QPushButton(QStringLiteral("Add"), frAddModify), "cbAdd");
    cbAdd->setGeometry(10, 132, 80, 26);
    cbModify = named(new QPushButton(QStringLiteral("Modify"), frAddModify), "cbModify");
    cbModify->setGeometry(100, 132, 80, 26);
    cbDelete = named(new QPushButton(QStringLiteral("Delete"), frAddModify), "cbDelete");
    cbDelete->setGeometry(190, 132, 80, 26);

    frFile = named(new QGroupBox(QStringLiteral("Exposure Sequence File"), this), "frFile");
    frFile->setGeometry(416, 134, 212, 80);
    cbLoadFile = named(new QPushButton(QStringLiteral("Load File..."), frFile), "cbLoadFile");
    cbLoadFile->setGeometry(10, 24, 92, 26);
    Command1 = named(new QPushButton(QStringLiteral("Save File..."), frFile), "Command1");
    Command1->setGeometry(110, 24, 92, 26);
    chConnForISO =
        named(new QCheckBox(QStringLiteral("Only connect  to change ISO"), this), "chConnForISO");
    chConnForISO->setGeometry(420, 220, 208, 20);
    cbStart = named(new QPushButton(QStringLiteral("Start Sequence"), this), "cbStart");
    cbStart->setGeometry(416, 246, 102, 28);
    cbCancelSeq = named(new QPushButton(QStringLiteral("Cancel Sequence"), this), "cbCancelSeq");
    cbCancelSeq->setGeometry(522, 246, 110, 28);

    connect(cbAdd, &QPushButton::clicked, this, [this] { cbAdd_Click(); });
    connect(cbModify, &QPushButton::clicked, this, [this] { cbModify_Click(); });
    connect(cbDelete, &QPushButton::clicked, this, [this] { cbDelete_Click(); });
    connect(lbExposures, &QListWidget::itemDoubleClicked, this, [this] { lbExposures_DblClick(); });
    connect(cbLoadFile, &QPushButton::clicked, this, [this] { cbLoadFile_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(chConnForISO, &QCheckBox::toggled, this, [this] { chConnForISO_Click(); });
    connect(cbStart, &QPushButton::clicked, this, [this] { cbStart_Click(); });
    connect(cbCancelSeq, &QPushButton::clicked, this, [this] { cbCancelSeq_Click(); });

    sequence_ = newSequence();

    Form_Load();
}

SequenceRun* frmAutomate::newSequence() {
    // The steps' frames are taken by the capture window's run, while it is open.
    auto* run = new SequenceRun(
        [] {
            auto* capture = loadedCapture();
            auto* engine = capture ? dynamic_cast<ExposureRun*>(capture->runEngine()) : nullptr;
            return engine ? &engine->plannedRun() : nullptr;
        },
        this);
    connect(run, &SequenceRun::stepStarted, this, [this](int number) {
        setCursor(Qt::WaitCursor);
        setStatusLine(QStringLiteral("Sequence In Progress"));
        lbExposures->setCurrentRow(number);
    });
    connect(run, &SequenceRun::finished, this, [this] { unsetCursor(); });
    // Said on the screen also once this window has gone: the sequence, and
    // its account, outlive it.
    connect(run, &SequenceRun::notice, run,
            [run](const QString& text) { sayOnScreen(*run, text); });
    connect(run, &SequenceRun::finished, run, [run] { sequenceEnded(*run); });
    return run;
}

frmAutomate::~frmAutomate() {
    Form_Unload();
}

// ---- Lifetime ----------------------------------------------------------------

void frmAutomate::Form_Load() {
    trapAndTrace(QStringLiteral("Form_Load"), [&] {
        bConnectToChangeISO = false;
        state().bSequenceRunning = false;
        setFixedSize(Conv::twipsToPixels(9540), Conv::twipsToPixels(4725));
        Globals::RestoreFormPosition(this, kCaption);
        windows().markLoaded(Win::frmAutomate, this);
        lbISOSpeed->setCurrentText(kNoIso);
        if (shortMode()) {
            chConnForISO->setChecked(false);
            chConnForISO->setEnabled(false);
            txtExpLength->hide();
            LoadTvList();
        }
        // The list shows the file every change rewrites, so that a change keeps
        // the steps the user did not delete. No file yet: an empty list. A file
        // that cannot be read is said once the window is up, and left alone.
        const expfile::ReadResult read = expfile::readFile(expfile::defaultFile());
        if (read.status == expfile::ReadResult::Status::Read) {
            noticeOnShow_ = keepFile(expfile::defaultFile(), read, !read.steps.empty());
        } else if (read.status != expfile::ReadResult::Status::NotFound) {
            log(read.problem);
            fileProblem_ = read.problem;
            noticeOnShow_ = read.problem;
        }
    });
}

void frmAutomate::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (noticeOnShow_.isEmpty()) return;
    // Queued: the box comes once the window has been painted, and not at all
    // when the window is gone by then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const QString notice = std::exchange(noticeOnShow_, QString());
            if (!notice.isEmpty()) Dialogs::msgBox(notice, Msg::Exclamation);
        },
        Qt::QueuedConnection);
}

std::vector<expfile::ListedStep> frmAutomate::listedSteps() const {
    std::vector<expfile::ListedStep> steps;
    for (int i = 1; i < lbExposures->count(); ++i) {
        const QListWidgetItem* item = lbExposures->item(i);
        const QVariant origin = item->data(kOriginRole);
        steps.push_back({item->text(), item->data(kRecordRole).toByteArray(),
                         origin.isValid() ? origin.toInt() : -1});
    }
    return steps;
}

void frmAutomate::showSteps(const std::vector<expfile::ListedStep>& steps, bool heading,
                            int current) {
    lbExposures->clear();
    if (heading || !steps.empty()) lbExposures->addItem(expfile::headingRow());
    for (const expfile::ListedStep& step : steps) {
        auto* item = new QListWidgetItem(step.row);
        item->setData(kRecordRole, step.record);
        item->setData(kOriginRole, step.origin);
        lbExposures->addItem(item);
    }
    if (current >= 0 && current < lbExposures->count()) lbExposures->setCurrentRow(current);
}

QString frmAutomate::keepFile(const QString& path, const expfile::ReadResult& read, bool heading) {
    kept_ = read;
    showSteps(expfile::listedSteps(read), heading, -1);
    QString notice;
    if (!read.readsAsWholeSteps()) {
        log(QStringLiteral("Exposure file does not read as whole steps: ") + path);
        notice = notWholeOnLoad(path, read) + u'\n';
    }
    // Read whole now: every step no run can take is said before any night begins.
    const QString problems = problemLines(checkedSteps(std::nullopt, {}));
    if (problems.isEmpty()) return notice;
    log(QStringLiteral("Exposure file has steps that cannot be taken: ") + path);
    return notice + QStringLiteral("The exposure file ") + path +
           QStringLiteral(" has steps that cannot be taken:\n") + problems +
           QStringLiteral(
               "They are listed, and kept in the file as written: modify or delete them here, "
               "or correct the file and load it again. Start Sequence asks before it leaves them "
               "out.");
}

std::vector<frmAutomate::CheckedStep> frmAutomate::checkedSteps(std::optional<bool> shortTab,
                                                                const QStringList& speeds) const {
    std::vector<CheckedStep> out;
    for (int i = 1; i < lbExposures->count(); ++i) {
        const QListWidgetItem* item = lbExposures->item(i);
        CheckedStep c;
        c.number = i;
        c.text = expfile::rowFields(item->text()).join(u',');
        const QVariant origin = item->data(kOriginRole);
        const int k = origin.isValid() ? origin.toInt() : -1;
        QStringList why;
        if (k >= 0 && std::size_t(k) < kept_.spans.size()) {
            c.line = kept_.stepLine(std::size_t(k));
            c.text = expfile::lineText(kept_, c.line);
            // Values that stand over lines are not a step the user wrote.
            if (!kept_.stepOnItsOwnLine(std::size_t(k)))
                why << QStringLiteral("its four values are not a line of their own");
        }
        const std::optional<expfile::ExposureStep> step = expfile::rowStep(item->text());
        if (!step) {
            why << QStringLiteral("it is not four values");
        } else {
            c.step = *step;
            if (const QString p = expfile::stepProblem(*step, speeds); !p.isEmpty()) why << p;
            if (shortTab)
                if (const QString p = expfile::kindProblem(*step, *shortTab); !p.isEmpty())
                    why << p;
        }
        c.why = why.join(QStringLiteral("; "));
        out.push_back(std::move(c));
    }
    return out;
}

void frmAutomate::Form_Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    trapAndTrace(QStringLiteral("Form_Unload"), [&] {
        if (windows().ifLoaded(Win::frmAutomate) == this) windows().markUnloaded(Win::frmAutomate);
        bConnectToChangeISO = false;
        link().setSilentConnectMode(false);
        Globals::SaveFormPosition(this, kCaption);
    });
}

void frmAutomate::closeEvent(QCloseEvent* event) {
    // Closing cancels the sequence; its account goes on without the window
    // until its last picture has landed.
    if (sequenceActive()) CancelSeqClick();
    if (sequence_->accountOpen()) {
        sequence_->goOnAlone();
        sequence_ = newSequence();
    }
    Form_Unload();
    event->accept();
}

void frmAutomate::LoadTvList() {
    trapAndTrace(QStringLiteral("LoadTvList"), [&] {
        if (!link().connected()) return;
        lbTv->show();
        lbTv->clear();
        link().LoadAllowedTvs(lbTv);
        lbTv->setCurrentText(link().Tv());
    });
}

bool frmAutomate::shortMode() const {
    return link().ShortExposureCapture();
}

QStringList frmAutomate::rows() const {
    QStringList out;
    for (int i = 0; i < lbExposures->count(); ++i) out << lbExposures->item(i)->text();
    return out;
}

// ---- List editing ------------------------------------------------------------------

QString frmAutomate::windowFile() const {
    return sExposureFileName.isEmpty() ? expfile::defaultFile() : sExposureFileName;
}

std::optional<expfile::ListedStep> frmAutomate::stepFromFields(const QString& exposure) {
    // The step takes the kind of the tab the window was opened from.
    const expfile::ExposureStep step{txtNoExp->text(), exposure, txtDelayBetwExp->text(),
                                     lbISOSpeed->currentText(), shortMode()};
    QString problem;
    try {
        QByteArray record = expfile::formatRecord(step);
        record.chop(2);  // the line end
        // The row shows the step as the file will hold it ("1.5" seconds are 2).
        const expfile::ReadResult read = expfile::parse(record);
        if (read.steps.size() == 1 && read.steps[0].shutterSpeed == step.shutterSpeed) {
            // A step no run can take is said now, not on the night.
            if (const QString why = expfile::stepProblem(read.steps[0]); !why.isEmpty()) {
                Dialogs::msgBox(QStringLiteral("This step cannot be taken: ") + why +
                                    QStringLiteral(". The list and the file keep their steps."),
                                Msg::Exclamation);
                return std::nullopt;
            }
            return expfile::ListedStep{expfile::stepRow(read.steps[0]), record};
        }
        problem = QStringLiteral("the shutter speed ") + exposure +
                  QStringLiteral(" does not read back as one");
    } catch (const AppError& e) {
        problem = e.description();
    }
    Dialogs::msgBox(QStringLiteral("This step cannot be saved: ") + problem +
                        QStringLiteral(". The list and the file keep their steps."),
                    Msg::Exclamation);
    return std::nullopt;
}

bool frmAutomate::saveSteps(const QString& path, const std::vector<expfile::ListedStep>& steps,
                            int current) {
    expfile::WriteResult result = expfile::writeFile(path, steps, kept_);
    if (result.ok) {
        // The list is the file as written.
        kept_ = std::move(result.written);
        showSteps(expfile::listedSteps(kept_), !kept_.steps.empty() || lbExposures->count() > 0,
                  current);
        return true;
    }
    // Nothing is lost: the file keeps what it held, and the list with it.
    log(QStringLiteral("Exposure file not written: ") + path + QStringLiteral(": ") +
        result.problem);
    Dialogs::msgBox(QStringLiteral("The exposure file ") + path +
                        QStringLiteral(" was not saved, the list and the file keep their "
                                       "steps: ") +
                        result.problem,
                    Msg::Exclamation);
    return false;
}

bool frmAutomate::mayRewrite() {
    if (kept_.readsAsWholeSteps()) return true;
    QPointer<frmAutomate> self(this);
    const int answer =
        Dialogs::msgBox(notWholeSteps(windowFile(), kept_) +
                            QStringLiteral("Write it afresh from the list, one step a line?") +
                            leftOverValues(kept_, QStringLiteral("left out")) +
                            QStringLiteral(" No leaves the file and the list as they are."),
                        Msg::YesNo | Msg::DefaultButton2 | Msg::Exclamation);
    // The box let events run: the window may be gone.
    if (!self || answer != Msg::Yes) return false;
    log(QStringLiteral("Exposure file written afresh: ") + windowFile());
    return true;
}

bool frmAutomate::applyEdit(const std::vector<expfile::ListedStep>& steps, int current) {
    if (!fileProblem_.isEmpty()) {
        Dialogs::msgBox(fileProblem_ + QStringLiteral(" It is not saved over: load another file, "
                                                      "or save the list under another name."),
                        Msg::Exclamation);
        return false;
    }
    return mayRewrite() && saveSteps(windowFile(), steps, current);
}

bool frmAutomate::AddExposureRow() {
    const QString exposure =
        shortMode() ? (lbTv->isVisible() || lbTv->count() ? lbTv->currentText() : QString())
                    : txtExpLength->text();
    if (txtNoExp->text().isEmpty() || txtDelayBetwExp->text().isEmpty() || exposure.isEmpty()) {
        Dialogs::msgBox(QStringLiteral("You must enter a valid value in all columns!"));
        return false;
    }
    const std::optional<expfile::ListedStep> step = stepFromFields(exposure);
    if (!step) return false;
    std::vector<expfile::ListedStep> steps = listedSteps();
    steps.push_back(*step);
    return applyEdit(steps, lbExposures->currentRow());
}

void frmAutomate::ModifyExposureRow(int row) {
    const QString exposure = shortMode() ? lbTv->currentText() : txtExpLength->text();
    const std::optional<expfile::ListedStep> step = stepFromFields(exposure);
    if (!step) return;
    std::vector<expfile::ListedStep> steps = listedSteps();
    // In the place of the step it replaces.
    expfile::ListedStep& old = steps.at(std::size_t(row - 1));
    old = {step->row, step->record, old.origin};
    applyEdit(steps, row);
}

int frmAutomate::selectedStepRow(const QString& noSelectionMessage) {
    // The heading row is no step: selecting it counts as no selection.
    const int row = lbExposures->currentRow();
    const bool selected = row >= 1 && lbExposures->item(row)->isSelected();
    if (!selected) {
        Dialogs::msgBox(noSelectionMessage);
        return -1;
    }
    return row;
}

void frmAutomate::cbAdd_Click() {
    trapAndTrace(QStringLiteral("cbAdd_Click"), [&] { AddExposureRow(); });
}

void frmAutomate::cbModify_Click() {
    trapAndTrace(QStringLiteral("cbModify_Click"), [&] {
        const int row = selectedStepRow(
            QStringLiteral("Select the item you wish modified by clicking on it in the listbox!"));
        if (row >= 0) ModifyExposureRow(row);
    });
}

void frmAutomate::cbDelete_Click() {
    trapAndTrace(QStringLiteral("cbDelete_Click"), [&] {
        const int row = selectedStepRow(
            QStringLiteral("Select the item you wish to delete by clicking on it in the listbox!"));
        if (row < 0) return;
        std::vector<expfile::ListedStep> steps = listedSteps();
        steps.erase(steps.begin() + (row - 1));
        applyEdit(steps, steps.empty() ? -1 : std::min(row, int(steps.size())));
    });
}

void frmAutomate::lbExposures_DblClick() {
    trapAndTrace(QStringLiteral("lbExposures_DblClick"), [&] {
        const int row = lbExposures->currentRow();
        if (row < 1) return;
        const std::optional<expfile::ExposureStep> step =
            expfile::rowStep(lbExposures->item(row)->text());
        if (!step) return;
        txtNoExp->setText(step->count);
        txtExpLength->setText(step->exposure);
        // In short-exposure mode the shutter-speed list follows the row too.
        if (shortMode()) {
            const int i = lbTv->findText(step->exposure, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (i >= 0) lbTv->setCurrentIndex(i);
        }
        txtDelayBetwExp->setText(step->delay);
        lbISOSpeed->setCurrentText(step->iso);
    });
}

// ---- The file ------------------------------------------------------------------------

void frmAutomate::cbLoadFile_Click() {
    // The list stays as it is until a file has been read.
    ReadExposureFile();
}

void frmAutomate::ReadExposureFile() {
    QPointer<frmAutomate> self(this);
    trapAndTrace(QStringLiteral("ReadExposureFile"), [&] {
        platform::FileDialogRequest request;
        request.filter = kFilter;
        request.initialDir = AppPaths::join(AppPaths::appDir(), QStringLiteral("ExposureFiles"));
        request.fileName = sExposureFileName;
        const QString chosen = Dialogs::openFile(request);
        // The chooser let events run: the window may be gone.
        if (!self) return;
        QDir::setCurrent(AppPaths::appDir());
        // A cancelled chooser changes nothing.
        if (chosen.isEmpty()) return;
        const expfile::ReadResult read = expfile::readFile(chosen);
        switch (read.status) {
            case expfile::ReadResult::Status::NotFound:
                Dialogs::msgBox(
                    QStringLiteral("Exposure File not found. make sure you have a valid "
                                   "file called exposurefile.txt in the following "
                                   "direcotry ") +
                    AppPaths::appDir() + QStringLiteral("."));
                return;
            case expfile::ReadResult::Status::Unreadable:
            case expfile::ReadResult::Status::TooLarge:
                Dialogs::msgBox(read.problem, Msg::Exclamation);
                return;
            case expfile::ReadResult::Status::Read:
                break;
        }
        sExposureFileName = chosen;
        fileProblem_.clear();
        if (const QString notice = keepFile(chosen, read, true); !notice.isEmpty())
            Dialogs::msgBox(notice, Msg::Exclamation);
    });
}

void frmAutomate::WriteExpFile() {
    applyEdit(listedSteps(), lbExposures->currentRow());
}

void frmAutomate::Command1_Click() {
    QPointer<frmAutomate> self(this);
    trapAndTrace(QStringLiteral("Command1_Click"), [&] {
        platform::FileDialogRequest request;
        request.filter = kFilter;
        request.fileName = sExposureFileName;
        const QString chosen = Dialogs::saveFile(request);
        if (!self) return;
        // Cancelled: the list is saved again where it is kept.
        if (chosen.isEmpty()) return WriteExpFile();
        // The chooser lists *.txt files: a name typed without a suffix gets
        // that one, so that Load finds the file again.
        QString path = chosen;
        if (QFileInfo(chosen).suffix().isEmpty())
            path += chosen.endsWith(u'.') ? QStringLiteral("txt") : QStringLiteral(".txt");
        // The chooser asked about the name typed, not about this one.
        if (path != chosen && QFileInfo::exists(path)) {
            const int answer = Dialogs::msgBox(QStringLiteral("The exposure file ") + path +
                                                   QStringLiteral(" already exists. Replace it?"),
                                               Msg::YesNo | Msg::DefaultButton2 | Msg::Exclamation);
            if (!self || answer != Msg::Yes) return;
        }
        // Saved under its own name, the window's file is rewritten.
        if (QFileInfo(path) == QFileInfo(windowFile()) && !mayRewrite()) return;
        if (!saveSteps(path, listedSteps(), lbExposures->currentRow())) return;
        sExposureFileName = path;
        fileProblem_.clear();
    });
}

void frmAutomate::chConnForISO_Click() {
    bConnectToChangeISO = chConnForISO->isChecked();
}

// ---- Start and the sequence ----------------------------------------------------------

frmCapture* frmAutomate::captureWindow(bool load) const {
    if (auto* w = loadedCapture()) return w;
    if (!load) return nullptr;
    return dynamic_cast<frmCapture*>(windows().load(Win::frmCapture));
}

void frmAutomate::cbStart_Click() {
    // One sequence, and no sequence beside a run.
    frmCapture* running = captureWindow(false);
    if (starting_ || sequenceActive() || (running && running->runActive())) {
        log(QStringLiteral("Start Sequence refused: a run or sequence is in progress"));
        return;
    }
    if (running && running->shutterHeldByHand()) {
        log(QStringLiteral("Start Sequence refused: the shutter is held open by PressShutter"));
        return;
    }
    // The checks show boxes, which process events: a second click is refused
    // meanwhile, and a window closed meanwhile ends the start.
    QPointer<frmAutomate> self(this);
    starting_ = true;
    std::optional<SequencePlan> plan;
    const bool ok =
        trapAndTrace(QStringLiteral("cbStart_Click"), [&] { plan = planFromTheList(); });
    if (!self) return;
    starting_ = false;
    if (unloaded_) return;
    if (!ok) return failSequence();
    if (plan) SequenceExp(*plan);
}

std::optional<SequencePlan> frmAutomate::planFromTheList() {
    QPointer<frmAutomate> self(this);
    const bool connected = link().connected();
    if (connected && link().FocusMode()) {
        Dialogs::msgBox(QStringLiteral("You are currently connected in Focus Mode. Please "
                                       "select Capture mode from Camera Connection Window "
                                       "before starting a sequence."),
                        Msg::Exclamation, QStringLiteral("Warning"));
        return std::nullopt;
    }
    // Refused before the camera is asked or set anything.
    const auto refuse = [](const QString& reason) {
        log(QStringLiteral("Start Sequence refused: ") + reason);
        Dialogs::msgBox(reason, Msg::Exclamation, QStringLiteral("Warning"));
    };
    // Every step is checked now, for the tab it runs from and this camera's
    // speeds: what no run can take is left out with the user's word, or
    // nothing starts. Nothing is asked once the sequence runs.
    const bool shortTab = shortMode();
    QStringList speeds;
    if (connected && shortTab) {
        QComboBox offered;
        link().LoadAllowedTvs(&offered);
        for (int i = 0; i < offered.count(); ++i) speeds << offered.itemText(i);
    }
    const std::vector<CheckedStep> checked = checkedSteps(shortTab, speeds);
    const auto bad = std::count_if(checked.begin(), checked.end(),
                                   [](const CheckedStep& c) { return !c.why.isEmpty(); });
    if (bad > 0) {
        const QString lines = problemLines(checked);
        if (bad == qsizetype(checked.size())) {
            refuse(QStringLiteral("No step of the list can be taken:\n") + lines +
                   QStringLiteral("Change or delete them, or choose the other exposure tab, "
                                  "then start the sequence again."));
            return std::nullopt;
        }
        const int answer = Dialogs::msgBox(
            QStringLiteral("These steps cannot be taken:\n") + lines +
                QStringLiteral("Start the sequence without them? The other %1 steps run, and the "
                               "file is kept as it is. No starts nothing.")
                    .arg(qsizetype(checked.size()) - bad),
            Msg::YesNo | Msg::DefaultButton2 | Msg::Exclamation, QStringLiteral("Warning"));
        if (!self) return std::nullopt;
        if (answer != Msg::Yes) {
            log(QStringLiteral("Start Sequence: not started, steps cannot be taken"));
            return std::nullopt;
        }
        log(QStringLiteral("Start Sequence: steps left out: ") + lines.trimmed());
    }
    // Bulb steps need a shutter cable: without one the sequence would set
    // the camera's ISO and count down every step to take nothing.
    if (!shortTab) {
        if (const QString problem = ShutterCable::instance().cableProblem(); !problem.isEmpty()) {
            refuse(QStringLiteral("Start is off: ") + problem + u'.');
            return std::nullopt;
        }
    }
    if (connected) {
        const QString quality = link().ImageQuality();
        if (quality != QStringLiteral("Raw")) {
            const int answer = Dialogs::msgBox(
                QStringLiteral("You are about to start an Image Capture Sequence with an "
                               "Image Quality Setting not on RAW. Press YES to continue "
                               "session with Image Quality set on: ") +
                    quality + QStringLiteral(" Press NO to change quality to RAW before proceding"),
                Msg::YesNo | Msg::DefaultButton2, QStringLiteral("Warning"));
            if (!self) return std::nullopt;
            if (answer == Msg::No) link().setImageQuality(QStringLiteral("Raw"));
        }
        if (!shortTab) link().setTv(QStringLiteral("Bulb"));
    }
    if (lbExposures->count() == 0) {
        Dialogs::msgBox(
            QStringLiteral("No Exposure sequences have been defined. Add some "
                           "using the Add button then try again."));
        return std::nullopt;
    }
    if (checked.empty())
        throw AppError(AppError::kSubscriptOutOfRange, QStringLiteral("cbStart_Click"),
                       QStringLiteral("No steps"));

    SequencePlan plan;
    plan.shortSteps = shortTab;
    bool hasIso = false;
    std::int32_t shortestDelay = 0;
    for (const CheckedStep& c : checked) {
        SequenceStep step;
        step.number = c.number;
        step.line = c.line;
        step.leftOut = c.why;
        if (c.why.isEmpty()) {
            step.count = Conv::parseInt16(c.step.count);
            if (shortTab)
                step.speed = c.step.exposure;
            else
                step.seconds = Conv::parseInt16(c.step.exposure);
            step.delay = Conv::parseInt16(c.step.delay);
            if (c.step.iso != kNoIso) step.iso = QString::number(Conv::parseInt16(c.step.iso));
            hasIso = hasIso || !step.iso.isEmpty();
            if (step.delay > 0 && (shortestDelay == 0 || step.delay < shortestDelay))
                shortestDelay = step.delay;
        }
        plan.steps.push_back(step);
    }
    // The capture window's own checks, once for the whole sequence.
    frmCapture* capture = captureWindow(true);
    if (!self) return std::nullopt;
    if (!capture)
        throw AppError(AppError::kObjectVariableNotSet, QStringLiteral("cbStart_Click"),
                       QStringLiteral("The capture window is not available"));
    QPointer<frmCapture> guard(capture);
    const std::optional<RunPlan> run = capture->sequencePlan(!shortTab, shortestDelay);
    if (!self || !guard || !run) return std::nullopt;
    plan.run = *run;
    plan.prefix = capture->txtObjPrefix->text();
    plan.useIso = capture->chkUseISO->isChecked();
    plan.connectForIso = bConnectToChangeISO && hasIso && !shortTab;

    if (hasIso && !link().connected()) {
        // "Only connect  to change ISO": the camera is chosen now, once; each
        // step with an ISO connects to it again without asking.
        if (plan.connectForIso) {
            log(QStringLiteral("Connecting to choose the camera for the ISO settings"));
            guarded([] { link().doconnect(); });
            if (!self) return std::nullopt;
        }
        if (!link().connected()) {
            const int answer = Dialogs::msgBox(
                QStringLiteral("You are about to start an Image Capture Sequence that have ISO "
                               "settings defined. You are not currently connected to the Camera. "
                               "Continuing sequence without connecting will result in ISO "
                               "settings being ignored. Continue?"),
                Msg::YesNo | Msg::DefaultButton2, QStringLiteral("Warning"));
            if (!self) return std::nullopt;
            if (answer == Msg::No) {
                link().showCameraWindow();
                return std::nullopt;
            }
            plan.connectForIso = false;
        }
    }
    // A sequence on the camera connected now ends when that camera goes.
    plan.onItsCamera = link().connected() && !plan.connectForIso;
    return plan;
}

void frmAutomate::failSequence() {
    QPointer<frmAutomate> self(this);
    Dialogs::msgBox(badFileMessage());
    if (!self) return;
    CancelSeqClick();
}

void frmAutomate::SequenceExp(const SequencePlan& plan) {
    state().bSequenceRunning = true;
    bCancelSequence = false;
    // The line under Image Capture's countdown tells of this sequence from now on.
    if (frmCapture* capture = captureWindow(false)) capture->showRunNotice({}, !plan.shortSteps);
    // Each sequence keeps an account of its own: the last one's goes on by
    // itself while a picture of its may still land.
    if (sequence_->accountOpen())
        sequence_->goOnAlone();
    else
        sequence_->deleteLater();
    sequence_ = newSequence();
    sequence_->start(plan);
}

void frmAutomate::cbCancelSeq_Click() {
    bCancelSequence = true;
    unsetCursor();
    state().bSequenceRunning = false;
    if (sequenceActive()) {
        sequence_->cancel();
        return;
    }
    // No sequence: Cancel stops the capture window's run, as its Stop does.
    if (frmCapture* c = captureWindow(false)) guarded([&] { c->cbExpStop_Click(); });
}

}  // namespace zelmora::capture
