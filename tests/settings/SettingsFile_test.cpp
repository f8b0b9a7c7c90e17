/*
 * Checks the settings file from text to disk: how lines become assignments, how values are written
 * back, and what a save does with links, other users' files, size limits, a full disk and a sudden
 * kill. Parsing and formatting are tried on strings, the rest in a temporary folder made for each
 * test. A save that needs other rights or a limit, or that is to be killed, runs in a separate
 * writer program, and is judged by its exit code and by what it leaves. Test and writer agree on
 * texts by variant number, so the expected content is the formatted variant.
 */
#include "settings/SettingsFile.h"

#include "platform/os/RegularFile.h"
#include "tests/settings/WriterValues.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using settings::Assignment;
using settings::Key;
using settings::ReadStatus;

// The parser wants this line exactly: the table below refuses other letter case, a trailing blank,
// a byte-order mark and another version.
const std::string H = "[Tivanel 1.00]\r\n";

// An assignment holds the key, the text as it stands in the file, and the converted number, which
// is 0 for Server since its text is not converted.
struct ParseCase {
    const char* name;
    std::string content;
    ReadStatus status;
    std::vector<Assignment> assignments;
};

TEST(SettingsParse, ReadsAssignmentsInFileOrder) {
    // A bad number and a bad check value are treated differently. "SyncMin=" ends the reading, so
    // the SyncSec and Atomic after it are lost, while "Atomic=yes" just gives no assignment. Keys
    // must match whole: "SyncHrs=x" is an unknown key and does not stop the reading, although x is
    // no number. Both "$1F" and "0x10" are hexadecimal, 31 and 16.
    const ParseCase cases[] = {
        {"header only", "[Tivanel 1.00]", ReadStatus::Ok, {}},
        {"header line only", H, ReadStatus::Ok, {}},
        {"written keys",
         H + "Atomic=0\r\nServer=ntp.lan\r\nSyncHr=3\r\nBeepSuccess=1\r\n",
         ReadStatus::Ok,
         {{Key::Atomic, "0", 0},
          {Key::Server, "ntp.lan", 0},
          {Key::SyncHr, "3", 3},
          {Key::BeepSuccess, "1", 1}}},
        {"keys in any case",
         H + "ATOMIC=0\r\naToMiC=1\r\nbeepfail=0\r\n",
         ReadStatus::Ok,
         {{Key::Atomic, "0", 0}, {Key::Atomic, "1", 1}, {Key::BeepFail, "0", 0}}},
        {"blanks are part of key and value",
         H + "Atomic = 0\r\nAtomic=0 \r\n SyncHr=4\r\n",
         ReadStatus::Ok,
         {}},
        {"server value keeps later '='",
         H + "Server=a=b\r\n",
         ReadStatus::Ok,
         {{Key::Server, "a=b", 0}}},
        {"empty server value", H + "Server=\r\n", ReadStatus::Ok, {{Key::Server, "", 0}}},
        {"check values other than 1 and 0",
         H + "Atomic=yes\r\nBeepFail=2\r\nBeepSuccess=\r\n",
         ReadStatus::Ok,
         {}},
        {"numbers as converted, clamping left to the controls",
         H + "SyncHr=99\r\nOffsetHr=-30\r\nSyncMin=007\r\nSyncSec= $1F\r\nOffsetSec=0x10\r\n",
         ReadStatus::Ok,
         {{Key::SyncHr, "99", 99},
          {Key::OffsetHr, "-30", -30},
          {Key::SyncMin, "007", 7},
          {Key::SyncSec, " $1F", 31},
          {Key::OffsetSec, "0x10", 16}}},
        {"empty number stops the reading",
         H + "SyncHr=3\r\nSyncMin=\r\nSyncSec=4\r\nAtomic=0\r\n",
         ReadStatus::Ok,
         {{Key::SyncHr, "3", 3}}},
        {"number with trailing text stops the reading",
         H + "Atomic=0\r\nOffsetMin=5 \r\nAtomic=1",
         ReadStatus::Ok,
         {{Key::Atomic, "0", 0}}},
        {"number beyond 32 bits stops the reading",
         H + "SyncHr=2147483648\r\nAtomic=0\r\n",
         ReadStatus::Ok,
         {}},
        {"unknown keys and lines without '=' ignored",
         H + "garbage\r\nFoo=x\r\n=5\r\n\r\nSyncHrs=x\r\nAtomic=0\r\n",
         ReadStatus::Ok,
         {{Key::Atomic, "0", 0}}},
        {"duplicate keys kept in order",
         H + "SyncHr=1\r\nSyncHr=2\r\n",
         ReadStatus::Ok,
         {{Key::SyncHr, "1", 1}, {Key::SyncHr, "2", 2}}},
        {"bare LF ends lines",
         "[Tivanel 1.00]\nAtomic=0\nServer=x\r\nBeepFail=0",
         ReadStatus::Ok,
         {{Key::Atomic, "0", 0}, {Key::Server, "x", 0}, {Key::BeepFail, "0", 0}}},
        {"Ctrl-Z ends the file",
         H + "Atomic=0\r\nServer=ab\x1A"
             "cd\r\nBeepFail=0\r\n",
         ReadStatus::Ok,
         {{Key::Atomic, "0", 0}, {Key::Server, "ab", 0}}},
        {"empty file", "", ReadStatus::BadHeader, {}},
        {"Ctrl-Z first", "\x1A[Tivanel 1.00]\r\n", ReadStatus::BadHeader, {}},
        {"other version", "[Tivanel 1.01]\r\nAtomic=0\r\n", ReadStatus::BadHeader, {}},
        {"name in small letters", "[tivanel 1.00]\r\n", ReadStatus::BadHeader, {}},
        {"blank after header", "[Tivanel 1.00] \r\n", ReadStatus::BadHeader, {}},
        {"byte-order mark", "\xEF\xBB\xBF[Tivanel 1.00]\r\n", ReadStatus::BadHeader, {}},
        {"empty first line", "\r\n[Tivanel 1.00]\r\n", ReadStatus::BadHeader, {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const settings::ReadResult r = settings::parse(c.content);
        EXPECT_EQ(r.status, c.status);
        // Compared after a bad header too: the Atomic line under "[Tivanel 1.01]" must not come
        // through.
        EXPECT_EQ(r.assignments, c.assignments);
    }
}

TEST(SettingsParse, LinesOfAnyLength) {
    // 1048576 characters, far past the bound that readFile() puts on a file: parse() itself has
    // none. The Atomic line after it shows that the reading goes on behind the long one.
    const std::string server(1 << 20, 's');
    const auto r = settings::parse(H + "Server=" + server + "\r\nAtomic=0\r\n");
    ASSERT_EQ(r.assignments.size(), 2u);
    EXPECT_EQ(r.assignments[0].text, server);
}

// Pins the order of the keys, the CRLF after each line and the default values, so a changed
// default or a new key has to be entered here as well.
TEST(SettingsFormat, DefaultsAreExactlyTheElevenLines) {
    EXPECT_EQ(settings::format({}), "[Tivanel 1.00]\r\n"
                                    "Atomic=1\r\n"
                                    "Server=127.0.0.1\r\n"
                                    "SyncHr=12\r\n"
                                    "SyncMin=0\r\n"
                                    "SyncSec=0\r\n"
                                    "OffsetHr=0\r\n"
                                    "OffsetMin=0\r\n"
                                    "OffsetSec=0\r\n"
                                    "BeepFail=1\r\n"
                                    "BeepSuccess=0\r\n");
}

TEST(SettingsFormat, ReadsBackWhatItWrites) {
    // Each value differs from its default, and the numbers differ from one another, so a field
    // that is left out or swapped with another shows. The "=" in the server name must survive,
    // since only the first one in a line divides key from value.
    settings::Values v;
    v.atomic = false;
    v.server = "time=host";
    v.syncHr = "1";
    v.syncMin = "2";
    v.syncSec = "3";
    v.offsetHr = "-4";
    v.offsetMin = "-5";
    v.offsetSec = "6";
    v.beepFail = false;
    v.beepSuccess = true;
    const auto r = settings::parse(settings::format(v));
    EXPECT_EQ(r.status, ReadStatus::Ok);
    EXPECT_EQ(r.assignments, (std::vector<Assignment>{{Key::Atomic, "0", 0},
                                                      {Key::Server, "time=host", 0},
                                                      {Key::SyncHr, "1", 1},
                                                      {Key::SyncMin, "2", 2},
                                                      {Key::SyncSec, "3", 3},
                                                      {Key::OffsetHr, "-4", -4},
                                                      {Key::OffsetMin, "-5", -5},
                                                      {Key::OffsetSec, "6", 6},
                                                      {Key::BeepFail, "0", 0},
                                                      {Key::BeepSuccess, "1", 1}}));
}

TEST(SettingsFormat, WritesTheTextsAsTheyStand) {
    settings::Values v;
    // An empty text, a number outside the range of seconds and a sign with a leading zero go out
    // unchanged: format() neither checks nor tidies. The text searched for begins with a line end,
    // which ties the keys to the start of their lines.
    v.syncMin = "";
    v.syncSec = "75";
    v.offsetHr = "+03";
    const std::string text = settings::format(v);
    EXPECT_NE(text.find("\r\nSyncMin=\r\nSyncSec=75\r\nOffsetHr=+03\r\n"), std::string::npos);
}

// --- files ---

class SettingsFileTest : public ::testing::Test {
protected:
    // Only builds the name, which may contain a subfolder; nothing is made on the disk.
    std::string path(const char* name = "Tivanel.ini") const {
        return dir.filePath(QString::fromUtf8(name)).toStdString();
    }
    // An unreadable file gives a text that no settings file has, so a comparison fails instead of
    // taking the file for an empty one. Line ends come back as they are stored.
    static std::string contents(const std::string& file) {
        QFile f(QString::fromStdString(file));
        if (!f.open(QIODevice::ReadOnly))
            return "<unreadable>";
        return f.readAll().toStdString();
    }
    // Returns nothing because the fatal assertions need a void function. They leave only this
    // function, and the calling test goes on.
    static void put(const std::string& file, const std::string& text) {
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(text.data(), qint64(text.size())), qint64(text.size()));
    }
    QStringList entries(const QString& folder) const {
        // Pipes, device nodes and broken links are listed only with the System flag. The order is
        // by name without regard to case, and expected lists must follow it.
        return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    }

    // Qt makes this folder for its owner alone, so tests that save as "nobody" open it with chmod
    // first.
    QTemporaryDir dir;
};

TEST_F(SettingsFileTest, ReadsAFileOrReportsItMissing) {
    EXPECT_EQ(settings::readFile(path()).status, ReadStatus::Missing);
    ASSERT_TRUE(QDir(dir.path()).mkdir("Tivanel.ini")); // opens, but cannot be read
    // A folder under the settings name counts as missing, not as a file with a bad header. An
    // empty file, further down, is the opposite: it was read, and its header is wrong.
    EXPECT_EQ(settings::readFile(path()).status, ReadStatus::Missing);
    put(path("other.ini"), H + "SyncHr=5\r\n");
    const auto r = settings::readFile(path("other.ini"));
    EXPECT_EQ(r.status, ReadStatus::Ok);
    EXPECT_EQ(r.assignments, (std::vector<Assignment>{{Key::SyncHr, "5", 5}}));
    put(path("empty.ini"), "");
    EXPECT_EQ(settings::readFile(path("empty.ini")).status, ReadStatus::BadHeader);
}

TEST_F(SettingsFileTest, ReplacesTheFileAndLeavesNothingElse) {
    put(path(), "old and longer than what follows, to show no tail is left behind\r\n"
                "old and longer than what follows, to show no tail is left behind\r\n"
                "old and longer than what follows, to show no tail is left behind\r\n"
                "old and longer than what follows, to show no tail is left behind\r\n");
    // The old text has 264 bytes and the defaults have 142, so a rewrite that did not shorten the
    // file would show.
    ASSERT_TRUE(settings::writeFile(path(), {}));
    EXPECT_EQ(contents(path()), settings::format({}));
    EXPECT_EQ(entries(dir.path()), QStringList{"Tivanel.ini"});
}

TEST_F(SettingsFileTest, WritesThroughASymbolicLinkToItsTarget) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    put(path("real/target.ini"), "old\r\n");
    // The target is relative, and the system resolves it from the folder of the link, not from the
    // current one. A save that renamed a new file over the link would turn the link into a plain
    // file and leave the target old.
    ASSERT_TRUE(QFile::link("real/target.ini", QString::fromStdString(path())));
    ASSERT_TRUE(settings::writeFile(path(), writertest::variant(1)));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(path())).isSymLink());
    EXPECT_EQ(contents(path("real/target.ini")), settings::format(writertest::variant(1)));
}

