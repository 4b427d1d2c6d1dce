/*
 * Exercises a reader and a writer of INI-style profile files. readProfileString returns the
 * trimmed value of the first matching key in a matching section, with names compared without ASCII
 * case, or the caller's default when the key, the section or a readable file is missing.
 * writeProfileStrings changes only the line of the key, or adds the key after the section's last
 * non-blank line, or adds the section at the end of the file. Other tests check that a write
 * either refuses, fails leaving the old file whole, or replaces the file with no temporary file
 * left behind, and that permission bits, symbolic links, links owned by another user and a size
 * bound are honoured. The fixture gives each test a fresh private directory and removes it
 * afterwards.
 */
#include "platform/runtime/ProfileFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::readProfileString;

// One key at a time, as most cases need.
bool writeProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
    // Wraps one key and its value in a one-element span, which is how these tests call the
    // many-key writer.
    const platform::ProfileValue one{key, value};
    return platform::writeProfileStrings(path, section, std::span(&one, 1));
}

// No file in these tests holds this marker, so a missing key can be told apart from a key with an
// empty value.
const std::string kDefault = "<default>";

// Concatenates text the given number of times; zero times gives an empty string.
std::string repeat(const std::string& text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i)
        result += text;
    return result;
}

// The settings code hands every value over blank-padded to 200 characters.
std::string padded(const std::string& value) {
    // value must be at most 200 bytes; otherwise the unsigned 200 - value.size() wraps to a huge
    // count, which std::string refuses by throwing.
    return value + std::string(200 - value.size(), ' ');
}

class ProfileFileTest : public ::testing::Test {
  protected:
    // mkdtemp replaces the six X characters in place, which is why the pattern is passed as a
    // writable buffer, and it creates the directory with access for this user only.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "profile-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // Most tests write this path first and add their own content only when a case needs an
        // existing file.
        ini = (dir / "AlarmClock.INI").string();
    }
    // remove_all deletes the links themselves and not their targets, so the link tests leave
    // nothing outside dir.
    void TearDown() override { fs::remove_all(dir); }

    // Binary mode and truncation make the file exactly these bytes, with no line-ending
    // translation and nothing kept from the previous case.
    static void putBytes(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good());
    }
    // Returns all the bytes unchanged; a missing file gives an empty string.
    static std::string bytesOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The names are sorted so the list can be compared whole; a temporary file left behind by a
    // write shows up here.
    std::vector<std::string> filesInDir() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
    std::string ini;
};

// name labels the case in the trace, and expected is kDefault where the key must count as missing.
struct ReadCase {
    const char* name;
    std::string file;
    std::string section;
    std::string key;
    std::string expected;
};

