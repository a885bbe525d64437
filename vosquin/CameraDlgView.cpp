/*
 * Builds the camera dialog's window and keeps it bound both ways to a CCameraDlg. Clicks, box
 * toggles and list choices go to the dialog's methods, and the dialog's changed signal runs
 * refresh, which copies the dialog's state back into every widget. Each handler checks dialog_
 * first, so once the dialog is gone the widgets do nothing. refresh blocks each widget's signals
 * while it sets it, so copying state in is never passed back as a user action. A typed save folder
 * is taken only when typing ends; a refused one is reported in a note while the box goes back to
 * the dialog's folder.
 */
#include "vosquin/CameraDlgView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zelmora::vosquin {

CameraDlgView::CameraDlgView(CCameraDlg& dialog, QWidget* parent)
    : QWidget(parent), dialog_(&dialog) {
    setObjectName(QStringLiteral("CCameraDlg"));
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);

    auto* buttons = new QHBoxLayout;
    // Creates each top-row button with this view as parent, names it for lookup, adds it to the
    // row and returns it so the caller can keep the pointer.
    auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    connect_ = button("cmdConnect", QStringLiteral("Connect"));
    disconnect_ = button("cmdDisconnect", QStringLiteral("Disconnect"));
    end_ = button("cmdEnd", QStringLiteral("End"));
    top->addLayout(buttons);

    auto* releaseGroup = new QGroupBox(QStringLiteral("Release"), this);
    releaseGroup->setObjectName(QStringLiteral("grpRelease"));
    auto* releaseGrid = new QGridLayout(releaseGroup);
    static constexpr const char* kBoxNames[] = {"chkThumbPc", "chkPicPc", "chkThumbCam",
                                                "chkPicCam"};
    static const QString kBoxCaptions[] = {
        QStringLiteral("Thumb -> PC"), QStringLiteral("Pict -> PC"), QStringLiteral("Thumb -> Cam"),
        QStringLiteral("Pict -> Cam")};
    // Index i gives the grid cell (row i/2, column i%2, so boxes 0 and 1 go on the first row and 2
    // and 3 on the second) and is also the CCameraDlg::Box value sent on a click. kBoxNames,
    // kBoxCaptions and that enum must therefore keep the same order.
    for (int i = 0; i < 4; ++i) {
        auto* box = new QCheckBox(kBoxCaptions[i], releaseGroup);
        box->setObjectName(QString::fromLatin1(kBoxNames[i]));
        releaseGrid->addWidget(box, i / 2, i % 2);
        boxes_[std::size_t(i)] = box;
        QObject::connect(box, &QCheckBox::clicked, this, [this, i](bool checked) {
            if (dialog_) dialog_->clickBox(CCameraDlg::Box(i), checked);
        });
    }
    release_ = new QPushButton(QStringLiteral("Release"), releaseGroup);
    release_->setObjectName(QStringLiteral("cmdRelease"));
    // Release sits in column 2 and spans both box rows (row 0, two rows high, one column wide).
    releaseGrid->addWidget(release_, 0, 2, 2, 1);
    top->addWidget(releaseGroup);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("File save path:"), this));
    savePath_ = new QLineEdit(this);
    savePath_->setObjectName(QStringLiteral("txtSavePath"));
    pathRow->addWidget(savePath_, 1);
    browse_ = new QPushButton(QStringLiteral("..."), this);
    browse_->setObjectName(QStringLiteral("cmdBrowse"));
    // Caps the "..." button at the width of four dots plus 16 pixels, so the line edit, with
    // stretch 1, takes the rest of the row.
    browse_->setMaximumWidth(browse_->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    pathRow->addWidget(browse_);
    top->addLayout(pathRow);
    saveNote_ = new QLabel(this);
    saveNote_->setObjectName(QStringLiteral("lblSaveNote"));
    saveNote_->setWordWrap(true);
    // A long folder in the note wraps or is cut, never widens the window.
    saveNote_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The note is drawn in dark red because it only ever reports a refusal or a failure.
    QPalette warning = saveNote_->palette();
    warning.setColor(QPalette::WindowText, Qt::darkRed);
    saveNote_->setPalette(warning);
    saveNote_->hide();
    top->addWidget(saveNote_);

    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(new QLabel(QStringLiteral("Progress"), this));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setRange(0, 100);
    progressRow->addWidget(progress_, 1);
    top->addLayout(progressRow);

    // The quality list stays visible when the other settings are hidden, so it
    // lives beside the group rather than inside it.
    controls_ = new QGroupBox(QStringLiteral("Camera Controls"), this);
    controls_->setObjectName(QStringLiteral("grpCameraControls"));
    auto* grid = new QGridLayout(controls_);
    static constexpr const char* kComboNames[] = {"cboISO", "cboMode", "cboTv", "cboAv",
                                                  "cboQuality"};
    static const QString kLabels[] = {QStringLiteral("ISO Speed"), QStringLiteral("Shooting Mode"),
                                      QStringLiteral("Tv"), QStringLiteral("Av"),
                                      QStringLiteral("Quality")};
    auto* qualityRow = new QHBoxLayout;
    // The first four lists go one per row in the Camera Controls grid. The fifth (quality) has
    // this view as parent and sits in qualityRow below the group, so hiding controls_ leaves it
    // shown. Index i is also the CCameraDlg::List value passed to selectionChanged.
    for (int i = 0; i < 5; ++i) {
        QWidget* owner = i < 4 ? static_cast<QWidget*>(controls_) : this;
        labels_[std::size_t(i)] = new QLabel(kLabels[i], owner);
        auto* c = new QComboBox(owner);
        c->setObjectName(QString::fromLatin1(kComboNames[i]));
        combos_[std::size_t(i)] = c;
        if (i < 4) {
            grid->addWidget(labels_[std::size_t(i)], i, 0);
            grid->addWidget(c, i, 1);
        } else {
            qualityRow->addWidget(labels_[std::size_t(i)]);
            qualityRow->addWidget(c, 1);
        }
        // activated fires only when the user picks an item, not on setCurrentIndex, so refresh
        // moving the selection is never reported as a choice.
        QObject::connect(c, &QComboBox::activated, this, [this, i](int index) {
            if (dialog_) dialog_->selectionChanged(CCameraDlg::List(i), index);
        });
    }
    top->addWidget(controls_);
    top->addLayout(qualityRow);
    top->addStretch(1);

    QObject::connect(connect_, &QPushButton::clicked, this, [this] {
        if (dialog_) dialog_->ConnectCamera();
    });
    QObject::connect(disconnect_, &QPushButton::clicked, this, [this] {
        if (dialog_) dialog_->pressDisconnect();
    });
    QObject::connect(end_, &QPushButton::clicked, this, [this] {
        if (dialog_) dialog_->pressEnd();
    });
    QObject::connect(release_, &QPushButton::clicked, this, [this] {
        if (dialog_) dialog_->pressRelease();
    });
    QObject::connect(browse_, &QPushButton::clicked, this, [this] {
        if (dialog_) dialog_->browseSaveFolder();
    });
    // A path half typed is no folder: the typed one is taken when the typing ends
    // (Enter, or the keyboard going elsewhere, as to Release).
    QObject::connect(savePath_, &QLineEdit::editingFinished, this, &CameraDlgView::takeTypedPath);
    // refresh follows the dialog's changed signal and also runs once here, so the widgets start
    // with the dialog's state instead of empty defaults.
    QObject::connect(&dialog, &CCameraDlg::changed, this, &CameraDlgView::refresh);
    refresh();
}

