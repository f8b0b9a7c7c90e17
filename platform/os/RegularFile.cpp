#include "platform/os/RegularFile.h"

#include "platform/os/ExitSignals.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

constexpr int MaxLinkDepth = 40;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and tells whether the close went well (it can report a failed write).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links to the path they finally name, which need not exist. Empty on a loop
// or when a link cannot be read.
std::optional<std::string> resolveLinks(std::string path) {
    for (int depth = 0; depth <= MaxLinkDepth; ++depth) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return errno == ENOENT ? std::optional(path) : std::nullopt;
        if (!S_ISLNK(st.st_mode))
            return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || std::size_t(n) >= target.size())
            return std::nullopt;
        target.resize(std::size_t(n));
        path = target.front() == '/' ? target : folderOf(path) + "/" + target;
    }
    return std::nullopt;
}

bool writeAllAt(int fd, std::string_view bytes, off_t at) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(std::size_t(n));
        at += n;
    }
    return true;
}

bool readAllAt(int fd, std::string& into, off_t at) {
    std::size_t got = 0;
    while (got < into.size()) {
        const ssize_t n = ::pread(fd, into.data() + got, into.size() - got, at + off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += std::size_t(n);
    }
    return true;
}

// A new file beside `target`, named after it, that no one else has opened.
int createTemporary(const std::string& target, mode_t mode, std::string& name) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t seed = std::uint64_t(now.tv_nsec) ^ (std::uint64_t(::getpid()) << 32);
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + ".";
        for (int i = 0; i < 6; ++i) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            name += letters[(seed >> 33) % (sizeof letters - 1)];
        }
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Overwrites the file where it stands, for when a new file cannot take its place. What the new
// text covers is kept first, so that a failed write can be undone. Returns 0 or the error.
int rewriteInPlace(const std::string& target, std::string_view bytes) {
    Fd fd(::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EISDIR;
    const off_t oldSize = st.st_size;
    std::string covered(std::min<std::size_t>(std::size_t(oldSize), bytes.size()), '\0');
    if (!readAllAt(fd.get(), covered, 0))
        return errno ? errno : EIO;

    errno = 0;
    if (writeAllAt(fd.get(), bytes, 0) && ::fsync(fd.get()) == 0) {
        if (off_t(bytes.size()) < oldSize &&
            (::ftruncate(fd.get(), off_t(bytes.size())) != 0 || ::fsync(fd.get()) != 0))
            return errno;
        return fd.close() ? 0 : errno;
    }
    const int error = errno ? errno : EIO;
    // Put the old text back: the bytes overwritten, and the length if it grew.
    writeAllAt(fd.get(), covered, 0);
    if (::ftruncate(fd.get(), oldSize) == 0)
        ::fsync(fd.get());
    return error;
}

} // namespace

namespace {

// The regular file at `path` opened for reading (its status in `st`); -1 for anything else.
Fd openRegularForReading(const std::string& path, struct stat& st) {
    // Looked at before it is opened: opening a device can itself have effects.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return Fd(-1);
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return Fd(-1); // replaced between the look and the opening
    return fd;
}

} // namespace

std::optional<BoundedRead> readRegularFile(const std::string& path, std::size_t maxBytes) {
    struct stat st {};
    Fd fd = openRegularForReading(path, st);
    if (fd.get() < 0)
        return std::nullopt;

    BoundedRead result;
    // One byte more than the bound tells whether the file goes on. The text grows as it is
    // read: a generous bound costs nothing for a short file.
    const std::size_t want = maxBytes == SIZE_MAX ? maxBytes : maxBytes + 1;
    char buffer[65536];
    while (result.bytes.size() < want) {
        const ssize_t n =
            ::read(fd.get(), buffer, std::min(sizeof buffer, want - result.bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            result.cut = true;
        if (n <= 0)
            break;
        result.bytes.append(buffer, std::size_t(n));
    }
    if (result.bytes.size() > maxBytes) {
        result.bytes.resize(maxBytes);
        result.cut = true;
    }
    return result;
}

std::string readRegularFileTail(const std::string& path, std::size_t maxBytes) {
    struct stat st {};
    Fd fd = openRegularForReading(path, st);
    if (fd.get() < 0)
        return {};
    const std::size_t size = std::size_t(st.st_size);
    const std::size_t from = size > maxBytes ? size - maxBytes : 0;
    std::string tail(size - from, '\0');
    return readAllAt(fd.get(), tail, off_t(from)) ? tail : std::string();
}

ReplaceResult replaceRegularFile(const std::string& path, std::string_view bytes) {
    // A signal to end comes through once the file is whole again, never half way.
    const ExitSignals::Hold hold;
    const auto failed = [](int error) { return ReplaceResult{false, error}; };
    const std::optional<std::string> target = resolveLinks(path);
    if (!target)
        return failed(ELOOP);
    struct stat st {};
    const bool exists = ::lstat(target->c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return failed(errno);
    if (exists && !S_ISREG(st.st_mode))
        return failed(EISDIR); // a device, pipe or folder stays what it is
    if (exists && ::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0)
        return failed(errno); // a file made read-only is not replaced behind its owner's back

    const auto inPlace = [&] {
        const int error = rewriteInPlace(*target, bytes);
        return ReplaceResult{error == 0, error};
    };
    // Other names of the same file (hard links) must see the new text too: a rename would
    // leave them with the old one.
    if (exists && st.st_nlink > 1)
        return inPlace();

    std::string temporary;
    // A new file gets the usual permissions (the creation mask applies); a replaced one keeps
    // its own.
    Fd fd(createTemporary(*target, exists ? (st.st_mode & 0777) : 0666, temporary));
    if (fd.get() < 0) {
        const int error = errno;
        return exists ? inPlace() : failed(error);
    }
    const auto dropTemporary = [&] {
        fd.close();
        ::unlink(temporary.c_str());
    };
    if (exists) {
        // The replacement keeps the file's owner and group: a save by another user who may
        // write it (root, a group member) must not take the file away from its owner. Where
        // that is not allowed, the file is rewritten where it stands instead.
        struct stat made {};
        const bool sameOwner =
            ::fstat(fd.get(), &made) == 0 && made.st_uid == st.st_uid && made.st_gid == st.st_gid;
        if (!sameOwner && ::fchown(fd.get(), st.st_uid, st.st_gid) != 0) {
            dropTemporary();
            return inPlace();
        }
        // After the owner: a change of owner may clear the set-id bits.
        ::fchmod(fd.get(), st.st_mode & 07777);
    }

    errno = 0;
    if (!writeAllAt(fd.get(), bytes, 0) || ::fsync(fd.get()) != 0 || !fd.close()) {
        const int error = errno ? errno : EIO;
        dropTemporary();
        return failed(error);
    }
    if (::rename(temporary.c_str(), target->c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        // A sticky folder refuses to replace another user's file even when that file may be
        // written: then it is written where it stands.
        return exists ? inPlace() : failed(error);
    }
    // The rename itself reaches the disk with its folder.
    Fd folder(::open(folderOf(*target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return {true, 0};
}

int replaceRefusal(const std::string& path) {
    if (::faccessat(AT_FDCWD, folderOf(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        return 0;
    const int folderError = errno;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0)
        return 0;
    return folderError;
}

int makeFolderFor(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return 0;
    const std::string folder = file.substr(0, slash);
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

bool pathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

} // namespace platform
