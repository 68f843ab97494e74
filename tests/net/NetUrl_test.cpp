#include "net/NetUrl.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

namespace {

struct UrlCase {
    const char* url;
    const char* base;
    const char* proto;
    const char* user;
    const char* pass;
    const char* host;
    const char* port;
    const char* path;
};

} // namespace

TEST(NetUrl, ParseUrlTable)
{
    const UrlCase cases[] = {
        // url, incoming path | proto, user, pass, host, port, path
        {"http://user:pw@host.example:8080/a/b?x=1", "", "http", "user", "pw", "host.example", "8080", "/a/b?x=1"},
        {"host.example/x", "", "", "", "", "host.example", "", "/x"},
        {"HTTP://Host.Example/P", "", "http", "", "", "Host.Example", "", "/P"},
        {"svn+ssh://h/p", "", "svn+ssh", "", "", "h", "", "/p"},
        {"bad scheme://h/p", "", "", "", "", "bad scheme", "", "//h/p"},
        // After a host an empty path is "/", before a query too.
        {"http://10.0.0.1:8080", "", "http", "", "", "10.0.0.1", "8080", "/"},
        {"http://host?q=1/2", "", "http", "", "", "host", "", "/?q=1/2"},
        {"http://u@host:81?q", "", "http", "u", "", "host", "81", "/?q"},
        // The user part ends at the last "@"; user and password split at its first ":".
        {"ftp://a@b@host:21/f", "", "ftp", "a@b", "", "host", "21", "/f"},
        {"http://us:er:p@ss@host/", "", "http", "us", "er:p@ss", "host", "", "/"},
        {"http://user:pa:ss@10.0.0.1", "", "http", "user", "pa:ss", "10.0.0.1", "", "/"},
        {"http://:secret@host", "", "http", "", "secret", "host", "", "/"},
        {"http://host:", "", "http", "", "", "host", "", "/"},
        // Percent-coded user names and passwords, IPv6 literals, dot segments, fragments.
        {"http://us%65r:pa%40ss@host/", "", "http", "user", "pa@ss", "host", "", "/"},
        {"http://user:p+a%4@host/", "", "http", "user", "p+a%4", "host", "", "/"},
        {"http://[::1]:8080/x", "", "http", "", "", "::1", "8080", "/x"},
        {"http://u@[fe80::1%25eth0]/", "", "http", "u", "", "fe80::1%25eth0", "", "/"},
        {"http://[::1]/x", "", "http", "", "", "::1", "", "/x"},
        // A bracketed host that is no IPv6 literal alone, or one followed by anything but a
        // port, comes whole for the client to refuse.
        {"http://[::1]x:8080/", "", "http", "", "", "[::1]x:8080", "", "/"},
        {"http://u@[::1/x", "", "http", "u", "", "[::1", "", "/x"},
        {"http://[host]:80/", "", "http", "", "", "[host]:80", "", "/"},
        {"http://h/a/./b/../c?x=../y#frag", "", "http", "", "", "h", "", "/a/c?x=../y"},
        {"http://h/a b#f?g", "", "http", "", "", "h", "", "/a b"},
        // Scheme-less forms.
        {"/only/path?x", "/old", "", "", "", "", "", "/only/path?x"},
        {"localhost:8080/x", "", "", "", "", "localhost", "8080", "/x"},
        {"//host:81/p", "", "", "", "", "host", "81", "/p"},
        {"http:/x", "", "http", "", "", "", "", "/x"},
        {"http:index.html", "", "http", "", "", "", "", "index.html"},
        {"Http:", "", "http", "", "", "", "", ""},
        {"mailto:someone@example.org", "", "mailto", "", "", "", "", "someone@example.org"},
        {"?q", "", "", "", "", "", "", "/?q"},
        {"?q", "/a/b?old", "", "", "", "", "", "/a/b?q"},
        // Relative to the incoming path.
        {"", "/a/b", "", "", "", "", "", ""},
        {"./c", "/a/b/d", "", "", "", "", "", "/a/b/c"},
        {"./c", "d", "", "", "", "", "", "/c"},
        {"../c", "/a/b/d", "", "", "", "", "", "/a/c"},
        {"../../c/../e", "/a/b/d", "", "", "", "", "", "/e"},
        {"../../../../c", "/a/b/d", "", "", "", "", "", "/c"},
        {"../c", "", "", "", "", "", "", "/c"},
    };
    for (const UrlCase& c : cases) {
        std::string proto = "x", user = "x", pass = "x", host = "x", port = "x", path = c.base;
        ParseURL(c.url, proto, user, pass, host, port, path);
        EXPECT_EQ(proto, c.proto) << c.url;
        EXPECT_EQ(user, c.user) << c.url;
        EXPECT_EQ(pass, c.pass) << c.url;
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_EQ(path, c.path) << c.url;
    }
}

