#include "platform/automation/ClassRegistry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/automation/AutomationError.h"
#include "platform/os/FileWrite.h"

namespace zelmora::automation::registry {

namespace {

constexpr const char* kSource = "Class registry";

std::mutex& overrideMutex() {
    static std::mutex m;
    return m;
}
QString& overridePath() {
    static QString p;
    return p;
}

[[noreturn]] void fail(const QString& what) {
    throw AutomationError(AutomationError::kPathFileAccess, kSource, what);
}

QString fromStd(const std::string& s) {
    return QString::fromStdString(s);
}
std::string toStd(const QJsonValue& v) {
    return v.toString().toStdString();
}

bool sameText(std::string_view a, std::string_view b) {
    return QString::fromUtf8(a.data(), qsizetype(a.size()))
               .compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
}

struct Contents {
    std::vector<ClassRegistration> classes;
    std::vector<TypeLibraryRegistration> typeLibraries;
};

struct Notice {
    std::mutex mu;
    std::function<void(const QString&)> sink;
    QStringList told;  // what the user must mend, said once each
};
Notice& notice() {
    static Notice n;
    return n;
}
void tell(const QString& text, bool once) {
    std::function<void(const QString&)> sink;
    {
        std::lock_guard lock(notice().mu);
        if (once) {
            if (notice().told.contains(text)) return;
            notice().told << text;
        }
        sink = notice().sink;
    }
    if (sink) sink(text);
}

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The registry is a file of its own. Whatever else stands at its place (a
// device, a named pipe, a folder, a link to anything) belongs to someone else:
// it is never read, set aside or written over.
QString kindOf(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFCHR:
            return QStringLiteral("a character device");
        case S_IFBLK:
            return QStringLiteral("a block device");
        case S_IFIFO:
            return QStringLiteral("a named pipe");
        case S_IFDIR:
            return QStringLiteral("a folder");
        case S_IFLNK:
            return QStringLiteral("a link");
        case S_IFSOCK:
            return QStringLiteral("a socket");
        default:
            return QStringLiteral("something else");
    }
}

// Said once by the notice too: until the registry names a file no control can
// be registered, and the window that stays empty would not say why.
[[noreturn]] void refuse(const QString& path, const QString& kind) {
    const QString text =
        QStringLiteral("Class registry %1 is %2, not a file: it is left as it is").arg(path, kind);
    tell(text, true);
    fail(text);
}

// Which file was read: only that one is ever set aside.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};

// Nothing (nullopt) when nothing stands at the path; refuses what is not a file.
std::optional<FileId> regularFileAt(const QByteArray& name, const QString& path) {
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT) return std::nullopt;
        fail(QStringLiteral("Class registry %1 cannot be read: %2").arg(path, errnoText(error)));
    }
    if (!S_ISREG(st.st_mode)) refuse(path, kindOf(st.st_mode));
    return FileId{st.st_dev, st.st_ino};
}

// The registry file's bytes, and which file they came from; nullopt when there
// is none. It is looked at before it is opened, so that a device is never
// opened, and the file opened is looked at again, in case something else took
// the name in between; opened without waiting, so that a named pipe never
// holds the read.
std::optional<std::pair<QByteArray, FileId>> readFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (!regularFileAt(name, path)) return std::nullopt;
    int fd = -1;
    do fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return std::nullopt;
        if (error == ELOOP) refuse(path, kindOf(S_IFLNK));
        fail(QStringLiteral("Class registry %1 cannot be read: %2").arg(path, errnoText(error)));
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        const int error = errno;
        ::close(fd);
        if (opened.st_mode != 0) refuse(path, kindOf(opened.st_mode));
        fail(QStringLiteral("Class registry %1 cannot be read: %2").arg(path, errnoText(error)));
    }
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            fail(
                QStringLiteral("Class registry %1 cannot be read: %2").arg(path, errnoText(error)));
        }
        if (n == 0) break;
        bytes.append(chunk, n);
    }
    ::close(fd);
    return std::pair{bytes, FileId{opened.st_dev, opened.st_ino}};
}

