/*
 * Sends ICMP echo requests to one target through a platform ICMP handle, either blocking in Ping
 * or split into StartPing and a later TakeReply. The constructor starts the socket layer and opens
 * the handle, and the destructor closes both, so each object holds one startup for its whole life.
 * Both send paths go through PrepareEcho, which resolves the target when SetAddress has marked it
 * unresolved, checks Size and fills the request, and through EchoOptions for TTL and flags. Both
 * end in EndEcho, which keeps the reply record and fires OnEchoReply. lastError_ is set at each
 * stage and is what GetErrorString turns into text.
 */
#include "net/Icmp.h"

#include "net/WSocketErrors.h"
#include "net/WSocketHelpers.h"
#include "net/WSocketLoader.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace platform;

namespace {

// Copied over the start of every echo's data (blanks fill the rest).
constexpr char requestText[] = "Pelvaxon ping: echo request for a trace route";
// Pins the text at 45 bytes without its terminating zero; PrepareEcho copies at most that many, so
// the default Size of 56 leaves 11 trailing blanks.
static_assert(sizeof requestText - 1 == 45);

struct StatusText {
    std::int32_t status;
    const char* text;
};

// Searched front to back by GetErrorString; a status not listed here is shown by its number
// instead.
constexpr StatusText statusTexts[] = {
    {IP_SUCCESS, "No error"},
    {IP_BUF_TOO_SMALL, "Buffer too small"},
    {IP_DEST_NET_UNREACHABLE, "Destination network unreachable"},
    {IP_DEST_HOST_UNREACHABLE, "Destination host unreachable"},
    {IP_DEST_PROT_UNREACHABLE, "Destination protocol unreachable"},
    {IP_DEST_PORT_UNREACHABLE, "Destination port unreachable"},
    {IP_NO_RESOURCES, "No resources"},
    {IP_BAD_OPTION, "Bad option"},
    {IP_HW_ERROR, "Hardware error"},
    {IP_PACKET_TOO_BIG, "Packet too big"},
    {IP_REQ_TIMED_OUT, "Request timed out"},
    {IP_BAD_REQ, "Bad request"},
    {IP_BAD_ROUTE, "Bad route"},
    {IP_TTL_EXPIRED_TRANSIT, "TTL expired in transit"},
    {IP_TTL_EXPIRED_REASSEM, "TTL expired in reassembly"},
    {IP_PARAM_PROBLEM, "Parameter problem"},
    {IP_SOURCE_QUENCH, "Source quench"},
    {IP_OPTION_TOO_BIG, "Option too big"},
    {IP_BAD_DESTINATION, "Bad Destination"},
    {IP_ADDR_DELETED, "Address deleted"},
    {IP_SPEC_MTU_CHANGE, "Spec MTU change"},
    {IP_MTU_CHANGE, "MTU change"},
    {IP_DEST_PROHIBITED, "Communication administratively prohibited"},
    {IP_GENERAL_FAILURE, "General failure"},
    {IP_PENDING, "Pending"},
};

} // namespace

TICMP::TICMP() : ipAddress_(INADDR_NONE)
{
    WSADATA data;
    bool started = false;
    try {
        // A failed startup may show up as a non-zero result or as an exception; both end in the
        // same TICMPException.
        started = WSocket_WSAStartup(MAKEWORD(1, 1), &data) == 0;
    } catch (const ESocketException&) {
    }
    if (!started)
        throw TICMPException("Error initialising Winsock");
    handle_ = IcmpCreateFile();
    if (handle_ == INVALID_ICMP_HANDLE) {
        // The startup succeeded before the handle failed, and a constructor that throws gets no
        // destructor call, so the startup is given back here.
        WSocket_WSACleanup();
        throw TICMPException("Unable to get ping handle");
    }
}

TICMP::~TICMP()
{
    // Undoes the constructor in reverse order: the handle first, then the socket layer.
    IcmpCloseHandle(handle_);
    WSocket_WSACleanup();
}

void TICMP::SetAddress(const std::string& Value)
{
    // Setting the same text again keeps the resolved address, so no new lookup happens.
    if (Value == address_)
        return;
    address_ = Value;
    resolved_ = false;
}

void TICMP::TriggerDisplay(const std::string& Msg)
{
    if (OnDisplay)
        OnDisplay(this, Msg);
}

void TICMP::ResolveAddr()
{
    // A dotted address is used as it is; only text that does not parse goes to the name lookup.
    ipAddress_ = WSocket_inet_addr(address_);
    if (ipAddress_ == INADDR_NONE) {
        std::optional<HostEntry> entry;
        // Stays the error when the lookup returns an entry that has no addresses.
        int error = WSANO_DATA;
        try {
            entry = WSocketGetHostByName(address_);
            if (!entry)
                error = WSocket_WSAGetLastError();
        } catch (const ESocketException&) {
            // A blank or overlong name: nothing to look up.
            error = WSAEINVAL;
        }
        // resolved_ stays false here, so the next PrepareEcho tries the lookup again.
        if (!entry || entry->addresses.empty()) {
            lastError_ = error;
            hostName_.clear();
            hostIP_.clear();
            TriggerDisplay("Unable to resolve " + address_);
            return;
        }
        ipAddress_ = entry->addresses.front();
        hostName_ = entry->name;
    } else {
        hostName_ = address_;
    }
    // Filled from ipAddress_ on both branches, so a dotted input comes back in its normalised
    // form.
    hostIP_ = WSocket_inet_ntoa(in_addr{ipAddress_});
    resolved_ = true;
}

