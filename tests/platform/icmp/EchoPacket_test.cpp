/*
 * Tests the packet matching behind the ICMP echo calls. rawAnswer takes a whole IPv4 packet from a
 * raw socket and returns the reply or router error that answers one Probe, which holds a
 * destination, an identifier and a sequence. datagramReply and datagramErrorAbout do the same for
 * bare ICMP messages from a datagram socket, where the sender's address comes separately.
 * icmpMessage, ipPacket and errorAbout build these packets byte by byte. The last test drives
 * IcmpCreateFile, IcmpSendEcho and IcmpCloseHandle directly to check their failure statuses.
 */
#include "platform/icmp/EchoPacket.h"
#include "platform/icmp/IcmpEcho.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::icmp;

namespace {

using Packet = std::vector<std::uint8_t>;

constexpr std::uint16_t ourId = 0x1234;
constexpr std::uint16_t ourSeq = 7;
const char* const pinged = "192.0.2.9";
// The probe every test matches against. inet_addr yields the address in network byte order, as the
// packet bytes hold it.
const Probe ours{inet_addr(pinged), ourId, ourSeq};

// Checksums are left to the kernel on receipt, so only the type and code need changing.
Packet icmpMessage(std::uint8_t type, std::uint8_t code, std::uint16_t id, std::uint16_t seq, const Packet& body)
{
    // echoRequest builds the request with the identifier, sequence and body. Bytes 0 and 1 of an
    // ICMP message are its type and code.
    Packet message = echoRequest(id, seq, body);
    message[0] = type;
    message[1] = code;
    return message;
}

// An IPv4 packet from source to destination with the given TTL and protocol around payload.
Packet ipPacket(const char* source, std::uint8_t ttl, const Packet& payload, std::uint8_t protocol = 1,
                const char* destination = "10.0.0.7")
{
    // A 20-byte header with no options, followed by the payload.
    Packet packet(20, 0);
    // Version 4 in the high nibble and a header length of 5 words (20 bytes) in the low one.
    packet[0] = 0x45;
    // The type-of-service byte, which an answer must report as its tos.
    packet[1] = 0x10;
    // The total length, stored big-endian at bytes 2 and 3. A 3-byte body gives 20 + 8 + 3 = 31,
    // so 0x00 then 0x1F.
    const auto total = static_cast<std::uint16_t>(20 + payload.size());
    packet[2] = static_cast<std::uint8_t>(total >> 8);
    packet[3] = static_cast<std::uint8_t>(total);
    packet[8] = ttl;
    // Protocol 1 is ICMP. The test with a UDP datagram passes 17.
    packet[9] = protocol;
    const std::uint32_t from = inet_addr(source);
    // Source at offset 12 and destination at offset 16, copied as is because inet_addr is already
    // in network order. The checksum bytes 10 and 11 stay zero.
    std::memcpy(&packet[12], &from, 4);
    const std::uint32_t to = inet_addr(destination);
    std::memcpy(&packet[16], &to, 4);
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

// A router's error about the request it quotes (its IP header and first 8 bytes).
Packet errorAbout(std::uint8_t type, std::uint8_t code, const Packet& quoted)
{
    return ipPacket("10.0.0.1", 63, icmpMessage(type, code, 0, 0, quoted));
}

Packet ourRequest(std::uint16_t id = ourId, std::uint16_t seq = ourSeq, const char* to = pinged)
{
    return ipPacket("10.0.0.7", 1, icmpMessage(echoRequestType, 0, id, seq, {}), 1, to);
}

Probe with(std::uint16_t id, std::uint16_t seq)
{
    // Keeps the pinged destination and changes only the identifier and sequence, so each mismatch
    // is tried alone.
    return Probe{ours.destination, id, seq};
}

} // namespace

TEST(EchoPacket, OnlyAnswersToOurRequestFromThePingedAddressOrAboutItAreTaken)
{
    const Packet reply = ipPacket(pinged, 57, icmpMessage(echoReplyType, 0, ourId, ourSeq, {'a', 'b', 'c'}));
    // A reply is taken only when its source is the pinged address and its identifier and sequence
    // match the probe.
    const auto answer = rawAnswer(reply, ours);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->type, echoReplyType);
    EXPECT_EQ(answer->source, inet_addr(pinged));
    EXPECT_EQ(answer->ttl, 57);
    EXPECT_EQ(answer->tos, 0x10);
    EXPECT_EQ(std::string(answer->data.begin(), answer->data.end()), "abc");

