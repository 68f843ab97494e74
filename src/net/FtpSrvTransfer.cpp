// Transfers over the data connection: STOR, APPE, STOU and RETR, the upload and download
// handlers of the data socket, and the final reply each transfer ends with.

#include "net/FtpSrv.h"

#include "net/FtpHomeFiles.h"
#include "net/FtpPath.h"
#include "platform/fs/OpenRegularFile.h"
#include "platform/graphics/FileStream.h"

#include <algorithm>
#include <cerrno>
#include <random>

using ftppath::Printable;
using platform::FileStream;

namespace {

// An upload takes what has come, up to this much, per notice, and writes it in one piece.
constexpr std::size_t uploadChunkSize = 1024 * 1024;
// Each transfer starts with this message. An abort replaces it with its reason, which the 426
// answers then quote.
const char* const transferOk = "Transfer Ok";

// Draws from one generator seeded once and shared by every call.
std::string RandomSuffix(std::size_t length)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 generator{std::random_device{}()};
    // sizeof letters - 2 leaves out the terminating null, so indexes run 0 to 61 over 62
    // characters.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string suffix;
    for (std::size_t i = 0; i < length; ++i)
        suffix += letters[pick(generator)];
    return suffix;
}

} // namespace

void TFtpServer::BeginTransfer(TFtpCtrlSocket* Client, TFtpCmdType Command)
{
    // Any stream left from an earlier command is released before the new transfer's state is set.
    EndStream(Client);
    Client->CurrentCommand = Command;
    // TransferCommand is what EndTransfer later returns and what the upload and download clash
    // checks read. Both it and CurrentCommand are set here.
    Client->TransferCommand = Command;
    Client->AbortingTransfer = false;
    Client->abortConnectionClosed_ = false;
    Client->copyingDownload_ = false;
    Client->TransferMessage = transferOk;
}

void TFtpServer::RefuseTransfer(TFtpCtrlSocket* Client)
{
    // A passive connection that came for the refused command waits on for another.
    if (Client->PassiveAccepted && Client->DataSocket.State() == wsConnected)
        StartDataWait(Client);
    else
        StopDataWait(Client);
    EndStream(Client);
    // Cleared so that a refused transfer's restart offset does not carry over to the next command.
    Client->RestartOffset = 0;
}

// ---- uploads ----

void TFtpServer::CommandSTOR(TFtpCtrlSocket* Client, TFtpString&, TFtpString& Params, TFtpString& Answer)
{
    if (!LoggedIn(Client, Answer))
        return;
    BeginTransfer(Client, ftpcSTOR);
    // Counted from zero only for STOR. APPE and STOU do not reset it here.
    Client->TransferredBytes = 0;
    Client->TransferFileName = Params;
    try {
        std::string path;
        // AllowedPath resolves the name into path and asks TriggerValidatePut. A refusal answers
        // 501 before any file is touched.
        if (!AllowedPath(Client, Client->TransferFileName, &TFtpServer::TriggerValidatePut, path)) {
            Answer = "501 Permission Denied";
            return;
        }
        if (PassiveConnectionLost(Client, Answer))
            return;
        // Refused before any data moves.
        const ftphome::Entry target = ftphome::Look(Client->HomePath(), path);
        // A file that cannot be looked up counts as 0 bytes, so a new file accepts only offset 0.
        // An offset of 100 on a 50-byte file throws, and the std::exception branch answers 501.
        RequireOffsetWithin(Client->RestartOffset, path, target.error == 0 ? target.facts.size : 0);
        Client->FilePath = path;
        OpenUploadFile(Client);
        // The data connection starts only after the file is open and checked, so a file that fails
        // never leaves a connection waiting.
        StartDataConnection(Client, DataHandlers::Store);
        Answer = "150 Opening data connection for " + Printable(Params) + ".";
    } catch (const platform::FileOpenError& E) {
        RefuseTransfer(Client);
        // A directory that is missing or leads out of the home is not there.
        Answer = (E.errorNumber() == ENOENT ? "550 Cannot STOR. " : "553 Cannot STOR. ") + Printable(E.what());
    } catch (const std::exception& E) {
        RefuseTransfer(Client);
        Answer = "501 Cannot STOR. " + Printable(E.what());
    }
}

void TFtpServer::CommandAPPE(TFtpCtrlSocket* Client, TFtpString&, TFtpString& Params, TFtpString& Answer)
{
    if (!LoggedIn(Client, Answer))
        return;
    BeginTransfer(Client, ftpcAPPE);
    Client->TransferFileName = Params;
    try {
        std::string path;
        if (!AllowedPath(Client, Client->TransferFileName, &TFtpServer::TriggerValidatePut, path)) {
            // Unlike STOR, a refused APPE path answers 500.
            Answer = "500 Cannot APPE.";
            return;
        }
        if (PassiveConnectionLost(Client, Answer))
            return;
        Client->FilePath = path;
        OpenUploadFile(Client);
        StartDataConnection(Client, DataHandlers::Store);
        // For APPE, OpenUploadFile has set RestartOffset to the file's size, so the answer reports
        // where appending starts.
        Answer = "150 APPE supported.  Ready to append file \"" + Printable(Params) + "\" at offset "
            + std::to_string(Client->RestartOffset) + ".";
    } catch (const std::exception&) {
        RefuseTransfer(Client);
        // Every failure answers 550 with no reason attached.
        Answer = "550 APPE failed.";
    }
}

