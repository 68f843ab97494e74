// Sending a request: name lookup, connection, the request lines and the body.

#include "net/HttpProt.h"

#include "net/FireEvent.h"
#include "net/NetUrl.h"
#include "net/WSocketErrors.h"

using namespace platform;

namespace {

constexpr std::size_t sendBlockSize = 8193;

// Every other request type, GET included, gives "GET".
std::string methodName(THttpRequest Rq)
{
    switch (Rq) {
    case httpPOST:
        return "POST";
    case httpPUT:
        return "PUT";
    case httpHEAD:
        return "HEAD";
    default:
        return "GET";
    }
}

// Gives the socket library's text for the code, followed by " (Error #" and the number.
std::string describeError(std::uint16_t code)
{
    return WSocketErrorDesc(code) + " (Error #" + std::to_string(code) + ")";
}

} // namespace

// Each close of this connection is routed to SocketSessionClosed first, which also undoes the hook
// StartRelocation may have set.
void THttpCli::Login()
{
    ctrlSocket_->OnSessionClosed = [this](TCustomWSocket*, std::uint16_t e) { SocketSessionClosed(e); };
    // An open socket is reused with no lookup or connect; a close before any reply then comes may
    // be retried (RetriedOnNewConnection).
    if (ctrlSocket_->State() == wsConnected) {
        SendOnKeptConnection();
        return;
    }
    dnsResult_.clear();
    StateChange(httpDnsLookup);
    // An IPv6 literal is its own address: the resolver would take it for a name.
    if (hostName_.find(':') != std::string::npos) {
        dnsResult_ = hostName_;
        ConnectToAddress();
        return;
    }
    // If setting the local address or starting the lookup throws, the request ends at once with
    // status 404 and the exception's text.
    try {
        ctrlSocket_->SetLocalAddr(LocalAddr);
        ctrlSocket_->DnsLookup(hostName_);
    } catch (const std::exception& E) {
        statusCode_ = 404;
        reasonPhrase_ = E.what();
        connected_ = false;
        StateChange(httpReady);
    }
}

void THttpCli::Logout()
{
    ctrlSocket_->Close();
    connected_ = false;
}

// A failed lookup ends the request through SocketSessionClosed as though the connection had
// closed, unless an abort is under way.
void THttpCli::SocketDNSLookupDone(std::uint16_t ErrCode)
{
    if (ErrCode != 0) {
        if (state_ == httpAborting)
            return;
        requestErrorCode_ = ErrCode;
        statusCode_ = 404;
        reasonPhrase_ = "can't resolve hostname to IP address";
        SocketSessionClosed(ErrCode);
        return;
    }
    dnsResult_ = ctrlSocket_->DnsResult();
    ConnectToAddress();
}

void THttpCli::SendOnKeptConnection()
{
    reusedConnection_ = true;
    SocketSessionConnected(0);
}

// A new connection starts authentication over: a basicDone state goes back to basicNone, and a
// proxy's also resets the server's. SendRequest then sends no credentials until a new 401 or 407.
void THttpCli::ConnectToAddress()
{
    reusedConnection_ = false;
    StateChange(httpDnsLookupDone);
    if (serverAuthState_ == basicDone)
        serverAuthState_ = basicNone;
    if (proxyAuthState_ == basicDone) {
        proxyAuthState_ = basicNone;
        serverAuthState_ = basicNone;
    }
    // StartRelocation compares a relocation's target with these to decide whether the connection
    // can be reused.
    connHostName_ = hostName_;
    connPort_ = port_;
    connProtocol_ = protocol_;
    DoBeforeConnect();
    ctrlSocket_->Connect();
    // A connect refused at once was reported to OnSocketError and closed the socket.
    if (ctrlSocket_->State() == wsClosed && statusCode_ == 0) {
        // Without an error code the socket refused the address itself (an IPv6 literal with a zone).
        const auto code = static_cast<std::uint16_t>(ctrlSocket_->LastError());
        // A code of 0 is reported as HttpRequestRefused.
        requestErrorCode_ = code != 0 ? code : HttpRequestRefused;
        statusCode_ = 404;
        reasonPhrase_ = "can't connect: "
            + (code != 0 ? describeError(code) : "the socket cannot reach the address of " + PeerName());
        if (state_ != httpReady)
            SetReady();
    }
}

// Example: host "h" and port "8080" give "h:8080", with the host as UrlHost writes it.
std::string THttpCli::PeerName() const
{
    return UrlHost(hostName_) + ":" + port_;
}

// Must run before Connect: the socket takes its address, ports and SOCKS settings from here.
void THttpCli::DoBeforeConnect()
{
    TWSocket& socket = *ctrlSocket_;
    socket.SetAddr(dnsResult_);
    socket.SetLocalAddr(LocalAddr);
    socket.SetRemotePort(port_);
    socket.SetProto("tcp");
    socket.SetSocksServer(SocksServer);
    // The socket knows only 4, 4A and 5; left empty, its own default holds.
    if (!SocksLevel.empty())
        socket.SetSocksLevel(SocksLevel);
    socket.SetSocksPort(SocksPort);
    socket.SocksUsercode = SocksUsercode;
    socket.SocksPassword = SocksPassword;
    socket.SocksAuthentication = SocksAuthentication;
}

