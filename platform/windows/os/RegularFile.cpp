// Reading and replacing small regular files on Windows. Errors are reported as the errno values
// the program's messages use elsewhere.
#include "platform/os/RegularFile.h"

#include "platform/os/ExitSignals.h"
#include "platform/windows/os/WindowsText.h"

#include <windows.h>

#include <bcrypt.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace platform {

namespace {

class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, INVALID_HANDLE_VALUE)) {}
    ~Handle() { close(); }
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    // Closes now and tells whether the close went well.
    bool close() {
        const HANDLE h = std::exchange(h_, INVALID_HANDLE_VALUE);
        return h == INVALID_HANDLE_VALUE || CloseHandle(h);
    }

private:
    HANDLE h_;
};

int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    default:
        return EIO;
    }
}

int lastErrno() {
    return errnoOf(GetLastError());
}

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The regular file at `path` opened with `access` (its facts in `info`); invalid for anything
// else. Looked at before it is opened: opening a device can itself have effects.
Handle openRegular(const std::wstring& path, DWORD access, BY_HANDLE_FILE_INFORMATION& info) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return Handle();
    Handle h(CreateFileW(path.c_str(), access, ShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid() || GetFileType(h.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(h.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return Handle();
    return h;
}

OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED o{};
    o.Offset = DWORD(offset & 0xFFFFFFFFu);
    o.OffsetHigh = DWORD(offset >> 32);
    return o;
}

bool writeAllAt(HANDLE h, std::string_view bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        OVERLAPPED o = at(offset);
        DWORD n = 0;
        const DWORD chunk = DWORD(bytes.size() < (1u << 30) ? bytes.size() : (1u << 30));
        if (!WriteFile(h, bytes.data(), chunk, &n, &o) || n == 0)
            return false;
        bytes.remove_prefix(n);
        offset += n;
    }
    return true;
}

bool readAllAt(HANDLE h, std::string& into, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < into.size()) {
        OVERLAPPED o = at(offset + got);
        DWORD n = 0;
        const std::size_t left = into.size() - got;
        const DWORD chunk = DWORD(left < (1u << 30) ? left : (1u << 30));
        if (!ReadFile(h, into.data() + got, chunk, &n, &o) || n == 0)
            return false;
        got += n;
    }
    return true;
}

