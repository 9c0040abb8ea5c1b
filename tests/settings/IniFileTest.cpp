/*
 * Checks how INI text is parsed and edited in memory, and then how the file holding it is read and
 * replaced on disk. The document tests build an IniDocument from a string and compare its whole
 * text after an edit, so a change to a neighbouring line fails as well. The file tests work in a
 * temporary folder and often list it afterwards, which shows temporary files left by a write.
 * Tests of file permissions do their writes through runUnprivileged, because root is not bound by
 * mode bits.
 */
#include "core/CommandError.h"
#include "platform/IniFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm;
using qm::test::readFile;
using qm::test::TempDir;
using qm::test::writeFile;

namespace fs = std::filesystem;

namespace {

// Names starting with a dot are included, so leftover temporary files show up. Sorting is needed
// because a directory is listed in no particular order.
std::vector<std::string> filesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(IniValues, IntegersAndBooleansParseOrFallBack)
{
    // Hexadecimal may fill all 32 bits, so $FFFFFFFF is -1, while decimal must fit the signed
    // range: 2147483648 is refused. 0x1FFFFFFFF needs 33 bits and is refused too.
    const struct {
        const char* text;
        std::optional<std::int32_t> integer;  // nullopt: not an integer, the caller's default
    } cases[] = {
        {"10", 10},           {"0x1F", 31},        {"$1f", 31},           {"-5", -5},
        {"+7", 7},            {"  42  ", 42},      {"0X10", 16},          {"-$10", -16},
        {"$FFFFFFFF", -1},    {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
        {"yes", std::nullopt}, {"", std::nullopt}, {"2147483648", std::nullopt}, {"0x1FFFFFFFF", std::nullopt},
        {"0x", std::nullopt}, {"$", std::nullopt}, {"-", std::nullopt}, {"1.5", std::nullopt},
        {"12abc", std::nullopt}, {"1 2", std::nullopt}, {"0x1G", std::nullopt},
    };
    for (const auto& c : cases) {
        const IniDocument doc("[s]\nk=" + std::string(c.text) + "\n");
        // No text in the table stands for 99, so a fallback cannot be mistaken for a parsed value.
        EXPECT_EQ(doc.readInteger("s", "k", 99), c.integer.value_or(99)) << c.text;
        // A boolean is read as an integer that is zero or not, so "yes" gives the default. Asking
        // with both defaults tells a parsed value from a fallback.
        EXPECT_EQ(doc.readBool("s", "k", true), c.integer ? *c.integer != 0 : true) << c.text;
        EXPECT_EQ(doc.readBool("s", "k", false), c.integer ? *c.integer != 0 : false) << c.text;
    }
    const IniDocument doc("[s]\nb=2\nz=0\n");
    EXPECT_TRUE(doc.readBool("s", "b", false));
    EXPECT_FALSE(doc.readBool("s", "z", true));
    EXPECT_EQ(doc.readInteger("s", "missing", -7), -7);
    EXPECT_EQ(doc.readString("s", "missing", "dflt"), "dflt");
    EXPECT_EQ(doc.readInteger("nosection", "b", 3), 3);
}

TEST(IniDocument, NamesMatchWithoutRegardToCaseAndSurroundingBlanks)
{
    IniDocument doc("[Maps]\n  Delay = 5 \nLoadDir=/home/Ü/pics\n");
    EXPECT_EQ(doc.readInteger("MAPS", "delay", 0), 5);
    // Blanks around the name asked for are ignored as well, not just those in the file.
    EXPECT_EQ(doc.readInteger(" maps ", "DELAY", 0), 5);
    EXPECT_EQ(doc.readString("maps", "loaddir", ""), "/home/Ü/pics");
    EXPECT_TRUE(doc.hasSection("mApS"));

    // The line written is made anew without its blanks, "  Delay = 5 " becoming "Delay=6"; the
    // LoadDir line is not touched.
    doc.setValue("MAPS", "DELAY", "6");
    EXPECT_EQ(doc.text(), "[Maps]\nDelay=6\nLoadDir=/home/Ü/pics\n");  // the file's spelling stays
}

TEST(IniDocument, SectionsInFileOrderEachOnce)
{
    // [B] repeats [b] in another case and is not listed again, and the two headers without a name
    // are no sections. A header without its closing bracket still counts. The entry before the
    // first header belongs to no section, so an empty section name does not find it.
    const IniDocument doc("x=before any section\n[b]\n[A]\nk=1\n[c]\n[B]\n[]\n[  ]\n[unclosed\n");
    EXPECT_EQ(doc.sections(), (std::vector<std::string>{"b", "A", "c", "unclosed"}));
    EXPECT_FALSE(doc.value("", "x"));
}

TEST(IniDocument, DuplicateSectionsReadAsOneAndEraseTogether)
{
    IniDocument doc("[s]\nk=1\nk=2\n[t]\nk=9\n[S]\nk=3\nj=4\n");
    // The first k wins over the later 2 and 3, while j is found although it stands in the second
    // block.
    EXPECT_EQ(doc.readInteger("s", "k", 0), 1);
    EXPECT_EQ(doc.readInteger("s", "j", 0), 4);

    // The value is changed where it was found, in the second block, rather than added to the
    // first, where it would hide the old entry.
    doc.setValue("s", "j", "5");
    EXPECT_EQ(doc.text(), "[s]\nk=1\nk=2\n[t]\nk=9\n[S]\nk=3\nj=5\n");

    EXPECT_TRUE(doc.eraseSection("S"));
    EXPECT_EQ(doc.text(), "[t]\nk=9\n");
    EXPECT_FALSE(doc.eraseSection("s"));
}

TEST(IniDocument, EraseRemovesOnlyThatSection)
{
    // A section reaches from its header to the next one, so the comment and blank line after y=2
    // go with [b], while the blank line before [b] belongs to [a] and stays.
    IniDocument doc("; settings\n[a]\nx=1\n\n[b]\ny=2\n; about b\n\n[c]\nz=3\n");
    EXPECT_TRUE(doc.eraseSection("B"));
    EXPECT_EQ(doc.text(), "; settings\n[a]\nx=1\n\n[c]\nz=3\n");
    EXPECT_FALSE(doc.hasSection("b"));
    EXPECT_FALSE(doc.value("b", "y"));
}

TEST(IniDocument, WritingAValueLeavesEverythingElseAsItWas)
{
    const std::string original =
        "; written by hand\n"
        "\n"
        "[First]\n"
        "# a comment\n"
        "a=1\n"
        "b = 2   \n"
        "not an entry\n"
        "\n"
        "; about the second\n"
        "[Second]\n"
        "c=3\n";
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        std::string expected;
    };
    // In order: an existing key keeps its spelling but loses the blanks on its line; a new key
    // goes after the section's last entry, ahead of the line that is not one; a new section goes
    // to the end after a blank line; an equal value changes nothing.
    const Case cases[] = {
        {"first", "B", "20", "; written by hand\n\n[First]\n# a comment\na=1\nb=20\nnot an entry\n\n; about the second\n"
                             "[Second]\nc=3\n"},
        {"First", "new", "x y", "; written by hand\n\n[First]\n# a comment\na=1\nb = 2   \nnew=x y\nnot an entry\n\n"
                                "; about the second\n[Second]\nc=3\n"},
        {"Third", "d", "", original + "\n[Third]\nd=\n"},
        {"Second", "c", "3", original},
    };
    for (const Case& c : cases) {
        IniDocument doc(original);
        doc.setValue(c.section, c.key, c.value);
        EXPECT_EQ(doc.text(), c.expected) << c.section << "/" << c.key;
        EXPECT_EQ(doc.readString(c.section, c.key, "?"), c.value);
    }
}

TEST(IniDocument, LineEndingsAndByteOrderMarkSurviveEdits)
{
    // Added lines, the blank one before a new section included, take the line ending the file
    // already uses.
    IniDocument crlf("[s]\r\nk=1\r\n");
    crlf.setValue("s", "j", "2");
    crlf.setValue("t", "k", "3");
    EXPECT_EQ(crlf.text(), "[s]\r\nk=1\r\nj=2\r\n\r\n[t]\r\nk=3\r\n");
    EXPECT_EQ(crlf.readInteger("s", "k", 0), 1);

    IniDocument noFinalNewline("[s]\nk=1");
    EXPECT_EQ(noFinalNewline.readInteger("s", "k", 0), 1);
    // The last line must be ended before another is added, or the two would run together as
    // "k=1j=2".
    noFinalNewline.setValue("s", "j", "2");
    EXPECT_EQ(noFinalNewline.text(), "[s]\nk=1\nj=2\n");

    // The mark has to be skipped when reading, or the first header would not start with its
    // bracket, yet it must still be there in the text.
    IniDocument bom("\xEF\xBB\xBF[s]\nk=1\n");
    EXPECT_EQ(bom.readInteger("s", "k", 0), 1);
    bom.setValue("s", "k", "4");
    EXPECT_EQ(bom.text(), "\xEF\xBB\xBF[s]\nk=4\n");
}

TEST(IniDocument, RefusesWhatTheFormatCannotHold)
{
    // Written out, these would read back as something else: a bracket ends the section name early,
    // a line break starts a new line, an equals sign moves part of the key into the value, and a
    // leading semicolon makes a comment. The name with a NUL is given its length, as the literal
    // alone would end at that byte.
    const struct {
        std::string section, key, value;
    } cases[] = {
        {"", "k", "v"},     {"   ", "k", "v"},     {"a]b", "k", "v"},    {"a\nb", "k", "v"},
        {"a\rb", "k", "v"}, {std::string("a\0b", 3), "k", "v"},
        {"s", "", "v"},     {"s", "a=b", "v"},     {"s", ";k", "v"},     {"s", "k\n", "v"},
        {"s", "k", "line\nbreak"}, {"s", "k", "cr\r"},
    };
    for (const auto& c : cases) {
        IniDocument doc("[s]\nk=1\n");
        EXPECT_THROW(doc.setValue(c.section, c.key, c.value), CommandError) << c.section << "/" << c.key;
        // The refusal must come before the first change, or half an edit would stay behind.
        EXPECT_EQ(doc.text(), "[s]\nk=1\n");
    }
    EXPECT_TRUE(IniDocument::canHoldSectionName("a=b [x"));
}

TEST(IniDocument, SurvivesBinaryGarbageAndHugeLines)
{
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string garbage(1 << 16, '\0');
    for (char& c : garbage) c = char(random());
    // Puts in the characters the format gives a meaning to. As 97 leaves 1 when divided by 6,
    // successive steps go through the six of them in turn.
    for (std::size_t i = 0; i < garbage.size(); i += 97) garbage[i] = "[]=\n\r;"[i % 6];
    IniDocument doc(garbage);
    EXPECT_EQ(doc.text(), garbage);
    // The results do not matter here; the reads only have to come back without failing.
    for (const std::string& name : doc.sections()) doc.readInteger(name, "k", 0);
    doc.setValue("Clean", "k", "1");
    EXPECT_EQ(doc.readInteger("clean", "k", 0), 1);
    EXPECT_TRUE(doc.text().starts_with(garbage));

    // Ten megabytes on one line, first as a line without a key and then as a value; the short
    // entry after them must still be found.
    const std::string huge(10 * 1024 * 1024, 'x');
    IniDocument big("[s]\n" + huge + "\nlong=" + huge + "\nk=1");
    EXPECT_EQ(big.readInteger("s", "k", 0), 1);
    EXPECT_EQ(big.readString("s", "long", "").size(), huge.size());
    EXPECT_EQ(big.readInteger("s", "long", 5), 5);
}

TEST(IniFile, MissingFileReadsEmptyAndFirstWriteMakesFolderAndFile)
{
    TempDir dir;
    // Neither folder exists yet, so the first write has to make both.
    const std::string path = (dir.path() / "a" / "b" / "set.ini").string();
    IniFile ini(path);
    EXPECT_TRUE(ini.sections().empty());
    EXPECT_EQ(ini.readInteger("s", "k", 12), 12);

    ini.writeInteger("S", "k", -3);
    ini.writeBool("S", "on", true);
    ini.writeString("S", "dir", "/tmp/ä b");
    EXPECT_EQ(readFile(path), "[S]\nk=-3\non=1\ndir=/tmp/ä b\n");
    // Listing the folder shows that the three writes left no temporary file next to the settings.
    EXPECT_EQ(filesIn(dir.path() / "a" / "b"), std::vector<std::string>{"set.ini"});

    // A new object has to get its values from the disk, not from what the first one remembers.
    const IniFile again(path);
    EXPECT_EQ(again.readInteger("s", "K", 0), -3);
    EXPECT_TRUE(again.readBool("s", "on", false));
}

TEST(IniFile, WritesReplaceTheFileKeepingItsModeAndLinks)
{
    TempDir dir;
    const std::string real = dir.file("real.ini");
    const std::string link = dir.file("link.ini");
    writeFile(real, "; keep me\n[s]\nk=1\n");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, link);

