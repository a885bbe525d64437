#include "capture/SequenceRun.h"

#include <QStringList>
#include <algorithm>
#include <utility>

#include "camera/ShutterSpeeds.h"
#include "capture/CameraLink.h"
#include "capture/CaptureRules.h"
#include "platform/time/Clock.h"
#include "platform/time/Timer.h"
#include "shell/Errors.h"
#include "shell/Globals.h"
#include "shell/ProgramState.h"
#include "shell/RunUnderWay.h"

namespace zelmora::capture {

namespace {

CameraLink& link() {
    return CameraLink::instance();
}

void log(const QString& line) {
    Globals::WriteLogLine(line);
}

QString stepName(const SequenceStep& s) {
    QString name = QStringLiteral("step %1").arg(s.number);
    if (s.line > 0) name += QStringLiteral(" (line %1)").arg(s.line);
    return name;
}

}  // namespace

SequenceRun::SequenceRun(Runner runner, QObject* parent)
    : QObject(parent), runner_(std::move(runner)) {
    settle_ = new platform::Timer(this);
    settle_->setInterval(0);
    connect(settle_, &platform::Timer::timeout, this, [this] {
        settle_->setInterval(0);
        if (phase_ == Phase::Settling) afterSettle();
    });
    poll_ = new platform::Timer(this);
    poll_->setInterval(0);
    connect(poll_, &platform::Timer::timeout, this, [this] { connectPoll(); });
    lateWatch_ = new platform::Timer(this);
    lateWatch_->setInterval(0);
    connect(lateWatch_, &platform::Timer::timeout, this, [this] { watchLatePictures(); });
}

SequenceRun::~SequenceRun() = default;

// ---- Start and the steps ----------------------------------------------------------

bool SequenceRun::start(const SequencePlan& plan) {
    if (running()) {
        log(QStringLiteral("Start Sequence refused: a sequence is running"));
        return false;
    }
    plan_ = plan;
    results_.assign(plan_.steps.size(), {});
    for (std::size_t i = 0; i < plan_.steps.size(); ++i) {
        const SequenceStep& s = plan_.steps[i];
        StepResult& r = results_[i];
        if (!s.leftOut.isEmpty()) {
            r.outcome = StepResult::Outcome::LeftOut;
            r.why = s.leftOut;
            log(QStringLiteral("Sequence: ") + stepName(s) + QStringLiteral(" left out: ") +
                s.leftOut);
        } else {
            r.planned = s.count;
        }
    }
    end_ = End::None;
    endWhy_.clear();
    lastSaid_.clear();
    cancelled_ = false;
    reachedLast_ = false;
    ++started_;
    awaitingPictures_ = false;
    lateWatch_->setInterval(0);
    phase_ = Phase::Running;
    underWay_ = RunUnderWay(QStringLiteral("a sequence"));
    state().bLastSequenceStep = false;
    nextStep(0);
    return true;
}

bool SequenceRun::survives(const std::function<void()>& work) {
    QPointer<SequenceRun> self(this);
    const quint64 generation = generation_;
    guarded(work);
    return self && generation == generation_ && running();
}

bool SequenceRun::lastToRun(std::size_t index) const {
    for (std::size_t i = index + 1; i < plan_.steps.size(); ++i)
        if (plan_.steps[i].leftOut.isEmpty()) return false;
    return true;
}

void SequenceRun::nextStep(std::size_t from) {
    ++generation_;
    if (cancelled_) return finish(End::Cancelled);
    std::size_t i = from;
    while (i < plan_.steps.size() && !plan_.steps[i].leftOut.isEmpty()) ++i;
    if (i >= plan_.steps.size()) return finish(End::Complete);
    index_ = i;
    beginStep();
}

void SequenceRun::beginStep() {
    // The camera it runs on, and the run that takes its frames, are there.
    if (plan_.onItsCamera && !link().connected())
        return finish(End::CameraGone, QStringLiteral("the camera is no longer connected"));
    if (!runner_ || !runner_())
        return finish(End::CaptureGone, QStringLiteral("Image Capture was closed"));
    const SequenceStep& s = step();
    const bool last = lastToRun(index_);
    reachedLast_ = last;
    state().bLastSequenceStep = last;
    log(QStringLiteral("----doing sequence :") + QString::number(s.number));
    if (!survives([&] { emit stepStarted(s.number); })) return;
    if (plan_.shortSteps) {
        // The camera times the step: its speed is set now, and must have taken.
        if (!survives([&] { link().setTv(s.speed); })) return;
        QString tv;
        guarded([&] { tv = link().Tv(); });
        if (tv != s.speed)
            return skip(QStringLiteral("the camera did not take the shutter speed ") + s.speed);
    }
    if (!s.iso.isEmpty()) {
        if (link().connected()) return setIsoAndSettle();
        if (plan_.connectForIso) return connectForIso();
        // Asked at Start: without a camera the ISO is not set.
        log(QStringLiteral("ISO not set, no camera connected: ") + s.iso);
    } else if (plan_.connectForIso && link().connected()) {
        log(QStringLiteral("About to disconnect from Start because  bConnectToChangeISO = true"));
        if (!survives([] { link().Disconnect(); })) return;
    }
    runStep();
}

void SequenceRun::connectForIso() {
    // Without Camera Control there is no camera of the sequence's to connect to.
    if (!link().cameraWindowLoaded())
        return finish(End::CameraGone, QStringLiteral("Camera Control was closed"));
    log(QStringLiteral("Connecting to set ISO:") + step().iso);
    phase_ = Phase::Connecting;
    connectDeadline_ = platform::clock().monotonicMs() + kConnectTimeoutMs;
    // Again to the camera chosen when it was first connected: nobody is asked.
    const bool on = survives([] {
        guarded([] { link().setSilentConnectMode(true); });
        guarded([] { link().doconnect(); });
        guarded([] { link().setSilentConnectMode(false); });
    });
    if (!on || phase_ != Phase::Connecting) return;
    poll_->setInterval(kConnectPollMs);
    connectPoll();
}

void SequenceRun::connectPoll() {
    const bool connected = link().connected();
    const bool timedOut = platform::clock().monotonicMs() >= connectDeadline_;
    if (phase_ == Phase::Connecting && !cancelled_ && !connected && !timedOut) return;
    poll_->setInterval(0);
    if (phase_ != Phase::Connecting) return;
    if (cancelled_) return finish(End::Cancelled);
    if (!connected)
        return finish(End::CameraGone,
                      QStringLiteral("the camera did not connect to set ISO ") + step().iso);
    // Connecting puts the camera's own defaults back: a bulb step needs Bulb.
    if (!plan_.shortSteps) guarded([] { link().setTv(QStringLiteral("Bulb")); });
    if (phase_ != Phase::Connecting) return;
    setIsoAndSettle();
}

void SequenceRun::setIsoAndSettle() {
    phase_ = Phase::Running;
    const QString iso = step().iso;
    log(QStringLiteral("About to Set ISO:") + iso);
    QString now;
    if (!survives([&] {
            link().setISO(iso);
            now = link().ISO();
        }))
        return;
    if (now != iso) {
        // The camera keeps the ISO it had: the step is not taken as written.
        if (plan_.connectForIso && link().connected() && !survives([] { link().Disconnect(); }))
            return;
        return skip(QStringLiteral("the camera did not take ISO ") + iso);
    }
    phase_ = Phase::Settling;
    // The camera takes its ISO while events run, until the settle timer.
    settle_->setInterval(kIsoSettleMs);
}

void SequenceRun::afterSettle() {
    phase_ = Phase::Running;
    if (cancelled_) return finish(End::Cancelled);
    if (plan_.connectForIso && link().connected()) {
        log(QStringLiteral("About to disconnect from Start because  bConnectToChangeISO = true"));
        if (!survives([] { link().Disconnect(); })) return;
    } else if (plan_.onItsCamera && !link().connected()) {
        return finish(End::CameraGone, QStringLiteral("the camera is no longer connected"));
    }
    runStep();
}

RunPlan SequenceRun::stepPlan(const SequenceStep& s) {
    RunPlan p = plan_.run;
    p.longRun = !plan_.shortSteps;
    p.exposureCount = QString::number(s.count);
    p.between = QString::number(s.delay);
    p.exposureSeconds = plan_.shortSteps ? camera::ShutterSpeeds::seconds(s.speed) : s.seconds;
    // Named as Image Capture names a run's frames, with this step's exposure
    // and the camera's ISO now; a bulb step without the camera names nothing.
    const bool connected = link().connected();
    const bool named = !plan_.prefix.isEmpty() && (plan_.shortSteps || connected);
    const QString iso = named && plan_.useIso ? link().ISO() : QString();
    p.fileStem =
        named ? rules::fileStem(plan_.prefix, plan_.useIso, p.exposureSeconds, iso) : QString();
    p.timedStem = p.longRun && connected && plan_.useIso && !p.fileStem.isEmpty();
    p.stemPrefix = plan_.prefix;
    p.stemIso = iso;
    p.inSequence = true;
    p.lastSequenceStep = lastToRun(index_);
    // Also once the run has gone with Image Capture, or this sequence's own
    // window has gone: the sequence outlives both until its account closes.
    p.onLateFrame = [self = QPointer<SequenceRun>(this), started = started_, index = index_] {
        if (self) self->lateFrame(started, index);
    };
    return p;
}

void SequenceRun::runStep() {
    PlannedRun* run = runner_ ? runner_() : nullptr;
    if (!run) return finish(End::CaptureGone, QStringLiteral("Image Capture was closed"));
    if (run->running()) return skip(QStringLiteral("Image Capture was busy with another run"));
    phase_ = Phase::Running;
    RunPlan plan;
    if (!guarded([&] { plan = stepPlan(step()); }))
        return skip(QStringLiteral("it could not be planned"));
    run_ = run;
    result().outcome = StepResult::Outcome::Run;
    // A run can end inside its own start (its waits let events run).
    runEnded_ = connect(run, &PlannedRun::finished, this, &SequenceRun::stepEnded,
                        Qt::SingleShotConnection);
    bool started = false;
    if (!survives([&] { started = run->start(plan); })) return;
    if (!started) {
        disconnect(runEnded_);
        result().outcome = StepResult::Outcome::NotReached;
        return skip(QStringLiteral("Image Capture was busy with another run"));
    }
}

void SequenceRun::stepEnded() {
    PlannedRun* run = run_;
    if (!run || !running()) return;
    StepResult& r = result();
    r.taken += run->taken();
    if (!run->lastSaid().isEmpty()) lastSaid_ = run->lastSaid();
    const bool stopped = run->stopRequested();
    if (stopped) r.outcome = StepResult::Outcome::Stopped;
    // The next step starts once the loop has handled what this one left (a
    // window closing after its run, the camera's last events).
    const quint64 generation = generation_;
    platform::handToTheLoop();
    QMetaObject::invokeMethod(
        this,
        [this, generation, stopped] {
            if (generation == generation_ && running()) afterStep(stopped);
        },
        Qt::QueuedConnection);
}

void SequenceRun::afterStep(bool stopped) {
    if (cancelled_) return finish(End::Cancelled);
    if (plan_.onItsCamera && !link().connected())
        return finish(End::CameraGone, QStringLiteral("the camera is no longer connected"));
    if (!runner_ || !runner_())
        return finish(End::CaptureGone, QStringLiteral("Image Capture was closed"));
    if (stopped)
        log(QStringLiteral("Sequence: ") + stepName(step()) +
            QStringLiteral(" stopped in Image Capture"));
    log(QStringLiteral("----sequence :") + QString::number(step().number) +
        QStringLiteral(" Complete."));
    nextStep(index_ + 1);
}

void SequenceRun::skip(const QString& why) {
    StepResult& r = result();
    r.outcome = StepResult::Outcome::Skipped;
    r.why = why;
    phase_ = Phase::Running;
    const QString text =
        QStringLiteral("Sequence: ") + stepName(step()) + QStringLiteral(" skipped: ") + why + u'.';
    log(text);
    if (!survives([&] { emit notice(text); })) return;
    // Events run before the next step, as between steps that ran.
    const quint64 generation = generation_;
    platform::handToTheLoop();
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == generation_ && running()) nextStep(index_ + 1);
        },
        Qt::QueuedConnection);
}

