#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "capture/PlannedRun.h"
#include "shell/RunUnderWay.h"

namespace zelmora::platform {
class Timer;
}

namespace zelmora::capture {

// One step of a sequence as its run takes it, checked when the sequence started.
struct SequenceStep {
    int number = 0;  // in the list, from 1
    int line = 0;    // in the file, from 1 (0: not known)
    std::int32_t count = 0;
    QString speed;             // a shutter-speed step: the camera's speed
    std::int32_t seconds = 0;  // a bulb step: its seconds
    std::int32_t delay = 0;
    QString iso;      // "" leaves the camera's ISO as it is
    QString leftOut;  // why the step is not run, as said at Start; "" runs it
};

// Everything a sequence needs, taken when it starts: its steps and what every
// step's run shares. The sequencing window's list and the capture window's
// boxes are the editor of the next sequence, never the state of this one.
struct SequencePlan {
    std::vector<SequenceStep> steps;
    bool shortSteps = false;     // shutter speeds the camera times, else bulb seconds
    RunPlan run;                 // lead-in, mirror lock-up, save targets of every step's run
    QString prefix;              // the frames' names: the prefix box as typed,
    bool useIso = false;         // with the exposure and the camera's ISO
    bool connectForIso = false;  // the camera is connected only to set a step's ISO
    bool onItsCamera = false;    // runs on the camera connected at Start: ends when it goes
};

// A sequence: its steps one after another, each an exposure run of a
// PlannedRun (the capture window's), with the step's ISO set first. A state
// machine on the program clock: nothing waits on a person once it has started.
// A step that cannot be taken after all is skipped, said, and counted as
// missing; the sequence ends when its camera goes, when it is cancelled, or
// when no capture run is left to take its steps. It keeps one account of its
// frames: those of its plan, those taken (also pictures that land after a
// stop, whether or not the run that took them is still there) and those
// missing. The account stays open after the end until no picture of the
// camera's is on its way any more: landed, or its time up.
class SequenceRun : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, Connecting, Settling, Running };
    enum class End { None, Complete, Cancelled, CameraGone, CaptureGone };

    // How each step of the plan went.
    struct StepResult {
        enum class Outcome { NotReached, LeftOut, Skipped, Stopped, Run };
        Outcome outcome = Outcome::NotReached;
        std::int32_t planned = 0;  // frames of the plan (none for a step left out)
        std::int32_t taken = 0;
        QString why;  // left out or skipped: why
    };

    static constexpr int kIsoSettleMs = 2000;
    static constexpr int kConnectTimeoutMs = 30'000;
    static constexpr int kConnectPollMs = 250;
    // How often an ended sequence looks whether a picture may still land.
    static constexpr int kLateWatchMs = 1000;

    // The run that takes the steps' frames; none once there is none (the
    // capture window closed).
    using Runner = std::function<PlannedRun*()>;
    explicit SequenceRun(Runner runner, QObject* parent = nullptr);
    ~SequenceRun() override;

    // Starts the plan; false (and traced) while a sequence is running.
    bool start(const SequencePlan& plan);
    // Cancel Sequence: the step under way stops; the sequence ends once it has.
    void cancel();
    // The window that owns it is closing: it goes on by itself, and is
    // deleted once its account is closed (at the latest with the program).
    void goOnAlone();

    bool running() const { return phase_ != Phase::Idle; }
    // Running, or ended while a picture may still land and be counted.
    bool accountOpen() const { return running() || awaitingPictures_; }
    Phase phase() const { return phase_; }
    End end() const { return end_; }
    const SequencePlan& plan() const { return plan_; }
    const std::vector<StepResult>& results() const { return results_; }
    std::int32_t framesPlanned() const;
    std::int32_t framesTaken() const;
    std::int32_t framesMissing() const { return framesPlanned() - framesTaken(); }
    // Whether it ran to its end with every step run and every frame of its
    // plan taken.
    bool tookEverything() const;
    // Whether the last step to run was reached (also when cancelled in it).
    bool reachedLastStep() const { return reachedLast_; }
    // What the end of the sequence says: how it ended, its frames taken and
    // missing, the steps not run, and the last its steps said of their frames.
    QString summary() const;

signals:
    // Step `number` (in the list) is under way.
    void stepStarted(int number);
    // Something the user is told in Image Capture: a step skipped, the end, or
    // the end again once a late picture has landed.
    void notice(const QString& text);
    void finished();
    // Ended, and no picture of its can land any more.
    void accountClosed();

private:
    void nextStep(std::size_t from);
    void beginStep();
    void connectForIso();
    void connectPoll();
    void setIsoAndSettle();
    void afterSettle();
    void runStep();
    void stepEnded();
    void afterStep(bool stopped);
    void skip(const QString& why);
    void finish(End end, const QString& why = {});
    // A picture of step `index` of the sequence started `started` landed late.
    void lateFrame(quint64 started, std::size_t index);
    void watchLatePictures();
    // Runs work that may let events run (a camera call, a signal); true when
    // the same step of the same sequence is still under way afterwards.
    bool survives(const std::function<void()>& work);
    bool lastToRun(std::size_t index) const;
    RunPlan stepPlan(const SequenceStep& step);
    SequenceStep& step() { return plan_.steps[index_]; }
    StepResult& result() { return results_[index_]; }

    Runner runner_;
    SequencePlan plan_;
    std::vector<StepResult> results_;
    Phase phase_ = Phase::Idle;
    End end_ = End::None;
    QString endWhy_;
    QString lastSaid_;  // the last a step's run said of its frames
    std::size_t index_ = 0;
    bool cancelled_ = false;
    bool reachedLast_ = false;
    quint64 generation_ = 0;    // of the step under way: a stale handler does nothing
    QPointer<PlannedRun> run_;  // the run of the step under way
    QMetaObject::Connection runEnded_;
    quint64 started_ = 0;  // sequences started: late pictures of an earlier one are not this one's
    bool awaitingPictures_ = false;
    platform::Timer* settle_ = nullptr;
    platform::Timer* poll_ = nullptr;
    platform::Timer* lateWatch_ = nullptr;
    qint64 connectDeadline_ = 0;
    RunUnderWay underWay_;
};

}  // namespace zelmora::capture
