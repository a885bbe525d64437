#include "platform/time/QtClock.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>

namespace zelmora::platform {

namespace {

class QtTimerEngine : public TimerEngine {
public:
    QtTimerEngine(std::function<void()> fire, std::function<qint64(qint64)> wallMs)
        : wallMs_(std::move(wallMs)) {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [f = std::move(fire)] { f(); });
    }
    void start(int intervalMs) override {
        timer_.start(static_cast<int>(std::min<qint64>(wallMs_(intervalMs), INT_MAX)));
    }
    void stop() override { timer_.stop(); }

private:
    std::function<qint64(qint64)> wallMs_;
    QTimer timer_;
};

// Program milliseconds as wall milliseconds at `speed`, rounded up: a wait
// never ends before its program time (a bulb frame timed to the end of its
// exposure is not cut short by the rounding).
qint64 wallMsAt(double speed, qint64 programMs) {
    if (programMs <= 0 || speed == 1.0) return std::max<qint64>(programMs, 0);
    return std::max<qint64>(1,
                            static_cast<qint64>(std::ceil(static_cast<double>(programMs) / speed)));
}

}  // namespace

QtClock::QtClock(double speed)
    : speed_(speed > 0 ? speed : 1.0), started_(QDateTime::currentDateTime()) {
    elapsed_.start();
}

qint64 QtClock::wallMs(qint64 programMs) const {
    return wallMsAt(speed_, programMs);
}

QDateTime QtClock::now() const {
    if (speed_ == 1.0) return QDateTime::currentDateTime();
    return started_.addMSecs(monotonicMs());
}

qint64 QtClock::monotonicMs() const {
    if (speed_ == 1.0) return elapsed_.elapsed();
    return static_cast<qint64>(static_cast<double>(elapsed_.nsecsElapsed()) * speed_ / 1e6);
}

bool QtClock::pumpFor(qint64 ms, const std::shared_ptr<WaitControl>& control) {
    if (ms <= 0 || shuttingDown()) return ms <= 0 && !shuttingDown();
    handToTheLoop();
    // Keep the control alive even if its owner drops it from a handler.
    std::shared_ptr<WaitControl> keep = control;
    const qint64 deadline = monotonicMs() + ms;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    keep->setWake([&loop] { loop.quit(); });
    ActiveWaits::add(keep.get());
    bool finished = false;
    while (!keep->stopped() && !shuttingDown()) {
        const qint64 left = deadline - monotonicMs();
        if (left <= 0) {
            finished = true;
            break;
        }
        // QTimer takes an int; longer waits re-arm.
        timer.start(static_cast<int>(std::min<qint64>(wallMs(left), INT_MAX)));
        loop.exec();
    }
    ActiveWaits::remove(keep.get());
    keep->setWake(nullptr);
    return finished;
}

void QtClock::sleepMs(qint64 ms) {
    if (ms > 0) QThread::msleep(static_cast<unsigned long>(wallMs(ms)));
}

std::unique_ptr<TimerEngine> QtClock::createTimerEngine(std::function<void()> fire) {
    return std::make_unique<QtTimerEngine>(
        std::move(fire), [speed = speed_](qint64 ms) { return wallMsAt(speed, ms); });
}

}  // namespace zelmora::platform