// The cases reuse one path; each case's bytes replace the file before its read.
TEST_F(ProfileFileTest, ReadsTheValueOfHandWrittenFiles) {
    // 198 bytes followed by the two-byte é end exactly at byte 200, and a four-byte character and
    // non-UTF-8 bytes follow, so a long value must be cut neither at 200 bytes nor inside a
    // character.
    const std::string a198(198, 'a');
    const std::vector<ReadCase> cases = {
        {"LF endings", "[START-UP]\nHours=7\nMinutes=30\n", "START-UP", "Minutes", "30"},
        {"CR LF endings", "[START-UP]\r\nHours=7\r\nMinutes=30\r\n", "START-UP", "Hours", "7"},
        {"lone CR endings", "[START-UP]\rHours=7\rMinutes=30\r", "START-UP", "Minutes", "30"},
        {"no final line ending", "[S]\nk=v", "S", "k", "v"},
        {"byte order mark", "\xEF\xBB\xBF[S]\r\nk=v\r\n", "S", "k", "v"},
        {"blank lines and lines without =", "\n[S]\n\n   \nnonsense\n\t\nk=v\n\n", "S", "k", "v"},
        {"comments are not keys", "[S]\n;k=comment\n  # k=also\nk=v\n", "S", "k", "v"},
        {"a commented-out key is missing", "[S]\n;k=v\n", "S", "k", kDefault},
        {"a key before any section belongs to none", "k=v\n[S]\nother=1\n", "S", "k", kDefault},
        {"first of duplicate keys", "[S]\nk=first\nk=second\n", "S", "k", "first"},
        {"first of duplicate sections", "[S]\nk=first\n[T]\nk=t\n[S]\nk=second\n", "S", "k", "first"},
        {"a key only a later copy of the section holds", "[S]\na=1\n[T]\nk=t\n[s]\nk=later\n", "S", "k",
         "later"},
        {"names match without case", "[start-up]\ncountdowntimer=45\n", "START-UP", "CountDownTimer", "45"},
        {"case folding is ASCII only", "[\xC3\x89T\xC3\x89]\nk=v\n", "\xC3\xA9t\xC3\xA9", "k", kDefault},
        {"blanks around the value, the key and inside the brackets", "[ \tS \t]\n \t k \t=\t v a l \t \n",
         "S", "k", "v a l"},
        {"blanks around the caller's names", "[S]\nk=v\n", " S\t", "\tk ", "v"},
        {"no quotation-mark or inline-comment processing", "[S]\nk= \"a=b\" ;c \n", "S", "k", "\"a=b\" ;c"},
        {"an empty value is not missing", "[S]\nk=\nm=v\n", "S", "k", ""},
        {"a value of blanks is empty", "[S]\nk= \t \r\n", "S", "k", ""},
        {"missing key", "[S]\nother=1\n", "S", "k", kDefault},
        {"missing section", "[T]\nk=1\n", "S", "k", kDefault},
        {"a longer section name does not match", "[START-UP2]\nk=1\n", "START-UP", "k", kDefault},
        {"a longer key name does not match", "[S]\nSoundFileX=1\n", "S", "SoundFile", kDefault},
        {"text after the closing bracket", "[S] ; the section\nk=v\n", "S", "k", "v"},
        {"an unclosed bracket starts no section", "[T]\n[S\nk=v\n", "S", "k", kDefault},
        {"an unclosed bracket leaves the section open", "[T]\n[S\nk=v\n", "T", "k", "v"},
        {"a NUL ends the value", std::string("[S]\nk=ab\0cd\nm=2\n", 16), "S", "k", "ab"},
        {"a NUL does not hide the next line", std::string("[S]\nk=ab\0cd\nm=2\n", 16), "S", "m", "2"},
        {"bytes that are not UTF-8", "[S\xFF]\nk\xFE=\x80\xC3(\xFF\n", "S\xFF", "k\xFE", "\x80\xC3(\xFF"},
        {"empty file", "", "S", "k", kDefault},
        {"byte order mark alone", "\xEF\xBB\xBF", "S", "k", kDefault},

        {"a 300-byte value is read whole", "[S]\nk=" + std::string(300, 'x') + "\n", "S", "k",
         std::string(300, 'x')},
        {"blanks after a long value are trimmed", "[S]\nk=" + std::string(300, 'x') + "   \n", "S", "k",
         std::string(300, 'x')},
        {"a long value keeps its UTF-8 and other bytes whole",
         "[S]\nk=" + a198 + "\xC3\xA9\xF0\x9F\x98\x80\xC3(\n", "S", "k",
         a198 + "\xC3\xA9\xF0\x9F\x98\x80\xC3("},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        putBytes(ini, c.file);
        EXPECT_EQ(readProfileString(ini, c.section, c.key, kDefault), c.expected);
    }
}

// Both long lines are 5 MiB. The junk line before the first section must be skipped whole, the
// long value must be read whole, and the CR LF after it must still end the line so that "after" is
// found.
TEST_F(ProfileFileTest, ReadsFilesWithMegabyteLines) {
    const std::string junk(5 * 1024 * 1024, 'j');
    putBytes(ini, junk + "\n[S]\nk=v\nlong=" + std::string(5 * 1024 * 1024, 'w') + "\r\nafter=1\r\n");
    EXPECT_EQ(readProfileString(ini, "S", "k", kDefault), "v");
    EXPECT_EQ(readProfileString(ini, "S", "long", kDefault), std::string(5 * 1024 * 1024, 'w'));
    EXPECT_EQ(readProfileString(ini, "S", "after", kDefault), "1");
    EXPECT_EQ(readProfileString(ini, "S", "missing", kDefault), kDefault);
}