// A save does not make the folder it lacks; it fails and leaves the disk as it was.
TEST_F(SettingsFileTest, FailsQuietlyWhereNoFolderIs) {
    EXPECT_FALSE(settings::writeFile(path("missing/Tivanel.ini"), {}));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
}

// "nobody" may not be able to reach the build tree (a checkout in a private folder), so writers
// run from a copy in a folder of the tests' own that everyone can enter.
const QString& writerProgram() {
    // Both statics are set up once, at the first call, and last until the program ends. The folder
    // comes first because the copy is made inside it.
    static QTemporaryDir folder;
    static const QString program = [] {
        const QString copy = folder.path() + "/settings_writer";
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                          QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        // The folder starts out private to its owner, so "nobody" could not enter it without these
        // rights.
        QFile::setPermissions(folder.path(), open);
        QFile::copy(TIVANEL_SETTINGS_WRITER, copy);
        QFile::setPermissions(copy, open);
        return copy;
    }();
    return program;
}

// What is changed in the writer's process before it starts. The test's own process keeps its
// rights and limits.
struct WriterLimits {
    bool unprivileged = false;           // as "nobody" when run by root
    std::optional<rlim_t> fileSizeLimit; // RLIMIT_FSIZE, the signal it raises ignored
};

// Saves set `variant` into `file` from a process of its own. Tests may run as root, whom no
// permission bit stops, so an unprivileged writer runs as "nobody".
int runWriter(const std::string& file, int variant, WriterLimits limits = {}) {
    // Returns the writer's exit code, -1 when it did not finish in time and -2 when it died of a
    // signal. Codes 97 and 98 mean that the limits could not be set. Callers compare with exactly
    // 0 for a save or 1 for a refusal, so none of these passes for either.
    QProcess writer;
    // Runs in the child between fork and exec. It leaves with _exit, since a plain exit would run
    // the handlers and flush the buffers copied from the test.
    writer.setChildProcessModifier([limits] {
        if (limits.fileSizeLimit) {
            // Soft and hard limit are the same. The limit and the ignored signal both outlast the
            // exec, so the writer starts with them in force.
            const rlimit limit{*limits.fileSizeLimit, *limits.fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(97);
            ::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
        }
        if (limits.unprivileged && ::geteuid() == 0) {
            // The group has to change first: once the user is no longer root, the process may not
            // change its group.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(98);
        }
    });
    writer.start(writerProgram(), {"once", QString::fromStdString(file), QString::number(variant)});
    if (!writer.waitForFinished(20000)) {
        // The second wait collects the killed process before the object goes.
        writer.kill();
        writer.waitForFinished();
        return -1;
    }
    return writer.exitStatus() == QProcess::NormalExit ? writer.exitCode() : -2;
}

// When the tests do not run as root the writer keeps the user it has, whom the permission bits
// stop anyway.
int writeUnprivileged(const std::string& file, int variant) {
    return runWriter(file, variant, {.unprivileged = true, .fileSizeLimit = std::nullopt});
}

TEST_F(SettingsFileTest, ReadOnlyFolder) {
    struct Case {
        const char* name;
        mode_t fileMode;
        bool written;
    } cases[] = {
        {"read-only file: the old one stays", 0444, false},
        {"writable file: rewritten in place", 0666, true},
    };
    // Every folder on the way must let "nobody" through, or the save would fail for a reason other
    // than the one under test.
    ASSERT_EQ(::chmod(dir.path().toUtf8().constData(), 0755), 0);
    const std::string folder = path("ro");
    const std::string file = folder + "/Tivanel.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        put(file, settings::format(writertest::variant(0)));
        ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
        // Closed last, because putting the file in needs a writable folder. From here on no
        // temporary file can be made beside it, so a save can only rewrite the file itself.
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);

        EXPECT_EQ(writeUnprivileged(file, 1), c.written ? 0 : 1);
        EXPECT_EQ(contents(file), settings::format(writertest::variant(c.written ? 1 : 0)));
        EXPECT_EQ(entries(QString::fromStdString(folder)), QStringList{"Tivanel.ini"});

        // Without write permission on the folder its content could not be removed by a user other
        // than root, and the next case starts afresh.
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        ASSERT_TRUE(QDir(QString::fromStdString(folder)).removeRecursively());
    }
}

