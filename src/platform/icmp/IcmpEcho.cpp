/*
 * Maps each handle to a channel, a mutex with its own EchoSocket, in one process-wide table. Every
 * call first copies the channel's shared pointer out under the table lock and lets that lock go.
 * It then holds only the channel's lock while sending or taking, so an echo that waits never
 * blocks other handles. Results reach the caller as an IcmpEchoReply record at the start of its
 * buffer with the echoed bytes after it, and each status also becomes the calling thread's last
 * error.
 */
#include "platform/icmp/IcmpEcho.h"

#include "platform/icmp/EchoSocket.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

namespace platform {

namespace {

// Thread-local, so a thread reads only the statuses of its own calls.
thread_local std::uint32_t lastError = IP_SUCCESS;

struct Channel {
    explicit Channel(std::uint16_t identifier) : socket(identifier) {}
    std::mutex lock;
    icmp::EchoSocket socket;
};

// Channels are shared so that closing a handle while another thread echoes on it only drops the
// table's reference; the channel lives until that call returns.
struct ChannelTable {
    std::mutex lock;
    // Only ever increased, so an erased handle's number is not handed out again.
    IcmpHandle next = 1;
    std::map<IcmpHandle, std::shared_ptr<Channel>> channels;
};

ChannelTable& table()
{
    // A function-local static, built on first use; C++ runs that initialization once even with
    // several threads.
    static ChannelTable channels;
    return channels;
}

std::shared_ptr<Channel> find(IcmpHandle handle)
{
    ChannelTable& channels = table();
    std::lock_guard guard(channels.lock);
    const auto found = channels.channels.find(handle);
    return found == channels.channels.end() ? nullptr : found->second;
}

// Raw sockets share every ICMP message of the host: each handle's identifier differs from the
// other handles' of this process and, most likely, from other programs'.
std::uint16_t identifierFor(IcmpHandle handle)
{
    // Only the low 16 bits remain. 0x9E37 is odd, so handles less than 65536 apart get different
    // products in those bits, and XOR with the same process ID keeps them different; handle 1
    // gives the process ID XOR 0x9E37.
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(::getpid())
                                      ^ static_cast<std::uint32_t>(handle * 0x9E37));
}

// Writes a record only when the buffer can hold one, with Status set and every other field at its
// default; returns 0, no answers.
std::uint32_t fail(std::uint32_t status, void* replyBuffer, std::uint32_t replySize)
{
    if (replyBuffer && replySize >= sizeof(IcmpEchoReply)) {
        IcmpEchoReply record;
        record.Status = status;
        std::memcpy(replyBuffer, &record, sizeof record);
    }
    lastError = status;
    return 0;
}

// Why an echo cannot be sent through the channel at all; IP_SUCCESS when it can.
std::uint32_t refusal(const Channel* channel, const void* requestData, std::uint16_t requestSize,
                      const IpOptionInformation* options)
{
    // A zero-length request may come with no data pointer.
    if (!channel || (requestSize > 0 && !requestData))
        return IP_GENERAL_FAILURE;
    // Sending IP options is not supported.
    if (options && options->OptionsSize > 0)
        return IP_BAD_OPTION;
    return IP_SUCCESS;
}

bool roomFor(std::uint16_t requestSize, const void* replyBuffer, std::uint32_t replySize)
{
    // For a 32-byte request the buffer must hold the record and 32 bytes, the echo's full size.
    return replyBuffer && replySize >= sizeof(IcmpEchoReply) + requestSize;
}

// The result as the reply record and the data after it; 1 for an answer.
std::uint32_t deliver(const icmp::EchoResult& result, void* replyBuffer, std::uint32_t replySize)
{
    auto* data = static_cast<std::uint8_t*>(replyBuffer) + sizeof(IcmpEchoReply);
    // DataSize has 16 bits, so the room is capped at 65535; callers check roomFor first, so
    // replySize is at least the record's size.
    const std::size_t room = std::min<std::size_t>(replySize - sizeof(IcmpEchoReply), UINT16_MAX);
    // Echoed data longer than the room is cut, and DataSize gives the copied length.
    const std::size_t copied = std::min(result.data.size(), room);
    if (copied > 0)
        std::memcpy(data, result.data.data(), copied);
    IcmpEchoReply record;
    record.Address = result.address;
    record.Status = result.status;
    record.RoundTripTime = result.roundTripMs;
    record.DataSize = static_cast<std::uint16_t>(copied);
    record.Data = data;
    record.Options.Ttl = result.ttl;
    record.Options.Tos = result.tos;
    std::memcpy(replyBuffer, &record, sizeof record);
    lastError = result.status;
    // A time-out or local failure still fills the record, but returns 0.
    return result.answered ? 1 : 0;
}

} // namespace

