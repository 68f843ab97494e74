#include "net/FtpSrvC.h"

#include "net/FireEvent.h"
#include "net/FtpPath.h"
#include "net/WSocketLoader.h"

#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace platform;

namespace {

constexpr std::int32_t defaultRcvSize = 2048;
constexpr std::int32_t minimumBuffer = 8;

} // namespace

std::string DefaultFtpHomeDir()
{
    const char* temp = std::getenv("TMPDIR");
    return ftppath::AsDirectory(temp && *temp == '/' ? temp : "/tmp");
}

TFtpCtrlSocket::TFtpCtrlSocket() : HomeDir(DefaultFtpHomeDir()), directory_(HomeDir)
{
    SetRcvSize(defaultRcvSize);
}

TFtpCtrlSocket::~TFtpCtrlSocket()
{
    receiveCount_ = 0;
}

void TFtpCtrlSocket::SetRcvSize(std::int32_t Size)
{
    if (receiveCount_ != 0)
        throw EFtpCtrlSocketException("Data in buffer, can't change size");
    Size = std::max(Size, 0);
    if (Size == rcvSize_)
        return;
    rcvSize_ = Size;
    // Even the smallest buffer takes the line an over-long one is replaced by.
    receiveBuffer_.assign(Size > 0 ? static_cast<std::size_t>(std::max(Size, minimumBuffer)) : 0, '\0');
}

std::string TFtpCtrlSocket::HomePath() const
{
    if (HomeDir.empty())
        return {};
    if (HomeDir.front() == '/')
        return ftppath::AsDirectory(HomeDir);
    char current[4096];
    if (!::getcwd(current, sizeof current))
        return {};
    return ftppath::AsDirectory(std::string(current) + "/" + HomeDir);
}

void TFtpCtrlSocket::SetDirectory(const std::string& NewDir)
{
    if (NewDir == directory_)
        return;
    // Two leading separators name a share on another machine where clients come from; Linux
    // has no such paths (it reads "//x" as "/x"), so with ftpcUNC the name takes the rules
    // of any other.
    if (ftppath::IsUNC(NewDir) && !(Options & ftpcUNC))
        throw EFtpCtrlSocketException("Cannot accept UNC path");
    std::string target;
    if (NewDir == "..") {
        // The client's tree ends at its home: above it, ".." is the home, as "/.." is "/".
        if (ftppath::IsHome(HomePath(), directory_))
            return;
        target = directory_ + "..";
    } else if (NewDir != "." && ftppath::HasDotComponent(NewDir)) {
        throw EFtpCtrlSocketException("Cannot accept relative path using dot notation");
    } else if (NewDir.empty() || NewDir.front() != '/') {
        target = directory_ + NewDir;
    } else {
        target = NewDir;
    }
    target = ftppath::AsDirectory(target);
    if (!ftppath::InsideHome(HomePath(), target))
        throw EFtpNoSuchDirectory("No permission");
    directory_ = target;
}

void TFtpCtrlSocket::StartConnection()
{
    ConnectedSince = Clock::now();
    LastCommandTime = {};
    LastHeard = std::chrono::steady_clock::now();
    CommandCount = 0;
    FtpState = ftpcWaitingUserCode;
    SendStr(Banner + "\r\n");
}

void TFtpCtrlSocket::SendAnswer(const std::string& Answer)
{
    SendStr(Answer + "\r\n");
}