TEST_F(SettingsFileTest, AReadOnlyFileInAWritableFolderStays) {
    // A rename needs rights on the folder only, so here a new file could be put over the read-only
    // one. The refusal must therefore come from the mode of the file itself.
    ASSERT_EQ(::chmod(dir.path().toUtf8().constData(), 0777), 0);
    const std::string old = settings::format(writertest::variant(2));
    put(path(), old);
    ASSERT_EQ(::chmod(path().c_str(), 0444), 0);
    EXPECT_EQ(writeUnprivileged(path(), 3), 1);
    EXPECT_EQ(contents(path()), old);
    EXPECT_EQ(entries(dir.path()), QStringList{"Tivanel.ini"});
}

// A save changes the file's text and nothing else about it: its owner, group and mode stay, its
// other names (hard links) see the new text, and where the folder will not let the file be
// replaced (a sticky folder, another user's file) it is written where it stands.
TEST_F(SettingsFileTest, ASaveKeepsOwnerModeAndOtherNames) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing files to other users needs root";
    // A new file made by "nobody" would belong to "nobody", who cannot give it away, so root's
    // ownership in the second row lasts only if the old file is rewritten. In the sticky folder of
    // the third row "nobody" may not rename over root's file at all, and mode 0666 leaves writing
    // in place. Root can replace the file in the first row but must then hand it back to user
    // 65534.
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t owner;
        gid_t group;
        mode_t fileMode;
        bool byNobody; // saved by "nobody"; otherwise by root
        bool secondName;
    } cases[] = {
        {"root saves a user's file: it stays the user's", 0755, 65534, 65534, 0640, false, false},
        {"a user saves root's shared file: it stays root's", 0777, 0, 0, 0666, true, false},
        {"sticky world-writable folder, another user's writable file", 01777, 0, 0, 0666, true,
         false},
        {"a file with a second name: both names see the new text", 0755, 0, 0, 0644, false, true},
    };
    ASSERT_EQ(::chmod(dir.path().toUtf8().constData(), 0755), 0);
    const std::string folder = path("f");
    const std::string file = folder + "/Tivanel.ini";
    const std::string other = folder + "/other-name.ini";
    const std::string written = settings::format(writertest::variant(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        put(file, settings::format(writertest::variant(0)));
        ASSERT_EQ(::chown(file.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
        if (c.secondName) {
            ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
        }
        // Set for each row after the file is in place. The folder is made anew each time, so no
        // mode is carried over.
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);

        EXPECT_EQ(c.byNobody ? writeUnprivileged(file, 1) : runWriter(file, 1), 0);
        EXPECT_EQ(contents(file), written);
        // Read after the save, since the file may by then be a different one under the same name.
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.owner);
        EXPECT_EQ(st.st_gid, c.group);
        EXPECT_EQ(st.st_mode & 07777, c.fileMode);
        QStringList left{"Tivanel.ini"};
        if (c.secondName) {
            EXPECT_EQ(contents(other), written) << "the second name kept the old text";
            // Two links show that the file still has both its names; a replacement renamed into
            // place would have one.
            EXPECT_EQ(st.st_nlink, 2u);
            left.prepend("other-name.ini"); // listed without regard to case
        }
        EXPECT_EQ(entries(QString::fromStdString(folder)), left);

        ASSERT_TRUE(QDir(QString::fromStdString(folder)).removeRecursively());
    }
}

