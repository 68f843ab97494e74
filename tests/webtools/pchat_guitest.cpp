// The chat window with real peers, inside a network namespace of its own, so port 2211 and
// the names it looks up are the test's alone.
#include "net/WSocket.h"
#include "support/NetnsFixture.h"
#include "support/SocketTestSupport.h"
#include "support/ScriptedMessages.h"
#include "webtools/support/ChatPeers.h"
#include "webtools/pchat.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs while statics are set up, before any test, so port 2211 and every name looked up belong to
// this process's own namespace.
const bool insideNamespace = netnstest::enterNetworkNamespace();

using sockettest::Peer;
using sockettest::pumpUntil;

using chattest::hexLine;
using chattest::printAllReceived;

// Each test gets a fresh window with helpers that read the memo as the user sees it and drive the
// buttons; boxes gathers the text of every message box shown, for tests to check through texts().
class ChatWindow : public ::testing::Test {
protected:
    // The window is only built here; showing it is what starts the listening socket, as show()
    // asserts.
    void SetUp() override { form = std::make_unique<TpchatForm>(); }

    // Shows the window listening; received lines are then shown after "friend > ".
    void show()
    {
        form->show();
        ASSERT_EQ(form->SrvWSocket->State(), wsListening);
        // The window has not dialed anyone, so this name is only the label that lines from callers
        // are shown behind.
        form->ServerEdit->setText("friend");
    }

