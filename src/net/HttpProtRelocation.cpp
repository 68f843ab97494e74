// Following relocations and answering basic authentication, both within one request.

#include "net/HttpProt.h"

#include "net/FireEvent.h"
#include "net/NetUrl.h"
#include "platform/base/AsciiCase.h"

using namespace platform;

namespace {

// A redirect loop ends after this many relocations, with the last one's status and an error.
constexpr int maxRelocations = 20;

} // namespace

// Builds the current request's URL as a base, resolves the Location value against it with
// ResolveUrlReference and returns the result. It also clears the server credentials when the
// target leaves the current origin, so StartRelocation sends them only back to the same scheme,
// host and port.
std::string THttpCli::RelocationTarget(const std::string& Value)
{
    // Through a proxy the path is the whole URL already; the port goes with the host, or the
    // next attempt would go to port 80.
    const std::string base = Proxy.empty() ? protocol_ + "://" + UrlHost(targetHost_)
                                                 + (targetPort_ == "80" ? "" : ":" + targetPort_) + path_
                                           : path_;
    // Blanks and tabs are cut from both ends; a value of blanks only becomes an empty reference.
    const std::size_t first = Value.find_first_not_of(" \t");
    const std::string reference =
        first == std::string::npos ? std::string() : Value.substr(first, Value.find_last_not_of(" \t") + 1 - first);
    // An empty location names no target: it ends the request rather than repeat it.
    if (reference.empty())
        return {};
    const std::string target = ResolveUrlReference(base, reference);
    std::string proto, user, pass, host, port, path;
    ParseURL(target, proto, user, pass, host, port, path);
    const std::string targetPort = !port.empty() ? port : proto == "https" ? "443" : "80";
    // Only the host is compared without regard to case; scheme and port strings must match
    // exactly.
    if (proto != protocol_ || !AsciiEqualNoCase(host, targetHost_) || targetPort != targetPort_) {
        // Credentials given for one origin are not offered to another; the target's own URL
        // may carry its own.
        Username.clear();
        Password.clear();
    }
    return target;
}

// Returns true when the request must end here: an empty location, or more than maxRelocations
// calls with a location. Otherwise it returns TargetRefused's verdict on the target's scheme, host
// and port.
bool THttpCli::RelocationRefused()
{
    // Each call with a location counts: with relocations_ at 20 before the call, the increment
    // makes 21, which is past the limit and refuses.
    if (!location_.empty() && ++relocations_ <= maxRelocations) {
        std::string proto, user, pass, host, port, path;
        ParseURL(location_, proto, user, pass, host, port, path);
        return TargetRefused(proto, host, port);
    }
    // The status stays the relocation's.
    requestErrorCode_ = HttpRequestRefused;
    // A 302 reply refused here still reports 302, now with HttpRequestRefused and this reason.
    reasonPhrase_ = location_.empty() ? "Reply relocates to an empty location"
                                      : "Maximum (" + std::to_string(maxRelocations)
                                            + ") relocations followed, the next to " + location_;
    return true;
}

// Undoes what this attempt did to the streams so the next attempt starts afresh. Example:
// RcvdStream size 1500 with rcvdCount_ 500 is cut back to 1000, with its position at the new end.
// SendStream goes back by the body bytes already sent.
void THttpCli::CleanStreams()
{
    if (RcvdStream && rcvdCount_ > 0) {
        RcvdStream->cut(RcvdStream->size() - rcvdCount_);
        RcvdStream->setPosition(RcvdStream->size());
    }
    if (SendStream && bodySentCount_ > 0)
        SendStream->seek(-bodySentCount_);
    // Zeroed so that a second call changes neither stream.
    rcvdCount_ = 0;
    bodySentCount_ = 0;
}

void THttpCli::StartRelocation()
{
    CleanStreams();
    rcvCnt_ = 0;
    headerLineCount_ = 0;
    headerBytes_ = 0;
    bodyLineCount_ = 0;
    // A refused relocation ends the request: the connection closes if the reply asked for it,
    // otherwise the client becomes ready for the next request.
    if (RelocationRefused()) {
        locationPending_ = false;
        if (closeReq_)
            ctrlSocket_->CloseDelayed();
        else
            SetReady();
        return;
    }
    // A copy, because location_ is set again from it after InternalClear below.
    const std::string target = location_;
    std::string proto, user, pass, host, port, path;
    ParseURL(target, proto, user, pass, host, port, path);
    // Without a proxy the target's host and port (80 when absent) must match the open connection.
    // Through a proxy the connection is the proxy's, so hostName_ and port_ are compared instead.
    const bool sameConnection = (Proxy.empty() ? host == connHostName_ && (port.empty() ? "80" : port) == connPort_
                                               : hostName_ == connHostName_ && port_ == connPort_)
                                && proto == connProtocol_;
    if (sameConnection && !closeReq_ && connected_ && ctrlSocket_->State() == wsConnected) {
        fire(OnLocationChange, this);
        InternalClear();
        location_ = target;
        SetupTarget(target);
        // A relocated POST is repeated as a GET, with no body.
        if (requestType_ == httpPOST)
            requestType_ = httpGET;
        PostLogin();
        return;
    }
    // The close then continues the relocation in LocationSessionClosed instead of ending the
    // request.
    ctrlSocket_->OnSessionClosed = [this](TCustomWSocket*, std::uint16_t e) { LocationSessionClosed(e); };
    ctrlSocket_->CloseDelayed();
}

