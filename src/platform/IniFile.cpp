/*
 * Parses INI text into lines that keep their original bytes, answers look-ups from them, and puts
 * edited text back on disk. Each line of a document is built by parseLine, when a text is split
 * and when setValue adds or rewrites one, so a line's kind, name and value position match its
 * text. On disk, a path is first followed through its symbolic links and read with a size cap. A
 * write then locks the target's folder, clears leftover temporaries and replaces the file through
 * AtomicFile. The single-value writers edit a copy of document_, while update() edits what it
 * reads afresh under the lock; both adopt the result only after the replacement succeeded.
 */
#include "platform/IniFile.h"

#include "image/AtomicFile.h"
#include "core/CommandError.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view Blanks = " \t\r";
constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

// The result is a view into the argument's own characters, which parseLine relies on to work out a
// value's offset. Text of blanks alone gives a view without data.
std::string_view trimmed(std::string_view s)
{
    const std::size_t first = s.find_first_not_of(Blanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(Blanks) - first + 1);
}

// Works on bytes and ignores the locale, so UTF-8 letters beyond ASCII pass unchanged and match
// only in the same case.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool holdsLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool isHexDigit(char c, unsigned& digit)
{
    if (c >= '0' && c <= '9') digit = unsigned(c - '0');
    else if (c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
    else return false;
    return true;
}

// A file descriptor closed on every path.
class FileDescriptor {
public:
    // Takes ownership of fd. A negative one, from a failed open, is allowed: valid() is then false
    // and nothing is closed.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// The difference decides about writing: a Missing file starts as an empty document and may be
// created, an Unreadable one must not be overwritten.
enum class ReadResult { Read, Missing, Unreadable };

// What reading found; problem says why a file that is there was not read.
struct FileRead {
    ReadResult result = ReadResult::Missing;
    std::string problem;
};

// Appends to text, so callers pass an empty string. When the result is Unreadable, text may
// already hold a part of the file and must not be used.
FileRead readWholeFile(const std::string& path, std::string& text)
{
    const auto unreadable = [](std::string why) { return FileRead{ReadResult::Unreadable, std::move(why)}; };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // ENOTDIR means that a parent in the path is not a folder, so no file can exist there:
        // that counts as missing too.
        if (errno == ENOENT || errno == ENOTDIR) return {};
        return unreadable(std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) return unreadable("not a regular file");
    // O_NONBLOCK: a FIFO put in its place between the check and the open must not hang us.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) return unreadable(std::strerror(errno));
    // The path may have come to name another file since stat, so type and size are checked again
    // on the file actually opened.
    if (::fstat(fd.get(), &st) != 0) return unreadable(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return unreadable("not a regular file");
    if (std::uint64_t(st.st_size) > IniFile::MaxBytes)
        return unreadable("it holds " + std::to_string(std::uint64_t(st.st_size)) +
                          " bytes, more than any settings file could (" + std::to_string(IniFile::MaxBytes) + ")");
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) return {ReadResult::Read, {}};
        if (n < 0) {
            if (errno == EINTR) continue;
            return unreadable(std::strerror(errno));
        }
        text.append(buffer, std::size_t(n));
        // The file can grow after fstat. Checking after each chunk keeps text at no more than one
        // buffer above the limit.
        if (text.size() > IniFile::MaxBytes) return unreadable("it grew past " + std::to_string(IniFile::MaxBytes) + " bytes while read");
    }
}

// Where a path's symbolic links lead, the last one included even when it dangles, so that a
// settings file linked from elsewhere is read and written there and the link stays a link.
std::string writeTarget(const std::string& path)
{
    fs::path at = path;
    // The limit ends the walk when links form a ring, such as a to b and back to a.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        // A path that does not exist is no symbolic link either, so the walk stops there and
        // returns it, which is how a new file gets its target.
        if (!fs::is_symlink(fs::symlink_status(at, ec))) break;
        const fs::path next = fs::read_symlink(at, ec);
        if (ec) break;
        // A relative link counts from the folder holding the link: /home/u/a.ini leading to
        // ../cfg/a.ini gives /home/u/../cfg/a.ini.
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return at.string();
}

// An advisory lock on the settings folder, held while one run of the program reads the file,
// merges its own values in and writes it, so that two runs writing at once lose nothing.
class FolderLock {
public:
    // The folder is locked, not the file, because each write renames a new file over the old one
    // and a lock on the old one would no longer keep others out. An empty folder means the current
    // one.
    explicit FolderLock(const fs::path& folder)
        : fd_(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        // A folder that cannot be opened leaves the object without a lock, and the caller goes on.
        if (!fd_.valid()) return;
        while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
    }

private:
    FileDescriptor fd_;  // closing it releases the lock
};

// The file holds the old text or the new one, whatever happens on the way. A failure names
// the file as the user gave it, with the system's reason.
void replaceAtomically(const std::string& target, std::string_view text, const std::string& shownPath)
{
    const std::string unable = "Unable to write to " + shownPath;
    std::error_code ec;
    const fs::path folder = fs::path(target).parent_path();
    if (!folder.empty()) fs::create_directories(folder, ec);
    if (ec) throw CommandError(unable + ": " + ec.message());
    try {
        AtomicFile file(target);
        file.write(text.data(), text.size());
        file.commit();
    } catch (const CommandError& e) {
        // The resolved target may differ from the path the user knows. If the message starts with
        // the target's name, that part is swapped for shownPath and only the reason after it is
        // kept.
        const std::string what = e.what(), ownName = "Unable to write to " + target;
        throw CommandError(unable + (what.starts_with(ownName) ? what.substr(ownName.size()) : ": " + what));
    }
}

}  // namespace

