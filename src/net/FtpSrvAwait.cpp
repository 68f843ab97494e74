// Replies made away from the event loop (an MD5 digest of a large file): the work runs on a
// worker while every other client is served, and the client's own later commands wait for
// its reply, so replies keep the order of their commands.

#include "net/FtpSrv.h"

#include <QThreadPool>

using namespace platform;

namespace {

// Work of this kind reads a file from end to end: a few at once use the disk as well as many.
constexpr int awaitedWorkers = 2;

} // namespace

void TFtpServer::AwaitReply(TFtpCtrlSocket* Client, AwaitedWork Work)
{
    if (!workers_) {
        workers_ = std::make_unique<QThreadPool>();
        workers_->setMaxThreadCount(awaitedWorkers);
    }
    auto reply = std::make_shared<TFtpAwaitedReply>();
    Client->awaitedReply_ = reply;
    // Its commands stay in the socket until the reply has gone: a client that pipelines
    // holds no more of them here than one received piece.
    Client->Pause();
    controlInput_.remove(Client->HSocket());
    workers_->start([reply, Work = std::move(Work), window = window_, id = Client->ClientID, Client] {
        reply->answer = Work(reply->stopped);
        PostMessage(window, WM_FTPSRV_REPLY_READY, id, reinterpret_cast<LPARAM>(Client));
    });
}

void TFtpServer::WMFtpSrvReplyReady(TFtpCtrlSocket* Client)
{
    const std::shared_ptr<TFtpAwaitedReply> reply = std::move(Client->awaitedReply_);
    if (!reply)
        return;
    SendAnswer(Client, reply->answer);
    Client->Resume();
    // A client that does not read its answers stays out of the watch until it does.
    if (!Client->readingHeld_)
        controlInput_.add(Client->HSocket());
    // The commands that came after it run in their turn, before anything newer is read.
    Client->PostCommandTurn();
}

void TFtpServer::StopAwaitedReply(TFtpCtrlSocket* Client)
{
    if (Client->awaitedReply_)
        Client->awaitedReply_->stopped = true;
    Client->awaitedReply_.reset();
}
