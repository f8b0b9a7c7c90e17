#include "platform/os/RegularFile.h"

#include "platform/os/ExitSignals.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A path with its links followed: the path they finally name (which need not exist), or why
// not.
struct Resolved {
    std::string path;
    int error = 0;
    std::string why;
};

// The kernel follows a link in a sticky world-writable folder only for the link's owner or
// when the folder's owner owns it: anyone may plant one there, and re-point it at any time.
bool mayFollow(const std::string& link, const struct stat& linkStat) {
    struct stat folder {};
    if (::stat(folderOf(link).c_str(), &folder) != 0)
        return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || linkStat.st_uid == ::geteuid() || linkStat.st_uid == folder.st_uid;
}

// Follows symbolic links to the path they finally name. Fails on a loop, a link that cannot be
// read, and a link the kernel would not follow (mayFollow).
Resolved resolveLinks(std::string path) {
    for (int depth = 0; depth <= MaxLinkDepth; ++depth) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return {path, 0, {}};
            return {{}, errno, {}};
        }
        if (!S_ISLNK(st.st_mode))
            return {path, 0, {}};
        if (!mayFollow(path, st))
            return {{},
                    EACCES,
                    path + ": a link of another user in a folder that everyone may write to "
                           "is not followed"};
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || std::size_t(n) >= target.size())
            return {{}, ELOOP, {}};
        target.resize(std::size_t(n));
        path = target.front() == '/' ? target : folderOf(path) + "/" + target;
    }
    return {{}, ELOOP, {}};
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

// The new text of a rewrite in place, kept beside the target while it is rewritten: a first
// line with the text's length and checksum, then the text. Only a journal that is whole
// (its text as long as said and with the same checksum) is ever applied.
constexpr std::string_view JournalMark = "tivanel-journal ";

std::string checksum(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull; // FNV-1a
    for (const char c : bytes)
        h = (h ^ std::uint8_t(c)) * 1099511628211ull;
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (int shift = 60; shift >= 0; shift -= 4)
        out += hex[(h >> shift) & 15];
    return out;
}

std::string journalText(std::string_view bytes) {
    return std::string(JournalMark) + std::to_string(bytes.size()) + " " + checksum(bytes) + "\n" +
           std::string(bytes);
}

std::optional<std::string> journalledText(const std::string& journal) {
    if (!journal.starts_with(JournalMark))
        return std::nullopt;
    const std::size_t lineEnd = journal.find('\n');
    if (lineEnd == std::string::npos)
        return std::nullopt;
    const std::string text = journal.substr(lineEnd + 1);
    const std::string said = journal.substr(JournalMark.size(), lineEnd - JournalMark.size());
    if (said != std::to_string(text.size()) + " " + checksum(text))
        return std::nullopt;
    return text;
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

// Keeps `bytes` as a journal beside `target` (see journalText), synced; empty when the folder
// takes no new file.
std::string keepJournal(const std::string& target, std::string_view bytes) {
    std::string name;
    Fd fd(createTemporary(target, 0600, name));
    if (fd.get() < 0)
        return {};
    if (!writeAllAt(fd.get(), journalText(bytes), 0) || ::fsync(fd.get()) != 0 || !fd.close()) {
        ::unlink(name.c_str());
        return {};
    }
    return name;
}

// The name of a temporary file that createTemporary made for `target`'s name.
bool isTemporaryOf(const std::string& entry, const std::string& targetName) {
    if (entry.size() != targetName.size() + 7 || !entry.starts_with(targetName + "."))
        return false;
    return std::all_of(entry.end() - 6, entry.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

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
    result.modified = std::int64_t(st.st_mtime);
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
    const auto failed = [](int error) { return ReplaceResult{false, error, {}}; };
    const Resolved resolved = resolveLinks(path);
    if (resolved.error)
        return {false, resolved.error, resolved.why};
    const std::string* const target = &resolved.path;
    struct stat st {};
    const bool exists = ::lstat(target->c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return failed(errno);
    if (exists && !S_ISREG(st.st_mode))
        return failed(EISDIR); // a device, pipe or folder stays what it is
    if (exists && ::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0)
        return failed(errno); // a file made read-only is not replaced behind its owner's back

    const auto inPlace = [&] {
        // Kept beside it first, so that a rewrite cut off can be completed at the next start.
        const std::string journal = keepJournal(*target, bytes);
        const int error = rewriteInPlace(*target, bytes);
        if (!journal.empty())
            ::unlink(journal.c_str());
        return ReplaceResult{error == 0, error, {}};
    };
    // Other names of the same file (hard links) must see the new text too: a rename would
    // leave them with the old one. Root does not write into another user's file that way: the
    // other name may be one that user made to a file of their choice.
    if (exists && st.st_nlink > 1) {
        if (::geteuid() == 0 && st.st_uid != 0)
            return {false, EPERM,
                    *target + ": another user's file with other names (hard links) is not "
                              "written by root"};
        return inPlace();
    }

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
    return {true, 0, {}};
}

void recoverInterruptedReplace(const std::string& path) {
    const Resolved resolved = resolveLinks(path);
    if (resolved.error)
        return;
    const std::string folder = folderOf(resolved.path), name = nameOf(resolved.path);
    DIR* const listing = ::opendir(folder.c_str());
    if (!listing)
        return;
    std::vector<std::string> left;
    while (const dirent* entry = ::readdir(listing))
        if (isTemporaryOf(entry->d_name, name))
            left.push_back(folder + "/" + entry->d_name);
    ::closedir(listing);

    for (const std::string& file : left) {
        // Only this user's own files: anyone may put files in a shared folder.
        Fd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || st.st_nlink != 1)
            continue;
        std::string journal(std::size_t(std::min<off_t>(st.st_size, 1 << 20)), '\0');
        if (!readAllAt(fd.get(), journal, 0))
            continue;
        fd.close();
        // A whole journal is a rewrite that was cut off: done again before it goes. Anything
        // else is a replacement that never took place.
        if (const std::optional<std::string> text = journalledText(journal))
            if (!replaceRegularFile(path, *text))
                continue;
        ::unlink(file.c_str());
    }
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

bool keepsOthersOut(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return (st.st_mode & S_ISVTX) || (st.st_uid == ::geteuid() && (st.st_mode & 022) == 0);
}

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

} // namespace platform
