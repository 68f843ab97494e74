/*
 * Checks the Windows Sockets compatibility helpers: the loader's reference counting and entry
 * point lookup, error texts, parsing of dotted IPv4 and bracketed or bare IPv6 literals, and
 * resolving ports, protocols and hosts. Failures are compared by their full message through
 * raised. The loader test relies on running before anything else has loaded the library.
 */
#include "net/WSocketErrors.h"
#include "net/WSocketHelpers.h"
#include "net/WSocketLoader.h"
#include "net/WSocketTestSupport.h"

#include <string>

using wsockettest::dotted;
using wsockettest::raised;

// First, while nothing else has loaded the library.
TEST(WSocketLoader, TheLibraryStaysWhileASocketLivesAndComesBackForTheNext)
{
    // Counting a socket does not load the library; the first real call does, and the count then
    // reads 1.
    EXPECT_FALSE(WSocketLoaded());
    WSocketAddSocket();
    EXPECT_FALSE(WSocketLoaded()) << "loaded on the first call, not before";
    const platform::SOCKET s = WSocket_socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_NE(s, platform::INVALID_SOCKET);
    EXPECT_TRUE(WSocketLoaded());
    EXPECT_EQ(WSocketGCount(), 1);
    // The requested version is locked while the library is loaded, but asking for 1 again is
    // accepted.
    EXPECT_FALSE(WSocketSetReqVerHigh(2)) << "the version cannot change while loaded";
    EXPECT_TRUE(WSocketSetReqVerHigh(1));
    WSocket_closesocket(s);
    // Closing the socket and removing its count brings the count to zero and unloads the library.
    WSocketRemoveSocket();
    EXPECT_FALSE(WSocketLoaded());
    EXPECT_EQ(WSocketGCount(), 0);

    platform::WSADATA info;
    // WinsockInfo reports version 1.1 and status Running.
    WinsockInfo(info);
    EXPECT_EQ(info.wVersion, platform::MAKEWORD(1, 1));
    EXPECT_EQ(info.szSystemStatus, "Running");
    EXPECT_FALSE(WSocketLoaded()) << "info alone keeps nothing loaded";

    // A forced load holds one count until it is cancelled.
    WSocketForceLoadWinsock();
    EXPECT_TRUE(WSocketLoaded());
    EXPECT_EQ(WSocketGCount(), 1);
    WSocketCancelForceLoadWinsock();
    EXPECT_FALSE(WSocketLoaded());
    EXPECT_EQ(WSocketGCount(), 0);
}

TEST(WSocketLoader, EntryPointsAreFoundByNameInTheirLibrary)
{
    // An empty name yields nullptr rather than an error.
    EXPECT_EQ(WSocketGetProc(""), nullptr);
    // socket resolves to this library's own WSocket_socket.
    EXPECT_EQ(WSocketGetProc("socket"), reinterpret_cast<WSocketProc>(&WSocket_socket));
    EXPECT_NE(WSocket2GetProc("WSAIoctl"), nullptr);
    // WSAIoctl is found only through WSocket2GetProc; the first lookup raises, naming both the
    // entry point and wsock32.dll.
    EXPECT_EQ(raised([] { WSocketGetProc("WSAIoctl"); }), "Procedure WSAIoctl not found in wsock32.dll Error #2");
    EXPECT_EQ(raised([] { WSocket2GetProc("bogus"); }), "Procedure bogus not found in ws2_32.dll Error #2");
    // Leaves nothing loaded for later tests.
    WSocketUnloadWinsock();
    EXPECT_FALSE(WSocketLoaded());
}

TEST(WSocketErrors, TextsAndTheExceptionFormat)
{
    // Known codes map to their text. Codes with no entry, such as 10001 and 2, give Not a WinSock
    // error.
    EXPECT_EQ(WSocketErrorDesc(0), "No Error");
    EXPECT_EQ(WSocketErrorDesc(10035), "Operation would block");
    EXPECT_EQ(WSocketErrorDesc(10047), "Address family not supported by protocol family");
    EXPECT_EQ(WSocketErrorDesc(10058), "Can't send after socket shutdown");
    EXPECT_EQ(WSocketErrorDesc(10093), "WinSock not initialized");
    EXPECT_EQ(WSocketErrorDesc(11004), "No Data");
    EXPECT_EQ(WSocketErrorDesc(10001), "Not a WinSock error");
    EXPECT_EQ(WSocketErrorDesc(2), "Not a WinSock error");
    // The exception format is the code and function, then CR LF, then the description.
    EXPECT_EQ(WSocketErrorText(10057, "Send"), "Error 10057 in function Send\r\nSocket is not connected");
}

TEST(WSocketIsDottedIP, AcceptsFourPartsUpTo255WithBlanksAround)
{
    // Spaces around the address and leading zeros are allowed, as long as there are exactly four
    // parts and each is at most 255.
    const char* const dotted[] = {"192.168.0.1", "  192.168.0.1  ", "0.0.0.0", "255.255.255.255",
                                  "10.0.0.1 ", " 1.2.3.4", "001.002.003.004", "127.0.0.1"};
    for (const char* text : dotted)
        EXPECT_TRUE(WSocketIsDottedIP(text)) << text;
    // Tabs do not count as blanks here. Extra dots, empty parts, signs, letters, inner spaces or
    // an oversized part all fail.
    const char* const notDotted[] = {
        "192.168.0", "192.168.0.256", "192.168.0.1.", ".1.2.3.4", "1.2.3.4.5", "", " ", "1..2.3",
        "1.2.3.", "a.b.c.d", "1.2.3.4x", "1.2.3.4 x", "256.1.1.1", "1.2.3.1000", "1.2 .3.4", "localhost",
        "1.2.3.-4", "1,2,3,4", "99999999999.1.1.1", "\t1.2.3.4", "1.2.3.4\t",
    };
    for (const char* text : notDotted)
        EXPECT_FALSE(WSocketIsDottedIP(text)) << '"' << text << '"';
}

