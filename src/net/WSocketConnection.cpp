// Opening and closing: Connect, Listen, Accept, Dup, Close and Abort.

#include "net/WSocketBase.h"

#include "net/WSocketHelpers.h"
#include "net/WSocketLoader.h"
#include "platform/base/AsciiCase.h"

#include <arpa/inet.h>

using namespace platform;

namespace {

// Connect registers for all five notifications. Listeners leave out FD_CONNECT, and sockets
// adopted by Dup, which are already connected, leave out FD_ACCEPT.
constexpr long connectEvents = FD_READ | FD_WRITE | FD_ACCEPT | FD_CONNECT | FD_CLOSE;
constexpr long listenEvents = FD_READ | FD_WRITE | FD_ACCEPT | FD_CLOSE;
constexpr long dupEvents = FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE;

// Lets bind and connect take a sockaddr_in or sockaddr_in6 as the generic sockaddr. The caller
// passes the size of the matching struct.
template <class Address>
const sockaddr* asAddress(const Address& address)
{
    return reinterpret_cast<const sockaddr*>(&address);
}

// A connection to an IPv6 address leaves from an IPv6 literal, or from any address while
// LocalAddr is left at the IPv4 "any".
sockaddr_in6 localIPv6(const std::string& addr, std::uint16_t port)
{
    sockaddr_in6 local{};
    local.sin6_family = AF_INET6;
    local.sin6_port = htons(port);
    if (addr == "0.0.0.0")
        local.sin6_addr = in6addr_any;
    else if (const auto literal = WSocketIPv6Literal(addr))
        local.sin6_addr = *literal;
    else
        throw ESocketException("Cannot bind a connection to an IPv6 address to the local address '" + addr + "'");
    return local;
}

} // namespace

// Each item is resolved once, guarded by its *Resolved_ flag, except that a listening call works
// out protocol and type every time. Type must be set before the address, because only stream
// connects may use an IPv6 literal. Any ESocketException becomes RaiseException with the prefix,
// and the result is false, so callers stop.
bool TCustomWSocket::Resolve(const std::string& Prefix, bool Listening)
{
    try {
        // "raw_icmp" gives the protocol of "icmp" with SOCK_RAW. substr takes at most 10
        // characters after the prefix.
        if (Listening && platform::AsciiStartsWithNoCase(protoStr_, "raw_")) {
            type_ = SOCK_RAW;
            proto_ = WSocketResolveProto(protoStr_.substr(4, 10));
        } else if (Listening || !protoResolved_) {
            // UDP gives SOCK_DGRAM, and TCP or any listener gives SOCK_STREAM. Anything else, for
            // example "icmp" on a connect, gives SOCK_RAW.
            proto_ = WSocketResolveProto(protoStr_);
            if (proto_ == IPPROTO_UDP)
                type_ = SOCK_DGRAM;
            else
                type_ = proto_ == IPPROTO_TCP || Listening ? SOCK_STREAM : SOCK_RAW;
            protoResolved_ = true;
        }
        if (!portResolved_) {
            // The remote port is kept only in sin_, in network order. Connect copies it into sin6_
            // before an IPv6 connect.
            sin_.sin_port = htons(WSocketResolvePort(portStr_, protoStr_));
            portResolved_ = true;
        }
        // The local port matters only for connects, because Listen binds sin_ directly.
        if (!Listening && !localPortResolved_) {
            localPortNum_ = WSocketResolvePort(localPortStr_, protoStr_);
            localPortResolved_ = true;
        }
        if (!addrResolved_) {
            // An IPv6 literal needs no lookup; listeners and datagrams stay IPv4.
            const auto literal =
                Listening || type_ != SOCK_STREAM ? std::nullopt : WSocketIPv6Literal(addrStr_);
            // addrFamily_ chooses the family passed to socket() and which address struct bind and
            // connect use.
            addrFamily_ = literal ? PF_INET6 : PF_INET;
            if (literal)
                sin6_.sin6_addr = *literal;
            else
                sin_.sin_addr.s_addr = WSocketResolveHost(addrStr_);
            addrResolved_ = true;
        }
        return true;
    } catch (const ESocketException& E) {
        RaiseException(Prefix + E.what());
        return false;
    }
}