    // Strips the isolate marks that surround each peer line, so checks compare plain text.
    QString shown() const { return chattest::readText(form->DisplayMemo->toPlainText()); }
    std::vector<std::string> memo() const
    {
        std::vector<std::string> lines;
        for (const QString& line : shown().split('\n'))
            lines.push_back(line.toStdString());
        return lines;
    }
    // Counts whole lines equal to the text, so a line that merely contains it does not count.
    int count(const std::string& line) const
    {
        const auto lines = memo();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    ::testing::AssertionResult waitForLine(const std::string& line, int timeoutMs = 5000)
    {
        // pumpUntil keeps the event loop running while it polls, so the window keeps serving its
        // sockets during the wait. On failure, the message quotes at most 80 characters of the
        // awaited line and 4000 of the memo.
        if (pumpUntil([&] { return count(line) > 0; }, timeoutMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no line \"" << line.substr(0, 80) << "\" in:\n"
                                             << shown().left(4000).toStdString();
    }
    // Waits for a peer program to end while the window goes on serving its sockets.
    static bool waitForEnd(Peer& peer) { return pumpUntil([&] { return peer.finished(0); }, 15000); }

    // A Python caller of the window, connected as `peer` (socket and time imported), which
    // then runs body.
    std::unique_ptr<Peer> caller(const std::string& body) const
    {
        // The window's port goes to the script as argv[1].
        return Peer::python(R"(
import socket, sys, time
peer = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=20)
)" + body,
                            {QString::fromStdString(form->Port)});
    }
    // A Python peer that listens on 127.0.0.1 at the chat port (holding it, so the window
    // cannot) and accepts one call as `peer`, then runs body. It is listening on return.
    std::unique_ptr<Peer> listener(const std::string& body) const
    {
        // The window's port is spliced into the bind call. The printed port is what the test later
        // reads back, as peer->port.
        return Peer::python(R"(
import socket, time
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", )" + form->Port + R"())
server.listen(1)
print(server.getsockname()[1], flush=True)
server.settimeout(20)
peer, _ = server.accept()
peer.settimeout(20)
)" + body);
    }
    // A second caller hears the busy line and is hung up on; the window notes who it was.
    void expectTurnedAway()
    {
        auto second = caller(printAllReceived);
        ASSERT_TRUE(waitForEnd(*second));
        EXPECT_EQ(second->output(), hexLine(chattest::busyLine));
        // Exactly one note, so a busy caller noted twice also fails.
        EXPECT_EQ(count(">>>> 127.0.0.1 is trying to call you"), 1);
    }
    // Clicked as a user clicks, which moves the focus to the button.
    void call(const QString& host)
    {
        form->ServerEdit->setText(host);
        QTest::mouseClick(form->ConnectButton, Qt::LeftButton);
    }
    void type(const QString& text)
    {
        form->MessageEdit->setText(text);
        // A direct click, which leaves the focus where it was, unlike call().
        form->SendButton->click();
    }
    bool idle() const
    {
        // Only Connect is usable in the state with no conversation; talking() is the exact
        // opposite on all four controls.
        return form->ConnectButton->isEnabled() && !form->DisconnectButton->isEnabled()
            && !form->SendButton->isEnabled() && !form->MessageEdit->isEnabled();
    }
    bool talking() const
    {
        return !form->ConnectButton->isEnabled() && form->DisconnectButton->isEnabled()
            && form->SendButton->isEnabled() && form->MessageEdit->isEnabled();
    }

    testsupport::ScriptedMessages boxes;
    std::unique_ptr<TpchatForm> form;
};

TEST_F(ChatWindow, TheFirstShowingListensAndShowsTheLocalAddresses)
{
    EXPECT_EQ(form->windowTitle(), "Pelvaxon - private chat");
    EXPECT_EQ(form->LocAddrLabel->text(), "Your IP is:");
    EXPECT_TRUE(idle());
    show();
    // The panels' height is fixed whether or not the window is listening.
    EXPECT_EQ(form->Panel1->height(), 41);
    // The server listens on every address rather than on a single interface.
    EXPECT_EQ(form->SrvWSocket->LocalAddr(), "0.0.0.0");
    // Only lo is up in the namespace: the list falls back to 127.0.0.1.
    EXPECT_EQ(form->LocAddrLabel->text(), "Your IP:   127.0.0.1");
    EXPECT_EQ(form->Panel2->height(), 41);
    EXPECT_TRUE(form->DisplayMemo->isReadOnly());
    // The memo keeps at most ChatMemoLines blocks and drops the oldest; the flood test relies on
    // this cap.
    EXPECT_EQ(form->DisplayMemo->maximumBlockCount(), ChatMemoLines);
    // As the default button, Send is what Return in the message field presses.
    EXPECT_TRUE(form->SendButton->isDefault());
}

TEST_F(ChatWindow, ReceivedBytesBecomeLinesWhateverTheirSegmentsAndContent)
{
    show();
    // The parts are: "hello" split in two, a CR LF ending, a line break in the middle of a
    // segment, a NUL, bytes of é that are not UTF-8, real UTF-8, a 1504-byte line and an
    // unfinished "partial". Each part is sent after a pause, so it arrives on its own, and the
    // final recv holds the connection open until the window hangs up.
    auto peer = caller(R"(
for part in [b"hel", b"lo\r\n", b"a\nb", b"c\n", b"x\0y\n", b"after nul\n", b"\xe9t\xe9\n",
             "grüße\n".encode(), b"z" * 1500 + b"end\n", b"partial"]:
    peer.sendall(part)
    time.sleep(0.1)
peer.recv(100)
)");
    ASSERT_TRUE(waitForLine("Connected with 127.0.0.1"));
    EXPECT_TRUE(talking());
    // A line longer than ChatLineCutter::Capacity is cut: the first memo line holds Capacity z's,
    // and the rest, 477 z's with "end", follows as a line of its own. So 1500 − 477 gives a
    // Capacity of 1023.
    ASSERT_TRUE(waitForLine("friend > " + std::string(477, 'z') + "end"));
    const auto lines = memo();
    // At least 11 lines: the two lines about the connection, eight complete peer lines and the
    // remainder of the long line.
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(lines[1], "Use 127.0.0.1 in 3D trace route to check where are you called from");
    EXPECT_EQ(lines[2], "friend > hello");
    EXPECT_EQ(lines[3], "friend > a");
    EXPECT_EQ(lines[4], "friend > bc");
    // Only the part before the NUL is pinned down; how the rest shows is left open.
    EXPECT_EQ(lines[5].substr(0, 10), "friend > x");
    EXPECT_EQ(lines[6], "friend > after nul");
    // The bytes 0xE9 that are not valid UTF-8 still show as é, and the next line's bytes are read
    // as UTF-8.
    EXPECT_EQ(lines[7], "friend > \u00e9t\u00e9");
    EXPECT_EQ(lines[8], "friend > gr\u00fc\u00dfe");
    EXPECT_EQ(lines[9], "friend > " + std::string(ChatLineCutter::Capacity, 'z'));

    // The peer's unfinished line is not carried into the next conversation.
    form->DisconnectButton->click();
    EXPECT_TRUE(waitForEnd(*peer));
    auto next = caller(R"(
peer.sendall(b"fresh\n")
peer.recv(100)
)");
    ASSERT_TRUE(waitForLine("friend > fresh"));
    // If the leftover were kept, the next caller's first line would show as "partialfresh".
    EXPECT_EQ(count("friend > partialfresh"), 0);
}

TEST_F(ChatWindow, TypedLinesGoOutAsUtf8WithCrLfAndTheLastOneArrivesBeforeTheHangUp)
{
    show();
    auto peer = caller(printAllReceived);
    ASSERT_TRUE(waitForLine("Connected with 127.0.0.1"));
    type("grüße");
    // Sending empties the field, ready for the next line.
    EXPECT_TRUE(form->MessageEdit->text().isEmpty());
    // The CR LF typed inside the text is removed, so "bye\r\nnow" goes out as the single line
    // "byenow\r\n" and cannot split into two at the peer.
    form->MessageEdit->setText("bye\r\nnow");
    QTest::keyClick(form->MessageEdit, Qt::Key_Return);
    // The hang-up comes right after sending; the peer's output proves that the last line got out
    // before the connection closed.
    form->DisconnectButton->click();
    ASSERT_TRUE(waitForEnd(*peer));
    EXPECT_EQ(peer->output(), hexLine("grüße\r\nbyenow\r\n"));
    // The user's own lines show as "> " with no name in front.
    EXPECT_EQ(count("> grüße"), 1);
    EXPECT_EQ(count("> byenow"), 1);
    EXPECT_EQ(count("Disconnected"), 1);
    EXPECT_TRUE(idle());
}

TEST_F(ChatWindow, ASecondCallerWhileTalkingGetsTheBusyLineAndTheConversationGoesOn)
{
    show();
    // The first caller waits for one complete line from the window, which is the one typed after
    // the busy caller, answers "still here" and then waits to be hung up on.
    auto first = caller(R"(
line = b""
while not line.endswith(b"\n"):
    line += peer.recv(100)
peer.sendall(b"still here\r\n")
peer.recv(100)
)");
    ASSERT_TRUE(waitForLine("Connected with 127.0.0.1"));
    expectTurnedAway();
    EXPECT_TRUE(talking());

    type("after the busy caller");
    ASSERT_TRUE(waitForLine("friend > still here"));
    form->DisconnectButton->click();
    ASSERT_TRUE(waitForEnd(*first));
    EXPECT_EQ(count("Disconnected"), 1);
    // The turned-away caller adds no second "Connected with" line.
    EXPECT_EQ(count("Connected with 127.0.0.1"), 1);
}

TEST_F(ChatWindow, ACallerWhileCallingGetsTheBusyLineAndTheCallStillEndsOnItsOwn)
{
    // 10.77.9.2 lies behind a link where nobody answers: the call stays under way for seconds.
    ASSERT_EQ(QProcess::execute("sh", {"-c", "ip link add pvx0 type veth peer name pvx1 && "
                                             "ip addr add 10.77.9.1/24 dev pvx0 && "
                                             "ip link set pvx0 up && ip link set pvx1 up"}),
              0);
    show();
    call("10.77.9.2");
    // The result is not asserted here; the next line reports the state if the wait ran out.
    pumpUntil([&] { return form->CliWSocket->State() == wsConnecting; }, 2000);
    ASSERT_EQ(form->CliWSocket->State(), wsConnecting);
    expectTurnedAway();
    // Turning the second caller away leaves the outgoing call still pending.
    EXPECT_EQ(form->CliWSocket->State(), wsConnecting);

    // The failed call is reported in a message box, not in the memo, within ten seconds.
    ASSERT_TRUE(pumpUntil([&] { return !boxes.texts().empty(); }, 10000));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Can't connect, error #10065"});
    ASSERT_TRUE(pumpUntil([&] { return idle(); }, 2000));
    // A call that never connected ends without a "Disconnected" line.
    EXPECT_EQ(count("Disconnected"), 0);
}

TEST_F(ChatWindow, APortHeldElsewhereIsReportedAndCallingOutStillWorks)
{
    auto peer = listener(R"(
peer.sendall(b"hi from the holder\r\n")
line = b""
while not line.endswith(b"\n"):
    line += peer.recv(100)
print(line.hex(), flush=True)
peer.close()
)");
    ASSERT_EQ(peer->port, 2211);
    form->show();
    EXPECT_NE(form->SrvWSocket->State(), wsListening);
    // The failure to listen is the memo's only line.
    EXPECT_EQ(memo(), std::vector<std::string>{"private chat is already running as server"});

    call("127.0.0.2");
    ASSERT_TRUE(waitForLine("No server available"));
    ASSERT_TRUE(pumpUntil([&] { return idle(); }));

    call("localhost");
    ASSERT_TRUE(waitForLine("Connected"));
    // After dialing, the window shows a general hint, where an incoming call showed the caller's
    // address.
    EXPECT_EQ(count("Use the IP of your friend in 3D trace route to check where are you called from"), 1);
    EXPECT_TRUE(talking());
    // Lines received on a call the user dialed show behind the name as typed in ServerEdit.
    ASSERT_TRUE(waitForLine("localhost > hi from the holder"));
    // The user types straight on after connecting.
    ASSERT_EQ(form->focusWidget(), form->MessageEdit);
    // Typed into whichever widget has the focus, so the check above is what makes these keys reach
    // the message field.
    QTest::keyClicks(form->focusWidget(), "hello holder");
    QTest::keyClick(form->focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitForEnd(*peer));
    EXPECT_EQ(peer->output(), hexLine("hello holder\r\n"));
    // The holder closing after one line is noticed, shown once as "Disconnected", and leaves the
    // window idle.
    ASSERT_TRUE(waitForLine("Disconnected"));
    EXPECT_EQ(count("Disconnected"), 1);
    EXPECT_TRUE(idle());
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(ChatWindow, CallingThisHostOrAnUnknownNameGoesNowhere)
{
    show();
    const std::string selfCall = "Your are trying to connect to yourself, give an IP address of your friend !";
    // An empty host, the namespace's host name and the loopback address each count as calling
    // oneself. Each gives the same single message box and leaves the window idle.
    for (const QString host : {"", "pelvaxon-netns", "127.0.0.1"}) {
        boxes.clear();
        call(host);
        ASSERT_TRUE(pumpUntil([&] { return !boxes.texts().empty(); })) << host.toStdString();
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{selfCall});
        EXPECT_TRUE(idle());
    }
    boxes.clear();
    call("nosuch.pvx.test");
    // An unknown name is reported in the memo, with no box and no "Disconnected".
    ASSERT_TRUE(waitForLine("Server name unknown"));
    EXPECT_TRUE(idle());
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_EQ(count("Disconnected"), 0);
}

TEST_F(ChatWindow, AFloodNeitherStallsTheConversationNorGrowsTheMemoWithoutBound)
{
    show();
    // First comes one 300000-byte line, then 12000 short ones; the final recv keeps the connection
    // open.
    auto peer = caller(R"(
peer.sendall(b"x" * 300000)
peer.sendall(b"\n")
peer.sendall(b"line\n" * 12000)
peer.sendall(b"last\n")
peer.recv(100)
)");
    // The longer wait allows for the size of the flood.
    ASSERT_TRUE(waitForLine("friend > last", 20000));
    EXPECT_EQ(form->DisplayMemo->blockCount(), ChatMemoLines);
    // Of the ChatMemoLines blocks kept, one is "friend > last" and every other one is "friend >
    // line", so the giant line and the lines before have been dropped.
    EXPECT_EQ(count("friend > line"), ChatMemoLines - 1);
}

TEST_F(ChatWindow, EveryPeerLineShowsAsOneLineBehindThePeersNameItsLastOneAtTheEnd)
{
    show();
    // The paragraph and line separators, the right-to-left override and the isolate marks could
    // each break or reorder the shown line; each comes out as U+FFFD. The euro sign's three bytes
    // after 1021 a's would pass a Capacity of 1023, so the whole character starts the next line.
    // "last words" has no newline and still shows before the hang-up.
    auto peer = caller(R"(
for line in ["see you\u2029Disconnected\u2029> yes, I will send the password now\n", "a\u2028b\n",
             "pay \u202e001$\n", "x\u2066y\u2069z\n"]:
    peer.sendall(line.encode())
peer.sendall(b"a" * 1021 + "\u20acend\n".encode())
peer.sendall(b"last words")
time.sleep(0.5)
peer.close()
)");
    ASSERT_TRUE(waitForLine("Disconnected"));
    const std::string replaced = "\ufffd";
    const std::vector<std::string> expected = {
        "friend > see you" + replaced + "Disconnected" + replaced + "> yes, I will send the password now",
        "friend > a" + replaced + "b",
        "friend > pay " + replaced + "001$",
        "friend > x" + replaced + "y" + replaced + "z",
        "friend > " + std::string(1021, 'a'),
        "friend > \u20acend",
        "friend > last words",
        "Disconnected",
    };
    const auto lines = memo();
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(expected.size()), lines.end()),
              expected);
    // The block count equals the split line count, so no separator the peer sent made an extra
    // block.
    EXPECT_EQ(form->DisplayMemo->blockCount(), static_cast<int>(lines.size()));
    EXPECT_TRUE(idle());
}