TEST(WSocketIPv6Literal, BareOrBracketedWithBlanksAround)
{
    // Turns a parse into text: the address goes into a sockaddr_in6 with port 8080 and is
    // formatted back, or the result is "none" when nothing parses.
    const auto text = [](const std::string& literal) {
        const auto address = WSocketIPv6Literal(literal);
        if (!address)
            return std::string("none");
        sockaddr_storage record{};
        auto& v6 = reinterpret_cast<sockaddr_in6&>(record);
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = *address;
        v6.sin6_port = htons(8080);
        return WSocketAddressText(record) + " " + std::to_string(WSocketAddressPort(record));
    };
    EXPECT_EQ(text("::1"), "::1 8080");
    EXPECT_EQ(text(" [::1] "), "::1 8080");
    // The output is the lowercase compressed form.
    EXPECT_EQ(text("2001:DB8:0:0::7"), "2001:db8::7 8080");
    EXPECT_EQ(text("::ffff:127.0.0.1"), "::ffff:127.0.0.1 8080");
    // Brackets must form one pair around the whole literal. IPv4 text, names, zone suffixes, nine
    // groups and a trailing port all fail.
    const char* const notLiterals[] = {"", "[]", "[::1", "::1]", "[[::1]]", "127.0.0.1", "localhost", "::1x",
                                       "fe80::1%25lo", "1:2:3:4:5:6:7:8:9", "[::1]:80"};
    for (const char* literal : notLiterals)
        EXPECT_EQ(text(literal), "none") << '"' << literal << '"';
}

TEST(WSocketResolve, PortsByNumberOrServiceName)
{
    // Names and numbers both resolve and blanks are trimmed. Digits followed by other text keep
    // the digits, so 8080x gives 8080.
    EXPECT_EQ(WSocketResolvePort("ftp", "tcp"), 21);
    EXPECT_EQ(WSocketResolvePort(" http ", " tcp "), 80);
    EXPECT_EQ(WSocketResolvePort("8080x", "tcp"), 8080);
    EXPECT_EQ(WSocketResolvePort("0", "udp"), 0);
    EXPECT_EQ(raised([] { WSocketResolvePort("", "tcp"); }), "WSocketResolvePort: Invalid Port.");
    // Both 32 digits and 65536 fall outside the port range.
    EXPECT_EQ(raised([] { WSocketResolvePort(std::string(32, '1'), "tcp"); }), "WSocketResolvePort: Invalid Port.");
    EXPECT_EQ(raised([] { WSocketResolvePort("65536", "tcp"); }), "WSocketResolvePort: Invalid Port.");
    EXPECT_EQ(raised([] { WSocketResolvePort("21", ""); }), "WSocketResolvePort: Invalid Proto.");
    EXPECT_EQ(raised([] { WSocketResolvePort("nosuchservice", "tcp"); }),
              "WSocketResolvePort: Cannot convert port 'nosuchservice', Error #11004");
}

TEST(WSocketResolve, ProtocolsByNumberOrName)
{
    // Protocol names match ignoring case and blanks, and numbers pass through, so 1 and icmp give
    // the same value.
    EXPECT_EQ(WSocketResolveProto(" UDP "), 17);
    EXPECT_EQ(WSocketResolveProto("raw"), 255);
    EXPECT_EQ(WSocketResolveProto("tcp"), 6);
    EXPECT_EQ(WSocketResolveProto("1"), 1);
    EXPECT_EQ(WSocketResolveProto("icmp"), 1);
    EXPECT_EQ(raised([] { WSocketResolveProto(""); }), "WSocketResolveProto: Invalid Protocol.");
    EXPECT_EQ(raised([] { WSocketResolveProto("nosuchproto"); }),
              "WSocketResolveProto: Cannot convert protocol 'nosuchproto', Error #11004");
}

TEST(WSocketResolve, DottedHostsConvertWithoutALookup)
{
    EXPECT_EQ(dotted(WSocketResolveHost("10.0.0.1")), "10.0.0.1");
    EXPECT_EQ(dotted(WSocketResolveHost("  10.0.0.1  ")), "10.0.0.1");
    // Octal parts, as Windows Sockets reads them.
    EXPECT_EQ(dotted(WSocketResolveHost("010.0.0.1")), "8.0.0.1");
    // All bits set is a valid result here and raises nothing.
    EXPECT_EQ(WSocketResolveHost("255.255.255.255"), 0xFFFFFFFFu);
    // 09 contains a digit that is not octal, so it is refused rather than read as 9.
    EXPECT_EQ(raised([] { WSocketResolveHost("09.0.0.1"); }), "WSocketResolveHost: '09.0.0.1' Invalid IP address.");
    EXPECT_EQ(raised([] { WSocketResolveHost(""); }), "WSocketResolveHost: '' Invalid Hostname.");
    const std::string tooLong(257, 'a');
    // 257 characters is too long for a host name, and the error quotes the whole name.
    EXPECT_EQ(raised([&] { WSocketResolveHost(tooLong); }), "WSocketResolveHost: '" + tooLong + "' Invalid Hostname.");
    EXPECT_EQ(raised([] { WSocketGetHostByName(""); }), "WSocketGetHostByName: Invalid Hostname.");
    EXPECT_EQ(raised([] { WSocketGetHostByAddr(""); }), "WSocketGetHostByAddr: Invalid address.");
}
