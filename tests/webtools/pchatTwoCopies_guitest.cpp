// Two real copies of the chat, each in a network namespace of its own joined by a veth pair:
// this test's window (A) calls the driver's window (B) by name, and they talk.
#include "support/NetnsFixture.h"
#include "support/RouterChain.h"
#include "support/SocketTestSupport.h"
#include "support/FileContents.h"
#include "support/ScriptedMessages.h"
#include "webtools/support/ChatPeers.h"
#include "webtools/pchat.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {

// Runs while statics are set up, before any test, so this process's sockets, its /etc/hosts edits
// and port 2211 all belong to a network namespace of its own.
const bool insideNamespace = netnstest::enterNetworkNamespace();

using sockettest::Peer;
using sockettest::pumpUntil;

TEST(TwoCopies, ACallByNameExchangesLinesAndAThirdCallerGetsTheBusyLine)
{
    // Namespace B is the target right behind this namespace's link, with nothing between.
    const netnstest::RouterChain link(0);
    // An empty failure text means the link came up; the streamed text is only shown when it did
    // not.
    ASSERT_EQ(link.failure(), "") << "no second network namespace here";
    const std::string addressA = link.local();
    // Adds the target's address under the name A dials, so the call goes by name through this
    // namespace's hosts file.
    testsupport::writeFile("/etc/hosts", testsupport::readFile("/etc/hosts") + link.target() + " chat-b.pvx.test\n");
    QTemporaryDir dir;
    const std::string hostsB = dir.filePath("hosts").toStdString();
    testsupport::writeFile(hostsB, "127.0.0.1 localhost\n" + addressA + " chat-a.pvx.test\n");

    // B gets its own hosts file in a private mount namespace, as the namespace wrapper does.
    QProcess copyB;
    copyB.setProgram("ip");
    // The shell gets the hosts path as $0, the driver as $1 and the reply as $2; binding that file
    // over /etc/hosts comes before exec, so the driver runs with it already in place. The
    // non-ASCII reply makes the exchange cover UTF-8 in both directions.
    copyB.setArguments({"netns", "exec", QString::fromStdString(link.node(1)), "sh", "-c",
                        R"(mount --bind "$0" /etc/hosts && exec "$1" "$2")", QString::fromStdString(hostsB),
                        PCHAT_DRIVER, "grüße"});
    copyB.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    copyB.start();
    // The driver prints "listening" once its window listens, so waiting for that line keeps A from
    // calling before B's server socket is up.
    ASSERT_TRUE(pumpUntil([&] { return copyB.canReadLine(); }, 10000));
    ASSERT_EQ(copyB.readLine().trimmed(), "listening");

    testsupport::ScriptedMessages boxes;
    TpchatForm a;
    a.show();
    a.ServerEdit->setText("chat-b.pvx.test");
    a.ConnectButton->click();
    ASSERT_TRUE(pumpUntil([&] { return a.SendButton->isEnabled(); }));
    a.MessageEdit->setText("hello");
    a.SendButton->click();
    // B answers the first line it shows with its argument, and A shows that answer after the name
    // it dialed.
    ASSERT_TRUE(pumpUntil(
        [&] { return chattest::readText(a.DisplayMemo->toPlainText()).contains("chat-b.pvx.test > grüße"); }));

    // A third caller of B while A and B are talking; it prints all that B sends before B hangs up
    // on it.
    auto third = Peer::python(R"(
import socket, sys
peer = socket.create_connection((sys.argv[1], 2211), timeout=10)
)" + chattest::printAllReceived,
                              {"chat-b.pvx.test"});
    ASSERT_TRUE(pumpUntil([&] { return third->finished(0); }, 15000));
    EXPECT_EQ(third->output(), chattest::hexLine(chattest::busyLine));

    // A's hang-up makes B show "Disconnected", and the driver then prints its memo and exits with
    // 0.
    a.DisconnectButton->click();
    ASSERT_TRUE(pumpUntil([&] { return copyB.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(copyB.exitCode(), 0);
    // B's ServerEdit is never filled, so the line it receives shows behind an empty name as " >
    // hello", while the line it sends shows as "> grüße".
    EXPECT_EQ(copyB.readAllStandardOutput().toStdString(),
              "Connected with " + addressA + "\n"
              "Use " + addressA + " in 3D trace route to check where are you called from\n"
              " > hello\n"
              "> grüße\n"
              ">>>> " + addressA + " is trying to call you\n"
              "Disconnected\n");
    EXPECT_EQ(chattest::readText(a.DisplayMemo->toPlainText()).toStdString(),
              "Connected\n"
              "Use the IP of your friend in 3D trace route to check where are you called from\n"
              "> hello\n"
              "chat-b.pvx.test > grüße\n"
              "Disconnected");
    EXPECT_TRUE(boxes.texts().empty());
}

} // namespace