// Killed at any moment of a save, the file holds the old text or the new one, whole, once the
// next start has recovered what the kill left: a replacement renamed into place, and a rewrite
// in place (a file with a second name) completed from the text kept beside it. Nothing else is
// left in the folder.
TEST_F(SettingsFileTest, KilledWhileSavingNeverLeavesAPartFile) {
    const std::string file = path();
    const std::string other = path("other-name.ini");
    const std::string first = settings::format(writertest::variant(0));
    const std::string second = settings::format(writertest::variant(1));
    for (const bool secondName : {false, true}) {
        SCOPED_TRACE(secondName ? "rewritten in place" : "renamed into place");
        put(file, first);
        if (secondName) {
            ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
        }
        // Sorted as entries() sorts, without regard to case, so "other-name.ini" comes before
        // "Tivanel.ini".
        const QStringList left =
            secondName ? QStringList{"other-name.ini", "Tivanel.ini"} : QStringList{"Tivanel.ini"};
        // A fixed seed gives the same delays in each run, though where in a save a kill lands
        // still depends on the machine.
        std::mt19937 random(12345);
        // Kill at any point over the next few saves (each syncs the disk and takes
        // milliseconds).
        std::uniform_int_distribution<int> delayMicros(0, 30000);
        int sawSecond = 0;
        // At least 40 rounds, and more (up to 200) until some kill came after a finished save.
        for (int round = 0; round < 200 && (round < 40 || sawSecond == 0); ++round) {
            SCOPED_TRACE(round);
            QProcess writer;
            writer.start(TIVANEL_SETTINGS_WRITER, {"loop", QString::fromStdString(file)});
            // The writer's first output shows that it is running. A kill sent before that would
            // test nothing.
            ASSERT_TRUE(writer.waitForReadyRead(20000));
            std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
            writer.kill(); // SIGKILL
            ASSERT_TRUE(writer.waitForFinished(20000));
            // Must come before the file is read: a rewrite in place that was cut short is
            // completed only here, and until then the file may hold part of a text.
            platform::recoverInterruptedReplace(file); // what the next start does
            const std::string now = contents(file);
            ASSERT_TRUE(now == first || now == second) << "size " << now.size();
            // Any temporary file or kept text that the recovery did not clear away shows up here.
            ASSERT_EQ(entries(dir.path()), left);
            if (secondName) {
                ASSERT_EQ(contents(other), now);
            }
            // Adds 1 for a round that ended with the second text, else 0.
            sawSecond += now == second;
        }
        // The second version turned up, so the kills did land after saves, not only before.
        EXPECT_GT(sawSecond, 0);
        ::unlink(other.c_str());
    }
}