bool TCustomWSocket::OpenSocket(const std::string& Where)
{
    // Buffered data is discarded before a new handle is created. closeInvoked_ is cleared so that
    // the next close of this handle fires OnSessionClosed again.
    DeleteBufferedData();
    hSocket_ = WSocket_socket(addrFamily_, type_, proto_);
    if (hSocket_ == INVALID_SOCKET) {
        SocketError(Where);
        return false;
    }
    closeInvoked_ = false;
    return true;
}

// On failure sndBufSize_ keeps its previous value.
bool TCustomWSocket::ReadSendBufferSize()
{
    int size = 0;
    socklen_t length = sizeof size;
    if (WSocket_getsockopt(hSocket_, SOL_SOCKET, SO_SNDBUF, &size, &length) != 0)
        return false;
    sndBufSize_ = size;
    return true;
}

void TCustomWSocket::FailOpening(const std::string& Where)
{
    // The error is saved first and restored after closesocket, which can set its own error. This
    // way SocketError reports the failure that led here, and the handle is already invalid when it
    // does.
    const int error = WSocket_WSAGetLastError();
    WSocket_closesocket(hSocket_);
    hSocket_ = INVALID_SOCKET;
    WSocket_WSASetLastError(error);
    SocketError(Where);
}

bool TCustomWSocket::SetOption(int Level, int Name, int Value, const std::string& Where)
{
    // A failure is reported through SocketError with Where. The socket stays open.
    if (WSocket_setsockopt(hSocket_, Level, Name, &Value, sizeof Value) == 0)
        return true;
    SocketError(Where);
    return false;
}

bool TCustomWSocket::ApplyLinger(int OnOff, int Timeout)
{
    const linger value{OnOff, Timeout};
    if (WSocket_setsockopt(hSocket_, SOL_SOCKET, SO_LINGER, &value, sizeof value) == 0)
        return true;
    SocketError("setsockopt(SO_LINGER)");
    return false;
}

void TCustomWSocket::SetLingerOption()
{
    // wsLingerNoSet leaves the system default in place. Without a handle there is nothing to set,
    // so the call raises.
    if (LingerOnOff == wsLingerNoSet)
        return;
    if (hSocket_ == INVALID_SOCKET) {
        RaiseException("Cannot set linger option at this time");
        return;
    }
    // Lingering with a time-out of 0 is the abortive close: every Close would reset the
    // connection and could lose the last bytes sent. Close stays graceful; Abort resets.
    if (LingerOnOff == wsLingerOn && LingerTimeout == 0)
        return;
    // The time-out is cut to its low 16 bits, so 70000 becomes 4464.
    ApplyLinger(LingerOnOff == wsLingerOn ? 1 : 0, LingerTimeout & 0xFFFF);
}

// Builds the local address in the family chosen by Resolve, binds, and then reads the real address
// back with getsockname. A local port of 0 is therefore replaced in localPortNum_ and
// localPortStr_ by the port the system chose. Failing to resolve, bind or read back raises and
// returns false.
bool TCustomWSocket::BindSocket()
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(localPortNum_);
    sockaddr_in6 local6{};
    try {
        if (addrFamily_ == PF_INET6)
            local6 = localIPv6(localAddr_, localPortNum_);
        else
            local.sin_addr.s_addr = WSocketResolveHost(localAddr_);
    } catch (const ESocketException& E) {
        RaiseException(E.what());
        return false;
    }
    const int bound = addrFamily_ == PF_INET6 ? WSocket_bind(hSocket_, asAddress(local6), sizeof local6)
                                              : WSocket_bind(hSocket_, asAddress(local), sizeof local);
    if (bound != 0) {
        RaiseException("winsock.bind failed, error #" + std::to_string(WSocket_WSAGetLastError()));
        return false;
    }
    sockaddr_storage actual{};
    socklen_t length = sizeof actual;
    if (WSocket_getsockname(hSocket_, reinterpret_cast<sockaddr*>(&actual), &length) != 0) {
        RaiseException("winsock.getsockname failed, error #" + std::to_string(WSocket_WSAGetLastError()));
        return false;
    }
    localPortNum_ = WSocketAddressPort(actual);
    localPortStr_ = std::to_string(localPortNum_);
    return true;
}

