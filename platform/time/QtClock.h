#pragma once

#include "platform/core/Api.h"

#include "platform/time/Clock.h"

#include <QElapsedTimer>

ZELMORA_API_BEGIN

namespace zelmora::platform {

// Real time on Qt's event loop. Each wait runs its own QEventLoop with its own
// timer, so nested waits end at their own deadlines and never spin a core.
//
// `speed` runs the program's time that many times faster than the wall clock
// (1: the wall clock itself): every timer, wait and sleep is that much shorter,
// and now() and monotonicMs() move on that much faster. A night's hours of
// exposures can then be gone through in minutes, events and threads as they are.
class QtClock : public Clock {
public:
    explicit QtClock(double speed = 1.0);
    QDateTime now() const override;
    qint64 monotonicMs() const override;
    bool pumpFor(qint64 ms, const std::shared_ptr<WaitControl>& control) override;
    void sleepMs(qint64 ms) override;
    std::unique_ptr<TimerEngine> createTimerEngine(std::function<void()> fire) override;

private:
    qint64 wallMs(qint64 programMs) const;

    double speed_;
    QDateTime started_;
    QElapsedTimer elapsed_;
};

}  // namespace zelmora::platform

ZELMORA_API_END