// What the next start removes: this user's temporary files of the settings file's name; not
// another user's, nor other names.
TEST_F(SettingsFileTest, StrayTemporaryFilesGoAtTheNextStart) {
    const std::string text = settings::format(writertest::variant(3));
    put(path(), text);
    // Only this one is to go. Its suffix has six characters, while "notours" has seven and "bak"
    // three. "nobody" has six as well, so what keeps that file is its owner.
    put(path("Tivanel.ini.Ab3xYz"), settings::format(writertest::variant(1)).substr(0, 500));
    put(path("Tivanel.ini.notours"), "x");
    put(path("Tivanel.ini.bak"), "x");
    QStringList left{"Tivanel.ini", "Tivanel.ini.bak", "Tivanel.ini.notours"};
    if (::geteuid() == 0) {
        put(path("Tivanel.ini.nobody"), "x");
        ASSERT_EQ(::chown(path("Tivanel.ini.nobody").c_str(), 65534, 65534), 0);
        left.append("Tivanel.ini.nobody");
        // The new name must stand where entries() will list it.
        left.sort(Qt::CaseInsensitive);
    }
    platform::recoverInterruptedReplace(path());
    EXPECT_EQ(entries(dir.path()), left);
    EXPECT_EQ(contents(path()), text);
}

// Saves that must not write where another user points them, each refused with the reason:
// the kernel's rule for links in shared folders, applied to the link the save follows itself,
// and root's save into another user's file through a second name.
TEST_F(SettingsFileTest, ASaveGoesNowhereAnotherUserPointsIt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's links and files need root";
    const std::string folder = path("f");
    const std::string file = folder + "/Tivanel.ini";
    const std::string secret = path("secret");
    const std::string old = "root's own text\n";
    // In a sticky folder that everyone can write to, a link is followed only if it belongs to the
    // one who follows it or to the owner of the folder. In row one the link is 65534's while saver
    // and folder are root's, so it is refused. In row three the folder is 65534's too, so it is
    // followed. Row four has no sticky bit, and the rule does not apply.
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        bool link;       // Tivanel.ini is a link to `secret`; else a second name of it
        uid_t owner;     // of the link, or of the file
        const char* why; // a piece of the reason; empty: the save goes through
    } cases[] = {
        {"another user's link in a sticky world-writable folder", 01777, 0, true, 65534,
         "is not followed"},
        {"own link in a sticky world-writable folder", 01777, 0, true, 0, ""},
        {"the folder owner's link in its sticky folder", 01777, 65534, true, 65534, ""},
        {"another user's link in a folder that is not sticky", 0755, 0, true, 65534, ""},
        {"another user's file with a second name, saved by root", 01777, 0, false, 65534,
         "is not written by root"},
    };
    ASSERT_EQ(::chmod(dir.path().toUtf8().constData(), 0755), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        put(secret, old);
        ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
        if (c.link) {
            ASSERT_EQ(::symlink(secret.c_str(), file.c_str()), 0);
            // Changes the owner of the link itself; plain chown would follow it and hand over the
            // secret file instead.
            ASSERT_EQ(::lchown(file.c_str(), c.owner, c.owner), 0);
        } else {
            ASSERT_EQ(::chown(secret.c_str(), c.owner, c.owner), 0);
            ASSERT_EQ(::link(secret.c_str(), file.c_str()), 0);
        }
        ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);

        // Saved within the test's own process, as root, because the reason is part of the result
        // and an exit code could not carry it.
        const platform::ReplaceResult r = settings::writeFile(file, writertest::variant(3));
        // An empty reason marks the rows where the save must go through to the file behind the
        // link.
        if (*c.why) {
            EXPECT_FALSE(r.ok);
            EXPECT_NE(r.why.find(c.why), std::string::npos) << r.why;
            // The refusal must come before anything is written.
            EXPECT_EQ(contents(secret), old);
        } else {
            EXPECT_TRUE(r.ok) << std::strerror(r.error) << " " << r.why;
            EXPECT_EQ(contents(secret), settings::format(writertest::variant(3)));
        }
        ASSERT_TRUE(QDir(QString::fromStdString(folder)).removeRecursively());
        ::unlink(secret.c_str());
    }
}

