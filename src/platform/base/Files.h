#pragma once
// File access. Every open of the game goes through resolvePath(), so data written for a
// case-insensitive file system with backslashes works unchanged here:
//   - '\' and '/' both separate; doubled separators collapse to one;
//   - each component is matched against the folder's entries, an exact match first, otherwise
//     without regard to letter case (ASCII and the Latin-1 letters);
//   - components that do not exist keep their spelling, so a new file is created as spelled.
// Paths handed in by the game are cp1252 bytes; they are converted to UTF-8 here.
//
// File is a small stdio-like stream. Text mode (no 'b' in the mode) turns CR LF into LF when
// reading and LF into CR LF when writing; binary mode is untouched. Positions (tell/seek) are
// positions in the file's bytes.
//
// Files that hold the player's state are written with AtomicWriter (or writeFileAtomic): into a
// temporary file in the same folder, flushed to disk, then renamed over the old file, so a crash
// or a full disk never leaves a half-written file behind. The new file keeps the old one's
// permissions, and a symbolic link is written through to its target (the link stays a link).
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// path with every '/' and '\' as separator and each run of separators as one.
std::string withSeparator(std::string_view path, char separator);

/// '\' to '/', doubled separators collapsed; with stripLeading, one leading separator removed.
std::string normalizePath(std::string_view path, bool stripLeading = false);

/// The path to open for a game path (cp1252): existing components matched as described above.
/// The result is UTF-8 and uses '/'.
std::string resolvePath(std::string_view path, bool stripLeading = false);

/// True when the path names a regular file (a folder, a FIFO or a device is not one).
bool fileExists(std::string_view path);
bool directoryExists(std::string_view path);
/// Why the path cannot be opened for reading as a regular file: nothing when it can, or when
/// nothing is there (a dangling link included); else what is in the way ("is not a regular
/// file", "is a folder", "Permission denied", ...). Opens without blocking and reads nothing.
std::optional<std::string> whyNotReadable(std::string_view path);
/// Creates the folder and every missing parent. True when the folder exists afterwards.
bool createDirectories(std::string_view path);
bool removeFile(std::string_view path);
/// The whole file's bytes (binary), or nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> readFileBytes(std::string_view path);
/// The whole file as text: CR LF turned into LF.
std::optional<std::string> readFileText(std::string_view path);
/// Writes bytes atomically (see above). With text, LF becomes CR LF. False when not written.
bool writeFileAtomic(std::string_view path, std::string_view bytes, bool text = false);

/// A whole file read with the reason when it could not be: a caller that must not replace what
/// it could not read tells "there is no file" from "there is one, but it cannot be read".
struct FileReadResult {
    enum class Status { Read, Missing, Unreadable };
    Status status = Status::Missing;
    std::vector<std::uint8_t> bytes;
    /// Why it could not be read ("Permission denied", "is a folder", ...); empty when read.
    std::string error;
    /// Unreadable only because it is larger than the reader's limit ("is larger than N bytes").
    bool tooLarge = false;
};
/// Reads the whole file; with text, CR LF becomes LF. Missing covers a path whose folder does
/// not exist either. Only a regular file is read, opened without blocking ("is not a regular
/// file" for a FIFO or a device), and at most maxBytes of it: a file whose size is above that is
/// refused before anything of it is read or held, and reading stops one byte past the limit
/// whatever the file claims its size is ("is larger than N bytes", tooLarge).
FileReadResult readFileChecked(std::string_view path, std::uint64_t maxBytes, bool text = false);

/// The folders from which readConfinedFile reads: the program sets them once at start-up (its
/// data folder and its settings folder, say). A relative folder is taken from the working folder
/// at the time of each read. With none set (the default) every folder is accepted.
void setReadableFolders(std::vector<std::string> folders);
const std::vector<std::string>& readableFolders();

/// Reads a file whose name came from outside input (a settings, profile or data file), so that
/// no such name can make the program hang, exhaust its memory or read what is not its own:
///   - the name is resolved as resolvePath does, then every symbolic link and ".." in it, and
///     the file must lie inside one of the readable folders ("is outside the game's folders");
///   - the file is opened without blocking and must be a regular file ("is a folder", "is not a
///     regular file"), so a FIFO, a device or a socket is never read from;
///   - at most maxBytes are read, as readFileChecked reads them ("is larger than N bytes").
/// Missing: no such file (or its folder is missing); Unreadable: error says why, as above or the
/// system's reason. With text, CR LF becomes LF.
FileReadResult readConfinedFile(std::string_view path, std::uint64_t maxBytes, bool text = false);

/// Removes the temporary files that an AtomicWriter left in the folder when the process was
/// killed before its rename ("<name>.tmp-XXXXXX", regular files of this user). Returns the
/// names removed.
std::vector<std::string> removeStaleTemporaries(std::string_view folder);

/// Test seam for permission faults that hold even for the superuser: while a path is listed,
/// reading that file and creating files inside that folder fail with "Permission denied".
void simulateAccessDenied(std::string_view path, bool on);

class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& o) noexcept;
    File& operator=(File&& o) noexcept;

    /// Opens with an fopen mode ("r", "rb", "w", "wb", "a", "r+b", ...). False on failure. A
    /// read-only open never blocks and takes regular files only (not a folder, FIFO or device).
    bool open(std::string_view path, const char* mode);
    void close();
    bool isOpen() const { return f_ != nullptr; }

    /// Reads up to n bytes (text mode: after CR LF conversion). Returns the count read.
    std::size_t read(void* buf, std::size_t n);
    /// One byte, or -1 at the end.
    int getc();
    std::size_t write(const void* buf, std::size_t n);
    bool writeString(std::string_view s) { return write(s.data(), s.size()) == s.size(); }
    bool flush();
    /// Positions in raw file bytes. origin: SEEK_SET, SEEK_CUR, SEEK_END.
    bool seek(std::int64_t offset, int origin = SEEK_SET);
    std::int64_t tell() const;
    /// The size of the file in bytes (the position is kept).
    std::int64_t size() const;
    bool error() const;
    std::FILE* handle() const { return f_; }

private:
    std::FILE* f_ = nullptr;
    bool text_ = false;
};

/// Streams a file that must be replaced atomically. Nothing reaches the target until commit().
/// Destruction without commit() removes the temporary file and leaves the old file as it was.
class AtomicWriter {
public:
    AtomicWriter() = default;
    ~AtomicWriter();
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;

    /// Starts writing to a temporary file beside path (beside the final target when path is a
    /// symbolic link). Text mode turns LF into CR LF. The file gets the permissions of the file it
    /// replaces, or newFileMode when there is none.
    bool begin(std::string_view path, bool text, unsigned newFileMode = 0644);
    bool write(std::string_view bytes);
    /// Flushes, syncs and renames over the target. False (and the old file kept) on any failure.
    bool commit();
    /// The temporary file's path while writing (for tests).
    /// Why the last begin, write or commit failed, naming the file ("" when nothing failed).
    const std::string& error() const { return error_; }

    /// Test hook: when set, commit() stops right before the rename and reports failure, leaving
    /// the temporary file behind, as a crash at that moment would.
    static void simulateCrashBeforeRename(bool on);

private:
    std::FILE* f_ = nullptr;
    std::string tmp_;
    std::string target_;
    std::string error_;
    unsigned mode_ = 0644;
    bool text_ = false;
    bool failed_ = false;
};

/// Expands %NAME% references. %APPDATA% is $APPDATA when set, else $XDG_DATA_HOME, else
/// ~/.local/share; other names come from the environment (unknown ones stay as written).
std::string expandEnvironment(std::string_view text);

} // namespace platform