IcmpHandle IcmpCreateFile()
{
    ChannelTable& channels = table();
    std::lock_guard guard(channels.lock);
    try {
        // The counter is raised only after emplace succeeded, so a bad_alloc leaves both the table
        // and the counter as they were.
        const IcmpHandle handle = channels.next;
        channels.channels.emplace(handle, std::make_shared<Channel>(identifierFor(handle)));
        ++channels.next;
        return handle;
    } catch (const std::bad_alloc&) {
        return INVALID_ICMP_HANDLE;
    }
}

bool IcmpCloseHandle(IcmpHandle handle)
{
    ChannelTable& channels = table();
    std::lock_guard guard(channels.lock);
    // False for an unknown or already closed handle.
    return channels.channels.erase(handle) == 1;
}

std::uint32_t IcmpSendEcho(IcmpHandle handle, std::uint32_t destination, const void* requestData,
                           std::uint16_t requestSize, const IpOptionInformation* options, void* replyBuffer,
                           std::uint32_t replySize, std::uint32_t timeoutMs)
{
    const std::shared_ptr<Channel> channel = find(handle);
    // IP_SUCCESS is 0, so any other status takes this branch.
    if (const std::uint32_t refused = refusal(channel.get(), requestData, requestSize, options))
        return fail(refused, replyBuffer, replySize);
    if (!roomFor(requestSize, replyBuffer, replySize))
        return fail(IP_BUF_TOO_SMALL, replyBuffer, replySize);
    icmp::EchoResult result;
    {
        // Serializes echoes on one handle: a second caller waits for the first echo's answer or
        // time-out.
        std::lock_guard guard(channel->lock);
        result = channel->socket.echo(
            destination, icmp::Bytes(static_cast<const std::uint8_t*>(requestData), requestSize), options, timeoutMs);
    }
    return deliver(result, replyBuffer, replySize);
}

std::uint32_t IcmpStartEcho(IcmpHandle handle, std::uint32_t destination, const void* requestData,
                            std::uint16_t requestSize, const IpOptionInformation* options, std::uint32_t timeoutMs)
{
    const std::shared_ptr<Channel> channel = find(handle);
    // There is no reply buffer here, so a refusal is reported by the return value and the last
    // error only.
    std::uint32_t status = refusal(channel.get(), requestData, requestSize, options);
    if (status == IP_SUCCESS) {
        std::lock_guard guard(channel->lock);
        status = channel->socket.send(
            destination, icmp::Bytes(static_cast<const std::uint8_t*>(requestData), requestSize), options, timeoutMs);
    }
    lastError = status;
    return status;
}

int IcmpEchoDescriptor(IcmpHandle handle)
{
    const std::shared_ptr<Channel> channel = find(handle);
    if (!channel)
        return -1;
    // Under the channel lock, so the read does not race a send that opens the socket.
    std::lock_guard guard(channel->lock);
    return channel->socket.descriptor();
}

std::uint32_t IcmpTakeEchoReply(IcmpHandle handle, void* replyBuffer, std::uint32_t replySize)
{
    const std::shared_ptr<Channel> channel = find(handle);
    if (!channel)
        return fail(IP_GENERAL_FAILURE, replyBuffer, replySize);
    // The request's size is not known here: echoed data beyond the room is cut.
    if (!roomFor(0, replyBuffer, replySize))
        return fail(IP_BUF_TOO_SMALL, replyBuffer, replySize);
    std::optional<icmp::EchoResult> result;
    {
        std::lock_guard guard(channel->lock);
        result = channel->socket.take();
    }
    // No result yet means the echo is still awaited.
    if (!result)
        return fail(IP_PENDING, replyBuffer, replySize);
    return deliver(*result, replyBuffer, replySize);
}

std::uint32_t IcmpGetLastError()
{
    return lastError;
}

bool IcmpEchoPermitted()
{
    // Datagram first, then raw; each socket is opened only as a test and closed at once.
    for (const int type : {SOCK_DGRAM, SOCK_RAW}) {
        const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

} // namespace platform