// --- reading only what can be read at once ---

// A path that names something other than a regular file, made in `folder`; empty when this
// machine does not let the test make it.
using MakeNode = std::function<std::string(const std::string& folder)>;

// Like the two helpers below, returns the path it made, or an empty text with errno still telling
// why; callers read errno straight after.
std::string makeFifo(const std::string& at) {
    return ::mkfifo(at.c_str(), 0666) == 0 ? at : std::string();
}

// A character device like /dev/null, made where the test can remove it again.
std::string makeDevice(const std::string& at) {
    return ::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? at : std::string();
}

std::string linkTo(const std::string& target, const std::string& at) {
    // The target need not exist yet, so a link can be made before the node it points to. A
    // relative target is looked up beside the link.
    return ::symlink(target.c_str(), at.c_str()) == 0 ? at : std::string();
}

// Opening a pipe to read normally waits until someone opens it to write, and /dev/zero has no end,
// so a careless reader would hang here or go on reading. In each row the node must be recognised
// for what it is and reported as missing.
TEST_F(SettingsFileTest, OnlyARegularFileIsReadAndNothingWaitsForAWriter) {
    const struct {
        const char* name;
        MakeNode make;
    } rows[] = {
        {"a pipe", [](const std::string& d) { return makeFifo(d + "/Tivanel.ini"); }},
        {"a link to a pipe",
         [](const std::string& d) {
             return makeFifo(d + "/pipe").empty() ? "" : linkTo("pipe", d + "/Tivanel.ini");
         }},
        {"a link to /dev/zero",
         [](const std::string& d) { return linkTo("/dev/zero", d + "/Tivanel.ini"); }},
        {"a device node", [](const std::string& d) { return makeDevice(d + "/Tivanel.ini"); }},
        {"a folder",
         [](const std::string& d) {
             return QDir(QString::fromStdString(d)).mkdir("Tivanel.ini") ? d + "/Tivanel.ini" : "";
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has its own folder, so a node that is left over cannot get in the way of the
        // next.
        QTemporaryDir folder;
        const std::string file = row.make(folder.path().toStdString());
        if (file.empty()) {
            if (errno == EPERM)
                continue; // making device nodes needs a privilege the test may not have
            ADD_FAILURE() << "cannot make " << row.name << " here: " << std::strerror(errno);
            continue;
        }
        // Read on another thread, so that a reader that hangs becomes a failure after 10 s and
        // does not stop the whole run.
        auto read = std::async(std::launch::async, [&] { return settings::readFile(file); });
        if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "reading waits for a writer";
            // Let the reader go: a writer that comes and goes gives it the end of the pipe.
            ::close(::open(file.c_str(), O_WRONLY | O_NONBLOCK));
            // The future waits for its thread when it is destroyed, so leaving the row with the
            // reader still stuck would hang the test.
            read.wait();
            continue;
        }
        EXPECT_EQ(read.get().status, ReadStatus::Missing);
    }
}

TEST_F(SettingsFileTest, OnlyTheWholeLinesOfTheFirst64KiBCount) {
    const std::size_t bound = settings::MaxFileBytes;
    // Lines of 64 bytes that change nothing, up to `size` bytes after `head`.
    const auto padded = [](std::string head, std::size_t size) {
        // 8 + 54 + 2 = 64 bytes. "Comment" is not a known key, so these lines take up room and
        // assign nothing.
        const std::string filler = "Comment=" + std::string(54, '.') + "\r\n";
        // Stops before the line that would pass `size`. With a head of 26 bytes and a size of
        // 65436, 1022 lines fit and the text ends at 65434.
        while (head.size() + filler.size() <= size)
            head += filler;
        return head;
    };
    const std::string head = H + "Atomic=0\r\n";
    // Ten bytes before the bound a line begins that ends after it.
    std::string straddling = padded(head, bound - 100);
    // With a bound of 65536 this adds 90 dots and a line end to 65434 bytes, which makes 65526. Of
    // the next line exactly "Server=cut" lies within the bound, so a reader that took the cut line
    // would assign the server "cut".
    straddling += std::string(bound - 10 - straddling.size() - 2, '.') + "\r\n";
    straddling += "Server=cut at the bound\r\n";
    std::string exact = padded(head, bound - 100);
    // 92 dots and the ten bytes after them bring 65434 up to 65536. Nothing is cut off, so the
    // last line counts although no line end follows it.
    exact += std::string(bound - exact.size() - 10, '.') + "\r\nSyncHr=7";
    const struct {
        const char* name;
        std::string content;
        ReadStatus status;
        std::vector<Assignment> assignments;
    } rows[] = {
        {"a line across the bound and one after it",
         straddling + "BeepFail=0\r\n",
         ReadStatus::Ok,
         {{Key::Atomic, "0", 0}}},
        {"exactly the bound, its last line unended",
         exact,
         ReadStatus::Ok,
         {{Key::Atomic, "0", 0}, {Key::SyncHr, "7", 7}}},
        {"a Ctrl-Z within the bound ends the file there",
         head + "Server=x\x1A" + std::string(2 * bound, 'z'),
         ReadStatus::Ok,
         {{Key::Atomic, "0", 0}, {Key::Server, "x", 0}}},
        {"no line end in the first 64 KiB", std::string(bound + 1, 'x'), ReadStatus::Missing, {}},
    };
    // In the third row the file is longer than the bound, but it ends at the Ctrl-Z, so "Server=x"
    // is a whole line there. The fourth has no whole line within the bound and counts as missing,
    // not as a bad header.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        put(path(), row.content);
        const settings::ReadResult r = settings::readFile(path());
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.assignments, row.assignments);
    }
    // Guards the sums above: one byte more or less and the second row would no longer test the
    // exact bound.
    EXPECT_EQ(exact.size(), bound);
}

