#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace zelmora::platform {

// A process as the system knows it: its id and the moment it started. Ids are
// handed out again once a process has ended; the pair is not.
struct ProcessIdentity {
    qint64 pid = 0;
    quint64 startTicks = 0;
    bool operator==(const ProcessIdentity&) const = default;
};

// The process running under `pid`; nothing when none runs there (it has
// ended, even if nobody has reaped it yet).
std::optional<ProcessIdentity> runningProcess(qint64 pid);

// Starts the program at `path` in its own folder, on its own: it goes on
// after this program ends. Its process id, 0 when it did not start.
qint64 startProgram(const QString& path);

}  // namespace zelmora::platform