// ---- IniDocument ----

IniDocument::IniDocument(std::string_view text)
{
    // Joining each body with its ending gives the input back exactly. A final line break adds no
    // empty line after it: "a=1\n" is one line, and "a=1\nb=2" is two, the second with an empty
    // ending.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string ending;
        std::string_view body;
        if (end == std::string_view::npos) {
            body = text.substr(start);
            end = text.size();
        } else {
            body = text.substr(start, end - start);
            ending = "\n";
            if (!body.empty() && body.back() == '\r') {
                body.remove_suffix(1);
                ending = "\r\n";
            }
            ++end;
        }
        lines_.push_back(parseLine(std::string(body), std::move(ending), lines_.empty()));
        start = end;
    }
}

// Each early return before a kind is set leaves the line as Other: it is kept and written back,
// but no look-up finds it.
IniDocument::Line IniDocument::parseLine(std::string text, std::string ending, bool first)
{
    Line line;
    line.text = std::move(text);
    line.ending = std::move(ending);
    // The view is taken after text has moved into line, so that the pointer subtraction below
    // stays within one string.
    std::string_view s = line.text;
    // Without this skip, a "[" behind the byte order mark would not be the first character and the
    // header would be missed. The mark itself stays in line.text.
    if (first && s.starts_with(Utf8Bom)) s.remove_prefix(Utf8Bom.size());
    const std::size_t lead = s.find_first_not_of(Blanks);
    if (lead == std::string_view::npos) return line;
    s.remove_prefix(lead);
    if (s.front() == '[') {
        s.remove_prefix(1);
        line.kind = Kind::Header;
        // Without a "]", find gives npos and substr takes the whole rest. Text after the "]" is
        // ignored, so "[Main] x" is named "Main".
        line.name = trimmed(s.substr(0, s.find(']')));
        return line;
    }
    if (s.front() == ';' || s.front() == '#') return line;
    // The first "=" splits the line, so a value may hold more of them: "path=a=b" has the key
    // "path" and the value "a=b".
    const std::size_t eq = s.find('=');
    if (eq == std::string_view::npos) return line;
    const std::string_view key = trimmed(s.substr(0, eq));
    if (key.empty()) return line;
    const std::string_view value = trimmed(s.substr(eq + 1));
    line.kind = Kind::Entry;
    line.name = key;
    // An offset stays valid when the Line is moved or copied, where a view would not. In "  k = v
    // " the value begins at 6 with length 1. An empty value has no data pointer to subtract, so it
    // gets 0.
    line.valueBegin = value.empty() ? 0 : std::size_t(value.data() - line.text.data());
    line.valueLength = value.size();
    return line;
}

std::string IniDocument::text() const
{
    std::size_t size = 0;
    for (const Line& line : lines_) size += line.text.size() + line.ending.size();
    std::string out;
    out.reserve(size);
    for (const Line& line : lines_) out.append(line.text).append(line.ending);
    return out;
}

std::vector<std::string> IniDocument::sections() const
{
    std::vector<std::string> names;
    for (const Line& line : lines_) {
        if (line.kind != Kind::Header || !canHoldSectionName(line.name)) continue;
        bool seen = false;
        for (const std::string& name : names) seen = seen || sameName(name, line.name);
        if (!seen) names.push_back(line.name);
    }
    return names;
}

bool IniDocument::hasSection(std::string_view section) const
{
    for (const Line& line : lines_)
        if (line.kind == Kind::Header && sameName(line.name, section)) return true;
    return false;
}