TEST_F(SettingsFileTest, AHugeFileIsReadOnlyAsFarAsTheBound) {
    // 2 GiB, nearly all of it a hole that costs no disk.
    put(path(), H + "SyncHr=3\r\n");
    // Lengthens the file to 2147483648 bytes; the added part reads as zeros. The cast comes before
    // the shift because the result does not fit a 32-bit int.
    ASSERT_EQ(::truncate(path().c_str(), off_t(2) << 30), 0);
    const settings::ReadResult r = settings::readFile(path());
    EXPECT_EQ(r.status, ReadStatus::Ok);
    // The zeros after the SyncHr line have no line end within the bound, so they are dropped as a
    // cut line and the settings before them still count.
    EXPECT_EQ(r.assignments, (std::vector<Assignment>{{Key::SyncHr, "3", 3}}));
}

TEST_F(SettingsFileTest, ALinkToARegularFileIsStillRead) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    put(path("real/target.ini"), H + "SyncMin=9\r\n");
    // A link as such is no ground for refusal; what counts is the kind of file it leads to.
    ASSERT_FALSE(linkTo("real/target.ini", path()).empty());
    const settings::ReadResult r = settings::readFile(path());
    EXPECT_EQ(r.status, ReadStatus::Ok);
    EXPECT_EQ(r.assignments, (std::vector<Assignment>{{Key::SyncMin, "9", 9}}));
}

// --- saving never replaces what is not a regular file, and never loses the old file ---

