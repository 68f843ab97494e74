/*
 * Builds ICMP echo requests and decides whether received bytes answer one. echoRequest writes the
 * 8-byte header and the data, then checksums the whole packet and stores the result big-endian.
 * rawAnswer takes a whole IPv4 packet from a raw socket. It checks and trims the IP header, then
 * accepts either an echo reply that matches the Probe or an error whose quoted IP and ICMP headers
 * match it. datagramReply and datagramErrorAbout make the matching checks for a datagram socket,
 * where the kernel strips the IP header. statusOf turns an answer's type and code into an IP_*
 * status.
 */
#include "platform/icmp/EchoPacket.h"

#include "platform/icmp/IcmpEcho.h"

#include <cstring>

namespace platform::icmp {

namespace {

constexpr std::size_t minIpHeaderSize = 20;
constexpr std::uint8_t icmpProtocol = 1;

// Reads a big-endian 16-bit value, so the bytes 0x12 0x34 give 0x1234; callers make sure at + 1 is
// inside the span.
std::uint16_t word(Bytes bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// An IPv4 address as it stands in a header: network order.
std::uint32_t address(Bytes bytes, std::size_t at)
{
    // memcpy keeps the bytes in stored order, so the result compares directly with
    // Probe::destination, and an unaligned offset is not a problem.
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// The length of a well-formed IPv4 header at the start of packet, or 0.
std::size_t ipHeaderLength(Bytes packet)
{
    // The high nibble of the first byte must be version 4. The low nibble counts 32-bit words:
    // 0x45 gives 20 bytes and 0x4F gives 60. A count below 5, or a header longer than the packet,
    // gives 0.
    if (packet.size() < minIpHeaderSize || (packet[0] >> 4) != 4)
        return 0;
    const std::size_t length = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
    return length >= minIpHeaderSize && length <= packet.size() ? length : 0;
}

// Only these error types quote the datagram that caused them, so only these can be about an echo.
bool isErrorAbout(std::uint8_t type)
{
    return type == destinationUnreachableType || type == sourceQuenchType || type == timeExceededType
           || type == parameterProblemType;
}

} // namespace

std::uint16_t internetChecksum(Bytes bytes)
{
    // Ones' complement sum: big-endian 16-bit words are added in 32 bits, a trailing odd byte
    // counts as the high byte of a word, and carries are folded back in. A sum of 0x1FFFE folds to
    // 0xFFFF, and its complement is 0.
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2)
        sum += word(bytes, i);
    if (i < bytes.size())
        sum += static_cast<std::uint32_t>(bytes[i]) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::vector<std::uint8_t> echoRequest(std::uint16_t identifier, std::uint16_t sequence, Bytes data)
{
    // The vector starts as zeros, so the code and checksum bytes are still 0 when the checksum,
    // which covers its own field, is computed.
    std::vector<std::uint8_t> packet(headerSize + data.size());
    packet[0] = echoRequestType;
    packet[4] = static_cast<std::uint8_t>(identifier >> 8);
    packet[5] = static_cast<std::uint8_t>(identifier);
    packet[6] = static_cast<std::uint8_t>(sequence >> 8);
    packet[7] = static_cast<std::uint8_t>(sequence);
    if (!data.empty())
        std::memcpy(packet.data() + headerSize, data.data(), data.size());
    const std::uint16_t checksum = internetChecksum(packet);
    packet[2] = static_cast<std::uint8_t>(checksum >> 8);
    packet[3] = static_cast<std::uint8_t>(checksum);
    return packet;
}

bool quotesEcho(Bytes quoted, std::optional<std::uint16_t> identifier, std::uint16_t sequence)
{
    // Byte 0 of the quoted header is the type, bytes 4-5 the identifier and bytes 6-7 the
    // sequence.
    return quoted.size() >= headerSize && quoted[0] == echoRequestType && word(quoted, 6) == sequence
           && (!identifier || word(quoted, 4) == *identifier);
}

std::optional<Answer> rawAnswer(Bytes packet, const Probe& probe)
{
    const std::size_t ipLength = ipHeaderLength(packet);
    if (ipLength == 0)
        return std::nullopt;
    // Bytes past the header's total length are padding, not data.
    const std::size_t total = word(packet, 2);
    // The packet is trimmed only when the total length lies between the header length and what
    // arrived. A total that is too small, or larger than the packet, is ignored and the whole
    // buffer is used.
    if (total >= ipLength && total < packet.size())
        packet = packet.first(total);
    const Bytes message = packet.subspan(ipLength);
    if (message.size() < headerSize)
        return std::nullopt;

    Answer answer;
    answer.type = message[0];
    answer.code = message[1];
    // TOS is byte 1 of the outer IP header, TTL byte 8, and the source address starts at byte 12.
    answer.tos = packet[1];
    answer.ttl = packet[8];
    answer.source = address(packet, 12);
    if (answer.type == echoReplyType) {
        if (answer.source != probe.destination || word(message, 4) != probe.identifier
            || word(message, 6) != probe.sequence)
            return std::nullopt;
        answer.data = message.subspan(headerSize);
        return answer;
    }
    if (!isErrorAbout(answer.type))
        return std::nullopt;
    const Bytes inner = message.subspan(headerSize);
    const std::size_t innerLength = ipHeaderLength(inner);
    // ipHeaderLength has already made sure the inner header has at least 20 bytes, so byte 9
    // (protocol) and bytes 16-19 (destination) can be read. The quoted ICMP header must then
    // follow the inner IP header.
    if (innerLength == 0 || inner[9] != icmpProtocol || address(inner, 16) != probe.destination
        || !quotesEcho(inner.subspan(innerLength), probe.identifier, probe.sequence))
        return std::nullopt;
    return answer;
}

std::optional<Answer> datagramReply(Bytes message, std::uint32_t source, const Probe& probe)
{
    // The identifier is not compared, because the kernel chooses it. Type and code stay 0, which
    // is echoReplyType, so statusOf reports success. TTL and TOS are filled in by the caller from
    // ancillary data.
    if (message.size() < headerSize || message[0] != echoReplyType || word(message, 6) != probe.sequence
        || source != probe.destination)
        return std::nullopt;
    Answer answer;
    answer.source = source;
    answer.data = message.subspan(headerSize);
    return answer;
}

bool datagramErrorAbout(Bytes quoted, std::uint32_t quotedDestination, const Probe& probe)
{
    // No identifier is passed, so the quoted sequence and the destination named by the kernel
    // decide.
    return quotedDestination == probe.destination && quotesEcho(quoted, std::nullopt, probe.sequence);
}

std::uint32_t statusOf(std::uint8_t type, std::uint8_t code)
{
    // For example, type 3 code 3 gives IP_DEST_PORT_UNREACHABLE, and a type 3 code not listed
    // falls to IP_DEST_HOST_UNREACHABLE. A type not listed gives IP_GENERAL_FAILURE.
    switch (type) {
    case echoReplyType: return IP_SUCCESS;
    case timeExceededType: return code == 1 ? IP_TTL_EXPIRED_REASSEM : IP_TTL_EXPIRED_TRANSIT;
    case parameterProblemType: return IP_PARAM_PROBLEM;
    case sourceQuenchType: return IP_SOURCE_QUENCH;
    case destinationUnreachableType:
        switch (code) {
        case 0: // network
        case 11: // network, for the type of service
            return IP_DEST_NET_UNREACHABLE;
        case 2: return IP_DEST_PROT_UNREACHABLE;
        case 3: return IP_DEST_PORT_UNREACHABLE;
        case 4: return IP_PACKET_TOO_BIG;
        case 5: return IP_BAD_ROUTE;
        case 9: // the network
        case 10: // the host
        case 13: // a filter
            return IP_DEST_PROHIBITED;
        default: // the host: unknown, isolated, out of precedence
            return IP_DEST_HOST_UNREACHABLE;
        }
    default: return IP_GENERAL_FAILURE;
    }
}

} // namespace platform::icmp