// Every call rebuilds each widget's state from the dialog, so extra calls do no harm.
void CameraDlgView::refresh() {
    if (!dialog_) return;
    const CCameraDlg& d = *dialog_;
    connect_->setEnabled(d.connectEnabled());
    disconnect_->setEnabled(d.disconnectEnabled());
    // A button that goes off while it holds the keyboard would hand it on to
    // the save path, all selected, where the space bar (the program's shutter
    // key) would replace the folder: the keyboard is let go first.
    if (!d.releaseEnabled() && release_->hasFocus()) release_->clearFocus();
    release_->setEnabled(d.releaseEnabled());
    for (int i = 0; i < 4; ++i) {
        QCheckBox* box = boxes_[std::size_t(i)];
        // The box's signals are blocked while it is set, so setting it from the dialog raises
        // nothing that could be taken for the user's click.
        const QSignalBlocker block(box);
        box->setChecked(d.boxChecked(CCameraDlg::Box(i)));
        box->setEnabled(d.boxEnabled(CCameraDlg::Box(i)));
    }
    // The box follows the dialog's folder when that changes (the host, "...", a
    // typed folder taken), and leaves a folder being typed alone otherwise.
    if (d.savePath() != shownPath_) {
        shownPath_ = d.savePath();
        // A new folder from the dialog drops any refusal, because the note would name a folder
        // that is no longer current.
        refusal_.clear();
        const QSignalBlocker block(savePath_);
        savePath_->setText(QString::fromStdString(shownPath_));
    }
    // A refusal of a typed folder is shown before the dialog's own save failure. With neither, the
    // note is empty and hidden.
    const QString note = refusal_.isEmpty() ? QString::fromStdString(d.saveFailure()) : refusal_;
    saveNote_->setText(note);
    saveNote_->setToolTip(note);
    saveNote_->setVisible(!note.isEmpty());
    progress_->setValue(d.progress());
    controls_->setVisible(d.settingsVisible());
    for (int i = 0; i < 5; ++i) {
        const ComboModel& m = d.list(CCameraDlg::List(i));
        QComboBox* c = combos_[std::size_t(i)];
        const QSignalBlocker block(c);
        // The items are rebuilt only when the model's revision differs from the last one loaded,
        // so repeated refreshes keep the list and only move the selection. Each item stores its
        // entry's code as its data.
        if (revisions_[std::size_t(i)] != m.revision()) {
            revisions_[std::size_t(i)] = m.revision();
            c->clear();
            for (const ComboEntry& e : m.entries())
                c->addItem(QString::fromStdString(e.text), int(e.code));
        }
        // Selection and enabled state are set on every refresh, whether or not the items were
        // rebuilt; a selected index of -1 leaves no item current.
        c->setCurrentIndex(m.selected());
        c->setEnabled(m.enabled());
        // Only the four lists in the group, with their labels, follow visible(); the quality list
        // always stays shown.
        if (i < 4) {
            c->setVisible(m.visible());
            labels_[std::size_t(i)]->setVisible(m.visible());
        }
    }
}