// ---- Ends -------------------------------------------------------------------------

void SequenceRun::cancel() {
    if (!running() || cancelled_) return;
    cancelled_ = true;
    log(QStringLiteral("Sequence: cancelled"));
    // A step waiting for its ISO ends now; a running step when its run has.
    if (phase_ != Phase::Running || !run_ || !run_->running()) {
        if (phase_ != Phase::Running) return finish(End::Cancelled);
        return;  // between steps: the next step's turn ends it
    }
    QPointer<PlannedRun> run = run_;
    guarded([&] { run->stop(run->longRun()); });
}

namespace {

// Sequences whose windows have closed while their accounts were open: each
// deletes itself once its account closes; those left go with the program
// state (a test's end, the program's).
std::vector<QPointer<SequenceRun>>& onTheirOwn() {
    static std::vector<QPointer<SequenceRun>> alone;
    static const bool hooked = [] {
        addResetHook([] {
            for (const QPointer<SequenceRun>& s : std::exchange(alone, {})) delete s.data();
        });
        return true;
    }();
    (void)hooked;
    return alone;
}

}  // namespace

void SequenceRun::goOnAlone() {
    setParent(nullptr);
    std::vector<QPointer<SequenceRun>>& alone = onTheirOwn();
    std::erase_if(alone, [](const QPointer<SequenceRun>& s) { return s.isNull(); });
    alone.push_back(this);
    connect(this, &SequenceRun::accountClosed, this, &QObject::deleteLater);
    if (!accountOpen()) deleteLater();
}

