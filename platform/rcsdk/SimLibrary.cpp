/*
 * Simulates the remote-capture library as one shared object: the cameras, the open sources (each
 * with its own worker thread), the enumerators and card items, and a fault table with call counts
 * under its own mutex `faultMu_`. A release, whether from the API or from the sky's shutter
 * contact through `onShutter`, goes through `startCapture`. `startCapture` checks the card, then
 * `newCaptureJob` numbers and logs the capture, and the job is posted to the capture-session
 * source. The source's worker, or the posting thread under synchronous delivery, runs
 * `runCapture`: it waits out the scaled exposure, renders, reports release start and release
 * complete, and queues the pictures for hand-over. `handOver` later reports each image ready, then
 * "settings changed". Callbacks are called without `mu` but under the source's `delivery` mutex,
 * and every job carries the source's generation, so closing a source discards work queued before
 * it.
 */
#include "platform/rcsdk/SimLibrary.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "platform/rcsdk/CaptureRender.h"
#include "platform/rcsdk/RawDevelopment.h"
#include "platform/sim/SimSky.h"

namespace zelmora::simrc::detail {

// Built on first use. Its constructor registers with the sky's shutter contact, so the simulated
// sky must be available by then.
SimLibrary& SimLibrary::instance() {
    static SimLibrary library;
    return library;
}

SimLibrary::SimLibrary() {
    // Starts with the same single EOS 20D that `reset` installs.
    replaceDevices({profiles::eos20D()});
    // The cable works the camera's shutter through the sky's contact.
    shutterListener_ = sim::SimSky::instance().addShutterListener(
        [this](const sim::ShutterEvent& e) { onShutter(e.open, e.exposureMs); });
}

SimLibrary::~SimLibrary() {
    // The shutter listener is removed first, so no shutter event can reach a library whose sources
    // are being closed.
    sim::SimSky::instance().removeShutterListener(shutterListener_);
    closeAll(false);
}

// The caller holds `mu`. Device ids keep counting and are never reused, so a source still open on
// an old device no longer finds it, and `lookup` reports a communication error.
void SimLibrary::replaceDevices(std::vector<CameraProfile> profiles) {
    devices.clear();
    deviceOrder.clear();
    for (CameraProfile& p : profiles) {
        Device d;
        d.id = nextDeviceId++;
        d.nextNumber = p.firstImageNumber;
        d.state = std::move(p);
        deviceOrder.push_back(d.id);
        devices.emplace(d.id, std::move(d));
    }
}

Source* SimLibrary::source(RCHandle id) {
    auto it = sources.find(id);
    return it == sources.end() ? nullptr : it->second.get();
}

// Returns a shared pointer so a caller can keep the source alive across the unlocks done by
// `post`, even if the source is removed from the map meanwhile.
std::shared_ptr<Source> SimLibrary::sourcePtr(RCHandle id) {
    auto it = sources.find(id);
    return it == sources.end() ? nullptr : it->second;
}

Device* SimLibrary::deviceOf(const Source& s) {
    auto it = devices.find(s.deviceId);
    return it == devices.end() ? nullptr : &it->second;
}

Device* SimLibrary::deviceAt(int index) {
    if (index < 0 || index >= int(deviceOrder.size())) return nullptr;
    auto it = devices.find(deviceOrder[std::size_t(index)]);
    return it == devices.end() ? nullptr : &it->second;
}

// The checks run in a fixed order: library not started, then unknown handle, then device gone.
// Both outputs are null unless the source is found.
RCResult SimLibrary::lookup(RCHandle id, Source*& s, Device*& d) {
    s = nullptr;
    d = nullptr;
    if (started == 0) return RC_COMP_LIBRARY | RC_ERR_NOT_STARTED;
    s = source(id);
    if (!s) return RC_COMP_LIBRARY | RC_ERR_INVALID_HANDLE;
    d = deviceOf(*s);
    // The camera was unplugged (the device list changed under the open source).
    if (!d) return RC_COMP_CAMERA | RC_ERR_COMMUNICATION;
    return RC_OK;
}

RCHandle SimLibrary::newEnumerator(std::string kind, std::vector<std::uint32_t> items) {
    const RCHandle h = newHandle();
    Enumerator e;
    e.kind = std::move(kind);
    e.items = std::move(items);
    enumerators.emplace(h, std::move(e));
    return h;
}

RCResult SimLibrary::findEnumerator(RCHandle h, std::string_view kind, Enumerator*& e) {
    e = nullptr;
    if (started == 0) return RC_COMP_LIBRARY | RC_ERR_NOT_STARTED;
    auto it = enumerators.find(h);
    // The kind must match as well as the handle, so passing one kind's handle to another kind's
    // function reports an invalid handle.
    if (it == enumerators.end() || it->second.kind != kind)
        return RC_COMP_LIBRARY | RC_ERR_INVALID_HANDLE;
    e = &it->second;
    return RC_OK;
}

RCResult SimLibrary::releaseEnumerator(RCHandle h, std::string_view kind) {
    Enumerator* e = nullptr;
    if (RCResult r = findEnumerator(h, kind, e)) return r;
    enumerators.erase(h);
    return RC_OK;
}

// Every call is counted, faulted or not. For example, `failCall("RCCapture", code, 2, 1)` lets
// call 1 run, makes calls 2 and 3 return `code` (the fault is erased after call 3), and lets call
// 4 run. A count of -1 never reaches zero, so that fault stays until it is cleared.
RCResult SimLibrary::enter(const char* function) {
    std::lock_guard lock(faultMu_);
    ++callCounts_[function];
    auto it = faults_.find(std::string_view(function));
    if (it == faults_.end()) return RC_OK;
    Fault& f = it->second;
    if (f.skip > 0) {
        --f.skip;
        return RC_OK;
    }
    const RCResult code = f.code;
    if (f.count > 0 && --f.count == 0) faults_.erase(it);
    return code;
}

void SimLibrary::addFault(std::string_view function, RCResult code, int count, int skip) {
    std::lock_guard lock(faultMu_);
    // A count of 0 removes the function's fault. Otherwise any existing fault for the same name is
    // replaced, and a negative skip counts as 0.
    if (count == 0) {
        faults_.erase(std::string(function));
        return;
    }
    faults_[std::string(function)] = Fault{code, count, std::max(0, skip)};
}

void SimLibrary::clearFaults() {
    std::lock_guard lock(faultMu_);
    faults_.clear();
}

void SimLibrary::clearFaultsAndCounts() {
    std::lock_guard lock(faultMu_);
    faults_.clear();
    callCounts_.clear();
}

int SimLibrary::calls(std::string_view function) {
    std::lock_guard lock(faultMu_);
    auto it = callCounts_.find(function);
    return it == callCounts_.end() ? 0 : it->second;
}

// The caller holds `mu`, so the new thread's first lock waits until the source is fully
// registered. The thread holds its own shared pointer, which keeps the `Source` alive after
// `closeSource` removes it from the map.
std::shared_ptr<Source> SimLibrary::openSource(std::uint32_t deviceId) {
    auto s = std::make_shared<Source>();
    s->id = newHandle();
    s->deviceId = deviceId;
    s->volume = newHandle();
    volumes[s->volume] = s->id;
    sources[s->id] = s;
    s->thread = std::thread([this, s] { workerLoop(s); });
    return s;
}

void SimLibrary::quiesce(Source& s) {
    // A callback that closes or ends its own source must not wait for itself.
    if (s.deliveringThread.load() == std::this_thread::get_id()) return;
    // Taking and releasing `delivery` waits for any callback now running on this source to return.
    std::lock_guard wait(s.delivery);
}

// This works in two phases. Under `mu`, the source leaves the maps, its generation is bumped so
// older jobs and hand-overs are dropped, its queues are emptied and its worker is woken. Then,
// without `mu`, it waits for a running callback and joins the thread, which needs `mu` to leave
// its loop.
void SimLibrary::closeSource(RCHandle id) {
    std::shared_ptr<Source> s;
    {
        std::lock_guard lock(mu);
        auto it = sources.find(id);
        if (it == sources.end()) return;
        s = it->second;
        sources.erase(it);
        volumes.erase(s->volume);
        if (Device* d = deviceOf(*s); d && d->sessionSource == id) {
            d->sessionSource = 0;
            d->captureInFlight = false;
        }
        s->stopping = true;
        s->session = false;
        ++s->generation;
        // A thread cannot join itself. It is detached instead, and `lingering_` keeps `waitIdle`
        // false until `workerLoop` ends and decrements it.
        if (s->thread.get_id() == std::this_thread::get_id()) {
            // Closed from its own callback: the thread ends once the callback returns;
            // until then it counts as busy.
            s->detached = true;
            ++lingering_;
        }
        s->registrations.clear();
        s->pending.clear();
        s->jobs.clear();
        s->handOvers.clear();
        s->inlineJobs.clear();
        s->wake.notify_all();
        idle_.notify_all();
    }
    quiesce(*s);
    if (s->thread.joinable()) {
        if (s->detached)
            s->thread.detach();
        else
            s->thread.join();
    }
}

void SimLibrary::closeAll(bool onlyIfFinished) {
    std::vector<RCHandle> ids;
    {
        std::lock_guard lock(mu);
        // With `onlyIfFinished`, nothing is closed while any start is still outstanding.
        if (onlyIfFinished && started > 0) return;
        for (const auto& [id, s] : sources) ids.push_back(id);
        enumerators.clear();
        rawObjects.clear();
        cardItems.clear();
        pictures.clear();
    }
    // Sources are closed one at a time outside the lock, because `closeSource` takes `mu` itself.
    for (RCHandle id : ids) closeSource(id);
}

// The caller's lock is held on entry and on return. In synchronous mode it is released around each
// job.
void SimLibrary::post(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Source>& s,
                      Job job) {
    if (s->stopping) return;
    if (!synchronous) {
        s->jobs.push_back(std::move(job));
        s->wake.notify_one();
        return;
    }
    s->inlineJobs.push_back(std::move(job));
    // A post made from inside a running job, for example by a callback, only queues the job. The
    // outer loop then runs it after the current one, so jobs keep their order instead of nesting.
    if (s->inlineThread != std::thread::id{}) return;  // the running loop takes it
    s->inlineThread = std::this_thread::get_id();
    // `running` makes `waitIdle` see the inline work as busy even when both queues are empty.
    ++s->running;
    while (!s->inlineJobs.empty() && !s->stopping) {
        Job next = std::move(s->inlineJobs.front());
        s->inlineJobs.pop_front();
        lock.unlock();
        runJob(s, next);
        lock.lock();
    }
    s->inlineThread = std::thread::id{};
    --s->running;
    idle_.notify_all();
}

bool SimLibrary::waitIdle(int timeoutMs) {
    std::unique_lock lock(mu);
    return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
        if (lingering_ > 0) return false;
        for (const auto& [id, s] : sources) {
            if (!s->jobs.empty() || !s->inlineJobs.empty() || s->running > 0) return false;
            // Pictures on their way count as work; held ones wait for the test.
            if (!s->handOvers.empty() && !s->handOvers.front().held) return false;
        }
        return true;
    });
}

