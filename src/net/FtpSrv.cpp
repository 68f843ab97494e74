// The server engine's core: listening, accepting clients, dispatching their command lines
// and removing them again.

#include "net/FtpSrv.h"

#include "net/FtpPath.h"
#include "platform/fs/Beneath.h"
#include "platform/win/WinSockErrors.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>
#include <QtGlobal>

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <random>

using namespace platform;

namespace {

// A client out of descriptors is retried after this pause rather than at once, which would
// only fail again.
constexpr int acceptPauseMs = 100;
constexpr std::int32_t acceptBacklog = 128;

// Each client may keep several descriptors (control, data, listener) open at once.
void RaiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

TFtpServer::TFtpServer()
{
    if (!QCoreApplication::instance())
        throw FtpServerException("Cannot create a hidden window for TFtpServer");
    // The seed comes from std::random_device, so the value differs from one server object to the
    // next.
    nextPasvPort_ = std::random_device{}();
    localPorts_ = platform::LocalPortRange();
    // Every message posted to window_, whether for a client, for freeing clients or for send
    // turns, comes back through WndProc.
    window_ = AllocateHWnd([this](UINT msg, WPARAM wParam, LPARAM lParam) { WndProc(msg, wParam, lParam); });
    serverSocket_ = std::make_unique<TWSocket>();
    acceptPause_ = std::make_unique<QTimer>();
    acceptPause_->setSingleShot(true);
    acceptPause_->setInterval(acceptPauseMs);
    // The pause only resumes a socket that is still listening, so a Stop during the 100 ms pause
    // leaves it closed.
    acceptPause_->callOnTimeout([this] {
        if (serverSocket_->State() == wsListening)
            serverSocket_->Resume();
    });

    // The 37 rows fill commandTable_ to FtpCommandTableSize, so any AddCommand made after
    // construction raises "Too many command". XMKD, XRMD and MFMT share the handlers of MKD, RMD
    // and MDTM.
    static constexpr struct {
        const char* keyword;
        TFtpSrvCommandProc proc;
    } table[FtpCommandTableSize] = {
        {"PORT", &TFtpServer::CommandPORT}, {"STOR", &TFtpServer::CommandSTOR},
        {"RETR", &TFtpServer::CommandRETR}, {"CWD", &TFtpServer::CommandCWD},
        {"XPWD", &TFtpServer::CommandXPWD},      {"PWD", &TFtpServer::CommandPWD},
        {"USER", &TFtpServer::CommandUSER},      {"PASS", &TFtpServer::CommandPASS},
        {"LIST", &TFtpServer::CommandLIST}, {"NLST", &TFtpServer::CommandNLST},
        {"TYPE", &TFtpServer::CommandTYPE},      {"SYST", &TFtpServer::CommandSYST},
        {"QUIT", &TFtpServer::CommandQUIT},      {"DELE", &TFtpServer::CommandDELE},
        {"SIZE", &TFtpServer::CommandSIZE}, {"REST", &TFtpServer::CommandREST},
        {"RNFR", &TFtpServer::CommandRNFR}, {"RNTO", &TFtpServer::CommandRNTO},
        {"MKD", &TFtpServer::CommandMKD},  {"RMD", &TFtpServer::CommandRMD},
        {"ABOR", &TFtpServer::CommandABOR}, {"PASV", &TFtpServer::CommandPASV},
        {"NOOP", &TFtpServer::CommandNOOP},      {"CDUP", &TFtpServer::CommandCDUP},
        {"APPE", &TFtpServer::CommandAPPE}, {"STRU", &TFtpServer::CommandSTRU},
        {"XMKD", &TFtpServer::CommandMKD}, {"XRMD", &TFtpServer::CommandRMD},
        {"MDTM", &TFtpServer::CommandMDTM}, {"MODE", &TFtpServer::CommandMODE},
        {"OVER", &TFtpServer::CommandOverflow},  {"STOU", &TFtpServer::CommandSTOU},
        {"FEAT", &TFtpServer::CommandFEAT},      {"MLST", &TFtpServer::CommandMLST},
        {"MLSD", &TFtpServer::CommandMLSD}, {"MFMT", &TFtpServer::CommandMDTM},
        {"MD5", &TFtpServer::CommandMD5},
    };
    for (const auto& row : table)
        AddCommand(row.keyword, row.proc);
}

TFtpServer::~TFtpServer()
{
    // Set first, so ServSocketStateChange ignores the listening socket closing below and OnStop is
    // not raised during destruction.
    destroying_ = true;
    acceptPause_->stop();
    // Awaited work is told to stop before the pool is destroyed, because QThreadPool's destructor
    // waits for its running tasks.
    for (const auto& client : clients_)
        StopAwaitedReply(client.get());
    workers_.reset();
    serverSocket_.reset();
    // Whatever a client's sockets report while they close reaches nobody.
    for (const auto& client : clients_) {
        client->OnCommand = nullptr;
        client->OnSessionClosed = nullptr;
        client->OnDataSent = nullptr;
    }
    clients_.clear();
    // Freed after clients_ and before the window goes, so no client outlives the window that its
    // posted messages name.
    released_.clear();
    DeallocateHWnd(window_);
}

void TFtpServer::AddCommand(const TFtpString& Keyword, TFtpSrvCommandProc Proc)
{
    // Duplicates are not refused; Dispatch takes the first row whose keyword matches, so a later
    // duplicate is never reached.
    if (commandTable_.size() >= FtpCommandTableSize)
        throw FtpServerException("Too many command");
    commandTable_.push_back({Keyword, Proc});
}

// ---- listening ----

void TFtpServer::Start()
{
    if (serverSocket_->State() == wsListening)
        return;
    // Every file a client names is opened beneath its home: without that, every command would
    // fail with a bare error number.
    if (const int error = platform::BeneathUnavailable(); error != 0)
        throw FtpServerException(std::string("Cannot serve files: this system cannot open a name beneath a directory "
                                             "(openat2: ")
                                 + std::strerror(error) + "); the FTP server needs Linux 5.6 or later, unsandboxed");
    // Runs at every Start that gets past the listening and openat2 checks.
    RaiseOpenFileLimit();
    serverSocket_->SetRemotePort(Port);
    serverSocket_->SetProto("tcp");
    serverSocket_->SetAddr(Addr);
    // The handlers are set again at each Start; they capture this, which the destructor's
    // destroying_ flag guards.
    serverSocket_->OnSessionAvailable = [this](TCustomWSocket*, std::uint16_t Error) {
        ServSocketSessionAvailable(Error);
    };
    serverSocket_->OnChangeState = [this](TCustomWSocket*, TSocketState, TSocketState NewState) {
        ServSocketStateChange(NewState);
    };
    serverSocket_->ComponentOptions = {wsoNoReceiveLoop};
    // Clients that arrive together wait in the queue instead of having their connection
    // attempts dropped and retried seconds later.
    serverSocket_->ListenBacklog = acceptBacklog;
    serverSocket_->Listen();
}

void TFtpServer::Stop()
{
    // Stopping the timer keeps a pending resume from acting on a socket that is about to close.
    acceptPause_->stop();
    serverSocket_->Close();
}

bool TFtpServer::Active() const
{
    return serverSocket_->State() == wsListening;
}

void TFtpServer::SetActive(bool Value)
{
    if (Value)
        Start();
    else
        Stop();
}

void TFtpServer::ServSocketStateChange(TSocketState NewState)
{
    if (destroying_)
        return;
    // Other states, such as connecting or paused, raise no event.
    if (NewState == wsListening)
        TriggerServerStart();
    else if (NewState == wsClosed)
        TriggerServerStop();
}

void TFtpServer::PauseAccepting()
{
    serverSocket_->Pause();
    // While paused, new connections wait in the backlog of acceptBacklog (128) and are taken after
    // the 100 ms pause ends.
    acceptPause_->start();
}

void TFtpServer::ServSocketSessionAvailable(std::uint16_t Error)
{
    if (Error != 0)
        throw FtpServerException("Session available error #" + std::to_string(Error));
    // The connection is taken first: a client object is made only for one that exists.
    SOCKET accepted = INVALID_SOCKET;
    try {
        accepted = serverSocket_->Accept();
    } catch (const ESocketException&) {
        // Nothing is said: a connection its client reset is routine, and a line for each, on
        // a stream nobody reads, would stop the server.
        const int error = serverSocket_->LastError();
        // Only descriptor or buffer exhaustion pauses accepting; any other accept error drops just
        // that connection.
        if (error == WSAEMFILE || error == WSAENOBUFS)
            PauseAccepting();
        return;
    }
    // Numbers start at 1. Each posted message carries the number, so PostedClient can tell this
    // client from a later one at the same address.
    const std::uint32_t number = ++clientNumber_;
    std::unique_ptr<TFtpCtrlSocket> owned = ClientClass();
    TFtpCtrlSocket* client = owned.get();
    client->Name = "ClientWSocket" + std::to_string(number);
    client->DataSocketName = "DataWSocket" + std::to_string(number);
    client->ClientID = number;
    client->Banner = Banner;
    try {
        // If Dup fails, owned is not yet in clients_, so the object is destroyed at the return.
        client->Dup(accepted);
    } catch (const ESocketException&) {
        // Reset by its client before it was served, as above.
        return;
    }
    // The client joins the list before any handler or event, so IsClient holds while
    // OnClientConnect runs.
    clients_.push_back(std::move(owned));
    client->inputWatch_ = &controlInput_;
    controlInput_.add(client->HSocket());
    WatchDataSocket(client);
    client->OnCommand = [this](TFtpCtrlSocket* Sender, const char* CmdBuf, std::int32_t CmdLen) {
        ClientCommand(Sender, CmdBuf, CmdLen);
    };
    client->OnSessionClosed = [this](TCustomWSocket* Sender, std::uint16_t) {
        ClientSessionClosed(static_cast<TFtpCtrlSocket*>(Sender));
    };
    client->OnDataSent = [this](TCustomWSocket* Sender, std::uint16_t) {
        ClientDataSent(static_cast<TFtpCtrlSocket*>(Sender));
    };
    // The server options are copied when the client is accepted; later changes to Options reach
    // only clients accepted afterwards.
    if (Options & ftpsCdupHome)
        client->Options |= ftpCdupHome;
    if (Options & ftpsCwdCheck)
        client->Options |= ftpCwdCheck;

    TriggerClientConnect(client, 0);
    // OnClientConnect may disconnect or close the client, and the rest is then skipped.
    if (!IsClient(client) || client->State() != wsConnected)
        return;
    // The count already includes the new client. With MaxClients 2, the third client makes 3 > 2:
    // it gets the 421 banner, and the posted close request closes it once that banner has been
    // sent.
    if (MaxClients > 0 && ClientCount() > MaxClients) {
        client->Banner = "421 Too many users connected.";
        client->StartConnection();
        PostClientMessage(WM_FTPSRV_CLOSE_REQUEST, client);
        return;
    }
    client->StartConnection();
    // Only admitted clients get an idle watch; a refused one is closed by its close request
    // instead.
    StartIdleWatch(client);
}

// ---- clients ----

TFtpCtrlSocket* TFtpServer::Client(int Index) const
{
    if (Index < 0 || Index >= ClientCount())
        return nullptr;
    return clients_[static_cast<std::size_t>(Index)].get();
}

bool TFtpServer::IsClient(const void* Object) const
{
    return std::any_of(clients_.begin(), clients_.end(),
                       [Object](const auto& client) { return client.get() == Object; });
}

void TFtpServer::DisconnectAll()
{
    // Each call removes the front client through RemoveClient, so the loop ends when the list is
    // empty.
    while (!clients_.empty())
        WMFtpSrvClientClosed(clients_.front().get());
}

void TFtpServer::Disconnect(TFtpCtrlSocket* Client)
{
    if (!IsClient(Client))
        throw FtpServerException("Disconnect: Not one of our clients");
    WMFtpSrvClientClosed(Client);
}

void TFtpServer::ClientSessionClosed(TFtpCtrlSocket* Client)
{
    // Posted rather than handled here, so removal happens from the window after the socket's own
    // event has returned.
    PostClientMessage(WM_FTPSRV_CLIENT_CLOSED, Client);
}

void TFtpServer::ClientDataSent(TFtpCtrlSocket* Client)
{
    // Set by WMFtpSrvCloseRequest while replies were still buffered. Once they have gone, the
    // request is posted again and then finds the buffer empty.
    if (Client->CloseRequested) {
        Client->CloseRequested = false;
        PostClientMessage(WM_FTPSRV_CLOSE_REQUEST, Client);
    }
}

void TFtpServer::RemoveClient(TFtpCtrlSocket* Client)
{
    const auto found = std::find_if(clients_.begin(), clients_.end(),
                                     [Client](const auto& client) { return client.get() == Client; });
    if (found == clients_.end())
        return;
    // Taken out of the list before OnClientDisconnect runs, so IsClient is false from here on and
    // later posted messages for this client are dropped.
    std::unique_ptr<TFtpCtrlSocket> owned = std::move(*found);
    clients_.erase(found);
    try {
        TriggerClientDisconnect(Client, 0);
    } catch (const std::exception& E) {
        // A failing owner handler is logged and does not stop the teardown below.
        qDebug("FTP server: OnClientDisconnect failed: %s", E.what());
    }
    // With the handlers cleared, the socket closes below report nothing back into the server.
    Client->OnCommand = nullptr;
    Client->OnSessionClosed = nullptr;
    Client->OnDataSent = nullptr;
    StopAwaitedReply(Client);
    StopDataWait(Client);
    if (Client->idleWatch_)
        Client->idleWatch_->stop();
    SetDataHandlers(Client, DataHandlers::None);
    Client->DataSocket.OnChangeState = nullptr;
    Client->DataSocket.OnSessionAvailable = nullptr;
    FreeCurrentPasvPort(Client);
    EndStream(Client);
    try {
        Client->DataSocket.Close();
        Client->Close();
    } catch (const std::exception&) {
    }
    // This may run inside one of the client's own events: it is freed from the server's
    // window once they are over.
    released_.push_back(std::move(owned));
    PostMessage(window_, WM_FTPSRV_FREE_CLIENTS, 0, 0);
}

// ---- messages ----

void TFtpServer::PostClientMessage(UINT Msg, TFtpCtrlSocket* Client)
{
    // The ClientID travels in WPARAM and the address in LPARAM; PostedClient checks both.
    PostMessage(window_, Msg, Client->ClientID, reinterpret_cast<LPARAM>(Client));
}

TFtpCtrlSocket* TFtpServer::PostedClient(WPARAM WParam, LPARAM LParam) const
{
    auto* client = reinterpret_cast<TFtpCtrlSocket*>(LParam);
    // A client that has gone may have left its address to a newer one: the number tells.
    if (!IsClient(client) || client->ClientID != WParam)
        return nullptr;
    return client;
}

void TFtpServer::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    try {
        // FREE_CLIENTS and SEND_TURNS name no client, so they are handled before any client
        // lookup.
        if (Msg == WM_FTPSRV_FREE_CLIENTS) {
            released_.clear();
            return;
        }
        if (Msg == WM_FTPSRV_SEND_TURNS)
            return WMFtpSrvSendTurns();
        if (Msg == WM_FTPSRV_REPLY_READY) {
            if (TFtpCtrlSocket* client = PostedClient(WParam, LParam))
                WMFtpSrvReplyReady(client);
            return;
        }
        TFtpCtrlSocket* client = PostedClient(WParam, LParam);
        if (!client)
            return;
        switch (Msg) {
        case WM_FTPSRV_CLOSE_REQUEST:
            WMFtpSrvCloseRequest(client);
            break;
        case WM_FTPSRV_CLIENT_CLOSED:
            ControlConnectionClosed(client);
            break;
        case WM_FTPSRV_ABORT_TRANSFER:
            WMFtpSrvAbortTransfer(client);
            break;
        case WM_FTPSRV_CLOSE_DATA:
            WMFtpSrvCloseData(client);
            break;
        case WM_FTPSRV_START_SEND:
            WMFtpSrvStartSend(client);
            break;
        default:
            break;
        }
    } catch (const std::exception& E) {
        // An exception never leaves the message handler; it is logged with the message number.
        qDebug("FTP server: message %u failed: %s", Msg, E.what());
    }
}