// Each call must give the default without an error: for no file, for a missing directory and for a
// path that is a directory.
TEST_F(ProfileFileTest, GivesTheDefaultWhenThereIsNoReadableFile) {
    EXPECT_EQ(readProfileString(ini, "S", "k", kDefault), kDefault) << "missing file";
    EXPECT_EQ(readProfileString((dir / "no-such-dir" / "x.ini").string(), "S", "k", kDefault), kDefault);
    EXPECT_EQ(readProfileString(dir.string(), "S", "k", kDefault), kDefault) << "a directory";
    // Reading a FIFO without a writer would block forever; it is no file and gives the default at once.
    const std::string fifo = (dir / "fifo.ini").string();
    // The FIFO has no writer, so the test would hang if the read waited on it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(readProfileString(fifo, "S", "k", kDefault), kDefault);
    // An empty default is returned as given, exactly like a found value.
    EXPECT_EQ(readProfileString(ini, "S", "k", ""), "");
}

// Six writes start with no file at all. The first write creates the section header and uses CR LF,
// because there is no line ending to copy; each later key is added after the section's last
// non-blank line, so the keys appear in the order they were written.
TEST_F(ProfileFileTest, SixWritesCreateTheSettingsFileInOrder) {
    const std::vector<std::pair<std::string, std::string>> settings = {
        {"SoundFile", "C:\\Windows\\Media\\Chord.wav"},
        {"CountdownTimer", "30"},
        {"Hours", "14"},
        {"Minutes", "5"},
        {"Date", "2024-03-02"},
        {"AlarmOn", "1"},
    };
    // The expected bytes are built alongside the writes, so one comparison checks order, padding
    // and line endings together.
    std::string expected = "[START-UP]\r\n";
    for (const auto& [key, value] : settings) {
        ASSERT_TRUE(writeProfileString(ini, "START-UP", key, padded(value)));
        expected += key + "=" + padded(value) + "\r\n";
    }
    EXPECT_EQ(bytesOf(ini), expected);
    // Only the settings file may remain, so any temporary file used for the write must be gone.
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"AlarmClock.INI"}) << "no temporary file is left behind";

    // The key is written as CountdownTimer but read as CountDownTimer, so the read must match
    // without case.
    EXPECT_EQ(readProfileString(ini, "START-UP", "CountDownTimer", kDefault), "30");
    EXPECT_EQ(readProfileString(ini, "START-UP", "Hours", kDefault), "14");

    // The next close writes the same six keys over the existing file: same layout, new values.
    std::string rewritten = "[START-UP]\r\n";
    // Rewriting the same keys replaces each line in place: padded "30" becomes padded "300", and
    // the layout stays the same.
    for (const auto& [key, value] : settings) {
        ASSERT_TRUE(writeProfileString(ini, "START-UP", key, padded(value + "0")));
        rewritten += key + "=" + padded(value + "0") + "\r\n";
    }
    EXPECT_EQ(bytesOf(ini), rewritten);
    EXPECT_EQ(readProfileString(ini, "START-UP", "AlarmOn", kDefault), "10");
}

// after holds the whole file expected once the one key has been written.
struct EditCase {
    const char* name;
    std::string before;
    std::string section;
    std::string key;
    std::string value;
    std::string after;
};