    IniFile(link).writeInteger("s", "k", 2);

    // Putting the new file at the link's own name would have turned the link into a regular file
    // and left real.ini with its old text.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(real), "; keep me\n[s]\nk=2\n");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The replacement is a new file, so it has the old mode only if that was carried over.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"link.ini", "real.ini"}));
}

// Links are followed the same way whatever they lead to: a dangling link, a chain of links and a
// relative one are read and written where they end, and stay links.
TEST(IniFile, LinksAreFollowedToTheirEndEvenWhenDangling)
{
    TempDir dir;
    fs::create_directory(dir.path() / "real");
    writeFile(dir.file("real/chained.ini"), "[s]\nk=1\n");
    fs::create_symlink(dir.file("real/missing.ini"), dir.file("dangling.ini"));
    // A relative target counts from the folder the link lies in, not from the one the test runs
    // in.
    fs::create_symlink("real/chained.ini", dir.file("relative.ini"));
    fs::create_symlink(dir.file("relative.ini"), dir.file("chain.ini"));
    const struct {
        const char* link;
        const char* target;
        // What is read before the write: the default 0 where the link leads to no file, 1 from the
        // file at the end of the chain.
        int before;
    } cases[] = {{"dangling.ini", "real/missing.ini", 0}, {"chain.ini", "real/chained.ini", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        IniFile ini(dir.file(c.link));
        EXPECT_EQ(ini.readInteger("s", "k", 0), c.before);
        ini.writeInteger("s", "k", 7);
        EXPECT_TRUE(fs::is_symlink(dir.file(c.link)));
        EXPECT_EQ(readFile(dir.file(c.target)), "[s]\nk=7\n");
        EXPECT_EQ(IniFile(dir.file(c.link)).readInteger("s", "k", 0), 7);
    }
    // The link in the middle of the chain must not be replaced either.
    EXPECT_TRUE(fs::is_symlink(dir.file("relative.ini")));
}

// A file far larger than any settings file, a folder and a FIFO in its place are not read (the
// FIFO without waiting for a writer), are said to be unreadable, and are never written.
TEST(IniFile, WhatCannotBeASettingsFileIsReportedAndLeftAlone)
{
    TempDir dir;
    const std::string big = dir.file("big.ini"), fifo = dir.file("fifo.ini"), folder = dir.file("folder.ini");
    // The two lines at the start take 8 bytes, so the file is 8 bytes over the limit.
    writeFile(big, "[s]\nk=1\n" + std::string(IniFile::MaxBytes, ';'));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder);
    const struct {
        std::string path;
        std::string problem;
    } cases[] = {{big, "more than any settings file could"}, {fifo, "not a regular file"}, {folder, "not a regular file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        IniFile ini(c.path);
        EXPECT_NE(ini.problem().find(c.problem), std::string::npos) << ini.problem();
        EXPECT_TRUE(ini.sections().empty());
        try {
            ini.update([](IniDocument& doc) { doc.setValue("s", "k", "2"); });
            ADD_FAILURE() << "written";
        } catch (const CommandError& e) {
            // The update is refused with the reason found when the file was read, so the user gets
            // the same words both times.
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + c.path + ": " + ini.problem());
        }
    }
    EXPECT_EQ(fs::file_size(big), IniFile::MaxBytes + 8);
    EXPECT_TRUE(fs::is_fifo(fifo));
    // A file that is not there yet is no problem, since the first write creates it.
    EXPECT_TRUE(IniFile(dir.file("missing.ini")).problem().empty());
}