void TFtpServer::WMFtpSrvCloseRequest(TFtpCtrlSocket* Client)
{
    // The transfer under way keeps the connection for its reply.
    if (TransferUnderWay(Client)) {
        Client->closeHeld_ = true;
        return;
    }
    // With replies still buffered, the close waits for ClientDataSent, so the last reply is not
    // cut off.
    if (Client->BufferedByteCount() == 0)
        Client->Close();
    else
        Client->CloseRequested = true;
}

void TFtpServer::ControlConnectionClosed(TFtpCtrlSocket* Client)
{
    // A passive connection that came meanwhile is taken first, so the check below can see it
    // connected.
    if (IsUploadCommand(Client->TransferCommand))
        TakeWaitingConnection(Client);
    if (IsUploadCommand(Client->TransferCommand) && Client->DataConnected && !Client->AbortingTransfer
        && Client->DataSocket.State() == wsConnected) {
        // The client stays in the list so that the upload can read on to its end.
        Client->controlGone_ = true;
        return;
    }
    WMFtpSrvClientClosed(Client);
}

void TFtpServer::WMFtpSrvClientClosed(TFtpCtrlSocket* Client)
{
    // A transfer under way gets its closing reply and frees its stream.
    TWSocket& data = Client->DataSocket;
    if (Client->DataConnected && data.OnSessionClosed) {
        try {
            // The handler is copied before the call, because the handler may reset the data
            // socket's handlers while it runs.
            const TCustomWSocket::TSessionClosed closed = data.OnSessionClosed;
            // The transfer is ended as if its data connection had closed with WSAENOTCONN, so that
            // it gets its closing reply.
            closed(&data, WSAENOTCONN);
        } catch (const std::exception& E) {
            qDebug("FTP server: ending a transfer failed: %s", E.what());
        }
    }
    RemoveClient(Client);
}