void TFtpCtrlSocket::Dup(SOCKET NewHSocket)
{
    TCustomWSocket::Dup(NewHSocket);
    SavedPeerAddr = TCustomWSocket::GetPeerAddr();
    // A client's abort arrives as urgent data; inline, its bytes stay in the command line.
    const int on = 1;
    WSocket_setsockopt(HSocket(), SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
    // A reply right after another (226 after 150) must not wait for the client's delayed
    // acknowledgement.
    WSocket_setsockopt(HSocket(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

std::string TFtpCtrlSocket::GetPeerAddr()
{
    return SavedPeerAddr;
}

void TFtpCtrlSocket::TriggerSessionConnected(std::uint16_t Error)
{
    SavedPeerAddr = TCustomWSocket::GetPeerAddr();
    TCustomWSocket::TriggerSessionConnected(Error);
}

bool TFtpCtrlSocket::TriggerDataAvailable(std::uint16_t)
{
    // While a command's reply is made away from the loop, its later commands wait where they
    // are, in the buffer and in the system: the reply's arrival posts the turn that runs them.
    if (awaitedReply_)
        return true;
    // A client that sends commands without reading the answers waits until it has read
    // them: left unread, its commands stop the system from announcing more.
    if (BufferedByteCount() > FtpAnswerBacklogLimit) {
        readingHeld_ = true;
        if (inputWatch_)
            inputWatch_->remove(HSocket());
        return true;
    }
    if (closing_) {
        while (RunCommandTurn()) {
        }
    }
    // What the client sends while commands are held stays with the system, which announces
    // nothing new until it is read: a turn that has run the last of them posts the one that
    // reads on.
    const bool reading = !HeldLineEnd();
    if (reading) {
        const std::span<char> room = FreeSpace();
        if (room.empty())
            return true;
        const std::int32_t received = Receive(room.data(), static_cast<std::int32_t>(room.size()));
        if (received > 0)
            TakeReceived(received);
    }
    bool held = RunCommandTurn();
    while (held && closing_)
        held = RunCommandTurn();
    if (!held && !reading)
        PostCommandTurn();
    return true;
}

void TFtpCtrlSocket::Do_FD_CLOSE(std::uint16_t Error)
{
    // Left set should the close fail: a control connection is never opened again.
    closing_ = true;
    TCustomWSocket::Do_FD_CLOSE(Error);
    closing_ = false;
}

void TFtpCtrlSocket::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg != WM_FTPCTRL_COMMAND_TURN) {
        TCustomWSocket::WndProc(Msg, WParam, LParam);
        return;
    }
    commandTurnPosted_ = false;
    // A turn posted for a connection that has closed since has nothing left to run.
    if (static_cast<SOCKET>(WParam) != HSocket() || State() != wsConnected)
        return;
    try {
        TriggerDataAvailable(0);
    } catch (const std::exception& E) {
        HandleBackGroundException(E);
    }
}

std::span<char> TFtpCtrlSocket::FreeSpace()
{
    // One byte stays free for the NUL after the data.
    const std::int32_t room = rcvSize_ - receiveCount_ - 1;
    if (room <= 0)
        return {};
    return {receiveBuffer_.data() + receiveCount_, static_cast<std::size_t>(room)};
}

void TFtpCtrlSocket::TakeReceived(std::int32_t count)
{
    if (receiveBuffer_.empty())
        return;
    receiveCount_ += std::clamp(count, 0, std::max(rcvSize_ - receiveCount_ - 1, 0));
    receiveBuffer_[static_cast<std::size_t>(receiveCount_)] = '\0';
}

char* TFtpCtrlSocket::HeldLineEnd()
{
    static constexpr char overflowLine[] = "OVER\r\n";
    if (receiveBuffer_.empty())
        return nullptr;
    char* const buffer = receiveBuffer_.data();
    auto* lineEnd = static_cast<char*>(std::memchr(buffer, '\n', static_cast<std::size_t>(receiveCount_)));
    if (lineEnd || receiveCount_ == 0 || receiveCount_ < rcvSize_ - 1)
        return lineEnd;
    std::memcpy(buffer, overflowLine, sizeof overflowLine - 1);
    receiveCount_ = static_cast<std::int32_t>(sizeof overflowLine - 1);
    buffer[receiveCount_] = '\0';
    return buffer + receiveCount_ - 1;
}

bool TFtpCtrlSocket::RunCommandTurn()
{
    const SOCKET served = HSocket();
    const auto turnStart = std::chrono::steady_clock::now();
    for (int ran = 0;; ++ran) {
        char* const lineEnd = HeldLineEnd();
        if (!lineEnd || awaitedReply_)
            return false;
        if (ran == FtpCommandsPerTurn
            || (ran > 0 && std::chrono::steady_clock::now() - turnStart >= std::chrono::milliseconds(1))) {
            PostCommandTurn();
            return true;
        }
        char* const buffer = receiveBuffer_.data();
        const auto length = static_cast<std::int32_t>(lineEnd - buffer);
        LastCommandTime = Clock::now();
        LastHeard = std::chrono::steady_clock::now();
        ++CommandCount;
        TriggerCommand(buffer, length > 1 && buffer[length - 1] == '\r' ? length - 1 : length);
        // A command may have ended the session; nothing after it is for anyone.
        if (HSocket() != served) {
            receiveCount_ = 0;
            receiveBuffer_[0] = '\0';
            return false;
        }
        const std::int32_t rest = receiveCount_ - length - 1;
        std::memmove(buffer, buffer + length + 1, static_cast<std::size_t>(rest));
        receiveCount_ = rest;
        buffer[rest] = '\0';
    }
}

void TFtpCtrlSocket::PostCommandTurn()
{
    if (!commandTurnPosted_)
        commandTurnPosted_ = PostMessage(Handle(), WM_FTPCTRL_COMMAND_TURN, static_cast<WPARAM>(HSocket()), 0);
}

void TFtpCtrlSocket::TriggerDataSent(std::uint16_t Error)
{
    if (readingHeld_ && BufferedByteCount() <= FtpAnswerBacklogLimit) {
        readingHeld_ = false;
        if (inputWatch_)
            inputWatch_->add(HSocket());
        PostMessage(Handle(), WM_ASYNCSELECT, static_cast<WPARAM>(HSocket()), WSAMAKESELECTREPLY(FD_READ, 0));
    }
    TCustomWSocket::TriggerDataSent(Error);
}

void TFtpCtrlSocket::TriggerCommand(const char* CmdBuf, std::int32_t CmdLen)
{
    fire(OnCommand, this, CmdBuf, CmdLen);
}