// Runs on editingFinished. Text equal to the dialog's folder returns at once, so leaving the box
// unchanged never refuses or resets anything.
void CameraDlgView::takeTypedPath() {
    if (!dialog_) return;
    const std::string typed = savePath_->text().toStdString();
    if (typed == dialog_->savePath()) return;
    // Empty stands for the program's own folder. Any other folder must be there
    // and take files: a picture sent where it cannot be written is lost.
    const QFileInfo folder(QString::fromStdString(withSeparator(typed)));
    // For example, typing /nope, which does not exist, while the dialog's folder is empty gives:
    // No folder "/nope": pictures still go to the program's folder.
    if (!typed.empty() && !(folder.isDir() && folder.isWritable())) {
        const QString old = QString::fromStdString(dialog_->savePath());
        refusal_ = QStringLiteral("%1 \"%2\": pictures still go to %3")
                       .arg(folder.isDir() ? QStringLiteral("Cannot write in the folder")
                                           : QStringLiteral("No folder"),
                            savePath_->text(),
                            old.isEmpty() ? QStringLiteral("the program's folder")
                                          : QStringLiteral("\"%1\"").arg(old));
        {
            // The box goes back to the dialog's folder with signals blocked, so the reset is not
            // taken as an edit.
            const QSignalBlocker block(savePath_);
            savePath_->setText(old);
        }
        // shownPath_ still equals the dialog's folder, so refresh keeps refusal_ and shows it in
        // the note.
        refresh();
        return;
    }
    // Accepted: the refusal is dropped and the dialog is given the folder. The note changes at the
    // next refresh.
    refusal_.clear();
    dialog_->setSavePath(typed);
}

}  // namespace zelmora::vosquin
