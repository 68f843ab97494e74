// A transfer waiting for its data connection: a passive connection that is gone already, the
// time limit on the wait, a QUIT, PASV or PORT that ends the wait, and a passive connection
// no command takes. None of them touches the file.

#include "net/FtpSrv.h"

#include <QTimer>

#include <algorithm>

namespace {

const char* const cannotOpenData = "425 Can't open data connection.";
const char* const underWay = "a transfer is under way";

} // namespace

bool TFtpServer::PassiveConnectionLost(TFtpCtrlSocket* Client, TFtpString& Answer)
{
    // The client made the connection and closed it before its command: a transfer started on
    // it would wait for ever, and an upload would have emptied its file for nothing.
    if (!Client->PassiveMode || !Client->PassiveAccepted || Client->DataSocket.State() == wsConnected)
        return false;
    Client->PassiveMode = false;
    Client->PassiveAccepted = false;
    Client->TransferCommand = ftpcNOOP;
    Answer = cannotOpenData;
    return true;
}

bool TFtpServer::WaitingForDataConnection(TFtpCtrlSocket* Client)
{
    if (Client->TransferCommand == ftpcNOOP || Client->DataConnected)
        return false;
    if (Client->startSendPosted_)
        return !(Client->PassiveMode && Client->PassiveAccepted);
    return Client->PassiveStartPending || Client->DataSocket.State() == wsConnecting;
}

void TFtpServer::TakeWaitingConnection(TFtpCtrlSocket* Client)
{
    // The client may have connected before it hung up or sent QUIT, its connection not yet
    // taken from the listener: taken now, it carries the transfer as it would have.
    if (!WaitingForDataConnection(Client) || !Client->PassiveMode || Client->PassiveAccepted
        || Client->DataSocket.State() != wsListening)
        return;
    try {
        ClientPassiveSessionAvailable(Client, 0);
    } catch (const std::exception&) {
        // Not taken: the transfer still waits, and its wait ends it.
    }
}

void TFtpServer::StartDataWait(TFtpCtrlSocket* Client)
{
    if (!Client->dataWait_) {
        Client->dataWait_ = std::make_unique<QTimer>();
        Client->dataWait_->setSingleShot(true);
        Client->dataWait_->callOnTimeout([this, Client] {
            try {
                if (!IsClient(Client))
                    return;
                if (WaitingForDataConnection(Client)) {
                    EndPendingTransfer(Client, cannotOpenData);
                } else if (Client->PassiveAccepted && !TransferUnderWay(Client)) {
                    // The client's next transfer finds the connection gone and answers 425.
                    SetDataHandlers(Client, DataHandlers::None);
                    Client->DataSocket.Close();
                }
            } catch (const std::exception&) {
                // The listener would not close: the client's next command or close ends it.
            }
        });
    }
    Client->dataWait_->start(std::max(DataConnectionTimeoutMs, 1));
}

void TFtpServer::StopDataWait(TFtpCtrlSocket* Client)
{
    if (Client->dataWait_)
        Client->dataWait_->stop();
}

void TFtpServer::EndPendingTransfer(TFtpCtrlSocket* Client, const std::string& Reply)
{
    // The listener, or the connection under way, goes without a reply of its own.
    SetDataHandlers(Client, DataHandlers::None);
    Client->DataSocket.Close();
    Client->PassiveMode = false;
    Client->startSendPosted_ = false;
    EndTransfer(Client);
    SendAnswer(Client, Reply);
    EndHeldQuit(Client);
}

bool TFtpServer::DataPathTaken(TFtpCtrlSocket* Client, TFtpSrvCommandProc Proc, TFtpString& Answer)
{
    static constexpr TFtpSrvCommandProc transfers[] = {
        &TFtpServer::CommandSTOR, &TFtpServer::CommandAPPE, &TFtpServer::CommandSTOU, &TFtpServer::CommandRETR,
        &TFtpServer::CommandLIST, &TFtpServer::CommandNLST, &TFtpServer::CommandMLSD};
    const bool opensPath = Proc == &TFtpServer::CommandPASV || Proc == &TFtpServer::CommandPORT;
    const bool transfer = std::find(std::begin(transfers), std::end(transfers), Proc) != std::end(transfers);
    if ((!opensPath && !transfer) || !TransferUnderWay(Client))
        return false;
    // A connection that came before the command carries the transfer it came for.
    TakeWaitingConnection(Client);
    // The last PASV or PORT decides where data goes: the transfer that waits for the way
    // before it gets its one final reply now.
    if (opensPath && WaitingForDataConnection(Client)) {
        EndPendingTransfer(Client, cannotOpenData);
        return false;
    }
    Answer = transfer ? DataConnectionFailed(underWay) : "503 Bad sequence of commands: " + std::string(underWay) + ".";
    return true;
}

void TFtpServer::DropPassive(TFtpCtrlSocket* Client)
{
    if (!Client->PassiveMode)
        return;
    StopDataWait(Client);
    SetDataHandlers(Client, DataHandlers::None);
    Client->DataSocket.Close();
    FreeCurrentPasvPort(Client);
    Client->PassiveMode = false;
    Client->PassiveAccepted = false;
    Client->PassiveStartPending = false;
}
