#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace zelmora {

// A run the program carries on by itself once the user has started it: a
// Short or Long run, a sequence, an autofocus run, continuous focusing,
// folder monitoring. While one is under way nothing may wait on a person: a
// layer beneath the run reports what it could not do to whoever asked, and
// the run says it in its own window and the trace. Each run holds one of
// these for as long as it is under way; the test environment fails a test in
// which a box comes up meanwhile.
class RunUnderWay {
public:
    RunUnderWay() = default;
    // `what` names the run as a sentence would: "a Long run".
    explicit RunUnderWay(const QString& what);
    ~RunUnderWay();
    RunUnderWay(RunUnderWay&& other) noexcept;
    RunUnderWay& operator=(RunUnderWay&& other) noexcept;
    RunUnderWay(const RunUnderWay&) = delete;
    RunUnderWay& operator=(const RunUnderWay&) = delete;

    bool active() const { return id_ != 0; }
    void end();

    // The runs under way, oldest first (empty: none).
    static QStringList all();

private:
    std::uint64_t id_ = 0;
};

}  // namespace zelmora