void SequenceRun::finish(End end, const QString& why) {
    if (!running()) return;
    // Under way until its end has been said, whatever that lets run.
    const RunUnderWay ending = std::move(underWay_);
    ++generation_;
    settle_->setInterval(0);
    poll_->setInterval(0);
    disconnect(runEnded_);
    phase_ = Phase::Idle;
    awaitingPictures_ = true;
    end_ = end;
    endWhy_ = why;
    // The step under way when it ended is one it stopped in, unless it ran whole.
    if (end != End::Complete && index_ < results_.size() &&
        results_[index_].outcome == StepResult::Outcome::NotReached)
        results_[index_].outcome = StepResult::Outcome::Stopped;
    const QString text = summary();
    log(text);
    log(QStringLiteral("----sequence Complete---------"));
    QPointer<SequenceRun> self(this);
    guarded([&] { emit notice(text); });
    if (self) emit finished();
    if (self && !running()) watchLatePictures();
}

void SequenceRun::watchLatePictures() {
    if (running() || !awaitingPictures_) return lateWatch_->setInterval(0);
    // A picture that landed is counted in an event posted as it landed,
    // before whatever this posts.
    int onTheirWay = 0;
    guarded([&] { onTheirWay = link().framesOnTheirWay(); });
    if (onTheirWay > 0) {
        if (!lateWatch_->isRunning()) lateWatch_->setInterval(kLateWatchMs);
        return;
    }
    lateWatch_->setInterval(0);
    awaitingPictures_ = false;
    emit accountClosed();
}