// Every case writes one key into a file of its own bytes and compares the whole result, so any
// change outside the intended line fails the case.
TEST_F(ProfileFileTest, WritesChangeOnlyTheLineOfTheKey) {
    const std::vector<EditCase> cases = {
        {"replace where the key stands, keeping comments, other sections and a missing final newline",
         "\xEF\xBB\xBF; settings\n[Other]\nHours=99\n\n[START-UP]\nUnknown=keep me   \n  hours = 7  ; old\n"
         "# comment\nMinutes=30\n[Tail]\nx=1",
         "START-UP", "Hours", "14",
         "\xEF\xBB\xBF; settings\n[Other]\nHours=99\n\n[START-UP]\nUnknown=keep me   \nHours=14\n"
         "# comment\nMinutes=30\n[Tail]\nx=1"},
        {"the caller's spelling of the key replaces the file's", "[start-up]\r\ncountdowntimer=5\r\n",
         "START-UP", "CountdownTimer", "30", "[start-up]\r\nCountdownTimer=30\r\n"},
        {"a replaced line keeps its own line ending", "[S]\r\nk=1\nm=2\r\n", "S", "k", "9",
         "[S]\r\nk=9\nm=2\r\n"},
        {"the whole line after a NUL is replaced", std::string("[S]\nk=1\0junk\nm=2\n", 17), "S", "k", "9",
         "[S]\nk=9\nm=2\n"},
        {"a new key follows the section's last non-blank line", "[S]\na=1\n; last comment\n\n\n[T]\nb=2\n",
         "S", "k", "v", "[S]\na=1\n; last comment\nk=v\n\n\n[T]\nb=2\n"},
        {"a new key goes into the first copy of a section", "[S]\na=1\n[T]\n[S]\nb=2\n", "S", "k", "v",
         "[S]\na=1\nk=v\n[T]\n[S]\nb=2\n"},
        {"a key that a later copy holds is replaced there", "[S]\na=1\n[S]\nk=old\n", "S", "k", "new",
         "[S]\na=1\n[S]\nk=new\n"},
        {"a new key directly after a header", "[S]\n\n[T]\n", "S", "k", "v", "[S]\nk=v\n\n[T]\n"},
        {"a new section goes at the end", "[S]\na=1\n", "T", "k", "v", "[S]\na=1\n[T]\nk=v\n"},
        {"a missing final newline is added before a new key", "[S]\r\na=1", "S", "k", "v",
         "[S]\r\na=1\r\nk=v\r\n"},
        {"a missing final newline is added before a new section", "[S]\na=1", "T", "k", "v",
         "[S]\na=1\n[T]\nk=v\n"},
        {"a file without any line ending gets CR LF", "[S]", "S", "k", "v", "[S]\r\nk=v\r\n"},
        {"lone CR endings are copied", "[S]\ra=1\r", "S", "k", "v", "[S]\ra=1\rk=v\r"},
        {"a lone CR never merges with the LF of the next line", "[S]\ra=1\n\n[T]\n", "S", "k", "v",
         "[S]\ra=1\nk=v\r\n\n[T]\n"},
        {"an empty file", "", "S", "k", "v", "[S]\r\nk=v\r\n"},
        {"a byte order mark is kept", "\xEF\xBB\xBF", "S", "k", "v", "\xEF\xBB\xBF[S]\r\nk=v\r\n"},
        {"names are written trimmed", "", " S ", "\tk ", " v ", "[S]\r\nk= v \r\n"},
        {"the value is stored up to its first NUL", "[S]\nk=1\n", "S", "k", std::string("ab\0cd", 5),
         "[S]\nk=ab\n"},
        {"the value is stored up to its first line break", "[S]\nk=1\n", "S", "k", "ab\nevil=1",
         "[S]\nk=ab\n"},
    };
    // Each case starts again from putBytes, so no case sees another's result.
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        putBytes(ini, c.before);
        ASSERT_TRUE(writeProfileString(ini, c.section, c.key, c.value));
        EXPECT_EQ(bytesOf(ini), c.after);
    }
}

// Each value is written, then read back trimmed, with the section and key spelled in two different
// cases. The 125 copies of the two-byte é make 250 bytes of UTF-8.
TEST_F(ProfileFileTest, ReadsBackWhatWasWritten) {
    const std::string e = "\xC3\xA9";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {padded("14"), "14"},
        {padded("/home/me/sounds/ring tone.wav"), "/home/me/sounds/ring tone.wav"},
        {"  lead and trail \t", "lead and trail"},
        {"", ""},
        {"a=b;c#d[e]\"q\"", "a=b;c#d[e]\"q\""},
        {"tab\tinside", "tab\tinside"},
        {repeat(e, 125), repeat(e, 125)},
        {std::string(250, 'x'), std::string(250, 'x')},
    };
    for (const auto& [written, read] : cases) {
        SCOPED_TRACE(written);
        ASSERT_TRUE(writeProfileString(ini, "START-UP", "CountdownTimer", written));
        EXPECT_EQ(readProfileString(ini, "START-UP", "CountDownTimer", kDefault), read);
        EXPECT_EQ(readProfileString(ini, "start-up", "countdowntimer", kDefault), read);
    }
}