// ---- commands ----

void TFtpServer::ClientCommand(TFtpCtrlSocket* Client, const char* CmdBuf, std::int32_t CmdLen)
{
    // Nothing a client sends after its QUIT is for the session that is ending.
    if (!IsClient(Client) || Client->quit_ != TFtpCtrlSocket::Quit::No)
        return;
    // The keyword comes back upper-cased, so "retr" matches the table's "RETR".
    TFtpCommandLine command = ParseFtpCommandLine(CmdBuf, CmdLen);
    TFtpString Answer;
    try {
        TriggerClientCommand(Client, command.Keyword, command.Params, Answer);
        // A non-empty Answer from OnClientCommand replaces the built-in handler.
        if (Answer.empty())
            Dispatch(Client, command.Keyword, command.Params, Answer);
    } catch (const std::exception& E) {
        // Any exception from the owner's event or a handler becomes a 501 that carries its
        // message.
        Answer = std::string("501 ") + E.what();
    }
    // A QUIT held for a transfer is answered when the transfer has ended.
    if (Answer.empty() && (Client->quit_ == TFtpCtrlSocket::Quit::Held || Client->awaitedReply_))
        return;
    // An empty Answer is still sent when no QUIT is held and no reply is awaited.
    SendAnswer(Client, Answer);
}

