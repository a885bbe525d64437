// The simulator's controls (SimCamera.h).

#include <algorithm>

#include "platform/rcsdk/RawDevelopment.h"
#include "platform/rcsdk/SimCamera.h"
#include "platform/rcsdk/SimLibrary.h"

namespace zelmora::simrc {

using detail::Device;
using detail::SimLibrary;

namespace {

// Returns the process-wide library. Every control below works on it, and most take its mutex `mu`
// while they read or change its state.
SimLibrary& lib() {
    return SimLibrary::instance();
}

// `reset()` installs this frame size as the sensor override, so test captures render small frames
// whatever the profile's sensor is.
constexpr int kTestSensorWidth = 320;
constexpr int kTestSensorHeight = 240;

// Runs a change on the camera body and tells the capture session about it.
template <typename Fn>
void onCamera(int device, Fn change) {
    // The lock is held across both the change and the notification, so the "settings changed"
    // event is queued after the new state is in place. An index with no device changes nothing and
    // sends no event.
    std::unique_lock lock(lib().mu);
    Device* d = lib().deviceAt(device);
    if (!d) return;
    change(d->state);
    lib().notifySettingsChanged(lock, *d);
}

// The targets are gathered before posting. With synchronous delivery, `lib().post` unlocks `mu`
// while it runs the job, and a callback may then open or close sources and change `lib().sources`.
void post(int device, detail::Job job, bool toSessionOnly) {
    std::unique_lock lock(lib().mu);
    Device* d = lib().deviceAt(device);
    if (!d) return;
    std::vector<std::shared_ptr<detail::Source>> targets;
    for (const auto& [id, s] : lib().sources) {
        if (s->deviceId != d->id) continue;
        // Release events go only to the device's capture-session source. Device events go to every
        // source open on the device.
        if (toSessionOnly && id != d->sessionSource) continue;
        targets.push_back(s);
    }
    for (const auto& s : targets) {
        // Each copy carries its source's current generation. If that source is closed or its
        // session ends before delivery, the generation no longer matches and the release event is
        // dropped.
        job.generation = s->generation;
        lib().post(lock, s, job);
    }
}

}  // namespace

void reset() {
    {
        std::lock_guard lock(lib().mu);
        // Zeroed first, so that the `closeAll` below is not held back by an outstanding start.
        lib().started = 0;
    }
    // This call runs without `mu`, because `closeAll` takes the mutex itself and joins the worker
    // threads, which need `mu` to exit.
    lib().closeAll(false);
    lib().clearFaultsAndCounts();
    std::lock_guard lock(lib().mu);
    // The new devices get fresh ids, and image numbering restarts from each profile's
    // `firstImageNumber`.
    lib().replaceDevices({profiles::eos20D()});
    lib().sensorOverrideW = kTestSensorWidth;
    lib().sensorOverrideH = kTestSensorHeight;
    lib().timeScale = 0;
    lib().synchronous = false;
    lib().holding = false;
    lib().captureLog.clear();
}

void setDevices(std::vector<CameraProfile> devices) {
    std::lock_guard lock(lib().mu);
    lib().replaceDevices(std::move(devices));
}

std::vector<CameraProfile> devices() {
    std::lock_guard lock(lib().mu);
    std::vector<CameraProfile> out;
    // Returns each camera's current state, including changes made on the body, not the profile it
    // was set up with.
    for (std::uint32_t id : lib().deviceOrder) out.push_back(lib().devices.at(id).state);
    return out;
}

void setSensorOverride(int width, int height) {
    std::lock_guard lock(lib().mu);
    // Negative sizes become 0. Each axis is checked on its own when a capture is made, so 320 x 0
    // gives a width of 320 and the profile's own height.
    lib().sensorOverrideW = std::max(0, width);
    lib().sensorOverrideH = std::max(0, height);
}

void setShootingMode(std::uint16_t mode, int device) {
    onCamera(device, [&](CameraProfile& c) { c.mode = mode; });
}

void setTv(std::uint16_t tv, int device) {
    onCamera(device, [&](CameraProfile& c) { c.tv = tv; });
}

void setAv(std::uint16_t av, int device) {
    onCamera(device, [&](CameraProfile& c) { c.av = av; });
}

void setIso(std::uint16_t iso, int device) {
    onCamera(device, [&](CameraProfile& c) { c.iso = iso; });
}

void setImageFormat(QualitySize format, int device) {
    onCamera(device, [&](CameraProfile& c) { c.format = format; });
}

void setLens(bool attached, int device) {
    onCamera(device, [&](CameraProfile& c) {
        c.lens = attached;
        // Attaching a lens whose current Av is not in the list moves Av to the first listed value.
        // For example, an Av of `RC_AV_NO_LENS` becomes `avValues.front()`. Detaching a lens
        // leaves Av as it was.
        if (attached && !c.avValues.empty() &&
            std::find(c.avValues.begin(), c.avValues.end(), c.av) == c.avValues.end())
            c.av = c.avValues.front();
    });
}

void setMirrorLock(bool on, int device) {
    onCamera(device, [&](CameraProfile& c) {
        // Only the first entry matching the mirror-lock type and kind is set. If there is none,
        // one is appended, so `onShutter` finds it on the next press.
        for (RCCustomFunction& f : c.customFunctions)
            if (f.type == c.mirrorLockType && f.kind == c.mirrorLockKind) {
                f.value = on ? 1 : 0;
                return;
            }
        c.customFunctions.push_back({c.mirrorLockType, c.mirrorLockKind, on ? 1u : 0u});
    });
}

void setBattery(std::uint32_t property15, int device) {
    onCamera(device, [&](CameraProfile& c) { c.battery = property15; });
}

void setCard(bool present, int device) {
    onCamera(device, [&](CameraProfile& c) { c.card = present; });
}

void setShotsLeft(std::uint32_t shots, int device) {
    onCamera(device, [&](CameraProfile& c) { c.shotsLeft = shots; });
}

CameraProfile cameraState(int device) {
    std::lock_guard lock(lib().mu);
    Device* d = lib().deviceAt(device);
    // An out-of-range index gives a default-constructed profile rather than an error.
    return d ? d->state : CameraProfile{};
}

void fireSettingsChanged(int device) {
    // The 0 generation here is replaced per source by `post`, which stamps each source's current
    // generation.
    post(device, detail::Job{detail::Job::ReleaseEvent, 0, RC_EVENT_SETTINGS_CHANGED, nullptr},
         true);
}

void fireReleaseEvent(std::uint32_t event, int device) {
    post(device, detail::Job{detail::Job::ReleaseEvent, 0, event, nullptr}, true);
}

void fireDeviceEvent(std::uint32_t code, int device) {
    // A device event is not tied to a session. It reaches every open source of the device, and
    // through it every registered device callback.
    post(device, detail::Job{detail::Job::DeviceEvent, 0, code, nullptr}, false);
}

void failCall(std::string_view function, RCResult code, int count, int skip) {
    lib().addFault(function, code, count, skip);
}

void clearFaults() {
    lib().clearFaults();
}

int callCount(std::string_view function) {
    return lib().calls(function);
}

void setTimeScale(double scale) {
    std::lock_guard lock(lib().mu);
    // Negative scales are clamped to 0, which makes exposures and hand-overs happen at once.
    lib().timeScale = std::max(0.0, scale);
}

void holdPictures(bool on) {
    std::lock_guard lock(lib().mu);
    lib().holding = on;
}

void handOverPictures() {
    lib().handOverHeld();
}

void setSynchronousDelivery(bool on) {
    std::lock_guard lock(lib().mu);
    lib().synchronous = on;
}

bool waitUntilIdle(int timeoutMs) {
    return lib().waitIdle(timeoutMs);
}

int startCount() {
    std::lock_guard lock(lib().mu);
    return lib().started;
}

int openSources() {
    std::lock_guard lock(lib().mu);
    return int(lib().sources.size());
}

bool uiLocked(int device) {
    std::lock_guard lock(lib().mu);
    Device* d = lib().deviceAt(device);
    return d && d->uiLocked;
}

int openEnumerators(std::string_view kind) {
    std::lock_guard lock(lib().mu);
    int n = 0;
    for (const auto& [h, e] : lib().enumerators)
        if (kind.empty() || e.kind == kind) ++n;
    // Property walks are held by their source, not by the enumerator table. They are still counted
    // as "DeviceProperty" enumerators.
    if (kind.empty() || kind == "DeviceProperty")
        for (const auto& [id, s] : lib().sources)
            if (s->propertyWalk) ++n;
    return n;
}

int liveRawObjects() {
    std::lock_guard lock(lib().mu);
    return int(lib().rawObjects.size());
}

int openImages() {
    std::lock_guard lock(lib().mu);
    int n = 0;
    for (const auto& [h, item] : lib().cardItems)
        if (item.open) ++n;
    return n;
}

std::vector<CaptureRecord> captures() {
    std::lock_guard lock(lib().mu);
    // Returns a copy taken under the lock, so the log can keep growing while the test reads it.
    return lib().captureLog;
}

}  // namespace zelmora::simrc
