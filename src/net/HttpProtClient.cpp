// The client's life: construction, its window and messages, states, starting, ending,
// aborting and waiting for requests.

#include "net/HttpProt.h"

#include "net/FireEvent.h"
#include "net/NetUrl.h"
#include "platform/win/MessagePump.h"

#include <QThread>

#include <algorithm>

using namespace platform;

namespace {

// A synchronous call wakes at least this often to see whether the application is ending.
constexpr int syncWaitMs = 1000;
constexpr std::size_t receiveBufferSize = 8194;

} // namespace

// The window comes before the socket, and each socket event is bound to a lambda that captures
// this; the destructor relies on freeing the socket first.
THttpCli::THttpCli() : rcvBuf_(receiveBufferSize)
{
    HTTPCliAllocateHWnd();
    CreateSocket();
    TWSocket& socket = *ctrlSocket_;
    socket.OnSessionClosed = [this](TCustomWSocket*, std::uint16_t e) { SocketSessionClosed(e); };
    socket.OnDataAvailable = [this](TCustomWSocket*, std::uint16_t e) { SocketDataAvailable(e); };
    socket.OnSessionConnected = [this](TCustomWSocket*, std::uint16_t e) { SocketSessionConnected(e); };
    socket.OnDataSent = [this](TCustomWSocket*, std::uint16_t e) { SocketDataSent(e); };
    socket.OnDnsLookupDone = [this](TCustomWSocket*, std::uint16_t e) { SocketDNSLookupDone(e); };
    socket.OnSocksError = [this](TCustomWSocket*, std::int32_t e, const std::string& m) { fire(OnSocksError, this, e, m); };
    socket.OnSocksConnected = [this](TCustomWSocket*, std::uint16_t e) { fire(OnSocksConnected, this, e); };
    socket.OnSocksAuthState = [this](TCustomWSocket*, TSocksAuthState s) { fire(OnSocksAuthState, this, s); };
    socket.OnError = [this](TCustomWSocket*) { fire(OnSocketError, this); };
}

THttpCli::~THttpCli()
{
    // The socket goes first: none of its events may reach a half-destroyed client.
    ctrlSocket_.reset();
    DeallocateHWnd(window_);
}

void THttpCli::HTTPCliAllocateHWnd()
{
    window_ = AllocateHWnd([this](UINT msg, WPARAM wParam, LPARAM lParam) { WndProc(msg, wParam, lParam); });
}

void THttpCli::CreateSocket()
{
    ctrlSocket_ = std::make_unique<TWSocket>();
}

void THttpCli::SetMultiThreaded(bool Value)
{
    multiThreaded_ = Value;
    // The socket needs the flag too, since DoRequestSync pumps the socket's own messages only when
    // it is set.
    ctrlSocket_->MultiThreaded = Value;
}

void THttpCli::SetRequestVer(const std::string& Value)
{
    if (Value != "1.0" && Value != "1.1")
        throw EHttpException("Insupported HTTP version", 5);
    requestVer_ = Value;
}

// ---- window messages ----

void THttpCli::WndProc(UINT Msg, WPARAM, LPARAM)
{
    switch (Msg) {
    case WM_HTTP_REQUEST_DONE:
        WMHttpRequestDone();
        break;
    case WM_HTTP_SET_READY:
        WMHttpSetReady();
        break;
    case WM_HTTP_LOGIN:
        WMHttpLogin();
        break;
    default:
        break;
    }
}

void THttpCli::WMHttpRequestDone()
{
    fire(OnRequestDone, this, requestType_, requestErrorCode_);
}

void THttpCli::WMHttpSetReady()
{
    StateChange(httpReady);
}

void THttpCli::WMHttpLogin()
{
    // A request aborted meanwhile is not started again.
    if (!loginPosted_)
        return;
    loginPosted_ = false;
    Login();
}

void THttpCli::PostLogin()
{
    loginPosted_ = true;
    PostMessage(window_, WM_HTTP_LOGIN, 0, 0);
}

void THttpCli::SetReady()
{
    PostMessage(window_, WM_HTTP_SET_READY, 0, 0);
}

void THttpCli::TriggerRequestDone()
{
    PostMessage(window_, WM_HTTP_REQUEST_DONE, 0, 0);
}

void THttpCli::StateChange(THttpState NewState)
{
    // A state set again fires no event, so a repeated httpReady cannot post a second request done.
    if (state_ == NewState)
        return;
    state_ = NewState;
    TriggerStateChange();
    if (NewState != httpReady)
        return;
    // PrepareBasicAuth takes retrying by reference; when it sets it, no request done is posted for
    // this round.
    bool retrying = false;
    PrepareBasicAuth(retrying);
    if (!retrying)
        TriggerRequestDone();
}

