// The FTP window serving real clients: starting and stopping, its log and client count,
// closing, the ports it binds.
#include "net/FtpSrv.h"
#include "support/NetnsFixture.h"
#include "support/ProgramRun.h"
#include "webtools/support/FtpWindow.h"

#include <QDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Runs during static initialization, so every test here has its own network namespace and may bind
// port 21.
const bool insideNamespace = netnstest::enterNetworkNamespace();

using namespace ftpwindowtest;

// The fixture's name forms the test names; the unprivileged test's --gtest_filter relies on
// "FtpWindow.".
class FtpWindow : public FtpWindowTest {};

TEST_F(FtpWindow, StartsStoppedWithTheStoredFormAndTheEngineSettings)
{
    // A second window, apart from the fixture's form, shows the defaults before anything is
    // started or changed.
    const TftpservForm fresh;
    EXPECT_TRUE(fresh.isHidden());
    EXPECT_EQ(fresh.StartdirEdit->text(), QDir::tempPath());
    EXPECT_TRUE(fresh.UsernumberEdit->isReadOnly());
    EXPECT_FALSE(fresh.StopButton->isEnabled());
    EXPECT_TRUE(fresh.InfoMemo->isReadOnly());
    EXPECT_EQ(fresh.InfoMemo->maximumBlockCount(), FtpLogLines);
    const TFtpServer& engine = *fresh.FtpServer1;
    EXPECT_EQ(engine.Addr, "0.0.0.0");
    EXPECT_EQ(engine.Banner, "220 Pelvaxon FTP Server ready.");
    EXPECT_EQ(engine.MaxClients, 0);
    EXPECT_EQ(engine.PasvPortRangeStart(), 0);
    EXPECT_EQ(engine.PasvPortRangeSize(), 0);
    // ftpsCwdCheck is the only option set.
    EXPECT_EQ(engine.Options, unsigned{ftpsCwdCheck});
    EXPECT_EQ(engine.IdleTimeoutMs, 300000);
    EXPECT_EQ(engine.DataConnectionTimeoutMs, 60000);
    for (bool assigned :
         {bool(engine.OnStart), bool(engine.OnStop), bool(engine.OnClientConnect), bool(engine.OnClientDisconnect),
          bool(engine.OnAuthenticate), bool(engine.OnClientCommand), bool(engine.OnAnswerToClient),
          bool(engine.OnChangeDirectory), bool(engine.OnBuildDirectory), bool(engine.OnAlterDirectory),
          bool(engine.OnRetrSessionConnected), bool(engine.OnStorSessionConnected), bool(engine.OnStorSessionClosed),
          bool(engine.OnRetrSessionClosed), bool(engine.OnRetrDataSent)})
        EXPECT_TRUE(assigned);
    // Making directories, validating uploads and building file paths are left to the engine's
    // defaults.
    EXPECT_FALSE(engine.OnMakeDirectory || engine.OnValidatePut || engine.OnBuildFilePath);

    form->show();
    form->resize(500, 300);
    // geometry().right() is the last pixel column, hence + 1: after the resize the memo and the
    // start-directory edit end 8 pixels short of the right edge, and the memo 8 short of the
    // bottom.
    EXPECT_EQ(form->InfoMemo->geometry().right() + 1, 500 - 8);
    EXPECT_EQ(form->InfoMemo->geometry().bottom() + 1, 300 - 8);
    EXPECT_EQ(form->StartdirEdit->geometry().right() + 1, 500 - 8);
}