// The file's JSON, or why it is damaged.
std::optional<QJsonDocument> parse(const QByteArray& bytes, QString& why) {
    QJsonParseError err{};
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        why = err.error != QJsonParseError::NoError ? err.errorString()
                                                    : QStringLiteral("not a registry");
        return std::nullopt;
    }
    return doc;
}

// A damaged file is of no use to anyone, and left in place it would stop every
// registration: it is kept under a new name beside it ("classes.json.damaged",
// then "...damaged-2", never over an earlier one) and the registry starts
// empty, for the program to register its own controls again. The user is told
// once, by the notice. Only the very file that was read (`read`) is set aside;
// one that took its place meanwhile is read again by the caller. Under the
// registry's lock unless the caller holds it.
void setAside(const QString& path, const QString& why, bool locked, FileId read) {
    std::optional<QLockFile> lock;
    if (!locked) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        lock.emplace(path + QStringLiteral(".lock"));
        if (!lock->tryLock(10'000)) {
            const QString text =
                QStringLiteral("Class registry %1 is damaged (%2) and is locked").arg(path, why);
            tell(text, true);
            fail(text);
        }
        // Another copy of the program may have mended it meanwhile.
        const auto again = readFile(path);
        QString stillWhy;
        if (!again || parse(again->first, stillWhy)) return;
        read = again->second;
    }
    const QByteArray name = QFile::encodeName(path);
    if (regularFileAt(name, path) != read) return;
    QString aside = path + QStringLiteral(".damaged");
    // Never over something already called so: the next number is tried instead.
    for (int n = 2; !platform::moveWithoutReplacing(name.toStdString(),
                                                    QFile::encodeName(aside).toStdString());
         ++n) {
        const int error = errno;
        if (error == EEXIST) {
            aside = path + QStringLiteral(".damaged-%1").arg(n);
            continue;
        }
        const QString text =
            QStringLiteral(
                "Class registry %1 is damaged (%2) and cannot be kept aside as %3: %4. "
                "Move it away or delete it for controls to be registered again.")
                .arg(path, why, aside, errnoText(error));
        tell(text, true);
        fail(text);
    }
    tell(QStringLiteral("The class registry %1 was damaged (%2). It has been kept as %3 and a new "
                        "one started: the program registers its own controls in it again; controls "
                        "of other programs that were registered there need registering again.")
             .arg(path, why, aside),
         false);
}

// `locked`: the caller holds the registry's lock.
Contents read(const QString& path, bool locked = false) {
    Contents c;
    const auto file = readFile(path);
    if (!file) return c;
    QString why;
    const std::optional<QJsonDocument> doc = parse(file->first, why);
    if (!doc) {
        setAside(path, why, locked, file->second);
        // Set aside, mended by another copy of the program while this one
        // waited for the lock, or replaced by another file meanwhile.
        return read(path, locked);
    }
    const QJsonObject root = doc->object();
    for (const QJsonValue& v : root.value("classes").toArray()) {
        const QJsonObject o = v.toObject();
        ClassRegistration r;
        r.clsid = toStd(o.value("clsid"));
        r.progId = toStd(o.value("progId"));
        r.typeName = toStd(o.value("typeName"));
        r.library = toStd(o.value("library"));
        // A hand-edited number outside 32 bits reads as no status rather than garbage.
        const qint64 misc = o.value("miscStatus").toInteger();
        r.miscStatus = misc >= 0 && misc <= qint64(UINT32_MAX) ? std::uint32_t(misc) : 0;
        if (!r.clsid.empty()) c.classes.push_back(std::move(r));
    }
    for (const QJsonValue& v : root.value("typeLibraries").toArray()) {
        const QJsonObject o = v.toObject();
        c.typeLibraries.push_back({toStd(o.value("guid")), toStd(o.value("version")),
                                   toStd(o.value("name")), toStd(o.value("library"))});
    }
    return c;
}