TEST_F(SettingsFileTest, SavingLeavesAnythingButARegularFileAsItIs) {
    const struct {
        const char* name;
        MakeNode make; // returns the node that the settings path leads to
    } rows[] = {
        {"a pipe", [](const std::string& d) { return makeFifo(d + "/Tivanel.ini"); }},
        {"a link to a pipe",
         [](const std::string& d) {
             // The link is made first, while it still points to nothing. The path handed back is
             // the node's, because that is what must come through the save unchanged.
             return linkTo("node", d + "/Tivanel.ini").empty() ? "" : makeFifo(d + "/node");
         }},
        {"a device node", [](const std::string& d) { return makeDevice(d + "/Tivanel.ini"); }},
        {"a link to a device node",
         [](const std::string& d) {
             return linkTo("node", d + "/Tivanel.ini").empty() ? "" : makeDevice(d + "/node");
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir folder;
        const std::string d = folder.path().toStdString();
        const std::string node = row.make(d);
        if (node.empty()) {
            if (errno == EPERM)
                continue; // making device nodes needs a privilege the test may not have
            ADD_FAILURE() << "cannot make " << row.name << " here: " << std::strerror(errno);
            continue;
        }
        struct stat before {};
        // Looks at the node without opening it; opening a pipe could wait for the other end.
        ASSERT_EQ(::lstat(node.c_str(), &before), 0);
        const QStringList entriesBefore = entries(folder.path());

        // A save that renamed a new file into place would succeed here and put a regular file
        // where the pipe or device was.
        EXPECT_FALSE(settings::writeFile(d + "/Tivanel.ini", writertest::variant(3)));

        struct stat after {};
        ASSERT_EQ(::lstat(node.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        // The same inode means the same node, not a new one of the same kind made in its place.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(entries(folder.path()), entriesBefore); // the link too is still there
    }
}

TEST_F(SettingsFileTest, AWriteLimitLeavesTheOldFileByteForByte) {
    const std::string small = settings::format(writertest::variant(3));
    // The second limit is one byte less than the new text needs, the closest a save can come
    // without fitting. 8192 bytes cut a long text early. The last row does what its name says only
    // while variant 1 is shorter than 153600 bytes and variant 0 longer, so changes to the
    // variants must keep to that.
    const struct {
        const char* name;
        int oldVariant, newVariant;
        rlim_t limit;
    } rows[] = {
        {"nothing can be written", 2, 3, 0},
        {"a real-sized file cut short", 2, 3, rlim_t(small.size() - 1)},
        {"a long file cut after some pages", 0, 1, 8192},
        {"a longer file cut past the old length", 1, 0, 150 * 1024},
    };
    for (bool inPlace : {false, true}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (inPlace ? ", in place" : ", by rename"));
            // In place: a folder that takes no new file, so the file itself is rewritten.
            ASSERT_EQ(::chmod(dir.path().toUtf8().constData(), 0755), 0);
            const std::string folder = path("limited");
            const std::string file = folder + "/Tivanel.ini";
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
            const std::string old = settings::format(writertest::variant(row.oldVariant));
            put(file, old);
            ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
            // Root is not held back by mode 0555, so the in-place runs also give up root's rights
            // in the writer.
            ASSERT_EQ(::chmod(folder.c_str(), inPlace ? 0555 : 0777), 0);

            EXPECT_EQ(runWriter(file, row.newVariant,
                                {.unprivileged = inPlace, .fileSizeLimit = row.limit}),
                      1);
            // This holds for the in-place runs too, where the file that could not be written in
            // full is the old one itself.
            EXPECT_EQ(contents(file), old);
            // The temporary file of a failed save must be gone as well.
            EXPECT_EQ(entries(QString::fromStdString(folder)), QStringList{"Tivanel.ini"});

            ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
            ASSERT_TRUE(QDir(QString::fromStdString(folder)).removeRecursively());
        }
    }
}

// A small file system of its own, filled up, in a mount namespace that only the child sees.
TEST_F(SettingsFileTest, AFullDiskLeavesTheOldFileByteForByte) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a file system of its own needs root";
    // Even root may be refused a mount namespace, in a container for example, so a harmless
    // command is tried in one first.
    QProcess probe;
    probe.start("unshare", {"--mount", "--propagation", "private", "true"});
    if (!probe.waitForFinished(20000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0)
        GTEST_SKIP() << "no private mount namespace here (unshare --mount): "
                     << probe.readAllStandardError().toStdString();

    const struct {
        const char* name;
        int oldVariant, newVariant;
        bool inPlace;
    } rows[] = {
        {"a real-sized file", 2, 3, false},
        {"a long file", 0, 1, false},
        {"in place, growing", 1, 0, true},
    };
    ASSERT_EQ(::chmod(dir.path().toUtf8().constData(), 0755), 0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir work(dir.filePath("full-XXXXXX"));
        // The folder is opened to everyone because the in-place row runs its writer as "nobody",
        // who must reach the mount inside it.
        ASSERT_EQ(::chmod(work.path().toUtf8().constData(), 0755), 0);
        const std::string w = work.path().toStdString();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(w + "/mnt")));
        const std::string old = settings::format(writertest::variant(row.oldVariant));
        // The old text waits outside the mount, since the small file system does not exist until
        // the script has mounted it.
        put(w + "/old.ini", old);
        // Mount, put the old file in, fill every page that is left, then save; what the
        // writer left is copied out before the file system goes with the namespace.
        const std::string script =
            "set -e\n"
            "mount -t tmpfs -o size=512k,mode=0777 tmpfs \"$W/mnt\"\n"
            "cp \"$W/old.ini\" \"$W/mnt/Tivanel.ini\"\n"
            "chmod 0666 \"$W/mnt/Tivanel.ini\"\n"
            "dd if=/dev/zero of=\"$W/mnt/fill\" bs=4096 2>/dev/null || true\n"
            "if [ \"$IN_PLACE\" = 1 ]; then chmod 0555 \"$W/mnt\"; fi\n"
            "set +e\n"
            "if [ \"$IN_PLACE\" = 1 ]; then\n"
            "  setpriv --reuid=65534 --regid=65534 --clear-groups \"$WRITER\" once "
            "\"$W/mnt/Tivanel.ini\" \"$NEW\"\n"
            "else\n"
            "  \"$WRITER\" once \"$W/mnt/Tivanel.ini\" \"$NEW\"\n"
            "fi\n"
            "echo $? >\"$W/rc\"\n"
            "cp \"$W/mnt/Tivanel.ini\" \"$W/after.ini\"\n"
            "LC_ALL=C ls -A \"$W/mnt\" >\"$W/entries\"\n";
        // The script stops at the first error while it sets things up, apart from dd, which is
        // meant to run out of space. That is switched off before the save, whose failure is the
        // expected result: its status outlasts the "if" and goes into "rc". The shell's own exit
        // code is then that of the final listing.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Paths reach the script through the environment and are quoted there, so blanks in them
        // do no harm.
        env.insert("W", work.path());
        env.insert("WRITER", writerProgram());
        env.insert("NEW", QString::number(row.newVariant));
        env.insert("IN_PLACE", row.inPlace ? "1" : "0");
        child.setProcessEnvironment(env);
        // Error output joins the normal output, so the messages below show why a step failed.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start("unshare", {"--mount", "--propagation", "private", "/bin/sh", "-c",
                                QString::fromStdString(script)});
        ASSERT_TRUE(child.waitForFinished(60000)) << "the full-disk run did not end";
        ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
        // The writer's own exit code. The check before it covers only the script around the
        // writer.
        EXPECT_EQ(contents(w + "/rc"), "1\n") << child.readAll().toStdString();
        EXPECT_EQ(contents(w + "/after.ini"), old);
        // Listed in plain byte order, where capitals come first, unlike entries(). The listing
        // includes names that begin with a dot, and "fill" is the file that used up the space.
        EXPECT_EQ(contents(w + "/entries"), "Tivanel.ini\nfill\n");
    }
}

} // namespace