void THttpCli::LocationSessionClosed(std::uint16_t ErrCode)
{
    // Put back first, so any later close of the new connection takes the normal path.
    ctrlSocket_->OnSessionClosed = [this](TCustomWSocket*, std::uint16_t e) { SocketSessionClosed(e); };
    if (state_ == httpAborting) {
        SocketSessionClosed(ErrCode);
        return;
    }
    connected_ = false;
    locationPending_ = false;
    if (requestType_ == httpPOST)
        requestType_ = httpGET;
    fire(OnLocationChange, this);
    CleanStreams();
    replyHeaderLines_.clear();
    headerLineCount_ = 0;
    headerBytes_ = 0;
    bodyLineCount_ = 0;
    contentLength_ = -1;
    contentType_.clear();
    statusCode_ = 0;
    transferEncoding_.clear();
    // A request sent as HTTP/1.0 starts out expecting the connection to close.
    closeReq_ = requestVer_ == "1.0";
    SetupTarget(location_);
    PostLogin();
}

// Moves both authentication states on by this reply's status, then answers a 401 or 407 that
// offers Basic when credentials are set. Example: once credentials are sent (basicMsg1), a 200
// makes the state basicDone, and a later 401 turns it back to basicNone so they are sent anew.
void THttpCli::PrepareBasicAuth(bool& Retrying)
{
    if (Options.count(httpoNoBasicAuth))
        return;
    if (serverAuthState_ == basicMsg1 && statusCode_ != 401)
        serverAuthState_ = basicDone;
    else if (serverAuthState_ == basicDone && statusCode_ == 401)
        serverAuthState_ = basicNone;
    if (proxyAuthState_ == basicMsg1 && statusCode_ != 407) {
        proxyAuthState_ = basicDone;
    } else if (proxyAuthState_ == basicDone && statusCode_ == 407) {
        proxyAuthState_ = basicNone;
        serverAuthState_ = basicNone;
    }
    // Any authenticate value that starts with "Basic", in any case, counts.
    const auto offersBasic = [this] {
        for (auto entry = authenticateList_.rbegin(); entry != authenticateList_.rend(); ++entry)
            if (platform::AsciiStartsWithNoCase(*entry, "Basic"))
                return true;
        return false;
    };
    // User name and password must both be non-empty.
    if (statusCode_ == 401 && !Username.empty() && !Password.empty() && offersBasic()) {
        Retrying = true;
        StartAuthBasic();
    } else if (statusCode_ == 407 && !ProxyUsername.empty() && !ProxyPassword.empty() && offersBasic()) {
        Retrying = true;
        StartProxyAuthBasic();
    }
}

void THttpCli::StartAuthBasic()
{
    AnswerBasic(serverAuthState_, basicAuthNormal, "Unexpected AuthBasicState");
}

void THttpCli::StartProxyAuthBasic()
{
    AnswerBasic(proxyAuthState_, basicAuthProxy, "Unexpected ProxyAuthBasicState");
}

// On the first refusal it resends the request with credentials; on a second refusal it ends the
// request with that refusal.
void THttpCli::AnswerBasic(THttpBasicState& AuthState, TBasicAuthType Type, const char* Unexpected)
{
    if (AuthState == basicNone) {
        authType_ = Type;
        CleanStreams();
        rcvCnt_ = 0;
        // docName_ survives InternalClear, so the document keeps its name.
        const std::string docName = docName_;
        InternalClear();
        docName_ = docName;
        // SendRequest adds the Authorization or Proxy-Authorization header only while the matching
        // state is basicMsg1, so this is set before PostLogin.
        AuthState = basicMsg1;
        PostLogin();
    } else if (AuthState == basicMsg1) {
        // The credentials were refused: the request ends with the refusal.
        authenticateList_.clear();
        AuthState = basicNone;
        TriggerRequestDone();
    } else {
        // PrepareBasicAuth turns basicDone into basicNone on the matching status before calling,
        // which leaves no other expected state here.
        throw EHttpException(Unexpected, 6);
    }
}