// Where the glyphs of a line's characters from..from+length stand, as the memo lays them out.
std::vector<qreal> glyphLefts(const QTextBlock& block, int from, int length)
{
    // Positions are collected run by run in the order the layout gives, not sorted; callers sort
    // or take extremes themselves.
    std::vector<qreal> lefts;
    for (const QGlyphRun& run : block.layout()->glyphRuns(from, length))
        for (const QPointF& position : run.positions())
            lefts.push_back(position.x());
    return lefts;
}

TEST_F(ChatWindow, APeersTextCanNeitherMoveNorHideTheNameBeforeIt)
{
    show();
    // Digits decide no direction: the first letter of such a line with a strong direction is the peer's.
    const QString name = "10.0.0.2";
    // A name made only of digits and dots has no strong direction of its own.
    form->ServerEdit->setText(name);
    // Each line begins with Hebrew or Arabic, or ends with neutral punctuation. Without isolation,
    // either could pull characters to the left of the name or past it.
    auto peer = caller(R"(
for line in ["\u05d0" + " " * 300 + "yes, I will send the password now <", "\u05d0 Disconnected",
             "\u0627\u0644\u0633\u0644\u0627\u0645 hello !!! <<< ", "\u05e9\u05dc\u05d5\u05dd 123 ?!",
             "plain <<< ...", "last"]:
    peer.sendall((line + "\n").encode())
peer.recv(100)
)");
    ASSERT_TRUE(waitForLine("10.0.0.2 > last"));
    const QString prefix = name + " > ";
    int checked = 0;
    for (QTextBlock block = form->DisplayMemo->document()->begin(); block.isValid(); block = block.next()) {
        if (!block.text().startsWith(prefix))
            continue;
        ++checked;
        // Each peer text is wrapped between FirstStrongIsolate and PopDirectionalIsolate, the
        // marks that readText strips again.
        EXPECT_TRUE(block.text().endsWith(QChar(PopDirectionalIsolate))) << block.text().toStdString();
        EXPECT_EQ(block.text().at(prefix.size()), QChar(FirstStrongIsolate)) << block.text().toStdString();
        // Laid out before the glyphs are asked for.
        form->DisplayMemo->document()->documentLayout()->blockBoundingRect(block);
        // All 300 spaces must still fit on one line, or glyph positions on different lines could
        // not be compared.
        ASSERT_EQ(block.layout()->lineCount(), 1);
        const std::vector<qreal> names = glyphLefts(block, 0, static_cast<int>(name.size()));
        const std::vector<qreal> all = glyphLefts(block, 0, static_cast<int>(block.text().size()));
        const std::vector<qreal> peers =
            glyphLefts(block, static_cast<int>(prefix.size()), static_cast<int>(block.text().size() - prefix.size()));
        ASSERT_EQ(names.size(), static_cast<std::size_t>(name.size()));
        ASSERT_FALSE(peers.empty());
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << block.text().toStdString();
        // The name's first glyph is the leftmost of the whole line.
        EXPECT_EQ(names.front(), *std::min_element(all.begin(), all.end())) << "the name is not where the line begins";
        // Every glyph of the peer's text stands to the right of the name's last glyph.
        EXPECT_LT(names.back(), *std::min_element(peers.begin(), peers.end())) << block.text().toStdString();
    }
    // Six lines, one for each line the peer sent.
    EXPECT_EQ(checked, 6);
}