// Every header switches inSection anew, so a repeated section is searched in all its places.
// Entries before the first header are never found.
std::optional<std::size_t> IniDocument::findEntry(std::string_view section, std::string_view key) const
{
    bool inSection = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (line.kind == Kind::Header) inSection = sameName(line.name, section);
        else if (inSection && line.kind == Kind::Entry && sameName(line.name, key)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniDocument::value(std::string_view section, std::string_view key) const
{
    const auto i = findEntry(section, key);
    if (!i) return std::nullopt;
    const Line& line = lines_[*i];
    // An entry with nothing after its "=" gives an empty string, not nullopt, so readString
    // returns that and not the fallback.
    return line.text.substr(line.valueBegin, line.valueLength);
}

std::string IniDocument::readString(std::string_view section, std::string_view key, const std::string& fallback) const
{
    return value(section, key).value_or(fallback);
}

std::int32_t IniDocument::readInteger(std::string_view section, std::string_view key, std::int32_t fallback) const
{
    const auto text = value(section, key);
    if (!text) return fallback;
    return parseInteger(*text).value_or(fallback);
}

bool IniDocument::readBool(std::string_view section, std::string_view key, bool fallback) const
{
    const auto text = value(section, key);
    if (!text) return fallback;
    const auto number = parseInteger(*text);
    return number ? *number != 0 : fallback;
}

// Added lines take the ending of the first line, so a file with "\r\n" there gets "\r\n" on new
// lines.
std::string IniDocument::newline() const
{
    return lines_.empty() || lines_.front().ending.empty() ? "\n" : lines_.front().ending;
}

// All checks come before the first change, so a refused name, key or value leaves the document as
// it was.
void IniDocument::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    if (!canHoldSectionName(section))
        throw CommandError("\"" + std::string(section) + "\" cannot be a section name in an INI file");
    const std::string_view cleanKey = trimmed(key);
    // Each of these keys would read back as something else: "a=b" as the key "a", "[x" as a
    // header, ";x" as a comment.
    if (cleanKey.empty() || holdsLineBreak(cleanKey) || cleanKey.find('=') != std::string_view::npos ||
        cleanKey.front() == '[' || cleanKey.front() == ';' || cleanKey.front() == '#')
        throw CommandError("\"" + std::string(key) + "\" cannot be a key in an INI file");
    if (holdsLineBreak(value))
        throw CommandError("The value of \"" + std::string(cleanKey) + "\" holds a line break, which an INI file cannot keep");

    if (const auto i = findEntry(section, cleanKey)) {
        const std::string name = lines_[*i].name;  // the file's own spelling of the key stays
        lines_[*i] = parseLine(name + "=" + std::string(value), lines_[*i].ending, *i == 0);
        return;
    }

    const std::string nl = newline();
    auto insertAt = [&](std::size_t at, std::string text) {
        // A last line without a break gets one first, otherwise "b=2" added after "a=1" would make
        // "a=1b=2".
        if (at == lines_.size() && !lines_.empty() && lines_.back().ending.empty()) lines_.back().ending = nl;
        lines_.insert(lines_.begin() + std::ptrdiff_t(at), parseLine(std::move(text), nl, at == 0));
    };
    const std::string entry = std::string(cleanKey) + "=" + std::string(value);

    for (std::size_t h = 0; h < lines_.size(); ++h) {
        if (lines_[h].kind != Kind::Header || !sameName(lines_[h].name, section)) continue;
        // After the section's last entry, so that blank lines and comments before the next
        // section stay where they are.
        std::size_t at = h + 1;
        // With [A], a=1, a blank line and [B] at indexes 0 to 3, at becomes 2 and the entry goes
        // before the blank line. A section without entries gets it right below its header.
        for (std::size_t i = h + 1; i < lines_.size() && lines_[i].kind != Kind::Header; ++i)
            if (lines_[i].kind == Kind::Entry) at = i + 1;
        insertAt(at, entry);
        return;
    }

    // A blank line sets the new section apart, unless the text is empty or already ends in one.
    if (!lines_.empty() && !trimmed(lines_.back().text).empty()) insertAt(lines_.size(), "");
    insertAt(lines_.size(), "[" + std::string(trimmed(section)) + "]");
    insertAt(lines_.size(), entry);
}

bool IniDocument::eraseSection(std::string_view section)
{
    bool erased = false;
    bool inSection = false;
    std::vector<Line> kept;
    kept.reserve(lines_.size());
    for (Line& line : lines_) {
        // Everything from a matching header up to the next header goes, comments and blank lines
        // included.
        if (line.kind == Kind::Header) inSection = sameName(line.name, section);
        if (inSection) erased = true;
        else kept.push_back(std::move(line));
    }
    lines_ = std::move(kept);
    return erased;
}

bool IniDocument::canHoldSectionName(std::string_view name)
{
    return !trimmed(name).empty() && !holdsLineBreak(name) && name.find(']') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

bool IniDocument::sameName(std::string_view a, std::string_view b)
{
    a = trimmed(a);
    b = trimmed(b);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

std::optional<std::int32_t> IniDocument::parseInteger(std::string_view text)
{
    std::string_view s = trimmed(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::uint64_t magnitude = 0;
    if (s.starts_with("0x") || s.starts_with("0X") || s.starts_with("$")) {
        // Hexadecimal covers all 32 bits, so $FFFFFFFF is -1.
        s.remove_prefix(s.front() == '$' ? 1 : 2);
        if (s.empty()) return std::nullopt;
        for (char c : s) {
            unsigned digit = 0;
            if (!isHexDigit(c, digit)) return std::nullopt;
            magnitude = magnitude * 16 + digit;
            // Checking after each digit keeps magnitude far below 64 bits, however long the text
            // is.
            if (magnitude > 0xFFFFFFFFu) return std::nullopt;
        }
        const std::uint32_t bits = std::uint32_t(magnitude);
        return std::int32_t(negative ? 0u - bits : bits);
    }
    if (s.empty()) return std::nullopt;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + unsigned(c - '0');
        // 2147483648 passes here because it is valid with a minus sign; without one it is refused
        // below.
        if (magnitude > 2147483648u) return std::nullopt;
    }
    // Negated in 64 bits, since 2147483648 itself does not fit an int32_t while -2147483648 does.
    if (negative) return std::int32_t(-std::int64_t(magnitude));
    if (magnitude > 2147483647u) return std::nullopt;
    return std::int32_t(magnitude);
}

// ---- IniFile ----

IniFile::IniFile(std::string path) : path_(std::move(path))
{
    std::string text;
    const FileRead read = readWholeFile(writeTarget(path_), text);
    switch (read.result) {
    case ReadResult::Read: document_ = IniDocument(text); break;
    case ReadResult::Missing: break;
    case ReadResult::Unreadable: problem_ = read.problem; break;
    }
}

namespace {

// The file a write of path goes to, with its folder made where missing and locked against other
// runs for as long as this lives. No other run is writing then, so whatever temporary files of
// ours lie beside the target, a killed write left: they go.
class LockedWrite {
public:
    // target is declared before lock_ and so is initialised first, which madeFolder(target) needs.
    // A recorded problem throws before any folder is made or locked.
    LockedWrite(const std::string& path, const std::string& problem)
        : target(checkedTarget(path, problem)), lock_(madeFolder(target))
    {
        removeStaleTemporaries(target, std::chrono::seconds(0));
    }

    const std::string target;

private:
    static std::string checkedTarget(const std::string& path, const std::string& problem)
    {
        if (!problem.empty()) throw CommandError("Unable to write to " + path + ": " + problem);
        return writeTarget(path);
    }
    static fs::path madeFolder(const std::string& target)
    {
        fs::path folder = fs::path(target).parent_path();
        std::error_code ec;
        // An error is not reported here; replaceAtomically makes the same call again and throws
        // with the reason.
        if (!folder.empty()) fs::create_directories(folder, ec);
        return folder;
    }

    FolderLock lock_;
};

}  // namespace

void IniFile::update(const std::function<void(IniDocument&)>& edit)
{
    const LockedWrite write(path_, problem_);
    const std::string& target = write.target;
    // What other runs wrote since this file was read is kept: the edit applies to the file as
    // it is now.
    std::string text;
    const FileRead read = readWholeFile(target, text);
    if (read.result == ReadResult::Unreadable) throw CommandError("Unable to write to " + path_ + ": " + read.problem);
    IniDocument changed(text);
    // Runs with the folder locked. An edit that itself writes an IniFile in the same folder would
    // wait forever, because flock also holds between two descriptors of one process. If edit
    // throws, the file and document_ stay unchanged.
    edit(changed);
    if (changed.text() != text) replaceAtomically(target, changed.text(), path_);
    document_ = std::move(changed);
}

void IniFile::removeLeftovers(const std::string& path)
{
    const std::string target = writeTarget(path);
    // Waits for a write in progress, whose temporary file must not be taken away from under it.
    const FolderLock lock(fs::path(target).parent_path());
    removeStaleTemporaries(target, std::chrono::seconds(0));
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    // Works on a copy, so an exception from setValue or commit leaves document_ as it was.
    IniDocument changed = document_;
    changed.setValue(section, key, value);
    commit(std::move(changed));
}

void IniFile::writeInteger(std::string_view section, std::string_view key, std::int32_t value)
{
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value)
{
    writeString(section, key, value ? "1" : "0");
}

void IniFile::eraseSection(std::string_view section)
{
    IniDocument changed = document_;
    if (!changed.eraseSection(section)) return;
    commit(std::move(changed));
}

void IniFile::commit(IniDocument changed)
{
    std::string text = changed.text();
    if (text == document_.text()) return;  // unchanged: the disk is not touched
    const LockedWrite write(path_, problem_);
    replaceAtomically(write.target, text, path_);
    document_ = std::move(changed);
}

}  // namespace qm
