#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "capture/ExposureFile.h"
#include "capture/SequenceRun.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace zelmora::capture {

class frmCapture;

// "Exposure Sequencing": a list of exposure steps kept in an exposure file,
// run one step after another through the capture window. A file is checked
// whole when it is loaded, and Start Sequence asks its questions before the
// sequence starts; the sequence itself is a SequenceRun of the plan taken
// then, which asks nothing.
class frmAutomate : public QWidget {
    Q_OBJECT
public:
    static inline const QString kCaption = QStringLiteral("Exposure Sequencing");

    explicit frmAutomate(QWidget* parent = nullptr);
    ~frmAutomate() override;

    // Buttons and list, public so that tests drive the window like its controls.
    void cbAdd_Click();
    void cbModify_Click();
    void cbDelete_Click();
    void lbExposures_DblClick();
    void cbLoadFile_Click();
    void Command1_Click();
    void chConnForISO_Click();
    void cbStart_Click();
    void cbCancelSeq_Click();
    void CancelSeqClick() { cbCancelSeq_Click(); }

    void ReadExposureFile();
    void WriteExpFile();
    // The rows of the list as texts (row 0 the heading).
    QStringList rows() const;
    bool sequenceActive() const { return sequence_->running(); }
    // The running sequence, or the last one.
    const SequenceRun& sequence() const { return *sequence_; }

    QString sExposureFileName;
    bool bConnectToChangeISO = false;
    bool bCancelSequence = false;

    QListWidget* lbExposures = nullptr;
    QGroupBox* frAddModify = nullptr;
    QLineEdit* txtNoExp = nullptr;
    QLineEdit* txtExpLength = nullptr;
    QComboBox* lbTv = nullptr;
    QLineEdit* txtDelayBetwExp = nullptr;
    QComboBox* lbISOSpeed = nullptr;
    QPushButton* cbAdd = nullptr;
    QPushButton* cbModify = nullptr;
    QPushButton* cbDelete = nullptr;
    QGroupBox* frFile = nullptr;
    QPushButton* cbLoadFile = nullptr;
    QPushButton* Command1 = nullptr;
    QCheckBox* chConnForISO = nullptr;
    QPushButton* cbStart = nullptr;
    QPushButton* cbCancelSeq = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // A listed step as a sequence would take it: where it is and, when no
    // run can take it, why.
    struct CheckedStep {
        expfile::ExposureStep step;
        int number = 0;  // in the list
        int line = 0;    // in the file (0: not known)
        QString text;    // that line, as the file holds it
        QString why;
    };

    void Form_Load();
    void Form_Unload();
    void LoadTvList();
    // The list's steps, and the list made of `steps` (with the heading row
    // when `heading`), `current` the row selected afterwards.
    std::vector<expfile::ListedStep> listedSteps() const;
    void showSteps(const std::vector<expfile::ListedStep>& steps, bool heading, int current);
    // The list shows `read`, the window's file from now on; what to tell of
    // it when it does not read as whole steps, else nothing.
    QString keepFile(const QString& path, const expfile::ReadResult& read, bool heading);
    // The file the list is kept in.
    QString windowFile() const;
    // The step the edit fields make, as its record and the row that record
    // reads back as; none, after a box saying why, when it has no record.
    std::optional<expfile::ListedStep> stepFromFields(const QString& exposure);
    // Writes `steps` to `path` over the window's file, which it becomes, and
    // lists them as written, `current` selected; false, after a box saying
    // why, when not written.
    bool saveSteps(const QString& path, const std::vector<expfile::ListedStep>& steps, int current);
    // A file that does not read as whole steps is rewritten only when the
    // user says yes.
    bool mayRewrite();
    // An edit: `steps` replace the list once the window's file holds them.
    bool applyEdit(const std::vector<expfile::ListedStep>& steps, int current);
    bool AddExposureRow();
    void ModifyExposureRow(int row);
    bool shortMode() const;
    int selectedStepRow(const QString& noSelectionMessage);
    // The listed steps, each checked: `shortTab` the tab a sequence would run
    // from (none: a step of either kind will do), `speeds` the connected
    // camera's shutter speeds (none: those the camera control knows).
    std::vector<CheckedStep> checkedSteps(std::optional<bool> shortTab,
                                          const QStringList& speeds) const;
    // Start Sequence's checks and questions, in order; the plan, or none when
    // the sequence is not to start.
    std::optional<SequencePlan> planFromTheList();
    void failSequence();
    void SequenceExp(const SequencePlan& plan);
    frmCapture* captureWindow(bool load) const;
    // A sequence of this window, said on the screen (also once the window has gone).
    SequenceRun* newSequence();

    // The sequence running, or the last one (idle before the first).
    SequenceRun* sequence_ = nullptr;
    // Why the window's file could not be read when the window opened: it is
    // never written over until another file is loaded or saved.
    QString fileProblem_;
    // The window's file as last read or written: a rewrite keeps its lines
    // but those of the steps edited.
    expfile::ReadResult kept_;
    // Said in a box once the window is up, never while it is being built.
    QString noticeOnShow_;
    bool unloaded_ = false;
    bool starting_ = false;  // Start Sequence is in its checks
};

}  // namespace zelmora::capture