void TFtpServer::Dispatch(TFtpCtrlSocket* Client, TFtpString& Keyword, TFtpString& Params, TFtpString& Answer)
{
    if (Keyword.empty()) {
        // With no keyword, the whole line is in Params, so that is what is echoed; Printable keeps
        // it on one reply line.
        Answer = "500 '" + ftppath::Printable(Params) + "': command not understood.";
        return;
    }
    const auto row = std::find_if(commandTable_.begin(), commandTable_.end(),
                                  [&Keyword](const CommandRow& row) { return row.Keyword == Keyword; });
    if (row == commandTable_.end()) {
        Answer = "500 '" + ftppath::Printable(Keyword) + "': command not understood.";
        return;
    }
    // A name with a NUL in it would act on the part before it.
    if (Params.find('\0') != std::string::npos) {
        Answer = "501 Syntax error in parameter.";
        return;
    }
    // Checked after the NUL test and before the handler, so a refused PASV, PORT or transfer
    // leaves the transfer under way as it was.
    if (DataPathTaken(Client, row->Proc, Answer))
        return;
    (this->*row->Proc)(Client, Keyword, Params, Answer);
}

void TFtpServer::SendAnswer(TFtpCtrlSocket* Client, TFtpString Answer)
{
    // The reply to a transfer may come after its client has gone.
    if (Client->State() != wsConnected)
        return;
    try {
        // Answer is a copy, which OnAnswerToClient may change before it is sent.
        TriggerSendAnswer(Client, Answer);
        Client->SendAnswer(Answer);
    } catch (const std::exception&) {
        // The client reset its connection; its close ends the session.
    }
}
