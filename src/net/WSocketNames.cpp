// Name lookups and the addresses of both ends.

#include "net/WSocketBase.h"

#include "net/WSocketHelpers.h"
#include "net/WSocketLoader.h"

#include <arpa/inet.h>

using namespace platform;

namespace {

// Longest address text ReverseDnsLookup accepts; a longer or empty one is refused with WSAEINVAL
// before any lookup starts.
constexpr std::size_t maxHostLength = 256;
// Text the address and port getters return when the socket has no address to report, so callers
// still get a string rather than a failure.
const char* const noAddress = "error";

} // namespace

// Cancels any lookup still in flight and empties both results, so a new lookup starts from nothing
// and a late reply to the old task no longer matches dnsLookupHandle_.
void TCustomWSocket::ForgetLookup()
{
    if (dnsLookupHandle_ != 0) {
        WSocket_WSACancelAsyncRequest(dnsLookupHandle_);
        dnsLookupHandle_ = 0;
    }
    dnsResult_.clear();
    dnsResultList_.clear();
}

// Keeps the task handle of an asynchronous lookup; a zero handle means the lookup could not start,
// and the error reported is whatever Winsock holds at that moment.
void TCustomWSocket::StartLookup(const std::string& What, HANDLE Handle)
{
    if (Handle == 0) {
        RaiseExceptionFmt("%s: can't start DNS lookup, error #%d", What.c_str(), WSocket_WSAGetLastError());
        return;
    }
    dnsLookupHandle_ = Handle;
}

void TCustomWSocket::DnsLookup(const std::string& HostName)
{
    if (HostName.empty()) {
        RaiseException("DNS lookup: invalid host name.");
        TriggerDNSLookupDone(WSAEINVAL);
        return;
    }
    ForgetLookup();
    if (WSocketIsDottedIP(HostName)) {
        // 255.255.255.255 reads as "no address" here and is left to the resolver.
        in_addr address{};
        address.s_addr = WSocket_inet_addr(HostName);
        if (address.s_addr != INADDR_NONE) {
            dnsResult_ = WSocket_inet_ntoa(address);
            dnsResultList_.push_back(dnsResult_);
            TriggerDNSLookupDone(0);
            return;
        }
    }
    // Otherwise the answer arrives later as a WM_ASYNCGETHOSTBYNAME message to this object's
    // window, which reaches WMAsyncGetHostByName.
    StartLookup(HostName, WSocket_WSAAsyncGetHostByName(Handle(), WM_ASYNCGETHOSTBYNAME, HostName));
}

void TCustomWSocket::ReverseDnsLookup(const std::string& HostAddr)
{
    if (HostAddr.empty() || HostAddr.size() > maxHostLength) {
        RaiseException("ReverseDnsLookup: Invalid host name.");
        TriggerDNSLookupDone(WSAEINVAL);
        return;
    }
    ForgetLookup();
    StartLookup(HostAddr,
                WSocket_WSAAsyncGetHostByAddr(Handle(), WM_ASYNCGETHOSTBYADDR, WSocket_inet_addr(HostAddr)));
}

void TCustomWSocket::CancelDnsLookup()
{
    if (dnsLookupHandle_ == 0)
        return;
    const HANDLE task = dnsLookupHandle_;
    // The handle is cleared before cancelling, so a reply already on its way is dropped by the
    // handle check in TakeLookupResult.
    dnsLookupHandle_ = 0;
    if (WSocket_WSACancelAsyncRequest(task) != 0)
        return SocketError("WSACancelAsyncRequest");
    // While destroying_ is set the cancel is silent; otherwise handlers learn of it as a lookup
    // done with WSAEINTR.
    if (!destroying_)
        TriggerDNSLookupDone(WSAEINTR);
}

void TCustomWSocket::WMAsyncGetHostByName(WPARAM WParam, LPARAM LParam)
{
    TakeLookupResult(WParam, LParam, false);
}

void TCustomWSocket::WMAsyncGetHostByAddr(WPARAM WParam, LPARAM LParam)
{
    TakeLookupResult(WParam, LParam, true);
}

void TCustomWSocket::TakeLookupResult(WPARAM WParam, LPARAM LParam, bool Reverse)
{
    const auto task = static_cast<HANDLE>(WParam);
    // Replies whose handle is zero or is not the current lookup, because it was cancelled or
    // replaced, are ignored, so such a lookup reports no second result.
    if (task == 0 || task != dnsLookupHandle_)
        return;
    dnsLookupHandle_ = 0;
    const auto error = static_cast<std::uint16_t>(WSAGETASYNCERROR(LParam));
    const std::optional<HostEntry> entry = takeLookupResult(task);
    if (error == 0 && entry) {
        // A reverse lookup yields the host name; a forward one yields each address in dotted form.
        // dnsResult_ takes the first entry of either.
        if (Reverse) {
            dnsResultList_.push_back(entry->name);
        } else {
            for (const std::uint32_t address : entry->addresses) {
                in_addr dotted{};
                dotted.s_addr = address;
                dnsResultList_.push_back(WSocket_inet_ntoa(dotted));
            }
        }
        if (!dnsResultList_.empty())
            dnsResult_ = dnsResultList_.front();
    }
    // The done event fires on failure too, with the Winsock error taken from LParam and the lists
    // still empty from ForgetLookup.
    TriggerDNSLookupDone(error);
}

// True with Peer filled only while connected and getpeername succeeds; a failing call is reported
// through SocketError naming Where.
bool TCustomWSocket::PeerAddress(sockaddr_storage& Peer, const char* Where)
{
    if (state_ != wsConnected)
        return false;
    socklen_t length = sizeof Peer;
    if (WSocket_getpeername(hSocket_, reinterpret_cast<sockaddr*>(&Peer), &length) == 0)
        return true;
    SocketError(Where);
    return false;
}

std::string TCustomWSocket::GetPeerAddr()
{
    sockaddr_storage peer{};
    return PeerAddress(peer, "GetPeerAddr") ? WSocketAddressText(peer) : noAddress;
}

std::string TCustomWSocket::GetPeerPort()
{
    sockaddr_storage peer{};
    return PeerAddress(peer, "GetPeerPort") ? std::to_string(WSocketAddressPort(peer)) : noAddress;
}

// Returns -1 when not connected, without setting any error; otherwise getpeername's own result.
std::int32_t TCustomWSocket::GetPeerName(sockaddr_in& Name, socklen_t NameLen)
{
    if (state_ != wsConnected)
        return -1;
    return WSocket_getpeername(hSocket_, reinterpret_cast<sockaddr*>(&Name), &NameLen);
}

std::int32_t TCustomWSocket::GetSockName(sockaddr_in& Name, socklen_t& NameLen)
{
    return WSocket_getsockname(hSocket_, reinterpret_cast<sockaddr*>(&Name), &NameLen);
}

// A local address exists only once the socket is bound, connected or listening; in any other state
// getsockname is not called at all.
bool TCustomWSocket::LocalAddress(sockaddr_storage& Local)
{
    socklen_t length = sizeof Local;
    return (state_ == wsBound || state_ == wsConnected || state_ == wsListening)
        && WSocket_getsockname(hSocket_, reinterpret_cast<sockaddr*>(&Local), &length) == 0;
}

std::string TCustomWSocket::GetXAddr()
{
    sockaddr_storage local{};
    return LocalAddress(local) ? WSocketAddressText(local) : noAddress;
}

std::string TCustomWSocket::GetXPort()
{
    sockaddr_storage local{};
    return LocalAddress(local) ? std::to_string(WSocketAddressPort(local)) : noAddress;
}
