// Nothing idle is kept: a control connection without a command for IdleTimeoutMs, logged in
// or not, is closed with "421", and a transfer that has moved no byte for as long ends first.
// The connection is looked at once per limit, never at every command.

#include "net/FtpSrv.h"

#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

const char* const timedOut = "421 Control connection timed out.";

} // namespace

void TFtpServer::StartIdleWatch(TFtpCtrlSocket* Client)
{
    Client->idleWatch_ = std::make_unique<QTimer>();
    Client->idleWatch_->setSingleShot(true);
    Client->idleWatch_->callOnTimeout([this, Client] {
        try {
            if (IsClient(Client))
                CheckIdle(Client);
        } catch (const std::exception& E) {
            qDebug("FTP server: ending an idle session failed: %s", E.what());
        }
    });
    Client->idleWatch_->start(std::max(IdleTimeoutMs, 1));
}

void TFtpServer::CheckIdle(TFtpCtrlSocket* Client)
{
    const std::chrono::milliseconds limit(std::max(IdleTimeoutMs, 1));
    QTimer& watch = *Client->idleWatch_;
    // A transfer waiting for its connection has a limit of its own; one that moves is work, and
    // so is a reply still being made away from the loop.
    const bool moved = Client->TransferredBytes != Client->idleBytesSeen_;
    Client->idleBytesSeen_ = Client->TransferredBytes;
    if (Client->awaitedReply_ || WaitingForDataConnection(Client) || (TransferUnderWay(Client) && moved)) {
        watch.start(limit);
        return;
    }
    const auto idle = std::chrono::steady_clock::now() - Client->LastHeard;
    if (idle < limit) {
        watch.start(std::chrono::ceil<std::chrono::milliseconds>(limit - idle));
        return;
    }
    if (TransferUnderWay(Client)) {
        // Its close sends the transfer's own reply before the 421.
        Client->TransferMessage = "no data moved in time";
        Client->AbortingTransfer = true;
        Client->abortConnectionClosed_ = true;
        Client->DataSocket.Close();
    }
    // Whatever the system takes of the reply reaches a client that reads; one that does not
    // holds nothing of ours by it.
    SendAnswer(Client, timedOut);
    Client->Close();
}