    EXPECT_FALSE(rawAnswer(reply, with(ourId + 1, ourSeq))) << "another program's ping";
    EXPECT_FALSE(rawAnswer(reply, with(ourId, ourSeq + 1))) << "a late reply to an earlier echo";
    EXPECT_FALSE(rawAnswer(ipPacket("203.0.113.66", 57, icmpMessage(echoReplyType, 0, ourId, ourSeq, {})), ours))
        << "a reply forged by someone else on the path";
    EXPECT_FALSE(rawAnswer(ipPacket(pinged, 64, icmpMessage(echoRequestType, 0, ourId, ourSeq, {})), ours))
        << "our own request seen on loopback";

    // A time-exceeded error quoting our request is an answer from the router's address, and it
    // carries no echoed data.
    const auto expired = rawAnswer(errorAbout(timeExceededType, 0, ourRequest()), ours);
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->source, inet_addr("10.0.0.1"));
    EXPECT_TRUE(expired->data.empty());
    EXPECT_TRUE(rawAnswer(errorAbout(destinationUnreachableType, 1, ourRequest()), ours));
    EXPECT_FALSE(rawAnswer(errorAbout(timeExceededType, 0, ourRequest(ourId + 1)), ours));
    EXPECT_FALSE(rawAnswer(errorAbout(timeExceededType, 0, ourRequest(ourId, ourSeq - 1)), ours));
    EXPECT_FALSE(rawAnswer(errorAbout(timeExceededType, 0, ourRequest(ourId, ourSeq, "192.0.2.10")), ours))
        << "an error about a request to another address";
    // The quoted bytes are the same, but protocol 17 in the quoted header means it was not an ICMP
    // request.
    EXPECT_FALSE(
        rawAnswer(errorAbout(timeExceededType, 0,
                             ipPacket("10.0.0.7", 1, icmpMessage(echoRequestType, 0, ourId, ourSeq, {}), 17, pinged)),
                  ours))
        << "a UDP datagram that happens to carry the same bytes";
    EXPECT_FALSE(rawAnswer(errorAbout(5, 0, ourRequest()), ours)) << "a redirect is no answer";

    const Packet request = echoRequest(ourId, ourSeq, Packet{'o', 'd', 'd'});
    // The checksum over the whole request, its own checksum field included, comes to 0.
    EXPECT_EQ(internetChecksum(request), 0) << "a receiver's check of the whole request";
    EXPECT_TRUE(quotesEcho(request, ourId, ourSeq));

    // Datagram sockets: the kernel owns the identifier; the sequence and the sender decide.
    const Packet message = icmpMessage(echoReplyType, 0, 99, ourSeq, {'x'});
    const auto taken = datagramReply(message, inet_addr(pinged), ours);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->data.size(), 1u);
    EXPECT_EQ(taken->source, inet_addr(pinged));
    EXPECT_FALSE(datagramReply(message, inet_addr(pinged), with(ourId, ourSeq + 1)));
    EXPECT_FALSE(datagramReply(message, inet_addr("203.0.113.66"), ours)) << "forged";
    // On a datagram socket an error arrives as the quoted ICMP request alone, with the address it
    // was sent to given beside it.
    const Packet quoted = icmpMessage(echoRequestType, 0, 99, ourSeq, {});
    EXPECT_TRUE(datagramErrorAbout(quoted, inet_addr(pinged), ours));
    EXPECT_FALSE(datagramErrorAbout(quoted, inet_addr("192.0.2.10"), ours));
    EXPECT_FALSE(datagramErrorAbout(quoted, inet_addr(pinged), with(ourId, ourSeq + 1)));
}

