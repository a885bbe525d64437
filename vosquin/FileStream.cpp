/*
 * Adapts one file path to the camera library's stream table. The constructor fills an RCStream
 * with static functions and sets its context to this object; each function gets the object back
 * from that context, works on a POSIX file descriptor and answers 0 or a Status. A stream holds
 * one descriptor at a time: open, then reads, writes, seeks and tells, then close. A file opened
 * for writing is held while it is open and flushed on close, and the errno of a failed write or
 * flush is kept in error_.
 */
#include "vosquin/FileStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/os/FileWrite.h"
#include "platform/os/PartialFiles.h"

namespace zelmora::vosquin {

namespace {
// The library passes back the table's context; when that context is null, each operation fails
// with its own status.
FileStream* self(void* context) {
    return static_cast<FileStream*>(context);
}
}  // namespace

FileStream::FileStream(std::string path) : path_(std::move(path)) {
    table_.context = this;
    table_.open = &FileStream::open;
    table_.close = &FileStream::close;
    table_.read = &FileStream::read;
    table_.write = &FileStream::write;
    table_.seek = &FileStream::seek;
    table_.tell = &FileStream::tell;
}

FileStream::~FileStream() {
    if (fd_ >= 0) ::close(fd_);
}

std::uint32_t FileStream::open(void* context, std::uint32_t mode) {
    FileStream* s = self(context);
    if (!s) return kOpenFailed;
    if (s->fd_ >= 0) return kAlreadyOpen;
    int flags = 0;
    // Mode 4 opens or creates without truncating. Other modes use the low two bits: 1 read only, 2
    // write with truncation, 3 read-write with truncation, and 0 is refused. For example, mode 6
    // has low bits 2 and opens for writing with truncation.
    if (mode == 4) {
        flags = O_RDWR | O_CREAT;  // read and write, open or create
    } else {
        switch (mode & 3) {
            case 0:
                return kBadArgument;
            case 1:
                flags = O_RDONLY;  // an existing file (others may read it too)
                break;
            case 2:
                flags = O_WRONLY | O_CREAT | O_TRUNC;
                break;
            case 3:
                flags = O_RDWR | O_CREAT | O_TRUNC;
                break;
        }
    }
    // O_CLOEXEC keeps the descriptor out of any program this process starts; a new file gets 0666
    // less the umask.
    const int fd = ::open(s->path_.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return kOpenFailed;
    s->fd_ = fd;
    // writing_ decides whether close flushes the file to disk.
    s->writing_ = (flags & (O_WRONLY | O_RDWR)) != 0;
    if (s->writing_) platform::partial::holdWhileWriting(fd);
    return 0;
}

std::uint32_t FileStream::close(void* context) {
    FileStream* s = self(context);
    if (!s || s->fd_ < 0) return kCloseFailed;
    const int fd = s->fd_;
    // fd_ is cleared before the flush and close, so even a failed close leaves the stream closed
    // and the destructor never closes the descriptor again.
    s->fd_ = -1;
    bool ok = true;
    if (s->writing_) {
        s->writing_ = false;
        ok = platform::flushToDisk(fd, s->path_);
        if (!ok) s->error_ = errno;
    }
    // A failed close fails the call even when the flush succeeded.
    if (::close(fd) != 0) ok = false;
    return ok ? 0u : std::uint32_t(kCloseFailed);
}

std::uint32_t FileStream::read(void* context, void* buffer, std::uint32_t* count) {
    FileStream* s = self(context);
    // A null buffer is accepted only with a count of zero.
    if (!s || s->fd_ < 0 || !count || (!buffer && *count)) return kReadFailed;
    std::uint32_t done = 0;
    auto* out = static_cast<char*>(buffer);
    // Reads until count is filled, end of file or an error; EINTR is retried. On an error, count
    // reports the bytes read so far.
    while (done < *count) {
        const ssize_t n = ::read(s->fd_, out + done, *count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *count = done;
            return kReadFailed;
        }
        if (n == 0) break;  // end of file: a short count
        done += std::uint32_t(n);
    }
    *count = done;
    return 0;
}

std::uint32_t FileStream::write(void* context, const void* buffer, std::uint32_t* count) {
    FileStream* s = self(context);
    if (!s || s->fd_ < 0 || !count || (!buffer && *count)) return kWriteFailed;
    // count becomes the bytes written. Anything short of the request is a failure, and errno is
    // saved as it stands.
    const auto done = std::uint32_t(platform::writeToFile(s->fd_, s->path_, buffer, *count));
    const bool whole = done == *count;
    if (!whole) s->error_ = errno;
    *count = done;
    return whole ? 0u : std::uint32_t(kWriteFailed);
}

std::uint32_t FileStream::seek(void* context, std::uint32_t origin, std::int64_t distance,
                               std::int64_t* position) {
    FileStream* s = self(context);
    int whence = 0;
    // Origins 1 to 3 map to SEEK_SET, SEEK_CUR and SEEK_END. The origin is checked before the
    // context, so a bad origin gives kBadArgument even on a closed stream.
    switch (origin) {
        case 1:
            whence = SEEK_SET;
            break;
        case 2:
            whence = SEEK_CUR;
            break;
        case 3:
            whence = SEEK_END;
            break;
        default:
            return kBadArgument;
    }
    if (!s || s->fd_ < 0) return kSeekFailed;
    const off_t at = ::lseek(s->fd_, off_t(distance), whence);
    if (at < 0) return kSeekFailed;
    if (position) *position = at;
    return 0;
}

std::uint32_t FileStream::tell(void* context, std::int64_t* position) {
    FileStream* s = self(context);
    if (!s) return kNoContext;
    // On a closed stream, or when lseek fails, position is set to 0 and kSeekFailed is returned.
    const off_t at = s->fd_ >= 0 ? ::lseek(s->fd_, 0, SEEK_CUR) : off_t(-1);
    if (position) *position = at < 0 ? 0 : at;
    return at < 0 ? std::uint32_t(kSeekFailed) : 0u;
}

}  // namespace zelmora::vosquin