// Each update starts from the file as it is now: what another writer put there since this
// object read it stays, and the update's own keys win.
TEST(IniFile, AnUpdateKeepsWhatOthersWroteSinceTheFileWasRead)
{
    TempDir dir;
    const std::string path = dir.file("set.ini");
    writeFile(path, "[A]\nk=0\n[B]\nk=0\n");
    // Both read the file before either writes, so second still holds k=0 for section A.
    IniFile first(path), second(path);
    first.update([](IniDocument& doc) {
        doc.setValue("A", "k", "1");
        doc.setValue("A", "new", "x");
    });
    // Saving the object's own old copy here would undo the two values first has just written.
    second.update([](IniDocument& doc) { doc.setValue("B", "k", "2"); });
    EXPECT_EQ(readFile(path), "[A]\nk=1\nnew=x\n[B]\nk=2\n");
    EXPECT_EQ(second.readInteger("A", "k", 0), 1);  // the object holds what it wrote
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"set.ini"});
}

// What an Exit killed mid-write leaves beside the settings file goes at the next start and at
// the next write, however new it is: under the settings lock no other run is writing. Files
// that only look alike stay.
TEST(IniFile, TemporaryFilesOfAKilledWriteAreRemoved)
{
    TempDir dir;
    const std::string path = dir.file("set.ini");
    // Near misses of a dot, the file name, a dot and six letters or digits: another file's name,
    // five characters, seven, one that is neither letter nor digit, and no leading dot.
    const std::vector<std::string> others{".other.ini.AbC123", ".set.ini.AbC12", ".set.ini.AbC1234", ".set.ini.Ab-123",
                                          "set.ini.AbC123"};
    // The round without a write has to come first, because the write leaves a set.ini that the
    // other round does not expect.
    for (const bool byWrite : {false, true}) {
        SCOPED_TRACE(byWrite);
        writeFile(dir.file(".set.ini.AbC123"), "[s]\nk=");
        writeFile(dir.file(".set.ini.x9Y8z7"), "");
        for (const std::string& name : others) writeFile(dir.file(name), "");
        if (byWrite) IniFile(path).writeInteger("s", "k", 1);
        else IniFile::removeLeftovers(path);
        std::vector<std::string> expected = others;
        if (byWrite) expected.push_back("set.ini");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filesIn(dir.path()), expected);
    }
}