// A new file beside `target`, named after it, that no one else has opened.
Handle createTemporary(const std::wstring& target, std::wstring& name) {
    static const wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (!BCRYPT_SUCCESS(
                BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return Handle();
        name = target + L".";
        for (unsigned char r : random)
            name += letters[r % (std::size(letters) - 1)];
        Handle h(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
        if (h.valid() || GetLastError() != ERROR_FILE_EXISTS)
            return h;
    }
    return Handle();
}

// Overwrites the file where it stands, for when a new file cannot take its place. What the new
// text covers is kept first, so that a failed write can be undone. Returns 0 or the error.
int rewriteInPlace(const std::wstring& target, std::string_view bytes) {
    BY_HANDLE_FILE_INFORMATION info{};
    Handle h = openRegular(target, GENERIC_READ | GENERIC_WRITE, info);
    if (!h.valid())
        return lastErrno();
    const std::uint64_t oldSize = std::uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    std::string covered(std::size_t(oldSize < bytes.size() ? oldSize : bytes.size()), '\0');
    if (!readAllAt(h.get(), covered, 0))
        return lastErrno();
    const auto truncateAt = [&h](std::uint64_t size) {
        LARGE_INTEGER to{};
        to.QuadPart = LONGLONG(size);
        return SetFilePointerEx(h.get(), to, nullptr, FILE_BEGIN) && SetEndOfFile(h.get());
    };
    if (writeAllAt(h.get(), bytes, 0) && (bytes.size() >= oldSize || truncateAt(bytes.size())) &&
        FlushFileBuffers(h.get()))
        return h.close() ? 0 : lastErrno();
    const int error = lastErrno();
    // Put the old text back: the bytes overwritten, and the length if it changed.
    writeAllAt(h.get(), covered, 0);
    if (truncateAt(oldSize))
        FlushFileBuffers(h.get());
    return error;
}

} // namespace

std::optional<BoundedRead> readRegularFile(const std::string& path, std::size_t maxBytes) {
    BY_HANDLE_FILE_INFORMATION info{};
    Handle h = openRegular(toWide(path), GENERIC_READ, info);
    if (!h.valid())
        return std::nullopt;
    BoundedRead result;
    // FILETIME counts 100 ns steps since 1601; 11644473600 s lie between then and 1970.
    const std::uint64_t written = std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32 |
                                  info.ftLastWriteTime.dwLowDateTime;
    result.modified = std::int64_t(written / 10000000) - 11644473600LL;
    // One byte more than the bound tells whether the file goes on.
    const std::size_t want = maxBytes == SIZE_MAX ? maxBytes : maxBytes + 1;
    char buffer[65536];
    while (result.bytes.size() < want) {
        const std::size_t left = want - result.bytes.size();
        DWORD n = 0;
        if (!ReadFile(h.get(), buffer, DWORD(left < sizeof buffer ? left : sizeof buffer), &n,
                      nullptr)) {
            result.cut = true;
            break;
        }
        if (n == 0)
            break;
        result.bytes.append(buffer, n);
    }
    if (result.bytes.size() > maxBytes) {
        result.bytes.resize(maxBytes);
        result.cut = true;
    }
    return result;
}

std::string readRegularFileTail(const std::string& path, std::size_t maxBytes) {
    BY_HANDLE_FILE_INFORMATION info{};
    Handle h = openRegular(toWide(path), GENERIC_READ, info);
    if (!h.valid())
        return {};
    const std::uint64_t size = std::uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    const std::uint64_t from = size > maxBytes ? size - maxBytes : 0;
    std::string tail(std::size_t(size - from), '\0');
    return readAllAt(h.get(), tail, from) ? tail : std::string();
}

ReplaceResult replaceRegularFile(const std::string& path, std::string_view bytes) {
    // An ending request waits until the file is whole again and no temporary copy is left.
    ExitSignals::Hold hold;
    const auto failed = [](int error) { return ReplaceResult{false, error, {}}; };
    std::wstring target = toWide(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND)
        return failed(lastErrno());
    if (exists) {
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
            return failed(EISDIR); // a device or folder stays what it is
        if (attributes & FILE_ATTRIBUTE_READONLY)
            return failed(EACCES); // a file made read-only is not replaced behind its owner's back
        // Opened for writing: what this process may not write it may not replace either. A
        // symbolic link is followed to the file it names, which is the one written.
        BY_HANDLE_FILE_INFORMATION info{};
        Handle h = openRegular(target, GENERIC_WRITE, info);
        if (!h.valid())
            return failed(lastErrno());
        std::wstring final(32768, L'\0');
        const DWORD n = GetFinalPathNameByHandleW(h.get(), final.data(), DWORD(final.size()), 0);
        if (n > 0 && n < final.size())
            target.assign(final.data(), n);
        // Other names of the same file (hard links) must see the new text too: a new file in
        // its place would leave them with the old one.
        if (info.nNumberOfLinks > 1) {
            h.close();
            const int error = rewriteInPlace(target, bytes);
            return {error == 0, error, {}};
        }
    }
    const auto inPlace = [&] {
        const int error = rewriteInPlace(target, bytes);
        return ReplaceResult{error == 0, error, {}};
    };

    std::wstring temporary;
    Handle h = createTemporary(target, temporary);
    if (!h.valid()) {
        const int error = lastErrno();
        return exists ? inPlace() : failed(error);
    }
    if (!writeAllAt(h.get(), bytes, 0) || !FlushFileBuffers(h.get()) || !h.close()) {
        const int error = lastErrno();
        h.close();
        DeleteFileW(temporary.c_str());
        return failed(error);
    }
    // A replaced file keeps its own attributes and access rights.
    const bool moved = exists
                           ? ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                          REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                           : MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    if (!moved) {
        const int error = lastErrno();
        DeleteFileW(temporary.c_str());
        return exists ? inPlace() : failed(error);
    }
    return {true, 0, {}};
}

void recoverInterruptedReplace(const std::string& path) {
    // A rewrite in place here keeps no text aside, so what an interrupted replacement can
    // leave is its temporary file ("<name>.xxxxxx" beside the target): it goes.
    const std::wstring target = toWide(path);
    const std::size_t separator = target.find_last_of(L"\\/");
    const std::wstring folder =
        separator == std::wstring::npos ? std::wstring() : target.substr(0, separator + 1);
    const std::wstring name = target.substr(separator == std::wstring::npos ? 0 : separator + 1);
    WIN32_FIND_DATAW found{};
    const HANDLE h = FindFirstFileW((target + L".??????").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring left = found.cFileName;
        bool ours = left.size() == name.size() + 7 &&
                    !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    left.compare(0, name.size() + 1, name + L".") == 0;
        for (std::size_t i = name.size() + 1; ours && i < left.size(); ++i)
            ours = (left[i] >= L'a' && left[i] <= L'z') || (left[i] >= L'0' && left[i] <= L'9');
        if (ours)
            DeleteFileW((folder + left).c_str());
    } while (FindNextFileW(h, &found));
    FindClose(h);
}

int replaceRefusal(const std::string& path) {
    const std::wstring wide = toWide(path);
    // The folder takes a new file: one is made beside the target and removed again at once.
    std::wstring probe;
    Handle made = createTemporary(wide, probe);
    if (made.valid()) {
        made.close();
        DeleteFileW(probe.c_str());
        return 0;
    }
    const int folderError = lastErrno();
    // Or the file is there, regular, and may be written where it stands.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY)) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (openRegular(wide, GENERIC_WRITE, info).valid())
            return 0;
    }
    return folderError;
}

int makeFolderFor(const std::string& file) {
    const std::wstring path = toWide(file);
    const std::size_t last = path.find_last_of(L"\\/");
    if (last == std::wstring::npos || last == 0)
        return 0;
    // A share's name (\\server\share) is no folder to make: its first four separators are passed.
    const bool share = path.size() > 1 && (path[0] == L'\\' || path[0] == L'/') &&
                       (path[1] == L'\\' || path[1] == L'/');
    int separators = 0;
    for (std::size_t at = 0; at <= last; ++at) {
        if (path[at] != L'\\' && path[at] != L'/')
            continue;
        ++separators;
        if (at == 0 || (share && separators <= 4))
            continue;
        const std::wstring part = path.substr(0, at);
        if (part.size() == 2 && part[1] == L':')
            continue; // a drive
        if (CreateDirectoryW(part.c_str(), nullptr))
            continue;
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(part.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return errnoOf(error);
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return ENOTDIR;
    }
    return 0;
}

bool pathExists(const std::string& path) {
    return GetFileAttributesW(toWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isExecutableFile(const std::string& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    return openRegular(toWide(path), FILE_EXECUTE, info).valid();
}

} // namespace platform
