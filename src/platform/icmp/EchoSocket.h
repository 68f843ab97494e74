#pragma once

#include "platform/icmp/EchoPacket.h"
#include "platform/icmp/IcmpEcho.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::icmp {

struct EchoResult {
    std::uint32_t status = IP_GENERAL_FAILURE;
    bool answered = false; // an ICMP message answered: an echo reply or a router's error
    std::uint32_t address = 0;
    std::uint32_t roundTripMs = 0;
    std::uint8_t ttl = 0;
    std::uint8_t tos = 0;
    std::vector<std::uint8_t> data;
};

// The socket of one handle. It opens at the first echo, an ICMP datagram socket where the
// system's ping group range allows it, else a raw socket (CAP_NET_RAW); with neither every
// echo fails and the next one tries again. One echo is awaited at a time: sending another
// gives up the one before, whose answer is then never taken for the new one's.
class EchoSocket {
public:
    explicit EchoSocket(std::uint16_t identifier) : identifier_(identifier) {}
    ~EchoSocket();
    EchoSocket(const EchoSocket&) = delete;
    EchoSocket& operator=(const EchoSocket&) = delete;

    // Sends and waits for the answer or the time-out.
    EchoResult echo(std::uint32_t destination, Bytes data, const IpOptionInformation* options, std::uint32_t timeoutMs);

    // The same in two halves, for a caller that waits on descriptor() itself: IP_PENDING when
    // the request went out, else the status of why it did not.
    std::uint32_t send(std::uint32_t destination, Bytes data, const IpOptionInformation* options,
                       std::uint32_t timeoutMs);
    // Reads what has come without waiting: the result once the request was answered or its time
    // is up, none while it is still awaited; a general failure when no request is.
    std::optional<EchoResult> take();
    // Readable whenever something arrived; -1 before the socket opened.
    int descriptor() const { return fd_; }

private:
    bool open();
    bool applyOptions(const IpOptionInformation* options);
    // The answer to the current request, if it came.
    std::optional<Answer> takeAnswer();
    std::optional<Answer> takeDatagramError();
    std::optional<Answer> takeReply();

    int fd_ = -1;
    bool raw_ = false;
    std::uint16_t identifier_;
    std::uint16_t sequence_ = 0;
    Probe probe_;
    bool awaiting_ = false;
    std::chrono::steady_clock::time_point sentAt_;
    std::chrono::steady_clock::time_point deadline_;
    std::vector<std::uint8_t> buffer_;
};

} // namespace platform::icmp