bool SimLibrary::handOverDue(const Source& s) {
    return !s.handOvers.empty() && !s.handOvers.front().held &&
           s.handOvers.front().due <= std::chrono::steady_clock::now();
}

// Without synchronous delivery, every queued hand-over is released, its due time moved to now
// unless it is already earlier, and the worker is woken. With synchronous delivery, the whole
// queue, including hand-overs that were not held, is taken out and delivered on the calling
// thread.
void SimLibrary::handOverHeld() {
    // Synchronous delivery: the pictures are told here, not on the source's thread.
    std::vector<std::pair<std::shared_ptr<Source>, std::deque<HandOver>>> here;
    {
        std::lock_guard lock(mu);
        const auto now = std::chrono::steady_clock::now();
        for (const auto& [id, s] : sources) {
            if (s->handOvers.empty()) continue;
            if (synchronous) {
                here.emplace_back(s, std::move(s->handOvers));
                s->handOvers.clear();
                // Counted as running until delivered below, so `waitIdle` does not report idle in
                // between.
                ++s->running;
                continue;
            }
            for (HandOver& h : s->handOvers) {
                h.held = false;
                h.due = std::min(h.due, now);
            }
            s->wake.notify_all();
        }
    }
    for (const auto& [s, list] : here) {
        for (const HandOver& h : list) handOver(*s, h);
        std::lock_guard lock(mu);
        --s->running;
        idle_.notify_all();
    }
}