void TFtpServer::CommandSTOU(TFtpCtrlSocket* Client, TFtpString&, TFtpString&, TFtpString& Answer)
{
    if (!LoggedIn(Client, Answer))
        return;
    BeginTransfer(Client, ftpcSTOU);
    std::string created;
    try {
        std::string fileName;
        // The owner may propose a name. Left empty, a generated one is used from the first
        // attempt.
        TriggerGetUniqueFileName(Client, fileName);
        std::string path;
        std::unique_ptr<FileStream> stream;
        if (!fileName.empty())
            path = PathOf(Client, fileName);
        if (PassiveConnectionLost(Client, Answer))
            return;
        // The name is taken by making the file: nothing that exists is ever written over.
        for (int attempt = 0; !stream && attempt < 100; ++attempt) {
            // The first attempt uses the owner's name. Each retry uses the client's directory plus
            // "FTP" and six random letters or digits.
            if (path.empty() || attempt > 0)
                path = Client->Directory() + "FTP" + RandomSuffix(6);
            try {
                // CreateNew fails with EEXIST when the name is taken. That case tries again, and
                // any other error is rethrown to the outer handler.
                stream = ftphome::OpenFile(Client->HomePath(), path, FileStream::Mode::CreateNew);
            } catch (const platform::FileOpenError& E) {
                if (E.errorNumber() != EEXIST)
                    throw;
            }
        }
        if (!stream)
            throw FtpServerException("No unique file name in " + Client->Directory());
        created = path;
        bool allowed = true;
        std::string validated = path;
        // The put is validated on the name actually created. A refusal closes the stream and
        // removes the file before answering.
        TriggerValidatePut(Client, validated, allowed);
        if (!allowed) {
            stream.reset();
            ftphome::Remove(Client->HomePath(), created, false);
            Answer = "501 Permission Denied";
            return;
        }
        Client->TransferFileName = path;
        Client->FilePath = path;
        // The engine takes ownership of the stream here. Until then the local unique_ptr closes it
        // on any exit.
        SetEngineFile(Client, std::move(stream));
        StartDataConnection(Client, DataHandlers::Store);
        Answer = "150 Opening data connection for " + Printable(path) + ".";
    } catch (const std::exception& E) {
        // An upload that cannot start leaves no empty file behind.
        EndStream(Client);
        // Only a file this command created is removed.
        if (!created.empty())
            ftphome::Remove(Client->HomePath(), created, false);
        Answer = "501 Cannot STOU. " + Printable(E.what());
    }
}

void TFtpServer::ClientStorSessionConnected(TFtpCtrlSocket* Client, std::uint16_t Error)
{
    // The state is set before the trigger runs. Passive mode and the data wait end whether or not
    // the connect failed.
    Client->DataConnected = true;
    Client->PassiveMode = false;
    StopDataWait(Client);
    try {
        TriggerStorSessionConnected(Client, &Client->DataSocket, Error);
        if (Error != 0)
            return;
        // If the trigger put its own stream in place of the file, the engine file is dropped and
        // transferFile_ becomes null, so BeginWriting is skipped.
        KeepOwnersStream(Client);
        if (Client->transferFile_)
            BeginWriting(Client);
    } catch (const std::exception& E) {
        // Exceptions become a posted abort rather than leaving the handler.
        PostAbortTransfer(Client, E.what());
    }
}

void TFtpServer::ClientStorDataAvailable(TFtpCtrlSocket* Client, std::uint16_t Error)
{
    TWSocket& data = Client->DataSocket;
    std::vector<char>& chunk = Client->chunk_;
    // The buffer is grown to 1 MiB on each notice. EndStream frees it.
    chunk.resize(uploadChunkSize);
    const std::int32_t received = data.Receive(chunk.data(), static_cast<std::int32_t>(chunk.size()));
    // While aborting, received bytes are read and discarded so the socket keeps draining.
    if (received <= 0 || Client->AbortingTransfer)
        return;
    try {
        TriggerStorDataAvailable(Client, &data, chunk.data(), received, Error);
        // With no stream, which happens when the owner's stream was let go, nothing is counted or
        // written.
        if (Client->DataStream) {
            Client->TransferredBytes += received;
            Client->DataStream->write(chunk.data(), static_cast<std::size_t>(received));
        }
    } catch (const std::exception& E) {
        PostAbortTransfer(Client, E.what());
    }
}

