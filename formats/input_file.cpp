#include "formats/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "formats/tool.h"

namespace {

// "64 MiB": a limit as messages give it.
std::string size_text(size_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

[[noreturn]] void refuse_too_large(const std::string& name, const input_kind& kind) {
    data_error(name + ": more than " + size_text(kind.most) + ", larger than " + kind.what + " can be: check that it names " +
               kind.what);
}

// Whether fd is a device other than a terminal.
bool is_device(int fd) {
    struct stat info;
    return ::fstat(fd, &info) == 0 && ((S_ISCHR(info.st_mode) && !::isatty(fd)) || S_ISBLK(info.st_mode));
}

// The rest of fd, refused once it exceeds kind.most; name is the file as messages show it. A
// device is refused at its first byte (/dev/zero never ends), so that only one that gives
// nothing (/dev/null) reads, as an empty file.
std::string read_descriptor(int fd, const std::string& name, const input_kind& kind) {
    const bool device = is_device(fd);
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return text;
        if (n < 0) {
            if (errno == EINTR) continue;
            data_error(name + ": read error");
        }
        if (device) data_error(name + ": is a device, not a file: name " + kind.what);
        if (text.size() + static_cast<size_t>(n) > kind.most) refuse_too_large(name, kind);
        text.append(buffer, static_cast<size_t>(n));
    }
}

// A descriptor that closes itself.
struct open_file {
    int fd;
    ~open_file() {
        if (fd >= 0) ::close(fd);
    }
};

// The content of the opened file fd: a directory is refused before anything is read, and a
// regular file larger than kind.most by its size.
std::string read_opened(int fd, const std::string& path, const input_kind& kind) {
    const std::string name = printable(path);
    struct stat info;
    if (::fstat(fd, &info) != 0) data_error(name + ": read error");
    if (S_ISDIR(info.st_mode)) data_error(name + ": is a directory");
    if (S_ISREG(info.st_mode) && static_cast<unsigned long long>(info.st_size) > kind.most)
        refuse_too_large(name, kind);
    return read_descriptor(fd, name, kind);
}

// Standard input, read to its end the first time it is asked for: it cannot be read twice,
// and a command may look at the same file more than once (its records, then its header). The
// text is kept for the process, as standard input is the process's. Its size is limited by
// the kind asked for first.
const std::string& standard_input_text(const input_kind& kind) {
    static bool read = false;
    static std::string text;
    if (read) return text;
    read = true;
    text = read_descriptor(STDIN_FILENO, "standard input", kind);
    return text;
}

}  // namespace

std::string read_if_present(const std::string& path, bool* exists, const input_kind& kind) {
    *exists = false;
    const open_file file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return "";
    struct stat info;
    if (::fstat(file.fd, &info) != 0 || S_ISDIR(info.st_mode)) return "";
    *exists = true;
    return read_opened(file.fd, path, kind);
}

std::string read_input(const std::string& path, const input_kind& kind) {
    if (path == standard_input_name) return standard_input_text(kind);
    const open_file file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) data_error(printable(path) + ": cannot be opened");
    return read_opened(file.fd, path, kind);
}