// A write puts a complete new file in place of the old one instead of rewriting it where it
// lies: a reader that opened the file before still reads the whole old text, the name leads to a
// new file, and nothing else is left in the folder.
TEST(IniFile, AWriteReplacesTheFileWholeUnderReadersThatHaveItOpen)
{
    TempDir dir;
    const std::string path = dir.file("set.ini");
    const std::string before = "[s]\nk=1\n" + std::string(64 * 1024, ';') + "\n";
    writeFile(path, before);
    IniFile ini(path);
    struct stat old {};
    ASSERT_EQ(::stat(path.c_str(), &old), 0);
    // The descriptor stays with the file it opened, even after the name leads to another one.
    const int reader = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);

    ini.writeInteger("s", "k", 22);

    // One byte more than the old text, so a file that had grown would be noticed too.
    std::string seen(before.size() + 1, '\0');
    const ssize_t n = ::pread(reader, seen.data(), seen.size(), 0);
    ::close(reader);
    ASSERT_GE(n, 0);
    seen.resize(std::size_t(n));
    EXPECT_EQ(seen, before) << "the reader's file was written over";
    struct stat now {};
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    // The old file was still open during the write, so its inode number could not be given to the
    // new one.
    EXPECT_NE(now.st_ino, old.st_ino);
    EXPECT_EQ(readFile(path).substr(0, 10), "[s]\nk=22\n;");
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"set.ini"});
}