void SimLibrary::workerLoop(std::shared_ptr<Source> s) {
    std::unique_lock lock(mu);
    for (;;) {
        // The worker sleeps until it is stopped, has a job, or the front hand-over falls due. A
        // pending, unheld hand-over bounds the sleep by its due time. A held one needs a wake-up
        // from `handOverHeld`.
        while (!s->stopping && s->jobs.empty() && !handOverDue(*s)) {
            if (!s->handOvers.empty() && !s->handOvers.front().held)
                s->wake.wait_until(lock, s->handOvers.front().due);
            else
                s->wake.wait(lock);
        }
        if (s->stopping) break;
        ++s->running;
        // Queued jobs are taken before a due hand-over.
        if (!s->jobs.empty()) {
            Job job = std::move(s->jobs.front());
            s->jobs.pop_front();
            lock.unlock();
            runJob(s, job);
        } else {
            const HandOver h = std::move(s->handOvers.front());
            s->handOvers.pop_front();
            lock.unlock();
            handOver(*s, h);
        }
        lock.lock();
        --s->running;
        idle_.notify_all();
    }
    s->jobs.clear();
    // A detached source stops counting as lingering only here, once its thread is about to end.
    if (s->detached) --lingering_;
    idle_.notify_all();
}

void SimLibrary::runJob(const std::shared_ptr<Source>& s, const Job& job) {
    switch (job.type) {
        case Job::Capture:
            runCapture(s, job);
            break;
        case Job::ReleaseEvent:
            deliverRelease(*s, job.generation, job.code, nullptr);
            break;
        case Job::DeviceEvent:
            deliverDevice(*s, job.code);
            break;
    }
}