TEST_F(FtpWindow, AnyUserLogsInAndEveryCommandAndAnswerIsLogged)
{
    // Records every value the client count shows, so exactly "1" then "0" must appear.
    std::vector<QString> counts;
    QObject::connect(form->UsernumberEdit, &QLineEdit::textChanged,
                     [&](const QString& text) { counts.push_back(text); });
    start();
    EXPECT_EQ(port(), "21");
    const ClientRun run = python(R"(
f = ftplib.FTP()
f.connect("127.0.0.1", PORT, timeout=10)
print(f.login("u", "any password"))
print(f.pwd())
f.quit()
)");
    EXPECT_EQ(run.out, "230 User u logged in.\n" + served + "/\n") << run.err;
    // Log and count follow the client's QUIT asynchronously, so both are awaited before the log is
    // read.
    ASSERT_TRUE(logged("! 127.0.0.1 disconnected"));
    ASSERT_TRUE(pumpUntil([&] { return form->FtpServer1->ClientCount() == 0; }));
    // Commands without a parameter show a trailing space: keyword, space, empty parameter.
    const std::vector<std::string> expected{
        "! Server started",
        "! 127.0.0.1 connected",
        "< 127.0.0.1 USER u",
        "> 127.0.0.1 331 Password required for u.",
        "< 127.0.0.1 PASS any password",
        "! 127.0.0.1 User \"u\" is authenticated",
        "> 127.0.0.1 230 User u logged in.",
        "< 127.0.0.1 PWD ",
        "> 127.0.0.1 257 \"" + served + "/\" is current directory.",
        "< 127.0.0.1 QUIT ",
        "> 127.0.0.1 221 Goodbye.",
        "! 127.0.0.1 disconnected",
    };
    const std::vector<std::string> lines = log();
    ASSERT_GE(lines.size(), expected.size());
    // Only the leading lines are compared; more may follow.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
    EXPECT_EQ(counts, (std::vector<QString>{"1", "0"}));

    // A name that is not UTF-8 is shown byte for byte as Latin-1.
    const ClientRun names = python(R"(
for name, encoding in (("\xe9t\xe9", "latin-1"), ("gr\u00fc\u00dfe", "utf-8")):
    f = ftplib.FTP(encoding=encoding)
    f.connect("127.0.0.1", PORT, timeout=10)
    f.login(name, "x")
    f.close()
)");
    EXPECT_EQ(names.exitCode, 0) << names.err;
    // Each name must be logged exactly once, in UTF-8, whichever encoding the client sent it in.
    EXPECT_EQ(count("! 127.0.0.1 User \"\xc3\xa9t\xc3\xa9\" is authenticated"), 1);
    // The literal is split because "\x9f" followed by "e" would be read as the single escape
    // \x9fe.
    EXPECT_EQ(count("! 127.0.0.1 User \"gr\xc3\xbc\xc3\x9f"
                    "e\" is authenticated"),
              1);

    form->ClearlogButton->click();
    EXPECT_TRUE(form->InfoMemo->toPlainText().isEmpty());
    // Clearing the log shows no message box.
    EXPECT_TRUE(boxes.texts().empty());
}

// The idle limit made short: the client is told, the log shows it go, the count falls.
TEST_F(FtpWindow, AnIdleClientIsClosedWith421AndLeavesTheCount)
{
    form->FtpServer1->IdleTimeoutMs = 300;
    start();
    // pythonPeer runs the client in the background while the test pumps events. It prints the
    // first reply after the greeting and whether the next recv returns nothing, which means the
    // server closed.
    auto idle = pythonPeer("f = client()\nprint(f.getline(), f.sock.recv(10) == b'', flush=True)\n");
    ASSERT_TRUE(logged("! 127.0.0.1 disconnected"));
    EXPECT_TRUE(pumpUntil([&] { return idle->finished(0); }, 15000));
    EXPECT_EQ(idle->output(), "421 Control connection timed out. True\n");
    const std::vector<std::string> lines = log();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"> 127.0.0.1 421 Control connection timed out.", "! 127.0.0.1 disconnected"}));
    EXPECT_EQ(form->UsernumberEdit->text(), "0");
    // Dropping the idle client leaves the server running.
    EXPECT_TRUE(serving());
}

TEST_F(FtpWindow, TheStartDirectoryMustExistAndIsFixedCanonicalAtStart)
{
    form->StartdirEdit->setText(QFile::decodeName(QByteArray::fromStdString(tree.Root() + "/missing")));
    form->StartButton->click();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"startdir does not exist!"});
    EXPECT_TRUE(stopped());
    // An existing plain file is refused too; the text of its second message is not checked.
    form->StartdirEdit->setText(QFile::decodeName(QByteArray::fromStdString(tree.File("file.txt"))));
    form->StartButton->click();
    EXPECT_EQ(boxes.texts().size(), 2u);
    EXPECT_TRUE(stopped());
    // Neither failed start wrote to the log.
    EXPECT_TRUE(form->InfoMemo->toPlainText().isEmpty());

    // A relative name is the directory it names at Start, whatever the panels do later.
    tree.File("served/here.txt", "here");
    tree.Link("served", "link");
    // Restores the working directory when the test ends, whatever happens.
    const testfs::KeepCurrentDir keep;
    ASSERT_EQ(::chdir(tree.Root().c_str()), 0);
    form->StartdirEdit->setText("link/.");
    start();
    // After Start the working directory moves away. PWD still shows the resolved served directory,
    // not link/., so the name was fixed when serving began.
    ASSERT_EQ(::chdir("/"), 0);
    const ClientRun run = python("f = client()\nprint(f.pwd(), f.nlst())\n");
    EXPECT_EQ(run.out, served + "/ ['here.txt']\n") << run.err;
}

