#include "platform/base/Files.h"

#include "platform/base/Text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// ---- Path resolution -------------------------------------------------------------------------

std::string normalizePath(std::string_view path, bool stripLeading) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '\\')
            c = '/';
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out.push_back(c);
    }
    if (stripLeading && !out.empty() && out.front() == '/')
        out.erase(0, 1);
    return out;
}

namespace {

bool isDir(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool entryExists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// The entry of folder dir whose name equals name without regard to case; empty when none.
std::string findCaseless(const std::string& dir, const std::string& name) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return {};
    const std::string want = foldCaseUtf8(name);
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (foldCaseUtf8(e->d_name) == want) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

} // namespace

std::string resolvePath(std::string_view path, bool stripLeading) {
    const std::string norm = normalizePath(cp1252ToUtf8(path), stripLeading);
    if (norm.empty())
        return norm;
    std::string out;
    std::size_t pos = 0;
    if (norm[0] == '/') {
        out = "/";
        pos = 1;
    }
    bool stillMatching = true;
    while (pos <= norm.size()) {
        std::size_t end = norm.find('/', pos);
        if (end == std::string::npos)
            end = norm.size();
        std::string comp = norm.substr(pos, end - pos);
        pos = end + 1;
        if (comp.empty()) {
            if (end == norm.size())
                break;
            continue;
        }
        std::string dir = out.empty() ? std::string() : out;
        std::string candidate = dir.empty() ? comp : (dir.back() == '/' ? dir + comp : dir + "/" + comp);
        if (stillMatching && comp != "." && comp != ".." && !entryExists(candidate)) {
            std::string found = findCaseless(dir.empty() ? "." : dir, comp);
            if (!found.empty())
                candidate = dir.empty() ? found : (dir.back() == '/' ? dir + found : dir + "/" + found);
            else
                stillMatching = false;
        }
        out = candidate;
        if (end == norm.size())
            break;
    }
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

bool createDirectories(std::string_view path) {
    const std::string p = resolvePath(path);
    if (p.empty())
        return false;
    std::string cur;
    std::size_t pos = 0;
    if (p[0] == '/') {
        cur = "/";
        pos = 1;
    }
    while (pos <= p.size()) {
        std::size_t end = p.find('/', pos);
        if (end == std::string::npos)
            end = p.size();
        if (end > pos) {
            if (!cur.empty() && cur.back() != '/')
                cur.push_back('/');
            cur.append(p, pos, end - pos);
            if (!isDir(cur) && ::mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
        pos = end + 1;
    }
    return isDir(p);
}

bool removeFile(std::string_view path) {
    return ::unlink(resolvePath(path).c_str()) == 0;
}

std::optional<std::vector<std::uint8_t>> readFileBytes(std::string_view path) {
    File f;
    if (!f.open(path, "rb"))
        return std::nullopt;
    std::vector<std::uint8_t> out;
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

bool writeFileAtomic(std::string_view path, std::string_view bytes, bool text) {
    AtomicWriter w;
    return w.begin(path, text) && w.write(bytes) && w.commit();
}

// ---- File ------------------------------------------------------------------------------------

File::~File() {
    close();
}

File::File(File&& o) noexcept : f_(o.f_), text_(o.text_) {
    o.f_ = nullptr;
}

File& File::operator=(File&& o) noexcept {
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
    std::string m;
    for (const char* p = mode; *p; ++p)
        if (*p != 't' && *p != 'b')
            m.push_back(*p);
    m.push_back('b');
    text_ = std::strchr(mode, 'b') == nullptr;
    const std::string real = resolvePath(path);
    if (real.empty())
        return false;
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
    struct stat st {};
    if (::fstat(::fileno(f_), &st) != 0)
        return -1;
    return std::int64_t(st.st_size);
}

bool File::eof() const {
    return !f_ || std::feof(f_);
}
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
    if (f_) {
        std::fclose(f_);
        f_ = nullptr;
        ::unlink(tmp_.c_str());
    }
}

bool AtomicWriter::begin(std::string_view path, bool text) {
    target_ = resolvePath(path);
    text_ = text;
    failed_ = false;
    if (target_.empty())
        return false;
    std::string tmpl = target_ + ".tmp-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    const int fd = ::mkstemp(buf.data());
    if (fd < 0)
        return false;
    tmp_ = buf.data();
    f_ = ::fdopen(fd, "wb");
    if (!f_) {
        ::close(fd);
        ::unlink(tmp_.c_str());
        return false;
    }
    return true;
}

bool AtomicWriter::write(std::string_view bytes) {
    if (!f_ || failed_)
        return false;
    if (!text_) {
        failed_ = std::fwrite(bytes.data(), 1, bytes.size(), f_) != bytes.size();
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
    return !failed_;
}

bool AtomicWriter::commit() {
    if (!f_)
        return false;
    bool ok = !failed_ && std::fflush(f_) == 0 && ::fsync(::fileno(f_)) == 0;
    // Keep the permissions a new file would get (mkstemp creates 0600).
    ::fchmod(::fileno(f_), 0644);
    ok = (std::fclose(f_) == 0) && ok;
    f_ = nullptr;
    if (ok && gCrashBeforeRename)
        return false; // the temporary file stays, as after a crash
    if (!ok || ::rename(tmp_.c_str(), target_.c_str()) != 0) {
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
            if (end != std::string_view::npos) {
                const std::string name(text.substr(i + 1, end - i - 1));
                std::string value;
                bool known = false;
                if (name == "APPDATA") {
                    known = true;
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
