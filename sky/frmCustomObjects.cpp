/*
 * Lets the user pick objects from the active object catalogue and save them as a new catalogue
 * file, which then becomes the active catalogue. The constructor builds the two lists and the
 * buttons, then reads state().sCatalogueFile into records_ and the source list. Each source item
 * carries its index into records_ under Qt::UserRole, so the add handler can copy the matching
 * record into custom_. custom_ is kept parallel to the rows of the custom list, with row i holding
 * custom_[i], and the remove handler relies on that. Loading another catalogue, or saving the
 * custom one, makes that file active in both the program state and the "Telescope" settings.
 */
#include "sky/frmCustomObjects.h"

#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "platform/os/Dialogs.h"
#include "shell/AppPaths.h"
#include "shell/Errors.h"
#include "shell/Globals.h"
#include "shell/ProgramState.h"
#include "shell/WindowRegistry.h"

namespace zelmora::sky {

using platform::Dialogs;
namespace Msg = platform::Msg;

namespace {

const QString kFilter = QStringLiteral("Object Catalogue|*.txt");

// Sets the object name and hands the widget back, so creating, naming and assigning a control fit
// in one statement.
template <typename T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Both file dialogs use the same request: text catalogue files, starting in the data files folder.
// The trailing slash makes the dialog open inside that folder.
platform::FileDialogRequest catalogueRequest() {
    platform::FileDialogRequest request;
    request.filter = kFilter;
    request.initialDir = AppPaths::dataFiles() + u'/';
    return request;
}

// The active catalogue is recorded in two places: in the running program's state, which
// loadCatalogue reads, and in the stored setting, so the choice outlives this run.
void makeActive(const QString& file) {
    state().sCatalogueFile = file;
    Settings::save(QStringLiteral("Telescope"), QStringLiteral("ObjectCatalogue"), file);
}

}  // namespace

frmCustomObjects::frmCustomObjects(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmCustomObjects"));
    setWindowTitle(kDesignCaption);
    setProperty("designCaption", kDesignCaption);
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
    loadCatalogue();
    // Registers the window only after its controls exist and the catalogue is loaded.
    windows().markLoaded(Win::frmCustomObjects, this);
}

// Unregisters only when Form_Unload has not already done so and the registry still names this
// window, so another window registered under the same key is not dropped.
frmCustomObjects::~frmCustomObjects() {
    if (!unloaded_ && windows().ifLoaded(Win::frmCustomObjects) == this)
        windows().markUnloaded(Win::frmCustomObjects);
}

void frmCustomObjects::buildControls() {
    auto* l1 = new QLabel(QStringLiteral("Source Objects"), this);
    l1->setGeometry(10, 8, 200, 20);
    lstObjects = named(new QListWidget(this), "lstObjects");
    lstObjects->setGeometry(10, 30, 260, 320);
    lstObjects->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* l2 = new QLabel(QStringLiteral("Custom Objects"), this);
    l2->setGeometry(340, 8, 200, 20);
    lstCustom = named(new QListWidget(this), "lstCustom");
    lstCustom->setGeometry(340, 30, 260, 320);
    lstCustom->setSelectionMode(QAbstractItemView::ExtendedSelection);

    cbAddSingle = named(new QPushButton(QStringLiteral(">>"), this), "cbAddSingle");
    cbAddSingle->setGeometry(282, 140, 46, 30);
    cbAddSingle->setToolTip(QStringLiteral("Add object(s) to list"));
    cbRemSingle = named(new QPushButton(QStringLiteral("<<"), this), "cbRemSingle");
    cbRemSingle->setGeometry(282, 190, 46, 30);
    cbRemSingle->setToolTip(QStringLiteral("Remove object(s) from list"));
    cbLoad = named(new QPushButton(QStringLiteral("Load Source Object List"), this), "cbLoad");
    cbLoad->setGeometry(10, 360, 260, 30);
    cbSave = named(new QPushButton(QStringLiteral("Save Custom List"), this), "cbSave");
    cbSave->setGeometry(340, 360, 260, 30);

    // Each button click runs its handler inside trapAndTrace under a "form.control_Click" name.
    // The name is a string literal, so capturing the pointer by value stays valid for the window's
    // life.
    auto on = [this](QPushButton* button, const char* proc, void (frmCustomObjects::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, proc, handler] {
            trapAndTrace(QString::fromLatin1(proc), [&] { (this->*handler)(); });
        });
    };
    on(cbAddSingle, "frmCustomObjects.cbAddSingle_Click", &frmCustomObjects::cbAddSingle_Click);
    on(cbRemSingle, "frmCustomObjects.cbRemSingle_Click", &frmCustomObjects::cbRemSingle_Click);
    on(cbLoad, "frmCustomObjects.cbLoad_Click", &frmCustomObjects::cbLoad_Click);
    on(cbSave, "frmCustomObjects.cbSave_Click", &frmCustomObjects::cbSave_Click);
    setFixedSize(610, 400);
}