TEST_F(FtpWindow, StopClosingAndTheProgramsEndDropTheClientsOnlyClosingTheWindowSaysSo)
{
    form->show();
    form->close();
    // Closing a window that never started shows no message.
    EXPECT_TRUE(boxes.texts().empty());

    start();
    auto waiting = waitingClient();
    form->StopButton->click();
    EXPECT_TRUE(stopped());
    EXPECT_TRUE(sawItsEnd(*waiting));
    start();
    EXPECT_TRUE(serving());
    const ClientRun run = python("print(client().pwd())\n");
    EXPECT_EQ(run.out, served + "/\n") << run.err;
    // Stopping and starting again logs a second start and one stop.
    EXPECT_EQ(count("! Server started"), 2);
    EXPECT_EQ(count("! Server stopped"), 1);
    EXPECT_TRUE(boxes.texts().empty());

    // Waits until the previous client is gone, so the single disconnect counted below is the
    // waiting client's.
    ASSERT_TRUE(pumpUntil([&] { return form->FtpServer1->ClientCount() == 0; }));
    form->ClearlogButton->click();
    waiting = waitingClient();
    form->show();
    form->close();
    // Only closing while serving says "FTP server is stopped".
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"FTP server is stopped"});
    EXPECT_TRUE(stopped());
    EXPECT_EQ(form->UsernumberEdit->text(), "0");
    EXPECT_TRUE(sawItsEnd(*waiting));
    EXPECT_TRUE(logged("! Server stopped"));
    EXPECT_EQ(count("! 127.0.0.1 disconnected"), 1);

    // The program ending stops the server and lets its clients go without a word; the window's
    // close that follows says nothing either.
    start();
    form->ClearlogButton->click();
    waiting = waitingClient();
    boxes.clear();
    // EndServing stops the server without a box, and the close after it finds nothing to report.
    form->EndServing();
    EXPECT_TRUE(stopped());
    EXPECT_TRUE(sawItsEnd(*waiting));
    form->close();
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(FtpWindow, APortHeldElsewhereIsReportedAndTheWindowStaysStopped)
{
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    // Earlier tests leave connections of port 21 waiting out their time.
    const int on = 1;
    // With SO_REUSEADDR the holder binds despite lingering connections. On Linux that option still
    // does not let a second socket bind while this one listens, so the window's bind fails.
    ASSERT_EQ(::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on), 0);
    // A zeroed address is INADDR_ANY, the same address the engine binds.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(21);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    form->StartButton->click();
    ::close(holder);
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_TRUE(boxes.texts()[0].starts_with("Error 10048 in function Bind")) << boxes.texts()[0];
    EXPECT_TRUE(stopped());
    EXPECT_TRUE(form->InfoMemo->toPlainText().isEmpty());
    // The failed attempt leaves nothing behind that would stop a later start.
    start();
}

TEST_F(FtpWindow, DataConnectionsThatCannotOpenAreLogged)
{
    tree.File("served/data.bin", std::string(100, 'd'));
    start();
    // Binding and closing a socket gives a local port nobody listens on; PORT then points both
    // RETR and STOR at it. The line read after each command carries the failure.
    const ClientRun run = python(R"(
closed = socket.socket()
closed.bind(("127.0.0.1", 0))
p = closed.getsockname()[1]
closed.close()
c = raw()
c.line()
c.ask(b"USER u\r\n"); c.ask(b"PASS p\r\n")
port = ("PORT 127,0,0,1,%d,%d\r\n" % (p // 256, p % 256)).encode()
print(c.ask(port)); print(c.ask(b"RETR data.bin\r\n")); print(c.line())
print(c.ask(port)); print(c.ask(b"STOR new.bin\r\n")); print(c.line())
)");
    const std::vector<std::string> replies = ftptest::Lines(run.out);
    ASSERT_EQ(replies.size(), 6u) << run.out << run.err;
    EXPECT_TRUE(replies[2].starts_with("425 ")) << replies[2];
    EXPECT_TRUE(replies[5].starts_with("426 ")) << replies[5];
    // Both failures are logged with error 10061.
    EXPECT_TRUE(logged("! 127.0.0.1 Data session connected. Error #10061"));
    EXPECT_TRUE(logged("! 127.0.0.1 Data session failed to open. Error #10061"));
}

// The same binary without the privilege to bind port 21, as a desktop user runs it.
TEST_F(FtpWindow, WithoutPrivilegesItServesOn2121AndSaysSo)
{
    // The outer run re-executes this binary under setpriv, without the capability to bind low
    // ports and with only this test selected. The variable sends the child to the second branch
    // instead of recursing.
    if (!std::getenv("PELVAXON_FTP_UNPRIVILEGED")) {
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
        ::setenv("PELVAXON_FTP_UNPRIVILEGED", "1", 1);
        std::string output;
        const int status = testsupport::runProgram(
            {"setpriv", "--inh-caps=-net_bind_service", "--bounding-set=-net_bind_service", self.string(),
             "--gtest_filter=FtpWindow.WithoutPrivilegesItServesOn2121AndSaysSo"},
            &output, 60000);
        ::unsetenv("PELVAXON_FTP_UNPRIVILEGED");
        EXPECT_EQ(status, 0) << output;
        // gtest's summary line proves the child ran and passed the test.
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        return;
    }
    start();
    EXPECT_EQ(port(), "2121");
    // Exactly these two lines are logged: the fallback is announced in the log, not in a box.
    EXPECT_EQ(log(),
              (std::vector<std::string>{"! Server started", "! Port 21 needs privileges: listening on port 2121"}));
    EXPECT_TRUE(boxes.texts().empty());
    const ClientRun run = python("print(client().pwd())\n");
    EXPECT_EQ(run.out, served + "/\n") << run.err;
}

} // namespace
