#pragma once

#include "platform/core/Api.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

ZELMORA_API_BEGIN

namespace zelmora::platform {

// Replaces the file at path with bytes, whole or not at all: the bytes go to a
// temporary file beside it, written unbuffered and checked, flushed to the disk,
// before it is renamed over the old one (and the folder flushed after). Any failure
// (a full disk, a failed flush) leaves the old file as it was and throws AppError 75
// whose description is the cause ("No space left on device"). Every save of a
// settings or data file goes through here.
void writeFileWhole(const QString& path, const QByteArray& bytes);

// Flushes what was written to the file (or folder) open on fd to the disk; false
// on failure (errno says why). A file written under a temporary name (whole-file
// saves, downloads) is flushed through here before it takes its final name, so
// that after a power cut the name never shows an empty or partial file.
bool flushToDisk(int fd, const std::string& path);

// For tests: sees each flush through flushToDisk once it succeeded, with the
// path flushed.
void setFlushObserver(std::function<void(const std::string& path)> observer);

// For tests: sees each file that writeFileWhole replaced, with its path, once it
// holds the new contents.
void setWriteObserver(std::function<void(const std::string& path)> observer);

// For tests: the next `count` writes fail part-way with errno `error`, as a disk
// that fills during the write does.
void failFileWrites(int count, int error);

// For tests: the next `count` flushes through flushToDisk fail with errno
// `error`.
void failFileFlushes(int count, int error);

// Writes `size` bytes to the file open on fd, which is the file at `path`, going
// on after short writes and interruptions: how many were written, fewer when the
// write failed (errno says why). Downloads write their pictures through here.
std::size_t writeToFile(int fd, const std::string& path, const void* data, std::size_t size);

// For tests: every write through writeToFile to a file in `folder` (or below it)
// fails with errno `error` before a byte is written, as on a disk that is full,
// until this is called again with an empty folder.
void failWritesIn(const std::string& folder, int error);

// Gives the file at `from` the name `to`, never replacing a file already called
// `to`: the kernel's no-replace rename; where the kernel or the file system has none
// (renameat2 answers EINVAL or ENOSYS), a hard link, which refuses a taken name
// too, and then the old name goes; where the file system takes no hard link either,
// the name is first taken by an empty file of our own, made only where there is
// none, which the rename then replaces. True when moved; otherwise false with errno
// saying why, EEXIST when `to` is taken.
bool moveWithoutReplacing(const std::string& from, const std::string& to);

// For tests: the next `count` no-replace renames through moveWithoutReplacing
// answer errno `error` (EINVAL or ENOSYS, as where there are none), and the next
// `count` hard links fail with `error` (EPERM, as on a file system without them).
void failNoReplaceRenames(int count, int error);
void failHardLinks(int count, int error);

// Reads the whole file at path; nullopt when there is no file there. A file that
// is there but cannot be opened or read (permission, too many open files, an I/O
// error) throws AppError 75 with the cause, so that it is never taken for missing.
std::optional<QByteArray> readFileIfPresent(const QString& path);

// For tests: the next `count` opens by readFileIfPresent fail with errno `error`.
void failFileReads(int count, int error);

}  // namespace zelmora::platform

ZELMORA_API_END