void SimLibrary::deliverRelease(Source& s, std::uint64_t generation, std::uint32_t event,
                                const void* data) {
    // `delivery` serializes callbacks on this source across the worker, the inline loop and
    // `handOverHeld`. `deliveringThread` lets `quiesce` recognize a callback that closes its own
    // source.
    std::lock_guard one(s.delivery);
    s.deliveringThread = std::this_thread::get_id();
    RCReleaseEventCallback callback = nullptr;
    void* context = nullptr;
    {
        std::lock_guard lock(mu);
        // Events are dropped once the source stops, leaves its session, or has a newer generation
        // than the one the event was made for.
        if (!s.stopping && s.session && s.generation == generation) {
            callback = s.callback;
            context = s.context;
        }
    }
    // Called without `mu`, so the callback can call back into the library. `data` points to the
    // caller's object and is valid only during the call.
    if (callback) callback(event, data, 0, context);
    s.deliveringThread = std::thread::id{};
}

void SimLibrary::deliverDevice(Source& s, std::uint32_t code) {
    std::lock_guard one(s.delivery);
    s.deliveringThread = std::this_thread::get_id();
    std::vector<RCHandle> regs;
    {
        std::lock_guard lock(mu);
        // Ids are copied first and each is looked up again before its call, so a callback that
        // unregisters another registration stops that one being called.
        for (const auto& [id, r] : s.registrations) regs.push_back(id);
    }
    for (RCHandle id : regs) {
        DeviceRegistration r;
        {
            std::lock_guard lock(mu);
            auto it = s.registrations.find(id);
            if (s.stopping || it == s.registrations.end()) continue;
            r = it->second;
        }
        r.callback(code, 0, 0, r.context);
    }
    s.deliveringThread = std::thread::id{};
}