void TCustomWSocket::Connect()
{
    // A leftover handle is allowed when the state is wsClosed.
    if (hSocket_ != INVALID_SOCKET && state_ != wsClosed)
        return RaiseException("Connect: Socket already in use");
    if (!portAssigned_)
        return RaiseException("Connect: No Port Specified");
    if (!addrAssigned_)
        return RaiseException("Connect: No IP Address Specified");
    if (!protoAssigned_)
        return RaiseException("Connect: No Protocol Specified");
    // The order is resolve, create the socket, read the send buffer size, enter wsOpened, set
    // options and bind, register events, then connect.
    if (!Resolve("connect: ", false) || !OpenSocket("Connect (socket)"))
        return;
    if (!ReadSendBufferSize())
        return FailOpening("getsockopt(SO_SNDBUF)");

    ChangeState(wsOpened);
    // An OnChangeState handler may have moved the state on. The attempt then ends with WSAEINVAL.
    if (state_ != wsOpened) {
        WSocket_WSASetLastError(WSAEINVAL);
        return SocketError("Connect (Invalid operation in OnChangeState)");
    }

    if (type_ == SOCK_DGRAM) {
        // A datagram socket is always bound, even to port 0, so that it can receive.
        if (!BindSocket())
            return;
        if (MultiCast) {
            // The TTL is set only when it differs from 1. A specific local address also selects
            // the interface that multicast sends go out on.
            if (MultiCastIpTTL != 1 && !SetOption(IPPROTO_IP, IP_MULTICAST_TTL, MultiCastIpTTL,
                                                  "setsockopt(IP_MULTICAST_TTL)"))
                return;
            if (localAddr_ != "0.0.0.0") {
                in_addr interface{};
                interface.s_addr = WSocketResolveHost(localAddr_);
                if (WSocket_setsockopt(hSocket_, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface) != 0)
                    return SocketError("setsockopt(IP_MULTICAST_IF)");
            }
        }
        // Sending to the broadcast address needs SO_BROADCAST on the socket.
        if (sin_.sin_addr.s_addr == INADDR_BROADCAST
            && !SetOption(SOL_SOCKET, SO_BROADCAST, 1, "setsockopt(SO_BROADCAST)"))
            return;
    } else {
        if (!SetOption(SOL_SOCKET, SO_REUSEADDR, 1, "setsockopt(SO_REUSEADDR)"))
            return;
        if (ComponentOptions.contains(wsoTcpNoDelay)
            && !SetOption(IPPROTO_TCP, TCP_NODELAY, 1, "setsockopt(IPPROTO_TCP, TCP_NODELAY)"))
            return;
        SetLingerOption();
        if (!SetOption(SOL_SOCKET, SO_KEEPALIVE, 1, "setsockopt(SO_KEEPALIVE)"))
            return;
        // A stream socket is bound only when a local port or a specific local address was asked
        // for; otherwise connect picks both.
        if ((localPortNum_ != 0 || localAddr_ != "0.0.0.0") && !BindSocket())
            return;
    }

    // Events are registered before connect, so the result of a nonblocking connect arrives as an
    // FD_CONNECT notification.
    if (!SelectEvents(connectEvents))
        return SocketError("WSAAsyncSelect");

    // A datagram socket has no handshake. It goes straight to wsConnected and fires the
    // session-connected event with error 0.
    if (type_ == SOCK_DGRAM) {
        ChangeState(wsConnected);
        TriggerSessionConnectedSpecial(0);
        return;
    }
    // The family and port of sin6_ are filled in from sin_ on every attempt, because Resolve
    // stores the port only in sin_.
    sin6_.sin6_family = AF_INET6;
    sin6_.sin6_port = sin_.sin_port;
    const int connected = addrFamily_ == PF_INET6 ? WSocket_connect(hSocket_, asAddress(sin6_), sizeof sin6_)
                                                  : WSocket_connect(hSocket_, asAddress(sin_), sizeof sin_);
    // On a nonblocking socket, WSAEWOULDBLOCK means the connect is still in progress. The outcome
    // comes later as an event, while the state is wsConnecting.
    if (connected == 0 || WSocket_WSAGetLastError() == WSAEWOULDBLOCK) {
        ChangeState(wsConnecting);
        return;
    }
    // A connect refused at once ends the attempt like one refused later: closed, with the
    // error reported to OnSessionClosed, and then to the caller.
    const int error = WSocket_WSAGetLastError();
    // The error is restored after InternalClose, because OnSessionClosed handlers run inside it
    // and may change the last error.
    lastError_ = error;
    InternalClose(false, static_cast<std::uint16_t>(error));
    WSocket_WSASetLastError(error);
    SocketError("Connect");
}