// Every one of these would be read back as something else: keys that are empty or blank, hold '=',
// begin like a comment or a section, or hold a line break or NUL, and sections that hold ']', a
// line break or NUL. Each write is refused and the file keeps its bytes.
TEST_F(ProfileFileTest, RefusesNamesThatWouldNotReadBack) {
    const std::string before = "[S]\nk=1\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"S", ""},     {"S", "  "},   {"S", "a=b"},       {"S", ";k"},  {"S", "#k"},   {"S", "[k"},
        {"S", "k\nx"}, {"S", "k\rx"}, {"S", {"k\0x", 3}}, {"a]b", "k"}, {"a\nb", "k"}, {{"a\0b", 3}, "k"},
    };
    for (const auto& [section, key] : cases) {
        SCOPED_TRACE(section + "/" + key);
        putBytes(ini, before);
        EXPECT_FALSE(writeProfileString(ini, section, key, "v"));
        EXPECT_EQ(bytesOf(ini), before);
    }
}

// The write fails in each case below without creating a missing parent, without altering a plain
// file used as a parent, and without writing into a path that names a directory.
TEST_F(ProfileFileTest, FailsWithoutAWritableDirectory) {
    EXPECT_FALSE(writeProfileString((dir / "missing" / "AlarmClock.INI").string(), "S", "k", "v"));
    EXPECT_FALSE(fs::exists(dir / "missing"));

    putBytes((dir / "plain").string(), "not a directory");
    EXPECT_FALSE(writeProfileString((dir / "plain" / "AlarmClock.INI").string(), "S", "k", "v"));
    EXPECT_EQ(bytesOf((dir / "plain").string()), "not a directory");

    fs::create_directory(dir / "sub");
    EXPECT_FALSE(writeProfileString((dir / "sub").string(), "S", "k", "v")) << "the path is a directory";
    EXPECT_TRUE(fs::is_empty(dir / "sub"));
}

// Root ignores permission bits, so the failure comes from the file-size limit, which binds everyone: the
// temporary file cannot be written in full.
TEST_F(ProfileFileTest, AFailedWriteLeavesTheOldFileWhole) {
    // The file starts at 21 bytes, under the 64-byte limit, while the new line alone adds 212
    // bytes, so only writing the new content can hit the limit.
    const std::string before = "[START-UP]\r\nHours=7\r\n";
    putBytes(ini, before);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool stored = writeProfileString(ini, "START-UP", "SoundFile", padded("/a/sound.wav"));
    // The limit and the handler are restored before any expectation runs, so a failed check cannot
    // leave later tests unable to write.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(stored);
    EXPECT_EQ(bytesOf(ini), before);
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"AlarmClock.INI"}) << "the temporary file is removed";
    // The same write succeeds once the limit is restored, so the earlier failure came from the
    // limit alone.
    EXPECT_TRUE(writeProfileString(ini, "START-UP", "SoundFile", padded("/a/sound.wav")));
}

