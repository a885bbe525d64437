#include "platform/os/RemoteAppProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace zelmora::platform {

std::optional<ProcessIdentity> runningProcess(qint64 pid) {
    if (pid <= 0) return std::nullopt;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
    // "pid (name) state ppid ...": the name may hold blanks and brackets, so
    // the fields are counted from the last ')'.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    // fields[0] is the state, fields[19] the start time in clock ticks after boot.
    if (fields.size() < 20) return std::nullopt;
    const QByteArray state = fields[0];
    if (state == "Z" || state == "X" || state == "x") return std::nullopt;
    bool ok = false;
    const quint64 started = fields[19].toULongLong(&ok);
    if (!ok) return std::nullopt;
    return ProcessIdentity{pid, started};
}

qint64 startProgram(const QString& path) {
    qint64 pid = 0;
    if (!QProcess::startDetached(path, {}, QFileInfo(path).absolutePath(), &pid)) return 0;
    return pid;
}

}  // namespace zelmora::platform