// ---- starting a request ----

void THttpCli::InternalClear()
{
    replyHeaderLines_.clear();
    requestErrorCode_ = 0;
    docName_.clear();
    statusCode_ = 0;
    rcvdCount_ = 0;
    bodySentCount_ = 0;
    headerLineCount_ = 0;
    headerBytes_ = 0;
    bodyLineCount_ = 0;
    contentLength_ = -1;
    contentType_.clear();
    transferEncoding_.clear();
    fieldName_.clear();
    framing_ = BodyFraming::None;
    sendingBody_ = false;
    location_ = URL;
    authenticateList_.clear();
    // A 1.0 request always closes its connection after the reply.
    closeReq_ = requestVer_ == "1.0";
}

bool THttpCli::SetupTarget(const std::string& Url)
{
    std::string proto, user, pass, host, port, path;
    ParseURL(Url, proto, user, pass, host, port, path);
    if (!user.empty())
        Username = user;
    if (!pass.empty())
        Password = pass;
    docName_ = path;
    targetHost_ = host;
    // A URL with no scheme is treated as http.
    protocol_ = proto.empty() ? "http" : proto;
    if (Proxy.empty()) {
        // With no proxy, the request target is the escaped path alone and the connection goes to
        // the URL's own host and port, with 80 as the default.
        path_ = EscapeRequestTarget(path);
        hostName_ = host;
        port_ = port.empty() ? "80" : port;
        targetPort_ = port_;
    } else {
        // With a proxy the target is the absolute URL, with a port only if the URL gave one, and
        // the connection goes to the proxy instead.
        targetPort_ = !port.empty() ? port : proto == "https" ? "443" : "80";
        path_ = protocol_ + "://" + UrlHost(host) + (port.empty() ? "" : ":" + port)
                + EscapeRequestTarget(path.empty() ? "/" : path);
        std::string proxyProto, proxyUser, proxyPass, proxyHost, proxyPort, proxyPath;
        ParseURL(Proxy, proxyProto, proxyUser, proxyPass, proxyHost, proxyPort, proxyPath);
        hostName_ = proxyHost;
        // A port in the Proxy URL wins over the ProxyPort property.
        port_ = proxyPort.empty() ? ProxyPort : proxyPort;
    }
    if (path_.empty())
        path_.assign(1, '/');
    AdjustDocName();
    // The URL's own target is checked first, then the host actually connected to; the first
    // refusal stands, since the second check is then skipped.
    return !TargetRefused(protocol_, host, port) && !TargetRefused("http", hostName_, port_);
}

bool THttpCli::TargetRefused(const std::string& Proto, const std::string& Host, const std::string& Port)
{
    if (Proto != "http") {
        statusCode_ = 501;
        reasonPhrase_ = "Protocol \"" + Proto + "\" not implemented";
    } else if (Host.empty()) {
        statusCode_ = 404;
        reasonPhrase_ = "URL names no host";
    } else if (Host.find_first_of("[]") != std::string::npos) {
        // What the URL parser could not read as a host keeps its brackets.
        statusCode_ = 404;
        reasonPhrase_ = "Host \"" + ShownBytes(Host) + "\" is no name or address";
    } else if (!Port.empty()
               && (Port.size() > 5 || !std::all_of(Port.begin(), Port.end(), IsDigit) || std::stoi(Port) > 65535)) {
        statusCode_ = 404;
        reasonPhrase_ = "Port \"" + Port + "\" is no number from 0 to 65535";
    } else {
        return false;
    }
    // The caller sees the refusal through this code, while status and reason say why.
    requestErrorCode_ = HttpRequestRefused;
    return true;
}

void THttpCli::AdjustDocName()
{
    docName_ = DocNameFromPath(docName_);
}

void THttpCli::DoRequestAsync(THttpRequest Rq)
{
    // httpCLOSE is accepted in any state; every other request needs httpReady.
    if (Rq != httpCLOSE && state_ != httpReady)
        throw EHttpException("HTTP component " + Name + " is busy", 1);
    if ((Rq == httpPOST || Rq == httpPUT) && !SendStream)
        throw EHttpException("HTTP component has nothing to post or put", 2);
    if (Rq == httpCLOSE) {
        statusCode_ = 200;
        reasonPhrase_ = "OK";
        StateChange(httpClosing);
        // With the socket already closed, ready is posted at once; otherwise the socket is closed
        // delayed.
        if (ctrlSocket_->State() == wsClosed)
            SetReady();
        else
            ctrlSocket_->CloseDelayed();
        return;
    }
    requestType_ = Rq;
    InternalClear();
    // Whatever a kept connection still holds of an earlier reply is no part of this one.
    rcvCnt_ = 0;
    relocations_ = 0;
    locationPending_ = false;
    if (!SetupTarget(URL)) {
        StateChange(httpNotConnected);
        SetReady();
        return;
    }
    // A connection is reused only when it is up and was opened to the same host, port and
    // protocol; a connected socket that fails that test is aborted first.
    const bool reuse = connected_ && ctrlSocket_->State() == wsConnected && connHostName_ == hostName_
        && connPort_ == port_ && connProtocol_ == protocol_;
    if (!reuse && ctrlSocket_->State() == wsConnected)
        ctrlSocket_->Abort();
    StateChange(httpNotConnected);
    if (reuse)
        SendOnKeptConnection();
    else
        Login();
}