void TFtpServer::ClientStorSessionClosed(TFtpCtrlSocket* Client, std::uint16_t Error)
{
    // EndTransfer returns the command before resetting it to ftpcNOOP, which is what the STOU case
    // below needs.
    const TFtpCmdType command = EndTransfer(Client);
    TriggerStorSessionClosed(Client, &Client->DataSocket, Error);
    // The answer order is: abort reason, then socket error, then STOU's 250 with the created name,
    // then 226.
    if (Client->AbortingTransfer)
        SendAnswer(Client, "426 Connection closed; " + Printable(Client->TransferMessage) + ".");
    else if (Error != 0)
        SendAnswer(Client, "426 Connection closed; transfer aborted. Error #" + std::to_string(Error));
    else if (command == ftpcSTOU)
        SendAnswer(Client, "250 '" + Printable(Client->TransferFileName) + "': file created.");
    else
        SendAnswer(Client, "226 File received ok");
    EndHeldQuit(Client);
    // The control connection's close message is posted only after the answer and the held QUIT are
    // dealt with.
    if (Client->controlGone_)
        PostClientMessage(WM_FTPSRV_CLIENT_CLOSED, Client);
}

// ---- downloads ----

void TFtpServer::CommandRETR(TFtpCtrlSocket* Client, TFtpString&, TFtpString& Params, TFtpString& Answer)
{
    if (!LoggedIn(Client, Answer))
        return;
    BeginTransfer(Client, ftpcRETR);
    Client->TransferFileName = Params;
    try {
        std::string path;
        // A refused path answers 500 before the file is opened.
        if (!AllowedPath(Client, Client->TransferFileName, &TFtpServer::TriggerValidateGet, path)) {
            Answer = "500 Cannot RETR.";
            return;
        }
        if (PassiveConnectionLost(Client, Answer))
            return;
        Client->FilePath = path;
        // The file is opened and positioned at RestartOffset before 150 is answered, so an open
        // failure answers 550 instead.
        OpenDownloadFile(Client);
        Answer = "150 Opening data connection for " + Printable(Params) + ".";
        bool delayed = false;
        // When the owner sets delayed, the data connection is not started here.
        TriggerGetProcessing(Client, delayed);
        if (!delayed)
            DoStartSendData(Client);
    } catch (const platform::FileOpenError& E) {
        RefuseTransfer(Client);
        Answer = "550 Cannot RETR. " + Printable(E.what());
    } catch (const std::exception& E) {
        RefuseTransfer(Client);
        Answer = "501 Cannot RETR. " + Printable(E.what());
    }
}

void TFtpServer::DoStartSendData(TFtpCtrlSocket* Client)
{
    // Posted, so the 150 answer leaves before the data connection is tried.
    Client->startSendPosted_ = true;
    // The flag records that a start message is pending for this client.
    PostClientMessage(WM_FTPSRV_START_SEND, Client);
}

void TFtpServer::StartSendData(TFtpCtrlSocket* Client)
{
    // Abort and last-chunk state are reset on each start, since time may pass between RETR and the
    // posted start.
    Client->AbortingTransfer = false;
    Client->LastChunkSent = false;
    Client->TransferMessage = transferOk;
    StartDataConnection(Client, DataHandlers::Retrieve);
}

void TFtpServer::ClientRetrSessionConnected(TFtpCtrlSocket* Client, std::uint16_t Error)
{
    // A failed connect leaves DataConnected false. The close handler uses that to choose the data
    // connection failure answer.
    Client->DataConnected = Error == 0;
    Client->PassiveMode = false;
    StopDataWait(Client);
    try {
        TriggerRetrSessionConnected(Client, &Client->DataSocket, Error);
        // A connection that failed ends in its close, which reports it.
        if (Error != 0) {
            Client->AbortingTransfer = true;
            Client->TransferMessage = "Client data socket connection error: " + std::to_string(Error);
            return;
        }
        KeepOwnersStream(Client);
        if (Client->transferFile_) {
            // A download whose file a connected upload is already writing is aborted here, before
            // any byte is sent.
            FailDownloadsWrittenUnder(Client);
            if (Client->AbortingTransfer)
                return;
        }
        Client->TransferredBytes = 0;
        // The count restarts at zero just before the first chunk goes out.
        SendNextDataChunk(Client);
    } catch (const std::exception& E) {
        PostAbortTransfer(Client, E.what());
    }
}

void TFtpServer::ClientRetrSessionClosed(TFtpCtrlSocket* Client, std::uint16_t Error)
{
    // Read before EndTransfer clears it.
    const bool connected = Client->DataConnected;
    EndTransfer(Client);
    // The answer order is: a file changed mid-send gives 426, an abort before connecting gives the
    // connection failure, any other abort gives 501 with its reason, a socket error gives 501, and
    // success gives 226.
    if (Client->AbortingTransfer && Client->abortConnectionClosed_)
        SendAnswer(Client, "426 Connection closed; " + Printable(Client->TransferMessage) + ".");
    else if (Client->AbortingTransfer && !connected)
        SendAnswer(Client, DataConnectionFailed(Client->TransferMessage));
    else if (Client->AbortingTransfer)
        SendAnswer(Client, "501 Cannot RETR. " + Printable(Client->TransferMessage));
    else if (Error != 0)
        SendAnswer(Client, "501 Cannot RETR. Error #" + std::to_string(Error));
    else
        SendAnswer(Client, "226 File sent ok");
    EndHeldQuit(Client);
    // Unlike the upload close, the trigger fires after the answer was sent.
    TriggerRetrSessionClosed(Client, &Client->DataSocket, Error);
}
