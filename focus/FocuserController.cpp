/*
 * Checks the focus window's number boxes and drives a focuser through a driver object, one move at
 * a time. The plan methods turn a request into values for the driver's Move: absolute targets or
 * relative steps, with a backlash overshoot on outward moves. runMoves stores the list and a Done
 * callback, and sendNext sends its front value. onPoll, ticking on poll_, waits for IsMoving to
 * clear before sending the next. finish ends each sequence and calls the callback once.
 */
#include "focus/FocuserController.h"

#include <QStringList>

#include "platform/core/AppError.h"
#include "platform/time/Clock.h"
#include "shell/Conv.h"
#include "shell/Globals.h"

namespace zelmora::focus {

// Frames "12" becomes "8" and Frames "abc" becomes "3". Iterations outside 1 to 10 becomes "10",
// Pause outside 0 to 6 becomes "2", and a non-numeric Amount becomes "0".
QString guardText(GuardedBox box, const QString& text) {
    const bool numeric = Conv::isNumeric(text);
    // Numbers are compared after rounding to a 16-bit integer; beyond that
    // range they are out of range.
    auto inRange = [&](int lo, int hi) {
        try {
            const std::int16_t v = Conv::parseInt16(text);
            return v >= lo && v <= hi;
        } catch (const AppError&) {
            return false;
        }
    };
    switch (box) {
        case GuardedBox::Amount:
            return numeric ? text : QStringLiteral("0");
        case GuardedBox::Frames:
            if (!numeric) return QStringLiteral("3");
            return inRange(1, 8) ? text : QStringLiteral("8");
        case GuardedBox::Iterations:
            return numeric && inRange(1, 10) ? text : QStringLiteral("10");
        case GuardedBox::Pause:
            return numeric && inRange(0, 6) ? text : QStringLiteral("2");
    }
    return text;
}

FocuserController::FocuserController(QObject* parent) : QObject(parent) {
    // Interval 0 is the idle setting here; sendNext raises it to kPollMs while a move is awaited.
    poll_.setInterval(0);
    connect(&poll_, &platform::Timer::timeout, this, [this] { onPoll(); });
}

FocuserController::~FocuserController() = default;

namespace {
// Numbers every counting of a relative focuser in this session, whichever
// window or driver object it belongs to.
int lastCounting = 0;
}  // namespace

void FocuserController::setDriver(std::shared_ptr<drivers::Focuser> driver, const QString& id) {
    driver_ = std::move(driver);
    id_ = id;
    // A fresh counting number, so relative positions recorded under the old driver carry a
    // different reference.
    counting_ = ++lastCounting;
}

void FocuserController::startCounting() {
    relative_ = 0;
    counting_ = ++lastCounting;
}

QString FocuserController::positionReference() const {
    if (!linked()) return {};
    try {
        if (driver_->absolute()) return QStringLiteral("absolute ") + id_;
    } catch (const AppError&) {
        return {};
    }
    return QStringLiteral("relative ") + id_ + u' ' + QString::number(counting_);
}

bool FocuserController::linked() const {
    if (!driver_) return false;
    try {
        return driver_->link();
    } catch (const AppError&) {
        return false;
    }
}

std::int32_t FocuserController::GetFocuserPosition() const {
    if (!driver_)
        throw AppError(AppError::kObjectVariableNotSet, QStringLiteral("Focuser"),
                       QStringLiteral("No focuser has been chosen"));
    // A relative focuser reports the sum of accepted steps since startCounting. Driver errors
    // reach the caller.
    return driver_->absolute() ? driver_->Position() : relative_;
}

QString FocuserController::focuserInfo(std::optional<std::int32_t>* position) const {
    QStringList lines;
    // A query that throws only leaves out its own line, and position is set only when the read
    // succeeds.
    auto step = [&](auto&& f) {
        try {
            f();
        } catch (const AppError&) {
        }
    };
    step([&] {
        const std::int32_t p = GetFocuserPosition();
        if (position) *position = p;
        lines << QStringLiteral("Position:") + QString::number(p);
    });
    if (!driver_) return lines.join(QStringLiteral("\r\n"));
    step([&] { lines << QStringLiteral("Maxstep:") + QString::number(driver_->MaxStep()); });
    step([&] { lines << QStringLiteral("StepSize:") + Conv::numberText(driver_->stepsize()); });
    step([&] {
        lines << QStringLiteral("Focuser Type:") + (driver_->absolute()
                                                        ? QStringLiteral("Absolute")
                                                        : QStringLiteral("Relative"));
    });
    step([&] { lines << QStringLiteral("Connected:") + Conv::boolText(driver_->link()); });
    return lines.join(QStringLiteral("\r\n"));
}

// Needs a driver. At 1000 with amount 50, an absolute focuser gets {950} and a relative one gets
// {-50}.
std::vector<std::int32_t> FocuserController::planMoveIn(std::int32_t amount) const {
    if (driver_->absolute()) return {driver_->Position() - amount};
    return {-amount};
}

// Overshoots by backlash and comes back, so the last travel is inward. At 1000 with amount 50 and
// backlash 20, an absolute focuser gets {1070, 1050}; a relative one gets {70, -20}, a net 50.
std::vector<std::int32_t> FocuserController::planMoveOut(std::int32_t amount,
                                                         std::int32_t backlash) const {
    if (driver_->absolute()) {
        const std::int32_t target = driver_->Position() + amount;
        if (backlash > 0) return {target + backlash, target};
        return {target};
    }
    if (backlash > 0) return {amount + backlash, -backlash};
    return {amount};
}

// With relative_ at 300 and a target of 250, the relative step is -50.
std::vector<std::int32_t> FocuserController::planMoveTo(std::int32_t target) const {
    if (driver_->absolute()) return {target};
    return {target - relative_};
}

QString FocuserController::describe(const std::vector<std::int32_t>& steps) {
    QStringList parts;
    for (std::int32_t s : steps) parts << QString::number(s);
    return parts.join(QStringLiteral(", "));
}

bool FocuserController::runMoves(std::vector<std::int32_t> steps, Done done) {
    // Refuses without calling done while a sequence is under way or when no driver is set.
    if (moving() || !driver_) return false;
    steps_ = std::move(steps);
    done_ = std::move(done);
    sendNext();
    return true;
}

void FocuserController::sendNext() {
    // A list that has run out, or was cut short by stop, ends the sequence with a default Result.
    if (steps_.empty()) {
        finish({});
        return;
    }
    const std::int32_t value = steps_.front();
    steps_.erase(steps_.begin());
    try {
        driver_->Move(value);
    } catch (const AppError& e) {
        steps_.clear();
        finish({Outcome::Failed, e.number(), e.description()});
        return;
    }
    // Accepted: only now does a relative focuser's record move.
    if (!driver_->absolute()) relative_ += value;
    waiting_ = true;
    deadline_ = platform::clock().monotonicMs() + kMoveTimeoutMs;
    poll_.setInterval(kPollMs);
}

void FocuserController::onPoll() {
    if (!waiting_) {
        poll_.setInterval(0);
        return;
    }
    bool stillMoving = false;
    try {
        stillMoving = driver_->IsMoving();
    } catch (const AppError& e) {
        steps_.clear();
        finish({Outcome::Failed, e.number(), e.description()});
        return;
    }
    if (!stillMoving) {
        waiting_ = false;
        poll_.setInterval(0);
        sendNext();
        return;
    }
    if (platform::clock().monotonicMs() >= deadline_) {
        steps_.clear();
        finish({Outcome::TimedOut, 0, {}});
    }
}

void FocuserController::stop() {
    // The move under way completes; sendNext then finds the list empty and ends normally.
    steps_.clear();
}

bool FocuserController::standsStill() const {
    if (moving()) return false;
    return !driver_ || !driver_->IsMoving();
}

// Ends at once with Cancelled. Nothing is sent to the driver, so a move under way is not halted
// here.
void FocuserController::cancel() {
    if (!moving()) return;
    steps_.clear();
    finish({Outcome::Cancelled, 0, {}});
}

void FocuserController::finish(const Result& result) {
    waiting_ = false;
    poll_.setInterval(0);
    // done_ is emptied before the call, so the callback can start a new runMoves without its new
    // callback being wiped.
    Done done = std::move(done_);
    done_ = nullptr;
    if (done) done(result);
}

}  // namespace zelmora::focus