// ---- ending, aborting, waiting ----

void THttpCli::Abort()
{
    loginPosted_ = false;
    if (state_ == httpReady) {
        // State is set directly rather than through StateChange, so no auth retry and no posted
        // request done happen; the events fire here synchronously instead.
        state_ = httpAborting;
        if (ctrlSocket_->State() != wsClosed)
            ctrlSocket_->Abort();
        statusCode_ = 200;
        reasonPhrase_ = "OK";
        requestErrorCode_ = 0;
        state_ = httpReady;
        TriggerStateChange();
        fire(OnRequestDone, this, requestType_, requestErrorCode_);
        return;
    }
    const bool lookingUp = state_ == httpDnsLookup;
    StateChange(httpAborting);
    if (lookingUp) {
        // Any exception from cancelling the lookup is swallowed, so the abort still completes.
        try {
            ctrlSocket_->CancelDnsLookup();
        } catch (...) {
        }
    }
    statusCode_ = 404;
    reasonPhrase_ = "Connection aborted on request";
    requestErrorCode_ = 3;
    locationPending_ = false;
    // While looking up, the close handler is called directly instead of closing the socket.
    if (lookingUp)
        SocketSessionClosed(0);
    else
        ctrlSocket_->Close();
    // Going to httpReady posts request done with error code 3, unless PrepareBasicAuth starts a
    // retry.
    StateChange(httpReady);
}

void THttpCli::DoRequestSync(THttpRequest Rq)
{
    DoRequestAsync(Rq);
    // Wakes at least every syncWaitMs to check for application end, which aborts the request.
    while (state_ != httpReady) {
        if (ApplicationTerminated()) {
            Abort();
            break;
        }
        if (multiThreaded_)
            ctrlSocket_->MessagePump();
        WaitForMessages(syncWaitMs);
    }
    // 401 and 407 are not thrown, so the caller can answer the auth challenge; every other status
    // of 400 or more becomes an exception.
    if (statusCode_ >= 400 && statusCode_ != 401 && statusCode_ != 407)
        throw EHttpException(reasonPhrase_, static_cast<std::uint16_t>(statusCode_));
}

// ---- events ----

void THttpCli::TriggerStateChange()
{
    fire(OnStateChange, this);
}

void THttpCli::TriggerCookie(const std::string& Data, bool& Accept)
{
    fire(OnCookie, this, Data, Accept);
}

void THttpCli::TriggerSessionConnected()
{
    fire(OnSessionConnected, this);
}

void THttpCli::TriggerSessionClosed()
{
    fire(OnSessionClosed, this);
}

void THttpCli::TriggerBeforeHeaderSend(const std::string& Method, std::vector<std::string>& Headers)
{
    fire(OnBeforeHeaderSend, this, Method, Headers);
}

void THttpCli::TriggerRequestHeaderBegin()
{
    fire(OnRequestHeaderBegin, this);
}

void THttpCli::TriggerRequestHeaderEnd()
{
    fire(OnRequestHeaderEnd, this);
}

void THttpCli::TriggerHeaderBegin()
{
    // The flag is set before the event fires, so handlers already see the header as in progress.
    headerInProgress_ = true;
    fire(OnHeaderBegin, this);
}

void THttpCli::TriggerHeaderEnd()
{
    headerInProgress_ = false;
    fire(OnHeaderEnd, this);
}

void THttpCli::TriggerDocBegin()
{
    fire(OnDocBegin, this);
}

void THttpCli::TriggerDocData(const void* Data, std::int32_t Len)
{
    fire(OnDocData, this, Data, Len);
}

void THttpCli::TriggerDocEnd()
{
    fire(OnDocEnd, this);
}

void THttpCli::TriggerSendBegin()
{
    fire(OnSendBegin, this);
}

void THttpCli::TriggerSendData(const void* Data, std::int32_t Len)
{
    fire(OnSendData, this, Data, Len);
}

void THttpCli::TriggerSendEnd()
{
    fire(OnSendEnd, this);
}
