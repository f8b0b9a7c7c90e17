#pragma once
// Reading and replacing small files that must be ordinary files on disk: whatever else a path
// may name (a pipe, a device, a folder) is neither read nor replaced. The program's one home for
// what the file system allows: whether a file may be replaced, making its folders, whether a
// file is there or may be run.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct BoundedRead {
    std::string bytes;
    // The bytes stop before the end of the file: it goes on past the bound, or a read failed.
    bool cut = false;
    std::int64_t modified = 0; // when the file was last written, in seconds since 1970 (GMT)
};

// Reads the regular file at `path` (symbolic links followed), at most `maxBytes` of it. Opens
// nothing that is not a regular file and never waits for a writer (a pipe gives nothing at
// once). Empty when there is no such file or it cannot be opened.
std::optional<BoundedRead> readRegularFile(const std::string& path, std::size_t maxBytes);

// The last `maxBytes` of the regular file at `path` (all of a shorter one); empty when there is
// no such file or it cannot be read.
std::string readRegularFileTail(const std::string& path, std::size_t maxBytes);

// How a replacement went: on failure, the error (an errno value) that stopped it, and where
// the error alone would not say it, why in words.
struct ReplaceResult {
    bool ok = false;
    int error = 0;
    std::string why;
    explicit operator bool() const { return ok; }
};

// Makes the file at `path` hold exactly `bytes`. A symbolic link is followed to its target,
// which is written; a target that exists and is not a regular file, or that this process may
// not write, is left alone. The new text goes to a temporary file beside the target, which
// takes the old file's owner, group and mode, is synced and renamed over it. The file is
// rewritten in place instead (and put back as it was should that fail) when it has other
// names (hard links), when the replacement cannot be given its owner, when the folder takes no
// new file, and when the folder refuses the rename (a sticky folder, another user's file).
// Every write, sync, close and rename is checked: on failure the file holds what it held
// before, byte for byte.
//
// Refused, with the reason: a link in a sticky world-writable folder owned by neither this
// user nor the folder's owner (the rule the kernel applies to links it follows itself, which
// a link followed here would escape), and for root, rewriting in place a file of another user
// that has other names (it would write into a file another user chose).
//
// Before a rewrite in place the new text is kept, checked, in a temporary file beside the
// target (when the folder takes one): a process killed while rewriting leaves a file that
// recoverInterruptedReplace completes.
ReplaceResult replaceRegularFile(const std::string& path, std::string_view bytes);

// At start: completes a rewrite in place of the file at `path` (its link followed) that was
// cut off, from the text kept beside it, and removes what an interrupted replacement left
// there ("<name>.XXXXXX" files of this user).
void recoverInterruptedReplace(const std::string& path);

// 0 when replaceRegularFile(path) can succeed as far as permissions go: the folder takes a new
// file, or the file is there, regular, and may be written where it stands. Otherwise the error
// that refuses the folder (EACCES, EROFS, ...).
int replaceRefusal(const std::string& path);

// Makes the folder that will hold `file`, and the folders above it, as needed (new ones private
// to the user). 0 or the error that stopped it.
int makeFolderFor(const std::string& file);

// Whether anything is at `path` (symbolic links followed).
bool pathExists(const std::string& path);

// Whether `path` is a regular file (symbolic links followed) that this process may run.
bool isExecutableFile(const std::string& path);

// Whether a folder this user makes in `folder` stays where it was made: `folder` is this user's
// and closed to others' writing, or sticky (as /tmp is), so that no other user can rename what
// is in it or put something of theirs under its name.
bool keepsOthersOut(const std::string& folder);

} // namespace platform