void SimLibrary::runCapture(const std::shared_ptr<Source>& s, const Job& job) {
    const CaptureJob& c = *job.capture;
    // True while this job still belongs to the source. Closing the source or ending its session
    // makes it false.
    auto current = [&] { return !s->stopping && s->generation == job.generation; };
    if (c.delayMs > 0) {
        std::unique_lock lock(mu);
        // Waits out the scaled exposure, but wakes early if the source is closed, so a long
        // exposure does not hold up `closeSource`.
        s->wake.wait_for(lock, std::chrono::milliseconds(c.delayMs), [&] { return !current(); });
        if (!current()) return;
    }
    if (c.fromBody) deliverRelease(*s, job.generation, RC_EVENT_CAMERA_BUTTON, nullptr);
    deliverRelease(*s, job.generation, RC_EVENT_RELEASE_START, nullptr);

    std::vector<RenderedImage> images;
    // The camera's own fault in the exposure ("Exposure" in the fault table):
    // it reports a hardware error and gives no picture.
    bool failed = enter("Exposure") != RC_OK;
    try {
        if (!failed)
            images =
                renderCapture(c, c.kinds & RC_KIND_THUMB_TO_PC, c.kinds & RC_KIND_PICTURE_TO_PC);
    } catch (...) {
        failed = true;
    }

    std::vector<RCImageReadyBlock> blocks;
    {
        std::lock_guard lock(mu);
        if (!current()) return;
        for (const RenderedImage& img : images) {
            PendingImage p;
            p.block.number = c.number;
            p.block.kind = img.kind;
            p.block.format = img.format;
            p.block.size = std::uint32_t(img.bytes->size());
            p.bytes = img.bytes;
            // Keyed by image number and kind, so a second image of the same kind for the same
            // number replaces the first.
            s->pending[{c.number, img.kind}] = p;
            blocks.push_back(p.block);
        }
        // The camera is ready for the next release once its images are made.
        if (Device* d = deviceOf(*s); d && d->sessionSource == s->id) d->captureInFlight = false;
    }
    if (failed) {
        // A failed exposure ends with the hardware error only. There is no release complete and no
        // hand-over.
        deliverRelease(*s, job.generation, RC_EVENT_HARDWARE_ERROR, nullptr);
        return;
    }
    const std::uint32_t count = std::uint32_t(blocks.size());
    // The count points to a local, so a callback must copy it during the call.
    deliverRelease(*s, job.generation, RC_EVENT_RELEASE_COMPLETE, &count);
    HandOver h;
    h.generation = job.generation;
    h.settingsChangedAfter = c.settingsChangedAfter;
    {
        std::lock_guard lock(mu);
        if (!current()) return;
        // Under release control the images are fetched with RCGetReleasedData
        // after the count; only a capture session hears of each one.
        if (!s->releaseControl) h.blocks = std::move(blocks);
        h.held = holding;
        h.due = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.handOverMs);
        // On their way: they come after those of earlier releases, in their time.
        if (h.held || c.handOverMs > 0 || !s->handOvers.empty()) {
            s->handOvers.push_back(std::move(h));
            s->wake.notify_all();
            return;
        }
    }
    handOver(*s, h);
}

void SimLibrary::handOver(Source& s, const HandOver& h) {
    for (const RCImageReadyBlock& b : h.blocks)
        deliverRelease(s, h.generation, RC_EVENT_IMAGE_READY, &b);
    if (h.settingsChangedAfter) deliverRelease(s, h.generation, RC_EVENT_SETTINGS_CHANGED, nullptr);
}

// True in the Bulb mode, or in either Manual mode with Tv set to Bulb.
bool SimLibrary::inBulb(const CameraProfile& c) {
    return c.mode == RC_MODE_BULB ||
           ((c.mode == RC_MODE_MANUAL || c.mode == RC_MODE_MANUAL2) && c.tv == RC_TV_BULB);
}

double SimLibrary::tvSeconds(std::uint16_t tv) {
    // Codes count eighths of a stop; 56 is one second.
    if (tv < 8 || tv > 200) return 1.0;
    // For example, 56 gives 2^0 = 1 s, 64 gives 2^(-1) = 0.5 s, and 48 gives 2 s. Codes outside 8
    // to 200 give 1 s.
    return std::pow(2.0, (56.0 - double(tv)) / 8.0);
}

RCResult SimLibrary::startCapture(std::unique_lock<std::mutex>& lock, Device& d, Source* session,
                                  bool fromBody, std::int64_t exposureMs, bool bulb) {
    CameraProfile& cam = d.state;
    std::uint32_t kinds = session ? session->kinds : 0;
    // A release on the body with nothing to send to the PC goes to the card.
    if (fromBody && (kinds & (RC_KIND_THUMB_TO_PC | RC_KIND_PICTURE_TO_PC)) == 0)
        kinds |= RC_KIND_PICTURE_TO_CARD;
    const bool toCard = kinds & (RC_KIND_THUMB_TO_CARD | RC_KIND_PICTURE_TO_CARD);
    // The card is checked before the job is made, so a refused release uses no image number and
    // leaves no capture record.
    if (toCard && !cam.card) return RC_COMP_CAMERA | RC_ERR_NO_CARD;
    if (toCard && cam.shotsLeft == 0) return RC_COMP_CAMERA | RC_ERR_CARD_FULL;

    auto job = newCaptureJob(d, kinds, fromBody, exposureMs, bulb);

    // A shot is taken from the card's count at the release, before any picture exists.
    if (toCard) --cam.shotsLeft;
    // The capture session hears the release even when everything went to the card.
    if (session && session->session) {
        d.captureInFlight = true;
        post(lock, sourcePtr(session->id), Job{Job::Capture, session->generation, 0, job});
    }
    return RC_OK;
}