TEST(EchoPacket, AFiltersRefusalIsToldApartFromAnUnreachableHost)
{
    // traceroute's !X: network, host and communication administratively prohibited.
    for (const std::uint8_t code : {9, 10, 13})
        EXPECT_EQ(statusOf(destinationUnreachableType, code), IP_DEST_PROHIBITED) << int(code);
    for (const std::uint8_t code : {1, 6, 7, 12})
        EXPECT_EQ(statusOf(destinationUnreachableType, code), IP_DEST_HOST_UNREACHABLE) << int(code);
}

TEST(EchoPacket, TruncatedAndMalformedPacketsAreRefusedWithoutReadingPastThem)
{
    const Packet reply = ipPacket(pinged, 57, icmpMessage(echoReplyType, 0, ourId, ourSeq, {}));
    const Packet error = errorAbout(timeExceededType, 0, ourRequest());
    for (const Packet* whole : {&reply, &error}) {
        // Every shorter prefix of each valid packet is refused, and the whole packet is accepted
        // afterwards.
        for (std::size_t length = 0; length < whole->size(); ++length) {
            // An exact-size copy, so reading one byte too far is caught by the sanitizer.
            const Packet cut(whole->begin(), whole->begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_FALSE(rawAnswer(cut, ours)) << length << " of " << whole->size() << " bytes";
        }
        EXPECT_TRUE(rawAnswer(*whole, ours));
    }
    Packet longHeader = reply;
    longHeader[0] = 0x4F; // claims 60 header bytes, has 28 in all
    EXPECT_FALSE(rawAnswer(longHeader, ours));
    Packet version6 = reply;
    // Version nibble 6 is refused.
    version6[0] = 0x65;
    EXPECT_FALSE(rawAnswer(version6, ours));
    // Anything shorter than the 8-byte ICMP echo header is refused by datagramReply.
    for (std::size_t length = 0; length < 8; ++length)
        EXPECT_FALSE(datagramReply(Packet(length, 0), ours.destination, with(ourId, 0)));

    // Bytes past the IP total length are link padding, not echoed data.
    Packet padded = ipPacket(pinged, 57, icmpMessage(echoReplyType, 0, ourId, ourSeq, {'d'}));
    padded.insert(padded.end(), {0, 0, 0});
    // Three padding bytes follow a one-byte body. The data length comes from the IP total length
    // (29), not from the 32 bytes received.
    EXPECT_EQ(rawAnswer(padded, ours)->data.size(), 1u);
}

TEST(IcmpEcho, BadHandlesAndSmallBuffersFailWithTheirStatus)
{
    const IcmpHandle handle = IcmpCreateFile();
    ASSERT_NE(handle, INVALID_ICMP_HANDLE);
    const char data[8] = "payload";
    // Room for exactly one reply record and the 8 data bytes, filled with 0xEE so any write into
    // it shows.
    std::vector<unsigned char> buffer(sizeof(IcmpEchoReply) + sizeof data, 0xEE);
    auto send = [&](std::size_t bufferSize) {
        return IcmpSendEcho(handle, inet_addr("127.0.0.1"), data, sizeof data, nullptr, buffer.data(),
                            static_cast<std::uint32_t>(bufferSize), 100);
    };
    // One byte short of that, the send fails with no reply. The buffer still holds a whole record,
    // and IP_BUF_TOO_SMALL is written into its Status as well.
    EXPECT_EQ(send(buffer.size() - 1), 0u);
    EXPECT_EQ(IcmpGetLastError(), IP_BUF_TOO_SMALL);
    IcmpEchoReply record;
    std::memcpy(&record, buffer.data(), sizeof record);
    EXPECT_EQ(record.Status, IP_BUF_TOO_SMALL);

    EXPECT_TRUE(IcmpCloseHandle(handle));
    // A second close of the same handle fails.
    EXPECT_FALSE(IcmpCloseHandle(handle));
    // Sending on a closed handle fails with IP_GENERAL_FAILURE.
    EXPECT_EQ(send(buffer.size()), 0u);
    EXPECT_EQ(IcmpGetLastError(), IP_GENERAL_FAILURE);
    const IcmpHandle next = IcmpCreateFile();
    EXPECT_NE(next, handle) << "a closed handle is never handed out again";
    IcmpCloseHandle(next);
}
