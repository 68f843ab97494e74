#pragma once

// Taking URLs apart and the percent and hexadecimal codings they use. Positions are
// 1-based, 0 meaning "not found".

#include <cstdint>
#include <string>
#include <string_view>

// A URL or a reference relative to one, split as RFC 3986 splits it; a fragment is dropped.
struct UrlReference {
    std::string scheme; // lower-cased; empty when there is none
    bool hasAuthority = false;
    std::string authority;
    std::string path;
    bool hasQuery = false;
    std::string query;
};
UrlReference SplitUrlReference(std::string_view Text);

// The URL that Reference names when read against the absolute URL Base (RFC 3986 section 5.2:
// merged paths, dot segments removed, query-only and network-path references), without fragment.
std::string ResolveUrlReference(const std::string& Base, const std::string& Reference);
std::string RemoveDotSegments(std::string_view Path);

// Splits URL into its parts. Path comes in as the document the URL is relative to (for a
// path, a query, "./x" and "../x") and goes out as the URL's path with its query, dot
// segments removed; every other part is cleared first. A URL without a scheme that is no
// path begins with its host, and "host:port" is no scheme. User name and password, split
// at the first ":" of what comes before the last "@", are percent-decoded; an IPv6 host
// comes without its brackets, and a bracketed host that is no IPv6 literal followed by
// nothing or a port comes whole, brackets included. After a host the path is never empty.
void ParseURL(const std::string& URL, std::string& Proto, std::string& User, std::string& Pass, std::string& Host,
              std::string& Port, std::string& Path);

// Count > 0: position of the Count-th occurrence of Substr in S searched from the left
// (each search resumes one character after the last match); when there are fewer, the
// length of S plus the number of rounds that found nothing. Count < 0: position of the
// |Count|-th occurrence counted from the right, 0 when there are fewer. Count 0: 0.
std::int64_t Posn(const std::string& Substr, const std::string& S, std::int32_t Count);

// Letters and digits as they are, every other byte as "%" and two upper-case hex digits.
std::string UrlEncode(const std::string& S);
// The host as a URL writes it: an IPv6 literal within brackets.
std::string UrlHost(const std::string& Host);
// "%" and two hexadecimal digits give one byte; everything else stays as it is.
std::string PercentDecode(std::string_view S);
// A path and query as a request line carries them: blanks, controls other than CR and LF,
// DEL and bytes above 127 as "%" and two hex digits.
std::string EscapeRequestTarget(std::string_view S);
// Decodes up to the first "&": "%" and two characters give one byte, "+" a blank.
std::string UrlDecode(const std::string& S);

bool IsDigit(char Ch);
bool IsXDigit(char Ch);
int XDigit(char Ch);
// Skips blanks within the first Len characters, then reads hexadecimal digits until a
// non-digit or Len characters; the value wraps at 32 bits.
int htoin(std::string_view Value, int Len);
int htoi2(std::string_view Value);
