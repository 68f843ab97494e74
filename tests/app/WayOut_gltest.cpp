// The program's way out, run as a program of its own on a desktop (openbox on the test's X
// server) with its FTP server serving a client: a termination signal or the main window's close
// ends it at once, with the settings it ran with written and nothing left waiting for an answer.

#include "platform/ui/IniFile.h"
#include "support/FileContents.h"
#include "support/ProgramRun.h"
#include "support/gl/GlTestHelpers.h"
#include "support/gl/Openbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <sys/types.h>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// How long the program may take to end once asked to.
constexpr int endsWithinMs = 2000;

class WayOut : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!manager.unavailable().empty())
            FAIL() << manager.unavailable();
        for (const char* folder : {"home", "config/pelvaxon", "data", "cache", "served"})
            ASSERT_TRUE(QDir().mkpath(root.filePath(folder)));
    }
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }

    std::string path(const char* name) const { return root.filePath(name).toStdString(); }
    std::string settings() const { return path("config/pelvaxon/PELVAXON.INI"); }

    // Starts the program and waits until it serves FTP; false when it never does.
    bool startServing()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", root.filePath("home"));
        environment.insert("XDG_CONFIG_HOME", root.filePath("config"));
        environment.insert("XDG_DATA_HOME", root.filePath("data"));
        environment.insert("XDG_CACHE_HOME", root.filePath("cache"));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(SERVING_PROGRAM, {root.filePath("served")});
        if (!testsupport::waitUntil([&] { return program.canReadLine(); }, 60000))
            return false;
        const QStringList words = QString::fromUtf8(program.readLine()).trimmed().split(' ');
        if (words.size() != 3 || words[0] != "serving")
            return false;
        port = words[1].toUShort();
        mainWindow = words[2].toStdString();
        return port != 0;
    }

    // A client logged in to the program's FTP server, which then waits for the server to end
    // its connection.
    bool logIn()
    {
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start("python3", {"-c", R"(
import ftplib, sys
f = ftplib.FTP()
f.connect("127.0.0.1", int(sys.argv[1]), timeout=20)
f.login("someone", "secret")
print("in", flush=True)
print("let go" if f.sock.recv(100) == b"" else "spoken to", flush=True)
)",
                                 QString::number(port)});
        return testsupport::waitUntil([&] { return client.canReadLine(); }, 20000) && client.readLine() == "in\n";
    }

    // Whether the program ends within the bound, on its own and well.
    bool endsAtOnce()
    {
        QElapsedTimer elapsed;
        elapsed.start();
        const bool ended =
            testsupport::waitUntil([&] { return program.state() == QProcess::NotRunning; }, endsWithinMs);
        took = elapsed.elapsed();
        return ended && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
    }

    bool clientLetGo()
    {
        return testsupport::waitUntil([&] { return client.state() == QProcess::NotRunning; }, 10000)
               && client.readAll() == "let go\n";
    }

    testsupport::Openbox manager;
    QTemporaryDir root;
    QProcess program;
    QProcess client;
    quint16 port = 0;
    std::string mainWindow;
    qint64 took = 0;
};

TEST_F(WayOut, ASigtermWhileTheFtpServerServesEndsTheProgramWithTheSettingsItRanWith)
{
    writeFile(settings(), "; mine\n[View]\nSplitter=345\nStatus=0\n[Panels]\nLeftdir=" + path("served")
                              + "\nRightdir=" + path("home") + "\nRightsort=bysiz\n");
    ASSERT_TRUE(startServing());
    ASSERT_TRUE(logIn());
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    EXPECT_TRUE(endsAtOnce()) << "still running after " << took << " ms";
    EXPECT_TRUE(clientLetGo());

    const platform::IniFile written(settings());
    EXPECT_EQ(written.readInteger("View", "Splitter", 0), 345);
    EXPECT_FALSE(written.readBool("View", "Status", true));
    EXPECT_EQ(written.readString("Panels", "Leftdir", ""), path("served"));
    EXPECT_EQ(written.readString("Panels", "Rightdir", ""), path("home"));
    EXPECT_EQ(written.readString("Panels", "Rightsort", ""), "bysiz");
    EXPECT_NE(written.readString("View", "3diconlimit", "unwritten"), "unwritten") << "the file was not written";
    EXPECT_EQ(readFile(settings()).rfind("; mine\n", 0), 0u);
}

TEST_F(WayOut, ClosingTheMainWindowWhileTheFtpServerServesEndsTheProgramAskingNothing)
{
    ASSERT_TRUE(startServing());
    ASSERT_TRUE(logIn());
    ASSERT_EQ(testsupport::runProgram({"xdotool", "windowactivate", "--sync", mainWindow}), 0);
    ASSERT_EQ(testsupport::runProgram({"xdotool", "key", "alt+F4"}), 0);
    EXPECT_TRUE(endsAtOnce()) << "still running after " << took << " ms";
    EXPECT_TRUE(clientLetGo());
    EXPECT_EQ(platform::IniFile(settings()).readInteger("View", "Splitter", 0), 30);
}

TEST_F(WayOut, ASigtermWhileTheUnreadableSettingsAreSaidEndsTheProgramAndKeepsTheFile)
{
    const std::string oversized = "[View]\nSplitter=222\n;" + std::string(4 * 1024 * 1024, 'x') + "\n";
    writeFile(settings(), oversized);
    ASSERT_TRUE(startServing());
    // The box that says so waits at the first activation.
    std::string shown;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return testsupport::runProgram({"xdotool", "search", "--onlyvisible", "--name", "^Pelvaxon$"}, &shown) == 0;
        },
        10000));
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    EXPECT_TRUE(endsAtOnce()) << "still running after " << took << " ms";
    EXPECT_TRUE(readFile(settings()) == oversized);
}

} // namespace