TEST(IniFile, AnUnchangedValueDoesNotTouchTheDisk)
{
    TempDir dir;
    const std::string path = dir.file("set.ini");
    writeFile(path, "[s]\nk=1\n");
    struct stat before {}, after {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    IniFile ini(path);
    // The names differ in case but match the entry, and the value is equal, so there is nothing to
    // write.
    ini.writeInteger("S", "K", 1);
    ini.eraseSection("absent");
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);  // a rewrite would have renamed a new file over it
}

TEST(IniFile, AFailedWriteReportsTheFileAndLosesNothing)
{
    TempDir dir;
    writeFile(dir.file("plain"), "not a folder\n");
    fs::create_directory(dir.path() / "folder.ini");
    const std::string cases[] = {
        dir.file("plain") + "/dedizizu.ini",     // a file where the folder should be
        "/proc/quiltmark-settings/dedizizu.ini",  // a folder nobody may make
        dir.file("folder.ini"),                   // a folder where the file should be
    };
    for (const std::string& path : cases) {
        IniFile ini(path);
        try {
            ini.writeInteger("s", "k", 1);
            ADD_FAILURE() << "no error for " << path;
        } catch (const CommandError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("Unable to write to " + path)) << e.what();
        }
        // A value that could not be saved must not look stored in the object either.
        EXPECT_EQ(ini.readInteger("s", "k", 0), 0) << path;
    }
    EXPECT_EQ(readFile(dir.file("plain")), "not a folder\n");
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"folder.ini", "plain"}));
    EXPECT_TRUE(fs::is_empty(dir.path() / "folder.ini"));
}