std::shared_ptr<CaptureJob> SimLibrary::newCaptureJob(Device& d, std::uint32_t kinds, bool fromBody,
                                                      std::int64_t exposureMs, bool bulb) {
    const CameraProfile& cam = d.state;
    auto job = std::make_shared<CaptureJob>();
    job->number = d.nextNumber++;
    job->kinds = kinds;
    job->fromBody = fromBody;
    job->sky = sim::SimSky::instance().snapshot();
    job->sensorWidth = sensorOverrideW > 0 ? sensorOverrideW : cam.sensorWidth;
    job->sensorHeight = sensorOverrideH > 0 ? sensorOverrideH : cam.sensorHeight;
    job->iso = cam.iso;
    job->quality = cam.format.quality;
    job->size = cam.format.size;
    job->rawPlusJpeg = cam.rawPlusJpeg;
    job->settingsChangedAfter = cam.settingsChangedAfterCapture;
    job->model = cam.modelName;
    // A bulb exposure has already happened while the contact was held, so it needs no delay. A
    // timed one waits its length times the scale, for example 1000 ms at 0.5 gives 500 ms.
    job->delayMs = bulb ? 0 : std::int64_t(std::llround(double(exposureMs) * timeScale));
    job->handOverMs = std::int64_t(std::llround(double(cam.handOverMs) * timeScale));
    job->record.number = job->number;
    job->record.kinds = kinds;
    job->record.exposureMs = exposureMs;
    job->record.bulb = bulb;
    job->record.fromBody = fromBody;
    job->record.focuserPosition = sim::SimSky::instance().focuserPosition();
    job->record.quality = job->quality;
    job->record.size = job->size;
    // A bulb exposure is recorded as its contact opens again, at its end.
    job->record.beganMs = sim::SimSky::instance().nowMs() - (bulb ? exposureMs : 0);
    captureLog.push_back(job->record);
    return job;
}

void SimLibrary::notifySettingsChanged(std::unique_lock<std::mutex>& lock, Device& d) {
    // Only a source that is in session hears of the change. Without one, the change is silent.
    if (!d.sessionSource) return;
    auto s = sourcePtr(d.sessionSource);
    if (!s || !s->session) return;
    post(lock, s, Job{Job::ReleaseEvent, s->generation, RC_EVENT_SETTINGS_CHANGED, nullptr});
}

void SimLibrary::onShutter(bool open, std::int64_t exposureMs) {
    std::unique_lock lock(mu);
    // The cable is plugged into the first camera.
    Device* d = deviceAt(0);
    if (!d) return;
    // The mode is read at each contact change, so changing the mode between press and release
    // changes how the release is handled.
    const bool bulb = inBulb(d->state);
    // In Bulb the exposure lasts as long as the contact is held, from a press
    // the camera took: a busy camera ignores the button, and then the letting
    // go of it too. Otherwise the press starts an exposure of the camera's
    // shutter time.
    if (bulb && open) {
        // The press is remembered as taken only if the camera was idle. The matching release then
        // starts the exposure.
        d->bulbPressTaken = !d->captureInFlight;
        return;
    }
    if (!bulb && !open) return;
    // Clearing the flag means each bulb exposure needs a new taken press. A second release without
    // a press does nothing.
    if (bulb && !std::exchange(d->bulbPressTaken, false)) return;
    if (d->captureInFlight) return;  // a busy camera ignores the button
    const bool mirrorLock =
        std::any_of(d->state.customFunctions.begin(), d->state.customFunctions.end(),
                    [&](const RCCustomFunction& f) {
                        return f.type == d->state.mirrorLockType &&
                               f.kind == d->state.mirrorLockKind && f.value != 0;
                    });
    // With mirror lock on, the first accepted press only raises the mirror, and the next one takes
    // the picture.
    if (mirrorLock && !d->mirrorUp) {
        d->mirrorUp = true;  // the mirror goes up: no picture
        return;
    }
    d->mirrorUp = false;
    const std::int64_t ms =
        bulb ? exposureMs : std::int64_t(std::llround(tvSeconds(d->state.tv) * 1000));
    Source* session = d->sessionSource ? source(d->sessionSource) : nullptr;
    startCapture(lock, *d, session, true, ms, bulb);
}

}  // namespace zelmora::simrc::detail
