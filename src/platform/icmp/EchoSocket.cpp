/*
 * Sends one ICMP echo and waits for its answer. open prefers a datagram ICMP socket, which adds
 * the IP header, owns the identifier and reports router errors through its error queue. When that
 * socket or its options fail, open falls back to a raw socket filtered to the types that can
 * answer. send applies the TTL, TOS and don't-fragment options, moves to the next sequence and
 * records the Probe and the deadline. take then reads without blocking until an answer matches or
 * the deadline passes. echo joins send and take, polling between tries; awaiting_ ties a take to
 * the send before it.
 */
#include "platform/icmp/EchoSocket.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
// After the C library's headers, whose types these use.
#include <linux/errqueue.h>
#include <linux/icmp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace platform::icmp {

namespace {

using Clock = std::chrono::steady_clock;

// An IPv4 packet is at most 64 KiB, so one read never truncates.
constexpr std::size_t bufferSize = 65536;
// A flood of other traffic must not keep an echo past its time-out.
constexpr int readsPerRound = 64;

bool enable(int fd, int level, int option, int value = 1)
{
    return ::setsockopt(fd, level, option, &value, sizeof value) == 0;
}

// Turns a failure of the send itself into a status. EMSGSIZE counts as too big only when
// don't-fragment was asked for.
std::uint32_t localStatus(int error, bool dontFragment)
{
    switch (error) {
    case ENETUNREACH: return IP_DEST_NET_UNREACHABLE;
    case EHOSTUNREACH: return IP_DEST_HOST_UNREACHABLE;
    case EMSGSIZE: return dontFragment ? IP_PACKET_TOO_BIG : IP_GENERAL_FAILURE;
    default: return IP_GENERAL_FAILURE;
    }
}

// One message read with its ancillary data.
struct Message {
    ssize_t length = -1;
    int failure = 0; // errno when length is negative
    sockaddr_in from{};
    std::optional<std::uint8_t> ttl;
    std::uint8_t tos = 0;
    // Filled only from an IP_RECVERR record, which comes with reads from the error queue; offender
    // is the address that sent the ICMP error.
    std::optional<sock_extended_err> error;
    sockaddr_in offender{};
};

// Makes one recvmsg that never blocks and is retried on EINTR. The 512-byte control area holds the
// TTL, the TOS and an error record followed by the offender's address.
Message receive(int fd, std::vector<std::uint8_t>& buffer, int flags)
{
    Message message;
    iovec part{buffer.data(), buffer.size()};
    alignas(cmsghdr) char control[512];
    msghdr header{};
    header.msg_name = &message.from;
    header.msg_namelen = sizeof message.from;
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    do
        message.length = ::recvmsg(fd, &header, flags | MSG_DONTWAIT);
    while (message.length < 0 && errno == EINTR);
    if (message.length < 0) {
        message.failure = errno;
        return message;
    }
    for (cmsghdr* item = CMSG_FIRSTHDR(&header); item; item = CMSG_NXTHDR(&header, item)) {
        if (item->cmsg_level != SOL_IP)
            continue;
        // The payload size is cmsg_len minus the header; each item is checked against the size of
        // what it must hold before it is copied, so a short item is skipped.
        const std::size_t size = item->cmsg_len - CMSG_LEN(0);
        const unsigned char* data = CMSG_DATA(item);
        if (item->cmsg_type == IP_TTL && size >= sizeof(int)) {
            int ttl = 0;
            std::memcpy(&ttl, data, sizeof ttl);
            // The TTL arrives as an int, and its low byte is kept.
            message.ttl = static_cast<std::uint8_t>(ttl);
        } else if (item->cmsg_type == IP_TOS && size >= 1) {
            message.tos = data[0];
        } else if (item->cmsg_type == IP_RECVERR && size >= sizeof(sock_extended_err)) {
            sock_extended_err error{};
            std::memcpy(&error, data, sizeof error);
            message.error = error;
            // The sender of the ICMP error follows the record.
            if (size >= sizeof error + sizeof message.offender)
                std::memcpy(&message.offender, data + sizeof error, sizeof message.offender);
        }
    }
    return message;
}

} // namespace