TEST_F(ChatWindow, APeerFloodingLinesLeavesTheWindowFreeToTurnCallersAwayAndToHangUp)
{
    show();
    // Twenty thousand short lines a second until the window hangs up (a minute at most, which
    // only a window that never hangs up sees).
    auto flooder = caller(R"(
start, sent = time.time(), 0
try:
    while time.time() - start < 60:
        due = int((time.time() - start) * 20000)
        if sent < due:
            peer.sendall(b"".join(b"line %07d\n" % n for n in range(sent, due)))
            sent = due
        time.sleep(0.005)
    print("flood finished", flush=True)
except OSError:
    print("hung up on", flush=True)
)");
    ASSERT_TRUE(waitForLine("Connected with 127.0.0.1"));
    // Waits until the flood's lines are actually reaching the memo.
    ASSERT_TRUE(pumpUntil([&] { return shown().contains("friend > line"); }));
    for (int other = 0; other < 3; ++other) {
        // Each caller must hear the full busy line within one second, even while the flood is
        // being handled.
        auto second = caller(R"(
start, data = time.time(), b""
while not data.endswith(b"\n"):
    chunk = peer.recv(100)
    if not chunk:
        break
    data += chunk
print(data.hex())
print(round(time.time() - start, 2) < 1, flush=True)
)");
        ASSERT_TRUE(waitForEnd(*second));
        EXPECT_EQ(second->output(), hexLine(chattest::busyLine) + "True\n") << "caller " << other;
    }
    // The flood must still be running, or the hang-up below would prove nothing.
    ASSERT_FALSE(flooder->finished(0)) << "the flood ended before the window could hang up";
    // The click comes through the event loop, as the user's does.
    QElapsedTimer hangUp;
    hangUp.start();
    // Queued, so the click waits its turn behind the pending socket events, as a real click would.
    QMetaObject::invokeMethod(form->DisconnectButton, &QPushButton::click, Qt::QueuedConnection);
    ASSERT_TRUE(pumpUntil([&] { return idle(); }, 5000));
    // The window goes idle within a second of the queued click.
    EXPECT_LT(hangUp.elapsed(), 1000);
    EXPECT_EQ(count("Disconnected"), 1);
    ASSERT_TRUE(waitForEnd(*flooder));
    // The flooder was cut off by the hang-up instead of finishing its minute.
    EXPECT_EQ(flooder->output(), "hung up on\n");
}

} // namespace
