/*
 * Maps game paths onto the real file system and reads, writes and replaces files through them.
 * Functions that touch the disk first run a path through resolvePath(), which folds separators and
 * matches letter case folder by folder. Checked reads then pass openRegularForReading(), which
 * refuses anything but a regular file, and readWholeBounded(), which caps the size;
 * readConfinedFile() first tests the canonical path against the readable folders. An AtomicWriter
 * goes through begin(), write() and commit() in that order, and the target changes only at the
 * rename in commit(). Denied paths, readable folders, their canonical cache and the crash flag are
 * process-wide statics without locks.
 */
#include "platform/base/Files.h"

#include "platform/base/Text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// ---- Path resolution -------------------------------------------------------------------------

std::string withSeparator(std::string_view path, char separator) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '\\' || c == '/')
            c = separator;
        // The test looks at the last character written, not the last one read, so a mixed run such
        // as \/ collapses too. One leading and one trailing separator survive.
        if (c == separator && !out.empty() && out.back() == separator)
            continue;
        out.push_back(c);
    }
    return out;
}

std::string normalizePath(std::string_view path, bool stripLeading) {
    std::string out = withSeparator(path, '/');
    // Runs are already single here, so erasing one character is enough: \\data\x became /data/x
    // and now becomes data/x.
    if (stripLeading && !out.empty() && out.front() == '/')
        out.erase(0, 1);
    return out;
}

namespace {

bool isDir(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Uses lstat, unlike isDir(), so a dangling link counts as an entry. resolvePath() then keeps it
// as an exact match and a write can go through it to its target.
bool entryExists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// name below folder dir: name itself when dir is empty, one '/' between them otherwise.
std::string joinPath(const std::string& dir, std::string_view name) {
    std::string out = dir;
    // The root already ends in '/', so "/" and "a" give "/a", not "//a".
    if (!out.empty() && out.back() != '/')
        out.push_back('/');
    out.append(name);
    return out;
}

// Calls visit with each non-empty '/'-separated component of path, in order, while it returns
// true. False when a visit returned false.
template <class Visit> bool forEachComponent(std::string_view path, Visit visit) {
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos)
            end = path.size();
        // An empty component has end == pos and is skipped: "/a//b" visits a, then b. An empty
        // path visits nothing and counts as success.
        if (end > pos && !visit(path.substr(pos, end - pos)))
            return false;
        pos = end + 1;
    }
    return true;
}