EchoSocket::~EchoSocket()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool EchoSocket::open()
{
    // An open socket is reused. A failed attempt leaves fd_ negative, so the next send tries
    // again.
    if (fd_ >= 0)
        return true;
    // If any of the three options cannot be set, this socket is closed and a raw one is tried
    // instead.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        // Router errors come through the error queue; the reply's TTL and TOS as ancillary data.
        if (enable(fd, SOL_IP, IP_RECVERR) && enable(fd, SOL_IP, IP_RECVTTL) && enable(fd, SOL_IP, IP_RECVTOS)) {
            fd_ = fd;
            raw_ = false;
            return true;
        }
        ::close(fd);
    }
    fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
        return false;
    // Only the types that can answer an echo reach us; the rest is dropped in the kernel.
    icmp_filter filter{};
    // A set bit drops that type, so every bit is set except those of echo reply and the four error
    // types. The result of setsockopt is not checked; without the filter, rawAnswer still turns
    // down other types.
    filter.data = ~((1u << echoReplyType) | (1u << destinationUnreachableType) | (1u << sourceQuenchType)
                    | (1u << timeExceededType) | (1u << parameterProblemType));
    ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    fd_ = fd;
    raw_ = true;
    return true;
}

bool EchoSocket::applyOptions(const IpOptionInformation* options)
{
    // TTL -1 is the system's default.
    const int ttl = options ? options->Ttl : -1;
    const int tos = options ? options->Tos : 0;
    // IP_PMTUDISC_DO sets DF and refuses to fragment; IP_PMTUDISC_DONT lets the kernel fragment.
    const bool dontFragment = options && (options->Flags & IP_FLAG_DF);
    return enable(fd_, SOL_IP, IP_TTL, ttl) && enable(fd_, SOL_IP, IP_TOS, tos)
           && enable(fd_, SOL_IP, IP_MTU_DISCOVER, dontFragment ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT);
}

EchoResult EchoSocket::echo(std::uint32_t destination, Bytes data, const IpOptionInformation* options,
                            std::uint32_t timeoutMs)
{
    // Any status but IP_PENDING means nothing was sent, and it is returned at once.
    EchoResult failed;
    failed.status = send(destination, data, options, timeoutMs);
    if (failed.status != IP_PENDING)
        return failed;
    for (;;) {
        if (std::optional<EchoResult> result = take())
            return *result;
        // Rounding up keeps poll from waking just before the deadline and spinning. The wait is
        // clamped to poll's int range, and a negative remainder becomes 0, which returns at once.
        // The loop ends when take reports the answer or the time-out.
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
        pollfd ready{fd_, POLLIN, 0};
        ::poll(&ready, 1, static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(remaining.count(), 0, INT_MAX)));
    }
}

std::uint32_t EchoSocket::send(std::uint32_t destination, Bytes data, const IpOptionInformation* options,
                               std::uint32_t timeoutMs)
{
    // Cleared first, so a send that fails leaves no echo pending for take.
    awaiting_ = false;
    if (!open())
        return IP_GENERAL_FAILURE;
    // Large enough for the largest IPv4 packet.
    buffer_.resize(bufferSize);
    if (!applyOptions(options))
        return IP_BAD_OPTION;
    // An error a router reported about an earlier echo must not fail this send.
    int stale = 0;
    socklen_t staleLength = sizeof stale;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &stale, &staleLength);

    // Each send carries a new sequence, so a late answer to an earlier echo fails the comparison
    // with probe_.
    ++sequence_;
    probe_ = Probe{destination, identifier_, sequence_};
    const std::vector<std::uint8_t> packet = echoRequest(identifier_, sequence_, data);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    // Taken before sendto, so the round trip and the deadline both count from just before the
    // send.
    sentAt_ = Clock::now();
    ssize_t sent = 0;
    do
        sent = ::sendto(fd_, packet.data(), packet.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to),
                        sizeof to);
    while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return localStatus(errno, options && (options->Flags & IP_FLAG_DF));
    // The deadline is set only once the request has gone out.
    deadline_ = sentAt_ + std::chrono::milliseconds(timeoutMs);
    awaiting_ = true;
    return IP_PENDING;
}

