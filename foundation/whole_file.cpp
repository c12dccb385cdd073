/*
 * Writes a file so that a failure leaves the old text or the new one: the text goes to an
 * exclusively created temporary, with partial writes retried, then fsync, close and rename, and
 * the directory is synced last.
 */
#include "foundation/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {
// Makes the latest renames in dir (the current directory when empty) durable; a failure is
// ignored, the file itself being on the disk already.
void sync_directory(const std::string& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}
}  // namespace

int write_whole(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".new";
    // Removing a leftover first is what lets the O_EXCL open below succeed; a temporary that is
    // not there (ENOENT) is no error.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return errno;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0664);
    if (fd < 0) return errno;
    int error = 0;
    for (size_t done = 0; error == 0 && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0) done += static_cast<size_t>(n);
        else if (n < 0 && errno != EINTR) error = errno;
        else if (n == 0) error = EIO;
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    const size_t slash = path.rfind('/');
    // The directory is the part before the last slash: "a/b" gives "a", "/b" gives "/", and a bare
    // name the current directory.
    sync_directory(slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash));
    return 0;
}