void TCustomWSocket::Listen()
{
    // Sets WSAEINVAL so that SocketError reports a definite error for a missing setting.
    const auto refuse = [this](const char* what) {
        WSocket_WSASetLastError(WSAEINVAL);
        SocketError(what);
    };
    if (!portAssigned_)
        return refuse("listen: port not assigned");
    if (!protoAssigned_)
        return refuse("listen: protocol not assigned");
    if (!addrAssigned_)
        return refuse("listen: address not assigned");
    if (!Resolve("listen: ", true) || !OpenSocket("socket"))
        return;

    // SO_REUSEADDR is applied only to datagram listeners, and only when ReuseAddr is set.
    if (type_ == SOCK_DGRAM && ReuseAddr) {
        const int on = 1;
        if (WSocket_setsockopt(hSocket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
            return FailOpening("setsockopt(SO_REUSEADDR)");
    }
    // Listeners are always IPv4, since Resolve keeps them so, and they bind the resolved address
    // and port in sin_.
    if (WSocket_bind(hSocket_, asAddress(sin_), sizeof sin_) != 0)
        return FailOpening("Bind");
    ChangeState(wsBound);

    switch (type_) {
    case SOCK_STREAM:
        if (WSocket_listen(hSocket_, ListenBacklog) != 0)
            return SocketError("Listen");
        break;
    case SOCK_DGRAM:
        // Joins the group on the interface of the bound address.
        if (MultiCast) {
            ip_mreq group{};
            group.imr_multiaddr.s_addr = WSocket_inet_addr(MultiCastAddrStr);
            group.imr_interface.s_addr = sin_.sin_addr.s_addr;
            if (WSocket_setsockopt(hSocket_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0)
                return SocketError("setsockopt(IP_ADD_MEMBERSHIP)");
        }
        break;
    case SOCK_RAW:
        if (ComponentOptions.contains(wsoSIO_RCVALL)) {
            const unsigned long on = 1;
            unsigned long returned = 0;
            // On failure the error is saved across Close, whose handlers may overwrite it, before
            // SocketError reports it.
            if (WSocket_WSAIoctl(hSocket_, SIO_RCVALL, &on, sizeof on, nullptr, 0, &returned) != 0) {
                const int error = WSocket_WSAGetLastError();
                Close();
                WSocket_WSASetLastError(error);
                return SocketError("WSAIoctl(SIO_RCVALL)");
            }
        }
        break;
    default:
        return SocketError("Listen: unexpected protocol.");
    }
    // The state becomes wsListening before events are registered. A registration failure is
    // reported through SocketError.
    ChangeState(wsListening);
    if (!SelectEvents(listenEvents))
        SocketError("WSAASyncSelect");
}

SOCKET TCustomWSocket::Accept()
{
    // Accepting is possible only in wsListening. Other states fail with WSAEINVAL.
    if (state_ != wsListening) {
        WSocket_WSASetLastError(WSAEINVAL);
        SocketError("not a listening socket");
        return INVALID_SOCKET;
    }
    socklen_t length = sizeof sin_;
    // accept writes the peer's address into sin_, over the address that was listened on. The new
    // handle is returned and also remembered in lastAccepted_; INVALID_SOCKET is returned after an
    // error has been reported.
    lastAccepted_ = WSocket_accept(hSocket_, reinterpret_cast<sockaddr*>(&sin_), &length);
    if (lastAccepted_ == INVALID_SOCKET)
        SocketError("Accept");
    return lastAccepted_;
}

void TCustomWSocket::Dup(SOCKET NewHSocket)
{
    // Handle 0 is refused along with INVALID_SOCKET.
    if (NewHSocket == 0 || NewHSocket == INVALID_SOCKET) {
        WSocket_WSASetLastError(WSAEINVAL);
        return SocketError("Dup");
    }
    // A handle already in use is closed and the state set to wsClosed without firing
    // OnSessionClosed. A failed closesocket stops the adoption.
    if (state_ != wsClosed) {
        const int result = WSocket_closesocket(hSocket_);
        hSocket_ = INVALID_SOCKET;
        if (result != 0)
            return SocketError("Dup (closesocket)");
        ChangeState(wsClosed);
    }
    hSocket_ = NewHSocket;
    // closeInvoked_ is cleared so that the close of the adopted handle fires OnSessionClosed. The
    // handle then gets the send buffer size, linger option and events of a connected socket.
    closeInvoked_ = false;
    if (!ReadSendBufferSize())
        return SocketError("getsockopt(SO_SNDBUF)");
    SetLingerOption();
    if (!SelectEvents(dupEvents))
        return SocketError("WSAAsyncSelect");
    DupConnected();
}

void TCustomWSocket::DupConnected()
{
    ChangeState(wsConnected);
}

void TCustomWSocket::Close()
{
    // A graceful close: InternalClose shuts down the sending side first, then closes, and reports
    // error 0.
    InternalClose(true, 0);
}

void TCustomWSocket::Abort()
{
    InternalAbort(0);
}

void TCustomWSocket::InternalAbort(std::uint16_t ErrCode)
{
    // Pending DNS work and unsent data are dropped first. Only a connected stream socket gets the
    // zero-time-out linger, and there is no shutdown before the close.
    CancelDnsLookup();
    DeleteBufferedData();
    // A time-out of 0 with lingering on makes the close reset the connection at once.
    if (hSocket_ != INVALID_SOCKET && state_ == wsConnected && type_ == SOCK_STREAM)
        ApplyLinger(1, 0);
    InternalClose(false, ErrCode);
}

void TCustomWSocket::InternalClose(bool bShut, std::uint16_t Error)
{
    // Without a handle, only the state and default values are reset, and OnSessionClosed does not
    // fire.
    if (hSocket_ == INVALID_SOCKET) {
        if (state_ != wsClosed) {
            ChangeState(wsClosed);
            AssignDefaultValue();
        }
        return;
    }
    if (state_ == wsClosed)
        return;
    // SHUT_WR tells the peer no more data will come before the handle is closed.
    if (bShut)
        WSocket_shutdown(hSocket_, SHUT_WR);
    const int result = WSocket_closesocket(hSocket_);
    hSocket_ = INVALID_SOCKET;
    // A failure with WSANOTINITIALISED does not stop the close; the socket is treated as closed.
    if (result != 0 && WSocket_WSAGetLastError() != WSANOTINITIALISED)
        return SocketError("Disconnect (closesocket)");
    ChangeState(wsClosed);
    // closeInvoked_ makes OnSessionClosed fire at most once for each opening. It does not fire at
    // all while the object is being destroyed.
    if (!destroying_ && !closeInvoked_) {
        closeInvoked_ = true;
        TriggerSessionClosed(Error);
    }
    // A handler that opened the socket again keeps what it set up.
    if (hSocket_ == INVALID_SOCKET && state_ == wsClosed) {
        // Any exception from AssignDefaultValue is discarded so that the close completes.
        try {
            AssignDefaultValue();
        } catch (...) {
        }
    }
}

void TCustomWSocket::Shutdown(int How)
{
    // Does nothing without a handle. How is passed through unchanged.
    if (hSocket_ != INVALID_SOCKET)
        WSocket_shutdown(hSocket_, How);
}
