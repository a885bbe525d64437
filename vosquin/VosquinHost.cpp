/*
 * Loads the camera control through the automation layer, hands it to a ControlHost and offers its
 * dispatch ids as typed properties, methods and Qt signals. load registers the library beside the
 * program when needed, creates the control, gives the library its log folder, gives ownership to
 * the host and attaches an event sink. Every later property or method goes through require(),
 * which throws while no control is attached. Events reach dispatchEvent through the Sink and are
 * emitted again as signals. detach unadvises the sink; it runs when the host removes the control
 * and when this object is destroyed.
 */
#include "vosquin/VosquinHost.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/ControlHost.h"
#include "platform/automation/Events.h"
#include "platform/automation/ModuleAbi.h"
#include "platform/automation/ModuleLoader.h"
#include "shell/Globals.h"
#include "vosquin/VosquinInterface.h"
#include "vosquin/VosquinModule.h"

namespace zelmora::vosquin {

using namespace automation;
using namespace ids;

// Forwards every event the control raises to the host object; the host owns it through sink_, so
// the reference it holds stays valid.
class VosquinHost::Sink : public IEventSink {
public:
    explicit Sink(VosquinHost& host) : host_(host) {}
    void onEvent(DispId id, const std::vector<Variant>& args) override {
        host_.dispatchEvent(id, args);
    }

private:
    VosquinHost& host_;
};

VosquinHost::VosquinHost(QObject* parent) : QObject(parent) {}

VosquinHost::~VosquinHost() {
    detach();
}

namespace {

// The folder given, or the program's own folder when it is empty, joined with kLibraryFileName and
// made absolute.
QString shippedLibrary(const QString& folder) {
    const QString dir = folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
    return QFileInfo(QDir(dir).filePath(QString::fromLatin1(VosquinHost::kLibraryFileName)))
        .absoluteFilePath();
}

// Empty when the class has no registry entry.
QString registeredLibrary() {
    const auto reg = registry::findClass(VosquinHost::kClassName);
    return reg ? QString::fromStdString(reg->library) : QString();
}

// Tells the loaded library where its log goes, before the control's window exists.
void passLogFolder(const QString& folder) {
    const QString library = registeredLibrary();
    if (library.isEmpty()) return;
    // RTLD_NOLOAD only finds a library that createControl has already loaded and never loads one.
    // If it is not loaded, nothing is passed; dlclose drops only the reference this dlopen added.
    void* handle = ::dlopen(library.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return;
    if (auto set =
            reinterpret_cast<module::SetLogFolderFn>(::dlsym(handle, module::kSetLogFolderSymbol)))
        set(folder.toLocal8Bit().constData());
    ::dlclose(handle);
}

}  // namespace

// If the registered file exists and either there is no shipped copy or both are the same file,
// nothing changes and the answer is true. If a shipped copy exists and the registration is missing
// or points elsewhere, the shipped copy is registered. If neither file exists, the answer is
// false.
bool VosquinHost::ensureRegistered(const QString& folder) {
    const QString registered = registeredLibrary();
    const bool registeredExists = !registered.isEmpty() && QFileInfo(registered).isFile();
    const QString shipped = shippedLibrary(folder);
    const bool shippedExists = QFileInfo(shipped).isFile();
    // The registry is the user's, shared by every copy of the program: the control
    // beside this program wins over one another copy registered.
    if (registeredExists && (!shippedExists || QFileInfo(registered).canonicalFilePath() ==
                                                   QFileInfo(shipped).canonicalFilePath()))
        return true;
    if (!shippedExists) return false;
    Globals::WriteLogLine(
        QStringLiteral("Registering the camera control ") + shipped +
        (registered.isEmpty() ? QString() : QStringLiteral(" in place of ") + registered));
    return registerLibrary(shipped) == kOk;
}

void VosquinHost::load(ControlHost& host, const QString& logFolder, const QString& libraryFolder) {
    // The result is ignored: after a failed registration, createControl still tries whatever is
    // registered.
    ensureRegistered(libraryFolder);
    std::unique_ptr<IControl> created;
    try {
        created = createControl(kClassName);
    } catch (const AppError&) {
        // A registration left by another build or another place may not load here;
        // the library beside the program does.
        const QString shipped = shippedLibrary(libraryFolder);
        // Retries only once, and only when a shipped library exists and its path differs from the
        // registered one; otherwise the first error is rethrown.
        if (!QFileInfo(shipped).isFile() || registeredLibrary() == shipped) throw;
        if (registerLibrary(shipped) != kOk) throw;
        created = createControl(kClassName);
    }
    // Runs after creation so that the library is already loaded and RTLD_NOLOAD can find it.
    passLogFolder(logFolder);
    // The raw pointer is taken before the move, because created is empty after it.
    IControl* control = created.get();
    host.setControl(std::move(created));
    attach(control);
    // The host owns the control: when it removes it (clear, a new control, its own
    // end), this link goes first.
    connect(&host, &ControlHost::controlRemoving, this, [this](IControl* removed) {
        if (control_ == removed) detach();
    });
    // QObject::destroyed comes after the host's own destructor has run, so the control may already
    // be gone; the link is dropped without calling unadvise.
    connect(&host, &QObject::destroyed, this, [this, control] {
        if (control_ == control) {
            control_ = nullptr;
            cookie_ = 0;
        }
    });
}

// Any earlier link is dropped first, so only one sink is advised at a time; a null control leaves
// this object detached.
void VosquinHost::attach(IControl* control) {
    detach();
    if (!control) return;
    sink_ = std::make_unique<Sink>(*this);
    cookie_ = control->advise(sink_.get());
    control_ = control;
}

// Errors from unadvise are swallowed because detach runs from the destructor and from removal
// handlers. The link is cleared either way.
void VosquinHost::detach() {
    if (control_ && cookie_) {
        try {
            control_->unadvise(cookie_);
        } catch (const AppError&) {
        }
    }
    control_ = nullptr;
    cookie_ = 0;
}

// Throws kInvalidProcedureCall while no control is attached.
IControl& VosquinHost::require() const {
    if (!control_)
        throw AutomationError(AutomationError::kInvalidProcedureCall, "Vosquin",
                              QStringLiteral("The camera control is not loaded"));
    return *control_;
}

Variant VosquinHost::get(DispId id) const {
    return require().invoke(id, InvokeKind::Get);
}

void VosquinHost::put(DispId id, Variant value) {
    require().invoke(id, InvokeKind::Put, {std::move(value)});
}

Variant VosquinHost::call(DispId id, std::vector<Variant> args) {
    return require().invoke(id, InvokeKind::Method, args);
}

namespace {
QString q(const Variant& v) {
    return QString::fromStdString(toText(v));
}
std::string s(const QString& v) {
    return v.toStdString();
}
}  // namespace

// Each property below is one get or put by dispatch id, converted with toText, toBool, toI2 or
// toI4; each throws through require() while no control is loaded.
QString VosquinHost::CamModel() const {
    return q(get(kCamModel));
}
bool VosquinHost::ThumbPc() const {
    return toBool(get(kThumbPc));
}
void VosquinHost::setThumbPc(bool on) {
    put(kThumbPc, on);
}
bool VosquinHost::PicPc() const {
    return toBool(get(kPicPc));
}
void VosquinHost::setPicPc(bool on) {
    put(kPicPc, on);
}
bool VosquinHost::ThumbCam() const {
    return toBool(get(kThumbCam));
}
void VosquinHost::setThumbCam(bool on) {
    put(kThumbCam, on);
}
bool VosquinHost::PicCam() const {
    return toBool(get(kPicCam));
}
void VosquinHost::setPicCam(bool on) {
    put(kPicCam, on);
}
QString VosquinHost::SavePath() const {
    return q(get(kSavePath));
}
void VosquinHost::setSavePath(const QString& path) {
    put(kSavePath, s(path));
}
QString VosquinHost::Tv() const {
    return q(get(kTv));
}
void VosquinHost::setTv(const QString& tv) {
    put(kTv, s(tv));
}
QString VosquinHost::Av() const {
    return q(get(kAv));
}
void VosquinHost::setAv(const QString& av) {
    put(kAv, s(av));
}
bool VosquinHost::Connected() const {
    return toBool(get(kConnected));
}
bool VosquinHost::FocusMode() const {
    return toBool(get(kFocusMode));
}
void VosquinHost::setFocusMode(bool on) {
    put(kFocusMode, on);
}
bool VosquinHost::MirrorLock() const {
    return toBool(get(kMirrorLock));
}
QString VosquinHost::FileName() const {
    return q(get(kFileName));
}
void VosquinHost::setFileName(const QString& stem) {
    put(kFileName, s(stem));
}
std::int16_t VosquinHost::NoShotsLeft() const {
    return toI2(get(kNoShotsLeft));
}
QString VosquinHost::ImageQuality() const {
    return q(get(kImageQuality));
}
void VosquinHost::setImageQuality(const QString& quality) {
    put(kImageQuality, s(quality));
}
QString VosquinHost::ImageSize() const {
    return q(get(kImageSize));
}
void VosquinHost::setImageSize(const QString& size) {
    put(kImageSize, s(size));
}
QString VosquinHost::ISO() const {
    return q(get(kISO));
}
void VosquinHost::setISO(const QString& iso) {
    put(kISO, s(iso));
}
QString VosquinHost::ShootingMode() const {
    return q(get(kShootingMode));
}
bool VosquinHost::SaveFocusImages() const {
    return toBool(get(kSaveFocusImages));
}
void VosquinHost::setSaveFocusImages(bool on) {
    put(kSaveFocusImages, on);
}
QString VosquinHost::FocusSavePath() const {
    return q(get(kFocusSavePath));
}
void VosquinHost::setFocusSavePath(const QString& path) {
    put(kFocusSavePath, s(path));
}
bool VosquinHost::WaitingForDownload() const {
    return toBool(get(kWaitingForDownload));
}
void VosquinHost::setWaitingForDownload(bool on) {
    put(kWaitingForDownload, on);
}
QString VosquinHost::AllowedTv() const {
    return q(get(kAllowedTv));
}
std::int32_t VosquinHost::PicturesToCome() const {
    return toI4(get(kPicturesToCome));
}
std::int32_t VosquinHost::LastRelease() const {
    return toI4(get(kLastRelease));
}
std::int32_t VosquinHost::PictureRelease() const {
    return toI4(get(kPictureRelease));
}
std::int32_t VosquinHost::ReleasesExposing() const {
    return toI4(get(kReleasesExposing));
}
QString VosquinHost::PictureNote() const {
    return q(get(kPictureNote));
}

// Each method passes the control's result back as a 32-bit integer.
std::int32_t VosquinHost::Connect() {
    return toI4(call(kConnect));
}
std::int32_t VosquinHost::Reconnect() {
    return toI4(call(kReconnect));
}

std::int32_t VosquinHost::Disconnect() {
    return toI4(call(kDisconnect));
}
std::int32_t VosquinHost::End() {
    return toI4(call(kEnd));
}
std::int32_t VosquinHost::Release() {
    return toI4(call(kRelease));
}
std::int32_t VosquinHost::ReleaseNamed(const QString& stem, const QString& folder) {
    return toI4(call(kReleaseNamed, {s(stem), s(folder)}));
}
// The control's result is dropped; the level is reported through OnBatteryLevelChange.
void VosquinHost::RequestBatteryLevel() {
    call(kRequestBatteryLevel);
}
QString VosquinHost::DevlopRaw(const QString& fileToDevelop) {
    return q(call(kDevlopRaw, {s(fileToDevelop)}));
}

// Only the first argument is read; with no arguments an empty Variant is converted instead. Ids
// not listed below are ignored.
void VosquinHost::dispatchEvent(DispId id, const std::vector<Variant>& args) {
    const Variant none;
    const Variant& a = args.empty() ? none : args.front();
    switch (id) {
        case kOnComplete:
            emit OnComplete(q(a));
            break;
        case kOnConnected:
            emit OnConnected(q(a));
            break;
        case kOnDisconnected:
            emit OnDisconnected();
            break;
        case kOnBatteryLevelChange:
            emit OnBatteryLevelChange(q(a));
            break;
        case kOnReadyForRelease:
            emit OnReadyForRelease(toBool(a));
            break;
        case kOnStatusUpdate:
            emit OnStatusUpdate(q(a));
            break;
        case kOnBulbMode:
            emit OnBulbMode(toBool(a));
            break;
        case kOnButtonClick:
            emit OnButtonClick(q(a));
            break;
        default:
            break;
    }
}

}  // namespace zelmora::vosquin