// After sending the header, a POST or PUT starts its body by calling SocketDataSent directly; each
// later send completion calls it again for the next block.
void THttpCli::SocketSessionConnected(std::uint16_t ErrCode)
{
    if (ErrCode != 0) {
        requestErrorCode_ = ErrCode;
        statusCode_ = 404;
        reasonPhrase_ = describeError(ErrCode);
        TriggerSessionConnected();
        return;
    }
    locationPending_ = false;
    connected_ = true;
    StateChange(httpConnected);
    TriggerSessionConnected();
    // Set before the request goes out, so the reply is read as a header from its first byte.
    next_ = NextHandler::HeaderLine;
    StateChange(httpWaitingHeader);
    try {
        SendRequest(methodName(requestType_), requestVer_);
        if (requestType_ == httpPOST || requestType_ == httpPUT) {
            TriggerSendBegin();
            sendingBody_ = true;
            SocketDataSent(0);
        }
    } catch (const std::exception& E) {
        // Nothing of a refused request has left; the close ends it with the reason.
        requestErrorCode_ = HttpRequestRefused;
        statusCode_ = 404;
        reasonPhrase_ = E.what();
        Logout();
    }
}

// The OnCommand handler may change the line. A CR or LF in the result throws code 400, which
// SocketSessionConnected catches; since request_ is sent only after all its lines are built,
// nothing of the request leaves.
void THttpCli::SendCommand(const std::string& Cmd)
{
    std::string line = Cmd;
    fire(OnCommand, this, line);
    if (line.find_first_of("\r\n") != std::string::npos)
        throw EHttpException("Request line holds a line break: " + line.substr(0, line.find_first_of("\r\n")), 400);
    request_ += line;
    request_ += "\r\n";
}

// Lines with empty values are left out, and TriggerBeforeHeaderSend may edit the list. Every line
// is then ended with CRLF, an empty line closes the header, and all of it goes out in one SendStr.
void THttpCli::SendRequest(const std::string& Method, const std::string& Version)
{
    const bool withBody = Method == "POST" || Method == "PUT";
    TriggerRequestHeaderBegin();
    std::vector<std::string> headers{Method + " " + path_ + " HTTP/" + Version};
    const auto add = [&headers](const std::string& name, const std::string& value) {
        if (!value.empty())
            headers.push_back(name + value);
    };
    add("From: ", Sender);
    add("Accept: ", Accept);
    add("Referer: ", Reference);
    add("Connection: ", Connection);
    add("Proxy-Connection: ", ProxyConnection);
    add("Accept-Language: ", AcceptLanguage);
    if (withBody)
        add("Content-Type: ", ContentTypePost);
    add("User-Agent: ", Agent);
    // The port is the target's: through a proxy too.
    headers.push_back("Host: " + UrlHost(targetHost_) + (targetPort_ == "80" ? "" : ":" + targetPort_));
    if (NoCache)
        headers.push_back("Pragma: no-cache");
    // Counts the bytes left from the stream's position: size 1000 at position 200 gives 800.
    if (withBody)
        headers.push_back("Content-Length: " + std::to_string(SendStream->size() - SendStream->position()));
    if (ModifiedSince != 0)
        headers.push_back("If-Modified-Since: " + RFC1123_Date(ModifiedSince) + " GMT");
    if (authType_ == basicAuthNormal && serverAuthState_ == basicMsg1)
        headers.push_back("Authorization: Basic " + EncodeStr(encBase64, Username + ":" + Password));
    else if (authType_ == basicAuthProxy && proxyAuthState_ == basicMsg1)
        headers.push_back("Proxy-Authorization: Basic " + EncodeStr(encBase64, ProxyUsername + ":" + ProxyPassword));
    add("Cookie: ", Cookie);
    // A range is sent once: it is cleared here, so the next request asks for the whole document
    // unless a range is set again.
    if (!ContentRangeBegin.empty() || !ContentRangeEnd.empty()) {
        headers.push_back("Range: bytes=" + ContentRangeBegin + "-" + ContentRangeEnd);
        ContentRangeBegin.clear();
        ContentRangeEnd.clear();
    }
    // Cleared so it holds only what this request's reply says.
    acceptRanges_.clear();
    TriggerBeforeHeaderSend(Method, headers);
    request_.clear();
    for (const std::string& header : headers)
        SendCommand(header);
    TriggerRequestHeaderEnd();
    SendCommand("");
    ctrlSocket_->SendStr(request_);
    request_.clear();
}

// Sends the next block of SendStream; a read of 0 bytes ends the body. bodySentCount_ lets
// CleanStreams move the stream back for a repeated request.
void THttpCli::SocketDataSent(std::uint16_t)
{
    if (!sendingBody_ || !SendStream)
        return;
    char block[sendBlockSize];
    const std::size_t count = SendStream->read(block, sizeof block);
    if (count == 0) {
        sendingBody_ = false;
        TriggerSendEnd();
        return;
    }
    bodySentCount_ += static_cast<std::int64_t>(count);
    TriggerSendData(block, static_cast<std::int32_t>(count));
    ctrlSocket_->Send(block, static_cast<std::int32_t>(count));
}
