#include "settings/SettingsFile.h"
#include "tests/settings/WriterValues.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using settings::Assignment;
using settings::Key;
using settings::ReadStatus;

const std::string H = "[Tivanel 1.00]\r\n";

struct ParseCase {
    const char* name;
    std::string content;
    ReadStatus status;
    std::vector<Assignment> assignments;
};

TEST(SettingsParse, ReadsAssignmentsInFileOrder) {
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
        EXPECT_EQ(r.assignments, c.assignments);
    }
}

TEST(SettingsParse, LinesOfAnyLength) {
    const std::string server(1 << 20, 's');
    const auto r = settings::parse(H + "Server=" + server + "\r\nAtomic=0\r\n");
    ASSERT_EQ(r.assignments.size(), 2u);
    EXPECT_EQ(r.assignments[0].text, server);
}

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
    v.syncMin = "";
    v.syncSec = "75";
    v.offsetHr = "+03";
    const std::string text = settings::format(v);
    EXPECT_NE(text.find("\r\nSyncMin=\r\nSyncSec=75\r\nOffsetHr=+03\r\n"), std::string::npos);
}

// --- files ---

class SettingsFileTest : public ::testing::Test {
protected:
    std::string path(const char* name = "Tivanel.ini") const {
        return dir.filePath(QString::fromUtf8(name)).toStdString();
    }
    static std::string contents(const std::string& file) {
        QFile f(QString::fromStdString(file));
        if (!f.open(QIODevice::ReadOnly))
            return "<unreadable>";
        return f.readAll().toStdString();
    }
    static void put(const std::string& file, const std::string& text) {
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(text.data(), qint64(text.size())), qint64(text.size()));
    }
    QStringList entries(const QString& folder) const {
        return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    }

    QTemporaryDir dir;
};

TEST_F(SettingsFileTest, ReadsAFileOrReportsItMissing) {
    EXPECT_EQ(settings::readFile(path()).status, ReadStatus::Missing);
    ASSERT_TRUE(QDir(dir.path()).mkdir("Tivanel.ini")); // opens, but cannot be read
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
    ASSERT_TRUE(settings::writeFile(path(), {}));
    EXPECT_EQ(contents(path()), settings::format({}));
    EXPECT_EQ(entries(dir.path()), QStringList{"Tivanel.ini"});
}

TEST_F(SettingsFileTest, WritesThroughASymbolicLinkToItsTarget) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    put(path("real/target.ini"), "old\r\n");
    ASSERT_TRUE(QFile::link("real/target.ini", QString::fromStdString(path())));
    ASSERT_TRUE(settings::writeFile(path(), writertest::variant(1)));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(path())).isSymLink());
    EXPECT_EQ(contents(path("real/target.ini")), settings::format(writertest::variant(1)));
}

TEST_F(SettingsFileTest, FailsQuietlyWhereNoFolderIs) {
    EXPECT_FALSE(settings::writeFile(path("missing/Tivanel.ini"), {}));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
}

// Writes as a user without the right to change the folder: the tests may run as root, which
// no permission bit stops, so the writer then runs as "nobody". "nobody" may not be able to
// reach the build tree (a checkout in a private folder), so it runs a copy of the writer in
// `folder`, a folder of the test's own that everyone can enter.
int writeUnprivileged(const QString& folder, const std::string& file, int variant) {
    const QString program = folder + "/settings_writer";
    if (!QFileInfo::exists(program) && !QFile::copy(TIVANEL_SETTINGS_WRITER, program))
        return -3;
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                       QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                       QFile::ExeGroup);
    QProcess writer;
    writer.setChildProcessModifier([] {
        if (::geteuid() == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(98);
        }
    });
    writer.start(program, {"once", QString::fromStdString(file), QString::number(variant)});
    if (!writer.waitForFinished(20000)) {
        writer.kill();
        writer.waitForFinished();
        return -1;
    }
    return writer.exitStatus() == QProcess::NormalExit ? writer.exitCode() : -2;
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
    ASSERT_EQ(::chmod(dir.path().toUtf8().constData(), 0755), 0);
    const std::string folder = path("ro");
    const std::string file = folder + "/Tivanel.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        put(file, settings::format(writertest::variant(0)));
        ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);

        EXPECT_EQ(writeUnprivileged(dir.path(), file, 1), c.written ? 0 : 1);
        EXPECT_EQ(contents(file), settings::format(writertest::variant(c.written ? 1 : 0)));
        EXPECT_EQ(entries(QString::fromStdString(folder)), QStringList{"Tivanel.ini"});

        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        ASSERT_TRUE(QDir(QString::fromStdString(folder)).removeRecursively());
    }
}

TEST_F(SettingsFileTest, KilledWhileSavingNeverLeavesAPartFile) {
    const std::string file = path();
    const std::string first = settings::format(writertest::variant(0));
    const std::string second = settings::format(writertest::variant(1));
    put(file, first);
    std::mt19937 random(12345);
    // Kill at any point over the next few saves (each syncs the disk and takes milliseconds).
    std::uniform_int_distribution<int> delayMicros(0, 30000);
    int sawSecond = 0;
    // At least 40 rounds, and more (up to 200) until some kill came after a finished save.
    for (int round = 0; round < 200 && (round < 40 || sawSecond == 0); ++round) {
        SCOPED_TRACE(round);
        QProcess writer;
        writer.start(TIVANEL_SETTINGS_WRITER, {"loop", QString::fromStdString(file)});
        ASSERT_TRUE(writer.waitForReadyRead(20000));
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
        writer.kill(); // SIGKILL
        ASSERT_TRUE(writer.waitForFinished(20000));
        const std::string now = contents(file);
        ASSERT_TRUE(now == first || now == second) << "size " << now.size();
        sawSecond += now == second;
    }
    // The second version turned up, so the kills did land after saves, not only before.
    EXPECT_GT(sawSecond, 0);
}

} // namespace