void write(const QString& path, const Contents& c) {
    QJsonArray classes, libs;
    for (const ClassRegistration& r : c.classes)
        classes.append(QJsonObject{{"clsid", fromStd(r.clsid)},
                                   {"progId", fromStd(r.progId)},
                                   {"typeName", fromStd(r.typeName)},
                                   {"library", fromStd(r.library)},
                                   {"miscStatus", double(r.miscStatus)}});
    for (const TypeLibraryRegistration& t : c.typeLibraries)
        libs.append(QJsonObject{{"guid", fromStd(t.guid)},
                                {"version", fromStd(t.version)},
                                {"name", fromStd(t.name)},
                                {"library", fromStd(t.library)}});
    const QJsonObject root{{"format", 1}, {"classes", classes}, {"typeLibraries", libs}};
    // The new file takes the name: only over the registry's own file.
    regularFileAt(QFile::encodeName(path), path);
    try {
        platform::writeFileWhole(path, QJsonDocument(root).toJson());
    } catch (const AppError& e) {
        fail(QStringLiteral("Class registry %1 cannot be written: %2").arg(path, e.description()));
    }
}

// Read, change and write under the registry's lock file.
template <typename Fn>
auto update(Fn change) {
    const QString path = file();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(10'000)) {
        if (lock.error() == QLockFile::LockFailedError)
            fail(QStringLiteral("Class registry %1 is locked").arg(path));
        // The lock file could not be made at all: say why (a read-only or full disk).
        QFile probe(path + QStringLiteral(".lock"));
        const QString cause = probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)
                                  ? lock.error() == QLockFile::PermissionError
                                        ? QStringLiteral("Permission denied")
                                        : QStringLiteral("the lock file cannot be made")
                                  : probe.errorString();
        if (probe.isOpen()) probe.remove();
        fail(QStringLiteral("Class registry %1 cannot be written: %2").arg(path, cause));
    }
    Contents c = read(path, true);
    auto result = change(c);
    write(path, c);
    return result;
}

}  // namespace

QString file() {
    {
        std::lock_guard lock(overrideMutex());
        if (!overridePath().isEmpty()) return overridePath();
    }
    const QString env = qEnvironmentVariable("ZELMORA_CLASS_REGISTRY");
    if (!env.isEmpty()) return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/zelmora/classes.json");
}

void setDamageNotice(std::function<void(const QString&)> sink) {
    std::lock_guard lock(notice().mu);
    notice().sink = std::move(sink);
}

void setFile(const QString& path) {
    std::lock_guard lock(overrideMutex());
    overridePath() = path;
}

std::optional<ClassRegistration> findClass(std::string_view name) {
    for (const ClassRegistration& r : read(file()).classes)
        if (sameText(r.progId, name) || sameText(r.clsid, name)) return r;
    return std::nullopt;
}

std::vector<ClassRegistration> classes() {
    return read(file()).classes;
}

std::vector<TypeLibraryRegistration> typeLibraries() {
    return read(file()).typeLibraries;
}

void registerClass(const ClassRegistration& reg) {
    update([&](Contents& c) {
        std::erase_if(c.classes, [&](const ClassRegistration& r) {
            return sameText(r.clsid, reg.clsid) ||
                   (!reg.progId.empty() && sameText(r.progId, reg.progId));
        });
        c.classes.push_back(reg);
        return true;
    });
}

bool unregisterClass(std::string_view clsid) {
    return update([&](Contents& c) {
        return std::erase_if(c.classes, [&](const ClassRegistration& r) {
                   return sameText(r.clsid, clsid);
               }) > 0;
    });
}

void registerTypeLibrary(const TypeLibraryRegistration& t) {
    update([&](Contents& c) {
        std::erase_if(c.typeLibraries, [&](const TypeLibraryRegistration& r) {
            return sameText(r.guid, t.guid) && r.version == t.version;
        });
        c.typeLibraries.push_back(t);
        return true;
    });
}

bool unregisterTypeLibrary(std::string_view guid, std::string_view version) {
    return update([&](Contents& c) {
        return std::erase_if(c.typeLibraries, [&](const TypeLibraryRegistration& r) {
                   return sameText(r.guid, guid) && r.version == version;
               }) > 0;
    });
}

}  // namespace zelmora::automation::registry