std::optional<EchoResult> EchoSocket::take()
{
    // With no echo pending, take returns a default-constructed result at once rather than nullopt.
    EchoResult result;
    if (!awaiting_)
        return result;
    if (const std::optional<Answer> answer = takeAnswer()) {
        // Rounded down to whole milliseconds: an answer after 0.9 ms reports 0.
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sentAt_);
        result.answered = true;
        result.status = statusOf(answer->type, answer->code);
        result.address = answer->source;
        result.roundTripMs = static_cast<std::uint32_t>(elapsed.count());
        result.ttl = answer->ttl;
        result.tos = answer->tos;
        result.data.assign(answer->data.begin(), answer->data.end());
    } else if (Clock::now() >= deadline_) {
        result.status = IP_REQ_TIMED_OUT;
    } else {
        return std::nullopt;
    }
    // Cleared so that a second take does not report the same echo again.
    awaiting_ = false;
    return result;
}

std::optional<Answer> EchoSocket::takeAnswer()
{
    // For a datagram socket, the error queue is read first; on a raw socket, errors arrive as
    // ordinary packets and rawAnswer sorts them.
    if (!raw_)
        if (std::optional<Answer> error = takeDatagramError())
            return error;
    return takeReply();
}

std::optional<Answer> EchoSocket::takeDatagramError()
{
    for (int read = 0; read < readsPerRound; ++read) {
        // Each read takes one error off the queue; errors about other echoes are dropped, up to
        // readsPerRound in one call.
        const Message message = receive(fd_, buffer_, MSG_ERRQUEUE);
        if (message.length < 0)
            return std::nullopt;
        // Local errors belong to a send that already failed.
        if (!message.error || message.error->ee_origin != SO_EE_ORIGIN_ICMP
            || !datagramErrorAbout(Bytes(buffer_.data(), static_cast<std::size_t>(message.length)),
                                   message.from.sin_addr.s_addr, probe_))
            continue;
        Answer answer;
        answer.type = message.error->ee_type;
        answer.code = message.error->ee_code;
        // The router or host that sent the error, not the pinged address.
        answer.source = message.offender.sin_addr.s_addr;
        answer.ttl = message.ttl.value_or(0);
        answer.tos = message.tos;
        return answer;
    }
    return std::nullopt;
}

std::optional<Answer> EchoSocket::takeReply()
{
    for (int read = 0; read < readsPerRound; ++read) {
        const Message message = receive(fd_, buffer_, 0);
        if (message.length < 0) {
            // A pending router error is reported once by a read; its message waits in the error queue.
            if (message.failure == EAGAIN)
                return std::nullopt;
            // Any other read failure is skipped, and the next read tries again.
            continue;
        }
        const Bytes bytes(buffer_.data(), static_cast<std::size_t>(message.length));
        std::optional<Answer> answer =
            raw_ ? rawAnswer(bytes, probe_) : datagramReply(bytes, message.from.sin_addr.s_addr, probe_);
        if (!answer)
            continue;
        // A datagram socket shows no IP header, so TTL and TOS come from the ancillary data;
        // rawAnswer has already read them from the header.
        if (!raw_) {
            answer->ttl = message.ttl.value_or(0);
            answer->tos = message.tos;
        }
        return answer;
    }
    return std::nullopt;
}

} // namespace platform::icmp