// The entry of folder dir whose name equals name without regard to case; empty when none.
std::string findCaseless(const std::string& dir, const std::string& name) {
    // A folder that cannot be opened gives the same empty result as one without a match. If
    // several entries differ only in case, the first that readdir() returns wins, and that order
    // is up to the file system.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return {};
    const std::string want = foldCaseUtf8(name);
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (foldCaseUtf8(e->d_name) == want) {
            // Copied before closedir(), because the entry's memory belongs to the directory
            // stream.
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// Entries are resolved paths without a closing '/', the form accessDenied() compares with. The
// function static is built on first use, whatever the initialisation order of other statics.
std::vector<std::string>& deniedPaths() {
    static std::vector<std::string> paths;
    return paths;
}

std::string withoutTrailingSlash(std::string p) {
    // The size test keeps the root "/" from shrinking to an empty path.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

// Compares spellings, not files: a link to a listed file does not match by itself, which is why
// readConfinedFile() asks about both the resolved and the canonical path.
bool accessDenied(const std::string& resolved) {
    const auto& d = deniedPaths();
    return !d.empty() && std::find(d.begin(), d.end(), withoutTrailingSlash(resolved)) != d.end();
}

// The folder part of a path, never empty: "save.dat" gives ".", "/save.dat" gives "/", and
// "a/save.dat" gives "a".
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string errnoText(int e) {
    return std::strerror(e);
}

// The file a symbolic link finally names (the path itself when it is no link). A dangling link
// gives the path it points to, so that writing creates the file there.
std::string followLinks(const std::string& path) {
    std::string cur = path;
    // The hop limit ends a cycle of links; the path reached by then is returned.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return cur;
        // For a link, st_size is the length of its target; 255 stands in where the file system
        // reports 0. readlink() adds no terminating null, so the string below is built from the
        // count it returns.
        std::vector<char> buf(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(cur.c_str(), buf.data(), buf.size() - 1);
        if (n <= 0)
            return cur;
        const std::string link(buf.data(), std::size_t(n));
        // A relative target counts from the folder that holds the link, not from the working
        // folder: a/cur pointing to v2/s.dat gives a/v2/s.dat.
        cur = link[0] == '/' ? link : folderOf(cur) + "/" + link;
    }
    return cur;
}

// Opens a file for reading without waiting: a FIFO without a writer or a device would otherwise
// hold the open (or the first read) for ever. Only a regular file is kept open; otherwise -1, with
// why saying what the path is (or the system's reason) and errno set.
int openRegularForReading(const std::string& real, struct stat& st, std::string& why, int extraFlags = 0) {
    // O_NOCTTY keeps a terminal device from becoming the process's controlling terminal, and
    // O_CLOEXEC keeps the descriptor out of programs started later. On success the caller owns the
    // descriptor.
    const int fd = ::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | extraFlags);
    if (fd < 0) {
        why = errnoText(errno);
        return -1;
    }
    int refused = 0;
    // The type is taken from the open descriptor, not from the path, so the file tested is the one
    // that will be read even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        refused = errno;
        why = errnoText(refused);
    } else if (S_ISDIR(st.st_mode)) {
        refused = EISDIR;
        why = "is a folder";
    } else if (!S_ISREG(st.st_mode)) {
        refused = EINVAL;
        why = "is not a regular file";
    }
    if (refused != 0) {
        ::close(fd);
        // close() may change errno, so the reason was held in refused and is put back for the
        // caller.
        errno = refused;
        return -1;
    }
    // A regular file reads the same either way; the stream gets the usual blocking descriptor.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Compacts in place: w never passes i, so no unread byte is overwritten. Only a CR directly before
// LF goes; a lone CR stays, and CR CR LF becomes CR LF.
void dropCarriageReturns(std::vector<std::uint8_t>& bytes) {
    std::size_t w = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        bytes[w++] = bytes[i];
    }
    bytes.resize(w);
}

// Reads the open regular file (st from its fstat) whole into r and closes it. A file whose size
// is above maxBytes is refused before anything of it is read; the size a file reports is not
// trusted either (files of the kernel report 0), so reading stops one byte past the limit.
void readWholeBounded(int fd, const struct stat& st, std::uint64_t maxBytes, bool text, FileReadResult& r) {
    // Set first, so each early return below already carries the right status; only the last line
    // changes it to Read.
    r.status = FileReadResult::Status::Unreadable;
    const std::string tooLarge = "is larger than " + std::to_string(maxBytes) + " bytes";
    if (std::uint64_t(st.st_size) > maxBytes) {
        ::close(fd);
        r.error = tooLarge;
        r.tooLarge = true;
        return;
    }
    // The extra byte lets a file of the reported size meet its end in the next read without
    // growing the buffer.
    r.bytes.resize(std::size_t(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        // The buffer is never larger than maxBytes + 1, so filling it beyond the limit proves the
        // file too large. With a reported size of 0 and a limit of 10000 it grows 1, 4098, 10001,
        // and a full buffer then ends the loop.
        if (got == r.bytes.size()) {
            if (got > maxBytes)
                break;
            r.bytes.resize(std::size_t(std::min<std::uint64_t>(maxBytes + 1, std::uint64_t(got) * 2 + 4096)));
        }
        const ssize_t n = ::read(fd, r.bytes.data() + got, r.bytes.size() - got);
        // A signal interrupted the call before any byte was read; nothing is lost by asking again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            r.error = errnoText(errno);
            ::close(fd);
            r.bytes.clear();
            return;
        }
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    ::close(fd);
    // Reached when the file delivered more than its reported size and passed the limit. The bytes
    // are dropped, so a caller never sees a cut-off file.
    if (got > maxBytes) {
        r.bytes.clear();
        r.error = tooLarge;
        r.tooLarge = true;
        return;
    }
    r.bytes.resize(got);
    // Conversion comes after the limit check, so maxBytes counts the bytes in the file, CRs
    // included.
    if (text)
        dropCarriageReturns(r.bytes);
    r.error.clear();
    r.status = FileReadResult::Status::Read;
}

std::vector<std::string>& readableFolderList() {
    static std::vector<std::string> folders;
    return folders;
}

// The readable folders made canonical (each with a closing '/'), kept with the working folder
// they were resolved in: a relative folder names another place once the working folder changes,
// and resolving every folder again on each read cost more than many a read itself. A set in
// which a folder did not resolve (it may be made later) is never kept.
struct CanonicalFolders {
    // True only when the working folder was known and every folder resolved; otherwise the next
    // call builds bases again.
    bool kept = false;
    std::string workingFolder;
    std::vector<std::string> bases;
};

CanonicalFolders& canonicalFolders() {
    static CanonicalFolders folders;
    return folders;
}

// Empty when the folder cannot be determined, which canonicalReadableFolders() takes as a reason
// not to keep its result.
std::string currentWorkingFolder() {
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// The readable folders made canonical in the working folder of this moment.
const std::vector<std::string>& canonicalReadableFolders() {
    CanonicalFolders& c = canonicalFolders();
    const std::string cwd = currentWorkingFolder();
    // The reference returned points into the static cache; a later call or setReadableFolders()
    // may change what it holds.
    if (c.kept && !cwd.empty() && cwd == c.workingFolder)
        return c.bases;
    c.kept = !cwd.empty();
    c.workingFolder = cwd;
    c.bases.clear();
    for (const std::string& folder : readableFolderList()) {
        char* canonical = ::realpath(resolvePath(folder).c_str(), nullptr);
        if (!canonical) {
            // The folder is left out for this call, and the set is marked for rebuilding so that
            // the folder counts once it exists.
            c.kept = false;
            continue;
        }
        std::string base(canonical);
        std::free(canonical);
        // The closing '/' makes the prefix test stop at a folder boundary: /game/data/ does not
        // match /game/data2/x. The root stays "/", since "//" would match no canonical path.
        if (base != "/")
            base.push_back('/');
        c.bases.push_back(std::move(base));
    }
    return c.bases;
}

// Whether the canonical path lies inside one of the readable folders.
bool insideReadableFolders(const std::string& canonical) {
    // Tests the configured list, not the canonical one: if folders are set but none resolves,
    // nothing is accepted.
    if (readableFolderList().empty())
        return true;
    for (const std::string& base : canonicalReadableFolders())
        if (canonical.compare(0, base.size(), base) == 0)
            return true;
    return false;
}

} // namespace

void simulateAccessDenied(std::string_view path, bool on) {
    const std::string p = withoutTrailingSlash(resolvePath(path));
    auto& d = deniedPaths();
    // Removing first keeps at most one entry per path, so one call with on == false undoes any
    // number of calls with true.
    std::erase(d, p);
    if (on)
        d.push_back(p);
}

std::string resolvePath(std::string_view path, bool stripLeading) {
    const std::string norm = normalizePath(cp1252ToUtf8(path), stripLeading);
    if (norm.empty())
        return norm;
    // An absolute path starts from the root; a relative one starts empty, which joinPath() leaves
    // without a leading '/'.
    std::string out = norm[0] == '/' ? "/" : "";
    bool stillMatching = true;
    forEachComponent(norm, [&](std::string_view comp) {
        std::string candidate = joinPath(out, comp);
        // The exact spelling is tried first, so a folder is listed only when that fails. Once a
        // component has no match, nothing below it can exist and the rest is appended as spelled.
        // With data/maps on disk, DATA\Maps\New.txt becomes data/maps/New.txt.
        if (stillMatching && comp != "." && comp != ".." && !entryExists(candidate)) {
            const std::string found = findCaseless(out.empty() ? "." : out, std::string(comp));
            if (!found.empty())
                candidate = joinPath(out, found);
            else
                stillMatching = false;
        }
        out = std::move(candidate);
        return true;
    });
    // Splitting into components loses a closing '/', so it is put back, except after the root,
    // which already ends in one.
    if (!norm.empty() && norm.back() == '/' && (out.empty() || out.back() != '/'))
        out.push_back('/');
    return out;
}

bool fileExists(std::string_view path) {
    struct stat st {};
    return ::stat(resolvePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool directoryExists(std::string_view path) {
    return isDir(resolvePath(path));
}

std::optional<std::string> whyNotReadable(std::string_view path) {
    const std::string real = resolvePath(path);
    struct stat st {};
    if (real.empty() || ::stat(real.c_str(), &st) != 0) {
        // An empty path skips stat() and leaves errno stale, hence the separate real.empty() test
        // below. ENOTDIR means that a parent in the path is a file, so nothing can be there
        // either.
        const int e = errno;
        if (real.empty() || e == ENOENT || e == ENOTDIR)
            return std::nullopt;
        return errnoText(e);
    }
    if (S_ISDIR(st.st_mode))
        return std::string("is a folder");
    if (accessDenied(real))
        return errnoText(EACCES);
    std::string why;
    const int fd = openRegularForReading(real, st, why);
    if (fd < 0)
        return why;
    ::close(fd);
    return std::nullopt;
}

bool createDirectories(std::string_view path) {
    const std::string p = resolvePath(path);
    if (p.empty())
        return false;
    // Each folder from the root down, made where it is missing.
    std::string cur = p[0] == '/' ? "/" : "";
    const bool made = forEachComponent(p, [&](std::string_view comp) {
        cur = joinPath(cur, comp);
        // EEXIST covers a folder that another process made between the two calls. It is also what
        // a file of that name gives, so the closing isDir() decides the result.
        return isDir(cur) || ::mkdir(cur.c_str(), 0755) == 0 || errno == EEXIST;
    });
    return made && isDir(p);
}

bool removeFile(std::string_view path) {
    return ::unlink(resolvePath(path).c_str()) == 0;
}

std::optional<std::vector<std::uint8_t>> readFileBytes(std::string_view path) {
    File f;
    if (!f.open(path, "rb"))
        return std::nullopt;
    std::vector<std::uint8_t> out;
    // The size only reserves memory; the loop reads until the end, so a file that reports 0 is
    // still read whole. No size limit applies here, unlike in readFileChecked().
    const std::int64_t sz = f.size();
    if (sz > 0)
        out.reserve(std::size_t(sz));
    std::uint8_t buf[65536];
    for (;;) {
        const std::size_t n = f.read(buf, sizeof buf);
        if (n == 0)
            break;
        out.insert(out.end(), buf, buf + n);
    }
    // read() returns 0 both at the end and on an error. This test tells them apart, and a partly
    // read file is discarded.
    if (f.error())
        return std::nullopt;
    return out;
}

std::optional<std::string> readFileText(std::string_view path) {
    auto bytes = readFileBytes(path);
    if (!bytes)
        return std::nullopt;
    std::string out;
    out.reserve(bytes->size());
    for (std::size_t i = 0; i < bytes->size(); ++i) {
        const char c = char((*bytes)[i]);
        if (c == '\r' && i + 1 < bytes->size() && (*bytes)[i + 1] == '\n')
            continue;
        out.push_back(c);
    }
    return out;
}

FileReadResult readFileChecked(std::string_view path, std::uint64_t maxBytes, bool text) {
    FileReadResult r;
    const std::string real = resolvePath(path);
    struct stat st {};
    // r still says Missing here, so returning it untouched reports that there is no file; any
    // other failure has to set Unreadable.
    if (real.empty() || ::stat(real.c_str(), &st) != 0) {
        // No file (a dangling symbolic link included: writing through it makes the file).
        const int e = errno;
        if (real.empty() || e == ENOENT || e == ENOTDIR)
            return r;
        r.status = FileReadResult::Status::Unreadable;
        r.error = errnoText(e);
        return r;
    }
    r.status = FileReadResult::Status::Unreadable;
    if (S_ISDIR(st.st_mode)) {
        r.error = "is a folder";
        return r;
    }
    if (accessDenied(real)) {
        r.error = errnoText(EACCES);
        return r;
    }
    std::string why;
    // Fills st again from the open descriptor, so the size that readWholeBounded() checks belongs
    // to the file actually opened.
    const int fd = openRegularForReading(real, st, why);
    if (fd < 0) {
        r.error = why;
        return r;
    }
    readWholeBounded(fd, st, maxBytes, text, r);
    return r;
}

void setReadableFolders(std::vector<std::string> folders) {
    readableFolderList() = std::move(folders);
    // Without this, the old folders would go on being accepted for as long as the working folder
    // stayed the same.
    canonicalFolders() = {};
}

const std::vector<std::string>& readableFolders() {
    return readableFolderList();
}

FileReadResult readConfinedFile(std::string_view path, std::uint64_t maxBytes, bool text) {
    FileReadResult r;
    const std::string resolved = resolvePath(path);
    if (resolved.empty())
        return r;
    // Takes out ".." and links before the folder test, so a name like data/../../x is judged by
    // where it leads. The buffer comes from malloc and is released with free().
    char* canonical = ::realpath(resolved.c_str(), nullptr);
    if (!canonical) {
        const int e = errno;
        if (e != ENOENT && e != ENOTDIR) {
            r.status = FileReadResult::Status::Unreadable;
            r.error = errnoText(e);
        }
        return r; // no such file, a dangling link included
    }
    const std::string real(canonical);
    std::free(canonical);
    // From here on the file is known to exist, so each failure below is Unreadable, not Missing.
    r.status = FileReadResult::Status::Unreadable;
    if (!insideReadableFolders(real)) {
        r.error = "is outside the game's folders";
        return r;
    }
    if (accessDenied(resolved) || accessDenied(real)) {
        r.error = errnoText(EACCES);
        return r;
    }
    // The canonical path has no links left; one put in its place since is not followed.
    struct stat st {};
    const int fd = openRegularForReading(real, st, r.error, O_NOFOLLOW);
    if (fd < 0)
        return r;
    readWholeBounded(fd, st, maxBytes, text, r);
    return r;
}

// A writer still at work has a temporary file of the same form, so call this while none is open in
// the folder.
std::vector<std::string> removeStaleTemporaries(std::string_view folder) {
    std::vector<std::string> removed;
    const std::string dir = withoutTrailingSlash(resolvePath(folder));
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return removed;
    static constexpr std::string_view kMarker = ".tmp-";
    constexpr std::size_t kRandomChars = 6; // what mkstemp puts in place of XXXXXX
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        // At least one character must stand before the marker. "a.tmp-Ab12Cd" has 12 characters,
        // one more than marker and tail together, and the marker is then expected at index 1.
        if (name.size() <= kMarker.size() + kRandomChars)
            continue;
        const std::size_t at = name.size() - kRandomChars - kMarker.size();
        if (name.compare(at, kMarker.size(), kMarker) != 0)
            continue;
        const bool randomTail = std::all_of(name.end() - kRandomChars, name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        });
        const std::string full = dir + "/" + name;
        struct stat st {};
        // lstat() does not follow links, so a link with a matching name is left alone, as are
        // folders and other users' files.
        if (!randomTail || ::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        if (::unlink(full.c_str()) == 0)
            removed.push_back(name);
    }
    ::closedir(d);
    // readdir() has no defined order; sorting makes the result repeatable.
    std::sort(removed.begin(), removed.end());
    return removed;
}

bool writeFileAtomic(std::string_view path, std::string_view bytes, bool text) {
    AtomicWriter w;
    // The chain stops at the first failure. If write() fails, the destructor of w removes the
    // temporary file.
    return w.begin(path, text) && w.write(bytes) && w.commit();
}

// ---- File ------------------------------------------------------------------------------------

File::~File() {
    close();
}

File::File(File&& o) noexcept : f_(o.f_), text_(o.text_) {
    // Leaves the source closed; otherwise both destructors would close the same stream.
    o.f_ = nullptr;
}

File& File::operator=(File&& o) noexcept {
    // Without the self test, close() would destroy the stream about to be taken over.
    if (this != &o) {
        close();
        f_ = o.f_;
        text_ = o.text_;
        o.f_ = nullptr;
    }
    return *this;
}

bool File::open(std::string_view path, const char* mode) {
    close();
    // The C library always gets a binary mode, because this class converts line ends itself: "r",
    // "rt" and "rb" all become "rb", and "w" becomes "wb". text_ is taken from the caller's mode,
    // before the added 'b'.
    std::string m;
    for (const char* p = mode; *p; ++p)
        if (*p != 't' && *p != 'b')
            m.push_back(*p);
    m.push_back('b');
    text_ = std::strchr(mode, 'b') == nullptr;
    const std::string real = resolvePath(path);
    if (real.empty())
        return false;
    if (m[0] == 'r' && m.find('+') == std::string::npos && accessDenied(real)) {
        errno = EACCES;
        return false;
    }
    if (m == "rb") {
        struct stat st {};
        std::string why;
        const int fd = openRegularForReading(real, st, why);
        if (fd < 0)
            return false;
        f_ = ::fdopen(fd, "rb");
        // fdopen() takes over the descriptor only when it succeeds, so on failure it must be
        // closed here.
        if (!f_)
            ::close(fd);
        return f_ != nullptr;
    }
    f_ = std::fopen(real.c_str(), m.c_str());
    if (f_ && isDir(real)) {
        std::fclose(f_);
        f_ = nullptr;
    }
    return f_ != nullptr;
}

void File::close() {
    if (f_)
        std::fclose(f_);
    f_ = nullptr;
}

int File::getc() {
    if (!f_)
        return -1;
    int c = std::fgetc(f_);
    if (text_ && c == '\r') {
        // Looks one byte ahead, the amount of push-back that ungetc() guarantees. A CR followed by
        // something else, or by the end, is returned as it is.
        const int next = std::fgetc(f_);
        if (next == '\n')
            return '\n';
        if (next != EOF)
            std::ungetc(next, f_);
    }
    return c == EOF ? -1 : c;
}

std::size_t File::read(void* buf, std::size_t n) {
    if (!f_ || n == 0)
        return 0;
    auto* out = static_cast<unsigned char*>(buf);
    if (!text_)
        return std::fread(out, 1, n, f_);
    std::size_t got = 0;
    // Dropping CRs leaves room in buf, so reading goes on until n bytes are filled or the file
    // gives no more.
    while (got < n) {
        const std::size_t r = std::fread(out + got, 1, n - got, f_);
        if (r == 0)
            break;
        // Compact CR LF pairs inside what was just read.
        std::size_t w = got;
        for (std::size_t i = got; i < got + r; ++i) {
            if (out[i] == '\r') {
                if (i + 1 < got + r) {
                    if (out[i + 1] == '\n')
                        continue;
                } else {
                    const int next = std::fgetc(f_);
                    if (next == '\n')
                        continue;
                    if (next != EOF)
                        std::ungetc(next, f_);
                }
            }
            out[w++] = out[i];
        }
        got = w;
    }
    return got;
}

std::size_t File::write(const void* buf, std::size_t n) {
    if (!f_)
        return 0;
    if (!text_)
        return std::fwrite(buf, 1, n, f_);
    const auto* in = static_cast<const char*>(buf);
    // Counts the caller's bytes, not those in the file: "a\nb" writes four bytes and returns 3, so
    // writeString() can compare with the input size. After a failure the count covers only the
    // lines written whole.
    std::size_t done = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (in[i] == '\n') {
            if (std::fwrite(in + start, 1, i - start, f_) != i - start || std::fwrite("\r\n", 1, 2, f_) != 2)
                return done;
            done = i + 1;
            start = i + 1;
        }
    }
    if (start < n && std::fwrite(in + start, 1, n - start, f_) != n - start)
        return done;
    return n;
}

bool File::flush() {
    return f_ && std::fflush(f_) == 0;
}

bool File::seek(std::int64_t offset, int origin) {
    return f_ && ::fseeko(f_, off_t(offset), origin) == 0;
}

std::int64_t File::tell() const {
    return f_ ? std::int64_t(::ftello(f_)) : -1;
}

std::int64_t File::size() const {
    if (!f_)
        return -1;
    // Asks the system, so bytes still in the stream's buffer are not counted until flush().
    struct stat st {};
    if (::fstat(::fileno(f_), &st) != 0)
        return -1;
    return std::int64_t(st.st_size);
}

// A File that is not open counts as being in error.
bool File::error() const {
    return !f_ || std::ferror(f_);
}

// ---- AtomicWriter ----------------------------------------------------------------------------

namespace {
bool gCrashBeforeRename = false;
}

void AtomicWriter::simulateCrashBeforeRename(bool on) {
    gCrashBeforeRename = on;
}

AtomicWriter::~AtomicWriter() {
    // f_ is set only between a successful begin() and commit(), so after commit() nothing is
    // removed here, not even the file left by the simulated crash.
    if (f_) {
        std::fclose(f_);
        f_ = nullptr;
        ::unlink(tmp_.c_str());
    }
}

bool AtomicWriter::begin(std::string_view path, bool text, unsigned newFileMode) {
    target_ = resolvePath(path);
    text_ = text;
    failed_ = false;
    error_.clear();
    if (target_.empty()) {
        error_ = "no file name";
        return false;
    }
    // Through a symbolic link to the file it names: the link the player made stays a link.
    target_ = followLinks(target_);
    // The mask keeps the permission bits plus set-user-ID, set-group-ID and sticky, and drops the
    // file type that st_mode also carries.
    mode_ = newFileMode & 07777;
    struct stat old {};
    const bool hadFile = ::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (hadFile)
        mode_ = old.st_mode & 07777;
    const std::string folder = folderOf(target_);
    if (accessDenied(folder)) {
        error_ = "cannot create a file in " + folder + ": " + errnoText(EACCES);
        return false;
    }
    // The temporary file lies beside the target because rename() cannot move a file from one file
    // system to another.
    std::string tmpl = target_ + ".tmp-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    // mkstemp() replaces the X characters in the buffer itself, so it needs a writable,
    // null-terminated copy.
    buf.push_back('\0');
    const int fd = ::mkstemp(buf.data());
    if (fd < 0) {
        error_ = "cannot create a file in " + folder + ": " + errnoText(errno);
        return false;
    }
    tmp_ = buf.data();
    // The replacement keeps the old file's permissions (and owner, where that may be given), so a
    // private file stays private.
    ::fchmod(fd, mode_);
    if (hadFile && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
        (void)::fchown(fd, old.st_uid, old.st_gid);
    f_ = ::fdopen(fd, "wb");
    if (!f_) {
        error_ = "cannot write " + tmp_ + ": " + errnoText(errno);
        ::close(fd);
        ::unlink(tmp_.c_str());
        return false;
    }
    return true;
}

bool AtomicWriter::write(std::string_view bytes) {
    // A failure is sticky: after one short write, later writes are refused and commit() will not
    // replace the target, even if the disk has room again.
    if (!f_ || failed_)
        return false;
    if (!text_) {
        failed_ = std::fwrite(bytes.data(), 1, bytes.size(), f_) != bytes.size();
        if (failed_)
            error_ = "cannot write " + tmp_ + ": " + errnoText(errno);
        return !failed_;
    }
    std::string conv;
    conv.reserve(bytes.size() + bytes.size() / 16);
    for (char c : bytes) {
        if (c == '\n')
            conv.push_back('\r');
        conv.push_back(c);
    }
    failed_ = std::fwrite(conv.data(), 1, conv.size(), f_) != conv.size();
    if (failed_)
        error_ = "cannot write " + tmp_ + ": " + errnoText(errno);
    return !failed_;
}

bool AtomicWriter::commit() {
    if (!f_) {
        if (error_.empty())
            error_ = "nothing was begun";
        return false;
    }
    bool ok = !failed_;
    // fflush() hands the stream's buffer to the system and fsync() has it stored on disk. Both
    // must precede the rename, or a power cut could leave the target's name on incomplete data.
    if (ok && (std::fflush(f_) != 0 || ::fsync(::fileno(f_)) != 0)) {
        error_ = "cannot write " + tmp_ + ": " + errnoText(errno);
        ok = false;
    }
    // Closed whatever happened before, to release the stream. Its own error counts only when all
    // went well so far, so the first message is kept.
    if (std::fclose(f_) != 0 && ok) {
        error_ = "cannot write " + tmp_ + ": " + errnoText(errno);
        ok = false;
    }
    f_ = nullptr;
    if (ok && gCrashBeforeRename) {
        error_ = "stopped before replacing " + target_;
        return false; // the temporary file stays, as after a crash
    }
    // rename() replaces an existing target in one step, so another process opening that name finds
    // either the old file or the new one.
    if (ok && ::rename(tmp_.c_str(), target_.c_str()) != 0) {
        error_ = "cannot replace " + target_ + ": " + errnoText(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(tmp_.c_str());
        return false;
    }
    return true;
}

// ---- Environment -----------------------------------------------------------------------------

std::string expandEnvironment(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '%') {
            const std::size_t end = text.find('%', i + 1);
            // Without a closing '%' the sign is ordinary text. An unknown name copies only its
            // first '%' and scanning resumes right after it, so in "100% of %HOME%" the failed
            // name " of " does not swallow the start of %HOME%.
            if (end != std::string_view::npos) {
                const std::string name(text.substr(i + 1, end - i - 1));
                std::string value;
                bool known = false;
                if (name == "APPDATA") {
                    known = true;
                    // Here a variable that is set but empty counts as unset and the next choice is
                    // tried. For other names an empty value is accepted and the reference
                    // vanishes.
                    if (const char* v = std::getenv("APPDATA"); v && *v)
                        value = v;
                    else if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
                        value = x;
                    else if (const char* h = std::getenv("HOME"); h && *h)
                        value = std::string(h) + "/.local/share";
                    else
                        value = ".";
                } else if (const char* v = std::getenv(name.c_str())) {
                    known = true;
                    value = v;
                }
                if (known) {
                    // The inserted value is not scanned again, so a '%' inside it stays as it is.
                    out += value;
                    i = end + 1;
                    continue;
                }
            }
        }
        out.push_back(text[i++]);
    }
    return out;
}

} // namespace platform