// Replacing a file keeps its mode, which is set here to 0640. A new file takes its mode through
// the umask, and under 027 it must end as 0640, without group write or any bits for others.
TEST_F(ProfileFileTest, KeepsPermissionBitsAndCreatesNewFilesByTheUmask) {
    putBytes(ini, "[S]\nk=1\n");
    ASSERT_EQ(chmod(ini.c_str(), 0640), 0);
    ASSERT_TRUE(writeProfileString(ini, "S", "k", "2"));
    struct stat status = {};
    ASSERT_EQ(stat(ini.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    const std::string fresh = (dir / "fresh.ini").string();
    // umask returns the previous mask, which is put back before the assertions so that a failure
    // cannot change the rest of the run.
    const mode_t savedMask = umask(027);
    const bool stored = writeProfileString(fresh, "S", "k", "v");
    umask(savedMask);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stat(fresh.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(ProfileFileTest, WritesThroughASymbolicLink) {
    fs::create_directory(dir / "real");
    putBytes((dir / "real" / "settings.ini").string(), "[S]\nk=1\n");
    // The relative target is resolved against the link's own directory.
    fs::create_symlink("real/settings.ini", dir / "link.ini");
    const std::string link = (dir / "link.ini").string();

    ASSERT_TRUE(writeProfileString(link, "S", "k", "2"));
    // The link must survive as a link while its target gets the new content.
    EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
    EXPECT_EQ(bytesOf((dir / "real" / "settings.ini").string()), "[S]\nk=2\n");
    EXPECT_EQ(readProfileString(link, "S", "k", kDefault), "2");
    // The target's directory holds only settings.ini, so no temporary file may stay beside the
    // target.
    EXPECT_EQ(fs::directory_iterator(dir / "real")->path().filename(), "settings.ini");

    // A link whose file does not exist yet: the file is created where the link points.
    fs::create_symlink("real/new.ini", dir / "dangling.ini");
    // The file is created through the link with a fresh CR LF section, and the link stays in
    // place.
    ASSERT_TRUE(writeProfileString((dir / "dangling.ini").string(), "S", "k", "v"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.ini"));
    EXPECT_EQ(bytesOf((dir / "real" / "new.ini").string()), "[S]\r\nk=v\r\n");

    // A link that points at itself cannot be resolved, so the write fails and the link is kept.
    fs::create_symlink("loop.ini", dir / "loop.ini");
    EXPECT_FALSE(writeProfileString((dir / "loop.ini").string(), "S", "k", "v"));
    EXPECT_TRUE(fs::is_symlink(dir / "loop.ini"));
}

} // namespace

namespace {

// A link planted by another user in a folder it can write must not lead a read or a write to one of this
// user's files, although links of the user's own (and root's) are followed.
TEST_F(ProfileFileTest, NeverFollowsALinkThatAnotherUserOwns) {
    // Only root can give a link another owner, so other users skip this test.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link to another user";
    const std::string victim = (dir / "victim.ini").string();
    putBytes(victim, "[S]\nk=1\n");
    fs::create_symlink(victim, ini);
    // lchown changes the owner of the link itself, not of the file it points to.
    ASSERT_EQ(lchown(ini.c_str(), 65534, 65534), 0);

    EXPECT_EQ(readProfileString(ini, "S", "k", kDefault), kDefault);
    // ProfileContent::read reports a status and a problem text, where readProfileString only falls
    // back to the default.
    const platform::ProfileContent content = platform::ProfileContent::read(ini);
    EXPECT_EQ(content.status(), platform::ProfileContent::Status::Unreadable);
    EXPECT_NE(content.problem().find("another user"), std::string::npos) << content.problem();
    EXPECT_FALSE(writeProfileString(ini, "S", "k", "2"));
    EXPECT_EQ(bytesOf(victim), "[S]\nk=1\n");
    EXPECT_TRUE(fs::is_symlink(ini));

    // Two links in a row: the second, another user's, stops the chain.
    const std::string first = (dir / "first.ini").string();
    // first is a link of root's own, so it is followed; the chain then stops at ini, the link
    // owned by another user.
    fs::create_symlink(ini, first);
    EXPECT_FALSE(writeProfileString(first, "S", "k", "2"));
    EXPECT_EQ(bytesOf(victim), "[S]\nk=1\n");
}

// A file above the bound is neither read nor replaced.
TEST_F(ProfileFileTest, AFileAboveTheBoundIsNeitherReadNorReplaced) {
    putBytes(ini, "[S]\nk=1\n");
    // The file is padded with zero bytes up to one byte past MaxProfileFileBytes.
    fs::resize_file(ini, platform::MaxProfileFileBytes + 1);
    const platform::ProfileContent content = platform::ProfileContent::read(ini);
    EXPECT_EQ(content.status(), platform::ProfileContent::Status::Unreadable);
    EXPECT_EQ(content.problem(), "larger than 64 MB");
    EXPECT_EQ(readProfileString(ini, "S", "k", kDefault), kDefault);
    EXPECT_FALSE(writeProfileString(ini, "S", "k", "2"));
    // An unchanged size shows that the file was not replaced.
    EXPECT_EQ(fs::file_size(ini), platform::MaxProfileFileBytes + 1);

    // At the bound it is still a profile file.
    fs::resize_file(ini, platform::MaxProfileFileBytes);
    // At exactly the bound the file is read, and the zero bytes after "k=1\n" do not hide k.
    EXPECT_EQ(readProfileString(ini, "S", "k", kDefault), "1");
}

} // namespace