// The examples of RFC 3986 section 5.4, against its base.
TEST(NetUrl, ReferencesResolveAsRfc3986Reads)
{
    const std::string base = "http://a/b/c/d;p?q";
    const std::pair<const char*, const char*> cases[] = {{"g:h", "g:h"},
                                                         {"g", "http://a/b/c/g"},
                                                         {"./g", "http://a/b/c/g"},
                                                         {"g/", "http://a/b/c/g/"},
                                                         {"/g", "http://a/g"},
                                                         {"//g", "http://g"},
                                                         {"?y", "http://a/b/c/d;p?y"},
                                                         {"g?y", "http://a/b/c/g?y"},
                                                         {"#s", "http://a/b/c/d;p?q"},
                                                         {"g#s", "http://a/b/c/g"},
                                                         {"", "http://a/b/c/d;p?q"},
                                                         {".", "http://a/b/c/"},
                                                         {"..", "http://a/b/"},
                                                         {"../..", "http://a/"},
                                                         {"../../../../g", "http://a/g"},
                                                         {"/./g", "http://a/g"},
                                                         {"/../g", "http://a/g"},
                                                         {"g.", "http://a/b/c/g."},
                                                         {"..g", "http://a/b/c/..g"},
                                                         {"./../g", "http://a/b/g"},
                                                         {"./g/.", "http://a/b/c/g/"},
                                                         {"g/../h", "http://a/b/c/h"},
                                                         {"g;x=1/../y", "http://a/b/c/y"},
                                                         {"g?y/./x", "http://a/b/c/g?y/./x"},
                                                         {"http:g", "http:g"},
                                                         {"HTTP://A/B/../C", "http://A/C"},
                                                         {"//[::1]:81/x/../y", "http://[::1]:81/y"}};
    for (const auto& [reference, target] : cases)
        EXPECT_EQ(ResolveUrlReference(base, reference), target) << reference;
    EXPECT_EQ(RemoveDotSegments("a/../../b"), "/b");
    EXPECT_EQ(ResolveUrlReference("http://h", "x"), "http://h/x");
}

TEST(NetUrl, RequestTargetsAndUserNamesDecodeOrEscape)
{
    EXPECT_EQ(EscapeRequestTarget("/a b/%41?x=\xc3\xa9\x7f\t"), "/a%20b/%41?x=%C3%A9%7F%09");
    EXPECT_EQ(EscapeRequestTarget("/a\r\nb"), "/a\r\nb") << "refused when sent, never changed";
    EXPECT_EQ(PercentDecode("pa%40ss%2b+%4%zz%"), "pa@ss++%4%zz%");
}

TEST(NetUrl, PosnCountsFromEitherEnd)
{
    EXPECT_EQ(Posn("/", "a/b/c", -1), 4);
    EXPECT_EQ(Posn("/", "a/b/c", -2), 2);
    EXPECT_EQ(Posn("/", "a/b/c", -3), 0);
    EXPECT_EQ(Posn("/", "abc", -1), 0);
    EXPECT_EQ(Posn("/", "a/b/c", 0), 0);
    EXPECT_EQ(Posn("/", "a/b/c", 1), 2);
    EXPECT_EQ(Posn("/", "a/b/c", 2), 4);
    // Missing occurrences: the length plus one per round that found nothing.
    EXPECT_EQ(Posn("/", "a/b/c", 3), 6);
    EXPECT_EQ(Posn("/", "a/b/c", 5), 8);
    EXPECT_EQ(Posn("", "abc", 2), 5);
    EXPECT_EQ(Posn("", "abc", -1), 0);
    // Occurrences may overlap: each search resumes one character after a match.
    EXPECT_EQ(Posn("aa", "aaaa", 3), 3);
    EXPECT_EQ(Posn("aa", "aaaa", -1), 3);
    EXPECT_EQ(Posn("aa", "aaaa", -3), 1);
    EXPECT_EQ(Posn("ab", "abab", -2), 1);
    // Extreme counts answer at once and do not overflow.
    EXPECT_EQ(Posn("/", "abc", INT_MAX), 3LL + INT_MAX);
    EXPECT_EQ(Posn("/", "a/c", INT_MIN), 0);
}

TEST(NetUrl, PercentEncodingRoundTrips)
{
    EXPECT_EQ(UrlEncode("a b&c"), "a%20b%26c");
    EXPECT_EQ(UrlEncode(std::string("\x00\xff-_.~", 6)), "%00%FF%2D%5F%2E%7E");
    EXPECT_EQ(UrlDecode("a+b%41&c"), "a bA");
    EXPECT_EQ(UrlDecode("%4a%4A"), "JJ");
    // A "%" without two characters after it stays as it is.
    EXPECT_EQ(UrlDecode("50%"), "50%");
    EXPECT_EQ(UrlDecode("5%4"), "5%4");
    EXPECT_EQ(UrlDecode("%4&1"), "%4");

    std::mt19937 gen(5);
    for (int trial = 0; trial < 200; ++trial) {
        std::string bytes(gen() % 40, '\0');
        for (char& c : bytes)
            c = static_cast<char>(gen());
        const std::string encoded = UrlEncode(bytes);
        ASSERT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789%"),
                  std::string::npos);
        ASSERT_EQ(UrlDecode(encoded), bytes);
    }
}

TEST(NetUrl, HexadecimalHelpers)
{
    EXPECT_TRUE(IsDigit('0') && IsDigit('9') && !IsDigit('a') && !IsDigit('/'));
    EXPECT_TRUE(IsXDigit('a') && IsXDigit('F') && !IsXDigit('g') && !IsXDigit('G'));
    EXPECT_EQ(XDigit('7'), 7);
    EXPECT_EQ(XDigit('a'), 10);
    EXPECT_EQ(XDigit('F'), 15);
    EXPECT_EQ(htoin("  1F", 4), 31);
    EXPECT_EQ(htoin("  1F", 3), 1);
    EXPECT_EQ(htoin("1F", 9), 31);
    EXPECT_EQ(htoin("7g3", 3), 7);
    EXPECT_EQ(htoin("1F", 0), 0);
    EXPECT_EQ(htoin("1F", -1), 0);
    EXPECT_EQ(htoin("FFFFFFFF", 8), -1);
    EXPECT_EQ(htoin("100000001", 9), 1);
    EXPECT_EQ(htoi2("ff7"), 255);
}
