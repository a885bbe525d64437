#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <utility>

#include "platform/sim/SimSky.h"
#include "platform/time/Clock.h"

// What happened, as the program's time saw it, for tests in the program's own
// time (the real clock run faster, the camera's events on the library's own
// thread). On a busy machine more of the program's time passes between two
// steps of a test than on a quiet one, so such a test asserts what the program
// did against these records, never against when it meant something to happen,
// and waits for a condition (with a generous limit), never for a fixed time:
//
//  - ShutterRecord: when the simulated camera's shutter opened (the cable's
//    press) and closed again (its letting go), on the program clock; how long
//    each press held it, and the seconds a frame cut short may be named for.
//  - Readings: a text (a status line, a notice) read at every chance while
//    something lasts, each different reading kept in order: a line shown
//    "while" the program waits is read as the wait begins and again just
//    before it ends, not at a fixed moment.
//  - RecordingClock: the clock in use, with a record of every wait the
//    program ran on it (when it began and ended, how long it was asked to
//    last, whether it did): "X waits for nothing" is asserted as "no wait
//    began while X ran", whatever the machine's speed.
//
// The records of the simulated camera itself are in platform/rcsdk/SimCamera.h
// (simrc::captures(): every exposure, in order, when it began and how long it
// lasted; the calls made; holdPictures() keeps the pictures on the camera
// until the test hands them over, so that "while a picture is on its way"
// lasts as long as the test needs). The whole-program fixture
// (mainwindow/tests/ProgramOnTheSimulators.h) waits on these: passUntil() with
// kGenerousMs, atTheFirstPassWhere(), everyExposureAnswered(), settle().
namespace zelmora::testenv {

// Lets the program's own time pass, its events delivered a few milliseconds
// at a time, until `done` holds or `limitMs` of that time have gone; whether
// it holds.
template <typename F>
bool passOnTheProgramsClockUntil(F done, qint64 limitMs) {
    const qint64 end = platform::clock().monotonicMs() + limitMs;
    while (!done() && platform::clock().monotonicMs() < end) {
        QTest::qWait(2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

class ShutterRecord {
public:
    ShutterRecord()
        : id_(sim::SimSky::instance().addShutterListener(
              [this](const sim::ShutterEvent& e) { (e.open ? opened : closed) << e.atMs; })) {}
    ~ShutterRecord() { sim::SimSky::instance().removeShutterListener(id_); }
    ShutterRecord(const ShutterRecord&) = delete;
    ShutterRecord& operator=(const ShutterRecord&) = delete;

    int presses() const { return int(opened.size()); }
    // How long the i-th press held the shutter open (-1: not let go yet).
    qint64 heldMs(int i) const {
        return i < closed.size() && i < opened.size() ? closed[i] - opened[i] : -1;
    }
    // Whether the program may have named the i-th press's frame for
    // `seconds`: it counts a frame from just before its press to the moment
    // it ends it, to the nearest second. A frame asked for at `askedMs` and
    // ended by the user at `endedMs` (program clock) was open at least from
    // its press to `endedMs` and at most from `askedMs` to its shutter's
    // closing; on a busy machine the program's moments and the shutter's
    // drift apart, but within these.
    bool maybeNamedFor(int seconds, int i, qint64 askedMs, qint64 endedMs) const {
        if (i >= presses() || i >= closed.size()) return false;
        const qint64 ms = qint64(seconds) * 1000;
        return ms >= endedMs - opened[i] - 500 && ms <= closed[i] - askedMs + 500;
    }

    // The moments (program clock) the shutter opened (a press) and closed again.
    QList<qint64> opened, closed;

private:
    int id_;
};

class Readings {
public:
    explicit Readings(std::function<QString()> text) : text_(std::move(text)) {}
    void read() {
        const QString t = text_();
        ++count;
        if (seen.isEmpty() || seen.last() != t) seen << t;
    }

    QStringList seen;  // each different reading, in the order read
    int count = 0;     // readings taken

private:
    std::function<QString()> text_;
};

class RecordingClock : public platform::Clock {
public:
    struct Wait {
        qint64 beganMs = 0, endedMs = 0;  // program clock
        qint64 askedMs = 0;
        bool pumped = false;  // events ran (pumpFor); otherwise a plain sleep
        bool ranOut = false;  // lasted as long as it was asked to
    };
    explicit RecordingClock(std::shared_ptr<platform::Clock> inner) : inner_(std::move(inner)) {}

    QDateTime now() const override { return inner_->now(); }
    qint64 monotonicMs() const override { return inner_->monotonicMs(); }
    bool pumpFor(qint64 ms, const std::shared_ptr<platform::WaitControl>& control) override {
        Wait w{monotonicMs(), 0, ms, true, false};
        w.ranOut = inner_->pumpFor(ms, control);
        w.endedMs = monotonicMs();
        waits << w;
        return w.ranOut;
    }
    void sleepMs(qint64 ms) override {
        Wait w{monotonicMs(), 0, ms, false, true};
        inner_->sleepMs(ms);
        w.endedMs = monotonicMs();
        waits << w;
    }
    std::unique_ptr<platform::TimerEngine> createTimerEngine(std::function<void()> fire) override {
        return inner_->createTimerEngine(std::move(fire));
    }

    // The waits that began in [fromMs, toMs] (program clock).
    QList<Wait> waitsBegunBetween(qint64 fromMs, qint64 toMs) const {
        QList<Wait> in;
        for (const Wait& w : waits)
            if (w.beganMs >= fromMs && w.beganMs <= toMs) in << w;
        return in;
    }

    QList<Wait> waits;  // in the order they ended

private:
    std::shared_ptr<platform::Clock> inner_;
};

}  // namespace zelmora::testenv
