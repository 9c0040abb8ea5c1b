#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The text of an INI file, kept line by line so that an edit changes only the lines it has to:
// comments, blank lines, unknown lines and other sections stay byte for byte.
//
// Reading rules:
// - "[name]" starts a section (a "[" without "]" runs to the end of the line); lines before the
//   first section belong to none; "name=value" is an entry; lines starting with ";" or "#" are
//   comments; anything else is ignored.
// - Section and key names are trimmed of blanks and matched without regard to ASCII letter case.
// - A section that appears more than once reads as one: the first entry found, in file order, wins.
class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(std::string_view text);

    // The whole text, with every line break as it was.
    std::string text() const;

    // Names of the sections in file order, each once in its first spelling; names no section could
    // be written under (empty, or holding a control character that breaks lines or strings) are left out.
    std::vector<std::string> sections() const;
    bool hasSection(std::string_view section) const;

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key, const std::string& fallback) const;
    // Decimal, "0x" or "$" hexadecimal, with an optional sign; anything else gives the fallback.
    std::int32_t readInteger(std::string_view section, std::string_view key, std::int32_t fallback) const;
    // True for any integer but 0; the fallback when missing or not an integer.
    bool readBool(std::string_view section, std::string_view key, bool fallback) const;

    // Sets one entry: the line holding it is rewritten, or a new line is added at the end of the
    // section, or a new section at the end of the text. Throws CommandError for a section name,
    // key or value the format cannot hold.
    void setValue(std::string_view section, std::string_view key, std::string_view value);
    // Removes every section of that name with its lines; false when there was none.
    bool eraseSection(std::string_view section);

    // Whether the format can hold this as a section name: something besides blanks, no "]",
    // no line break, no NUL.
    static bool canHoldSectionName(std::string_view name);
    // Whether two section or key names denote the same one in a file.
    static bool sameName(std::string_view a, std::string_view b);
    static std::optional<std::int32_t> parseInteger(std::string_view text);

private:
    enum class Kind : std::uint8_t { Other, Header, Entry };
    struct Line {
        std::string text;    // without its line break
        std::string ending;  // "\n", "\r\n", or empty on a last line without one
        Kind kind = Kind::Other;
        std::string name;    // section name or key, trimmed
        std::size_t valueBegin = 0, valueLength = 0;  // an entry's trimmed value within text
    };

    static Line parseLine(std::string text, std::string ending, bool first);
    std::optional<std::size_t> findEntry(std::string_view section, std::string_view key) const;
    std::string newline() const;

    std::vector<Line> lines_;
};

// An INI file on disk. It is read once when the object is made (a missing file reads as empty;
// an unreadable one, or one larger than MaxBytes, reads as empty too, is never written and
// says why in problem()); every write goes straight to disk, atomically: the new text is
// written to a file beside the old one, flushed to the disk, then renamed over it. Symbolic
// links are followed to the end for reading and writing alike. A failed write throws
// CommandError("Unable to write to " + path ...) and leaves the file as it was.
class IniFile {
public:
    // No settings file comes near this: anything larger is not one and is left alone.
    static constexpr std::size_t MaxBytes = std::size_t(1) << 20;

    explicit IniFile(std::string path);

    // Why the file that is there was not read; empty when it was read or is missing.
    const std::string& problem() const { return problem_; }

    // Several changes written at once: under an advisory lock that every run of the program
    // takes, the file is read again, the edit applied to what it holds now, and the result
    // written once. Whatever other runs wrote in between stays unless the edit changes it.
    void update(const std::function<void(IniDocument&)>& edit);
    // Removes what a write that was killed left beside the file at path, under the same lock.
    static void removeLeftovers(const std::string& path);

    const std::string& path() const { return path_; }
    const IniDocument& document() const { return document_; }

    std::vector<std::string> sections() const { return document_.sections(); }
    std::string readString(std::string_view section, std::string_view key, const std::string& fallback) const
    {
        return document_.readString(section, key, fallback);
    }
    std::int32_t readInteger(std::string_view section, std::string_view key, std::int32_t fallback) const
    {
        return document_.readInteger(section, key, fallback);
    }
    bool readBool(std::string_view section, std::string_view key, bool fallback) const
    {
        return document_.readBool(section, key, fallback);
    }

    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, std::int32_t value);
    void writeBool(std::string_view section, std::string_view key, bool value);
    // Erases every section of that name with all its keys; nothing is written when there is none.
    void eraseSection(std::string_view section);

private:
    void commit(IniDocument changed);

    std::string path_;
    IniDocument document_;
    // The file exists but could not be read: writing it would lose what it holds.
    std::string problem_;
};

}  // namespace qm