namespace {

// How many of the writes went through, run as a user whom file permissions bind.
int unexpectedWrites(const std::vector<std::string>& paths)
{
    return qm::test::runUnprivileged([&] {
        int written = 0;
        for (const std::string& path : paths) {
            IniFile ini(path);
            try {
                // The value has to differ from the 1 in the files, since an equal one is not
                // written and would count as a success.
                ini.writeInteger("s", "k", 2);
                ++written;
            } catch (const CommandError&) {
            }
            // Erasing a section that is not there changes nothing, so it would return without an
            // error and be counted as a write.
            if (ini.sections().empty()) continue;  // nothing to erase
            try {
                ini.eraseSection("s");
                ++written;
            } catch (const CommandError&) {
            }
        }
        return written;
    });
}

}  // namespace

TEST(IniFile, ReadOnlyFolderAndFileAreNotWritten)
{
    TempDir dir;
    // The other user has to get through this folder to reach the paths inside it.
    fs::permissions(dir.path(), fs::perms(0755));
    const fs::path readOnlyFolder = dir.path() / "ro";
    const fs::path ownFolder = dir.path() / "rw";
    fs::create_directory(readOnlyFolder);
    fs::create_directory(ownFolder);
    const std::string inReadOnlyFolder = (readOnlyFolder / "dedizizu.ini").string();
    const std::string readOnlyFile = (ownFolder / "dedizizu.ini").string();
    for (const std::string& path : {inReadOnlyFolder, readOnlyFile}) writeFile(path, "[s]\nk=1\n");
    qm::test::giveToUnprivilegedUser(ownFolder);
    // The user owns both the file and its folder, so a rename over the file would succeed. The
    // write has to be refused because of the file's own mode.
    qm::test::giveToUnprivilegedUser(readOnlyFile);
    ::chmod(readOnlyFile.c_str(), 0444);
    ::chmod(readOnlyFolder.c_str(), 0555);

    EXPECT_EQ(unexpectedWrites({inReadOnlyFolder, readOnlyFile}), 0);
    for (const std::string& path : {inReadOnlyFolder, readOnlyFile}) EXPECT_EQ(readFile(path), "[s]\nk=1\n");
    EXPECT_EQ(filesIn(readOnlyFolder), std::vector<std::string>{"dedizizu.ini"});
    EXPECT_EQ(filesIn(ownFolder), std::vector<std::string>{"dedizizu.ini"});
}

TEST(IniFile, UnreadableFileReadsEmptyButIsNotOverwritten)
{
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    const fs::path ownFolder = dir.path() / "rw";
    fs::create_directory(ownFolder);
    const std::string path = (ownFolder / "dedizizu.ini").string();
    writeFile(path, "[s]\nk=1\n");
    qm::test::giveToUnprivilegedUser(ownFolder);
    qm::test::giveToUnprivilegedUser(path);
    ::chmod(path.c_str(), 0200);  // writable, not readable

    const int seen = qm::test::runUnprivileged([&] { return int(IniFile(path).sections().size()); });
    EXPECT_EQ(seen, 0);
    // The file reads as empty here; if that were taken for its contents, a write would replace k=1
    // with the new value alone.
    EXPECT_EQ(unexpectedWrites({path}), 0);
    EXPECT_EQ(readFile(path), "[s]\nk=1\n");
}