void SequenceRun::lateFrame(quint64 started, std::size_t index) {
    if (started != started_ || index >= results_.size()) return;
    StepResult& r = results_[index];
    if (r.outcome != StepResult::Outcome::Run && r.outcome != StepResult::Outcome::Stopped) return;
    ++r.taken;
    // An ended sequence says its account again, with the frame.
    if (!running()) {
        const QString text = summary();
        log(text);
        guarded([&] { emit notice(text); });
    }
}

bool SequenceRun::tookEverything() const {
    return end_ == End::Complete && framesTaken() == framesPlanned() &&
           std::all_of(results_.begin(), results_.end(),
                       [](const StepResult& r) { return r.outcome == StepResult::Outcome::Run; });
}

std::int32_t SequenceRun::framesPlanned() const {
    std::int32_t n = 0;
    for (const StepResult& r : results_) n += r.planned;
    return n;
}

std::int32_t SequenceRun::framesTaken() const {
    std::int32_t n = 0;
    for (const StepResult& r : results_) n += r.taken;
    return n;
}

QString SequenceRun::summary() const {
    const std::int32_t planned = framesPlanned();
    const std::int32_t taken = framesTaken();
    QString frames = QStringLiteral("%1 of %2 frames taken").arg(taken).arg(planned);
    if (taken < planned) frames += QStringLiteral(", %1 missing").arg(planned - taken);
    QStringList skipped, leftOut;
    bool leftOutByLine = true;  // named by their lines, when the file's lines are known
    for (std::size_t i = 0; i < results_.size(); ++i) {
        const StepResult& r = results_[i];
        const SequenceStep& s = plan_.steps[i];
        if (r.outcome == StepResult::Outcome::LeftOut) {
            leftOut << (s.line > 0 ? QString::number(s.line)
                                   : QStringLiteral("step %1").arg(s.number));
            leftOutByLine = leftOutByLine && s.line > 0;
        }
        if (r.outcome == StepResult::Outcome::Skipped)
            skipped << (s.line > 0 ? QStringLiteral("line %1").arg(s.line)
                                   : QStringLiteral("step %1").arg(s.number)) +
                           QStringLiteral(" (") + r.why + u')';
    }
    const int steps = int(plan_.steps.size());
    const int in = index_ < plan_.steps.size() ? plan_.steps[index_].number : 0;
    QString text;
    switch (end_) {
        case End::None:
            text = QStringLiteral("Sequence in step %1 of %2: ").arg(in).arg(steps) + frames + u'.';
            break;
        case End::Complete:
            text = (tookEverything() ? QStringLiteral("Sequence complete: ")
                                     : QStringLiteral("Sequence ended: ")) +
                   frames + u'.';
            break;
        case End::Cancelled:
            text = QStringLiteral("Sequence cancelled in step %1 of %2: ").arg(in).arg(steps) +
                   frames + u'.';
            break;
        case End::CameraGone:
        case End::CaptureGone:
            text = QStringLiteral("Sequence stopped in step %1 of %2: ").arg(in).arg(steps) +
                   endWhy_ + QStringLiteral(". ") + frames + u'.';
            break;
    }
    if (!skipped.isEmpty())
        text += QStringLiteral(" Skipped: ") + skipped.join(QStringLiteral(", ")) + u'.';
    if (!leftOut.isEmpty()) {
        text += QStringLiteral(" Left out at the start: ") +
                (!leftOutByLine        ? QString()
                 : leftOut.size() == 1 ? QStringLiteral("line ")
                                       : QStringLiteral("lines ")) +
                leftOut.join(QStringLiteral(", ")) + u'.';
    }
    // A sequence that ran to its end by itself keeps what its steps' runs said
    // last of their frames (a frame missing and why, a folder made again): the
    // line is read in the morning.
    if (end_ == End::Complete && !lastSaid_.isEmpty()) text += u' ' + lastSaid_;
    return text;
}

}  // namespace zelmora::capture