// The list shows whatever records the read returned, even when the read reports a problem; the
// problem is then logged and shown. Clearing first means no rows from the previous catalogue
// survive.
void frmCustomObjects::loadCatalogue() {
    records_.clear();
    lstObjects->clear();
    const CatalogueFile::ReadResult result = CatalogueFile::read(state().sCatalogueFile);
    records_ = result.records;
    QStringList entries;
    for (const CatalogueObject& r : records_) entries << r.entryText();
    lstObjects->addItems(entries);
    // Each row stores its own row number, which is also its index in records_, because entries
    // were built from records_ in order.
    for (int i = 0; i < lstObjects->count(); ++i) lstObjects->item(i)->setData(Qt::UserRole, i);
    if (!result.ok) {
        Globals::WriteLogLine(QStringLiteral("Object catalogue ") + state().sCatalogueFile +
                              QStringLiteral(": ") + result.problem);
        Dialogs::msgBox(
            QStringLiteral(
                "Unable to load Object Catalogue file. Check the formatting and try again!"),
            Msg::OKOnly);
    }
}

void frmCustomObjects::cbAddSingle_Click() {
    // Replaces the custom list with the source list's selection, in list order.
    lstCustom->clear();
    custom_.clear();
    for (int i = 0; i < lstObjects->count(); ++i) {
        QListWidgetItem* item = lstObjects->item(i);
        if (!item->isSelected()) continue;
        const int k = item->data(Qt::UserRole).toInt();
        // An index outside records_ is skipped rather than read past the end of the vector.
        if (k < 0 || k >= int(records_.size())) continue;
        auto* entry = new QListWidgetItem(item->text());
        entry->setData(Qt::UserRole, k);
        lstCustom->addItem(entry);
        // Exactly one record is appended per added row, which keeps custom_[i] matched to custom
        // row i.
        custom_.push_back(records_[k]);
    }
}

void frmCustomObjects::cbRemSingle_Click() {
    // Works from the last row up, so removing row i leaves the indexes of the rows still to be
    // checked unchanged. For example, with rows 1 and 3 selected, row 3 goes first and row 1 is
    // still row 1. Erasing the same index from custom_ keeps it parallel to the rows.
    for (int i = lstCustom->count() - 1; i >= 0; --i) {
        if (!lstCustom->item(i)->isSelected()) continue;
        delete lstCustom->takeItem(i);
        custom_.erase(custom_.begin() + i);
    }
}

void frmCustomObjects::cbLoad_Click() {
    const QString file = Dialogs::openFile(catalogueRequest());
    if (file.isEmpty()) return;  // cancelled: the active catalogue stays
    makeActive(file);
    // Puts the working directory back at the application folder once the dialog has closed.
    guarded([] { QDir::setCurrent(AppPaths::appDir()); });
    // Reads the newly chosen file, which makeActive has already stored in state().sCatalogueFile.
    loadCatalogue();
}

void frmCustomObjects::cbSave_Click() {
    // An empty file would become the active catalogue, which no window can read.
    if (custom_.empty()) {
        Dialogs::msgBox(
            QStringLiteral("The Custom Objects list is empty: nothing was saved. The catalogue in "
                           "use stays %1.\n\nAdd objects with \">>\" first.")
                .arg(QDir::toNativeSeparators(state().sCatalogueFile)),
            Msg::Exclamation);
        return;
    }
    const QString file = Dialogs::saveFile(catalogueRequest());
    if (file.isEmpty()) return;  // cancelled: nothing is written
    // Checks every record before anything is written. A non-negative result is the index of the
    // first record that cannot be stored, and it names that record in the message.
    const int bad = CatalogueFile::firstUnstorable(custom_);
    if (bad >= 0) {
        Dialogs::msgBox(QStringLiteral("Unable to Save Custom Catalogue file. ") +
                            QStringLiteral("\"%1\" holds a double quote, which a catalogue "
                                           "file cannot store.")
                                .arg(custom_[bad].entryText()),
                        Msg::OKOnly);
        return;
    }
    // On a write failure the error is logged and reported, and the active catalogue stays as it
    // was, because makeActive runs only after a successful write.
    try {
        CatalogueFile::write(file, custom_);
    } catch (const AppError& e) {
        Globals::WriteLogLine(e.description());
        Dialogs::msgBox(QStringLiteral("Unable to Save Custom Catalogue file."), Msg::OKOnly);
        return;
    }
    makeActive(file);
}

// The flag makes a second call do nothing, and it tells the destructor that the registry entry is
// already gone.
void frmCustomObjects::Form_Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    windows().markUnloaded(Win::frmCustomObjects);
}

void frmCustomObjects::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

}  // namespace zelmora::sky