bool TICMP::PrepareEcho(std::vector<char>& request)
{
    // Cleared first, so a stale error from an earlier echo cannot survive a successful send.
    lastError_ = 0;
    if (!resolved_)
        ResolveAddr();
    if (ipAddress_ == INADDR_NONE) {
        lastError_ = IP_BAD_DESTINATION;
        TriggerDisplay("Invalid host address");
        return false;
    }
    // An out-of-range Size fails without an OnDisplay message, unlike a bad address.
    if (Size < 0 || Size > MaxSize) {
        lastError_ = IP_GENERAL_FAILURE;
        return false;
    }
    const auto size = static_cast<std::size_t>(Size);
    // With a Size of 10, only the text's first 10 bytes are copied and no blanks remain.
    request.assign(size, ' ');
    std::memcpy(request.data(), requestText, std::min(size, sizeof requestText - 1));
    return true;
}

IpOptionInformation TICMP::EchoOptions() const
{
    IpOptionInformation options;
    options.Ttl = static_cast<std::uint8_t>(TTL);
    options.Flags = static_cast<std::uint8_t>(Flags);
    return options;
}

std::int32_t TICMP::EndEcho(std::uint32_t replies, const std::vector<unsigned char>& replyBuffer)
{
    // The status is read before anything else can call into the ICMP layer.
    lastError_ = static_cast<std::int32_t>(IcmpGetLastError());
    // Callers size replyBuffer at sizeof(IcmpEchoReply) or more, so this copy stays inside it.
    std::memcpy(&reply_, replyBuffer.data(), sizeof reply_);
    // These pointed into replyBuffer, which is freed when the caller returns.
    reply_.Data = nullptr;
    reply_.Options.OptionsData = nullptr;
    if (OnEchoReply)
        OnEchoReply(this, static_cast<std::int32_t>(replies));
    return static_cast<std::int32_t>(replies);
}

std::int32_t TICMP::Ping()
{
    std::vector<char> request;
    if (!PrepareEcho(request))
        return 0;
    // Room for the reply record plus the echoed data that follows it.
    std::vector<unsigned char> replyBuffer(sizeof(IcmpEchoReply) + request.size(), 0);
    if (OnEchoRequest)
        OnEchoRequest(this);
    const IpOptionInformation options = EchoOptions();
    const std::uint32_t replies = IcmpSendEcho(
        handle_, ipAddress_, request.data(), static_cast<std::uint16_t>(request.size()), &options, replyBuffer.data(),
        static_cast<std::uint32_t>(replyBuffer.size()), static_cast<std::uint32_t>(std::max(Timeout, 0)));
    return EndEcho(replies, replyBuffer);
}

bool TICMP::StartPing()
{
    std::vector<char> request;
    if (!PrepareEcho(request))
        return false;
    if (OnEchoRequest)
        OnEchoRequest(this);
    // Kept so that TakeReply can size its buffer for the data this echo carries back.
    startedSize_ = request.size();
    const IpOptionInformation options = EchoOptions();
    const std::uint32_t status =
        IcmpStartEcho(handle_, ipAddress_, request.data(), static_cast<std::uint16_t>(request.size()), &options,
                      static_cast<std::uint32_t>(std::max(Timeout, 0)));
    if (status == IP_PENDING)
        return true;
    lastError_ = static_cast<std::int32_t>(status);
    // Cleared so that Reply does not still show the previous echo's record.
    reply_ = IcmpEchoReply{};
    reply_.Status = status;
    return false;
}

std::optional<std::int32_t> TICMP::TakeReply()
{
    std::vector<unsigned char> replyBuffer(sizeof(IcmpEchoReply) + startedSize_, 0);
    const std::uint32_t replies =
        IcmpTakeEchoReply(handle_, replyBuffer.data(), static_cast<std::uint32_t>(replyBuffer.size()));
    // Only zero answers together with a pending status mean "still awaited"; any other outcome
    // ends the echo.
    if (replies == 0 && IcmpGetLastError() == IP_PENDING)
        return std::nullopt;
    return EndEcho(replies, replyBuffer);
}

int TICMP::EchoDescriptor() const
{
    return IcmpEchoDescriptor(handle_);
}

std::string TICMP::GetErrorString() const
{
    for (const StatusText& entry : statusTexts)
        if (entry.status == lastError_)
            return entry.text;
    return "ICMP error #" + std::to_string(lastError_);
}
