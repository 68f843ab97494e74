/*
 * Splits, resolves and encodes URL text. SplitUrlReference cuts a reference into scheme,
 * authority, path and query and drops the fragment. ResolveUrlReference combines a base with a
 * reference through MergePaths and RemoveDotSegments and rebuilds the text with Recompose.
 * ParseURL builds on these to fill protocol, user, password, host, port and path, and reads its
 * Path argument as the base for relative input. The percent and hexadecimal helpers serve the
 * parser and callers alike; Posn is a one-based substring search.
 */
#include "net/NetUrl.h"

#include "platform/base/AsciiCase.h"

#include <algorithm>

namespace {

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The length of the scheme Text begins with, 0 when no ":" ends one before any "/", "?" or "#".
std::size_t SchemeLength(std::string_view text)
{
    // A scheme must begin with a letter.
    if (text.empty() || !IsAsciiLetter(text[0]))
        return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':')
            return i;
        if (!IsAsciiLetter(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.')
            return 0;
    }
    // No ":" at all means no scheme.
    return 0;
}

// "localhost:8080/x" names a host and its port, not a scheme "localhost".
bool PortFollows(std::string_view text, std::size_t schemeLength)
{
    // For "localhost:8080/x" the scheme length is 9, rest is "8080/x" and port is "8080".
    const std::string_view rest = text.substr(schemeLength + 1);
    const std::string_view port = rest.substr(0, rest.find_first_of("/?#"));
    // "mailto:user" has "user" after the colon, not digits, so it keeps its scheme.
    return !port.empty() && std::all_of(port.begin(), port.end(), IsDigit);
}

void SplitAuthority(const std::string& authority, std::string& User, std::string& Pass, std::string& Host,
                    std::string& Port)
{
    // The last "@" is the split, so "a@b:c@host" gives the user part "a@b:c".
    const std::size_t at = authority.rfind('@');
    const std::size_t hostStart = at == std::string::npos ? 0 : at + 1;
    const std::string hostPort = authority.substr(hostStart);
    if (hostPort.starts_with('[')) {
        // An IPv6 literal holds colons of its own: it is the text inside the brackets, and only
        // a port may follow them. Anything else stays whole, brackets and all, for the caller
        // to refuse.
        const std::size_t close = hostPort.find(']');
        // "[::1]:8080" gives the host "::1" and the port "8080"; "[abc]" has no colon inside, so
        // it stays "[abc]".
        const bool literal = close != std::string::npos && hostPort.find(':') < close
                             && (close + 1 == hostPort.size() || hostPort[close + 1] == ':');
        Host = literal ? hostPort.substr(1, close - 1) : hostPort;
        if (literal && close + 1 < hostPort.size())
            Port = hostPort.substr(close + 2);
    } else {
        const std::size_t colon = hostPort.rfind(':');
        // With no colon, substr up to npos keeps the whole text as the host.
        Host = hostPort.substr(0, colon);
        if (colon != std::string::npos)
            Port = hostPort.substr(colon + 1);
    }
    if (at == std::string::npos)
        return;
    const std::string userPart = authority.substr(0, at);
    // Only the first ":" splits, so a password may hold colons of its own.
    const std::size_t split = userPart.find(':');
    User = PercentDecode(userPart.substr(0, split));
    if (split != std::string::npos)
        Pass = PercentDecode(userPart.substr(split + 1));
}

// The base's directory followed by a relative path, as RFC 3986 merges them.
std::string MergePaths(const UrlReference& base, const std::string& path)
{
    // A base with an authority but no path is read as "/".
    if (base.hasAuthority && base.path.empty())
        return "/" + path;
    const std::size_t slash = base.path.rfind('/');
    // The base "/a/b" with "c" gives "/a/c"; a base path with no slash gives the reference's path
    // alone.
    return slash == std::string::npos ? path : base.path.substr(0, slash + 1) + path;
}

// Every byte Keep refuses as "%" and two upper-case hexadecimal digits.
template <typename Keep>
std::string PercentEncode(std::string_view text, Keep keep)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (keep(byte)) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

std::string Recompose(const UrlReference& ref)
{
    // Recompose writes no fragment, because SplitUrlReference never keeps one.
    std::string out = ref.scheme.empty() ? std::string() : ref.scheme + ":";
    if (ref.hasAuthority)
        out += "//" + ref.authority;
    out += ref.path;
    if (ref.hasQuery)
        out += "?" + ref.query;
    return out;
}

} // namespace

UrlReference SplitUrlReference(std::string_view Text)
{
    UrlReference ref;
    // The fragment is cut first, so a "?" or "/" inside it cannot be taken for a query or a path.
    Text = Text.substr(0, Text.find('#'));
    if (const std::size_t length = SchemeLength(Text); length > 0) {
        // Scheme names are compared case-blind, so they are stored in lower case.
        ref.scheme = platform::AsciiLowerCase(std::string(Text.substr(0, length)));
        Text.remove_prefix(length + 1);
    }
    if (Text.starts_with("//")) {
        // The authority runs from after "//" to the first "/" or "?", or to the end.
        const std::size_t end = std::min(Text.find_first_of("/?", 2), Text.size());
        ref.hasAuthority = true;
        ref.authority = Text.substr(2, end - 2);
        Text.remove_prefix(end);
    }
    const std::size_t query = Text.find('?');
    ref.path = Text.substr(0, query);
    if (query != std::string_view::npos) {
        ref.hasQuery = true;
        ref.query = Text.substr(query + 1);
    }
    return ref;
}

std::string RemoveDotSegments(std::string_view Path)
{
    std::string out;
    // Removes the last segment and its slash; with no slash it empties the output.
    const auto dropLastSegment = [&out] {
        const std::size_t slash = out.rfind('/');
        out.erase(slash == std::string::npos ? 0 : slash);
    };
    while (!Path.empty()) {
        if (Path.starts_with("../") || Path.starts_with("./")) {
            // A leading "../" or "./" is dropped with nothing written.
            Path.remove_prefix(Path.find('/') + 1);
        } else if (Path.starts_with("/./") || Path == "/.") {
            // "/./x" becomes "/x" and a final "/." becomes "/".
            Path = Path.size() == 2 ? "/" : Path.substr(2);
        } else if (Path.starts_with("/../") || Path == "/..") {
            // For "/a/b/../c", out is "/a/b" when "/../c" is reached; it becomes "/c" and out
            // "/a", giving "/a/c" at the end.
            Path = Path.size() == 3 ? "/" : Path.substr(3);
            dropLastSegment();
        } else if (Path == "." || Path == "..") {
            Path = {};
        } else {
            // The search starts at 1, so a leading slash stays with the segment after it.
            const std::size_t end = std::min(Path.find('/', 1), Path.size());
            out += Path.substr(0, end);
            Path.remove_prefix(end);
        }
    }
    return out;
}

std::string ResolveUrlReference(const std::string& Base, const std::string& Reference)
{
    const UrlReference base = SplitUrlReference(Base);
    UrlReference target = SplitUrlReference(Reference);
    // A reference with its own scheme or authority keeps its path, normalised only.
    if (!target.scheme.empty() || target.hasAuthority) {
        target.path = RemoveDotSegments(target.path);
    } else if (target.path.empty()) {
        target.path = base.path;
        if (!target.hasQuery) {
            target.hasQuery = base.hasQuery;
            target.query = base.query;
        }
    } else {
        target.path = RemoveDotSegments(target.path.starts_with('/') ? target.path : MergePaths(base, target.path));
    }
    // The authority comes from the base only when the reference has neither a scheme nor an
    // authority.
    if (!target.hasAuthority && target.scheme.empty()) {
        target.hasAuthority = base.hasAuthority;
        target.authority = base.authority;
    }
    if (target.scheme.empty())
        target.scheme = base.scheme;
    return Recompose(target);
}

void ParseURL(const std::string& URL, std::string& Proto, std::string& User, std::string& Pass, std::string& Host,
              std::string& Port, std::string& Path)
{
    // Computed before Path is cleared, because Path is both input and output: "dir/x" becomes
    // "/dir/x".
    const std::string base = Path.starts_with('/') ? Path : "/" + Path;
    Proto.clear();
    User.clear();
    Pass.clear();
    Host.clear();
    Port.clear();
    Path.clear();
    if (URL.empty())
        return;
    UrlReference ref = SplitUrlReference(URL);
    if (!ref.scheme.empty() && !ref.hasAuthority && PortFollows(URL, ref.scheme.size())) {
        // "localhost:8080/x" is read again with the host and port as its authority.
        ref = SplitUrlReference("//" + URL);
    } else if (ref.scheme.empty() && !ref.hasAuthority) {
        // A path, a query or "./" and "../" read against the incoming path; anything else
        // without a scheme begins with its host.
        if (ref.path.empty() || ref.path.starts_with('/') || ref.path.starts_with('.')) {
            // "//" gives the base an empty authority so that it resolves as a path; the "//"
            // Recompose then writes is cut off. With the base "/dir/x", "../y" gives "/y".
            Path = ResolveUrlReference("//" + base, URL);
            Path.erase(0, 2);
            return;
        }
        // "example.com/a" is read again with "example.com" as its authority.
        ref = SplitUrlReference("//" + URL);
    }
    Proto = ref.scheme;
    SplitAuthority(ref.authority, User, Pass, Host, Port);
    // After an authority an empty path is "/" (RFC 3986 section 6.2.3), a query's too.
    Path = (ref.hasAuthority && ref.path.empty() ? std::string(1, '/') : RemoveDotSegments(ref.path))
           + (ref.hasQuery ? "?" + ref.query : "");
}

std::int64_t Posn(const std::string& Substr, const std::string& S, std::int32_t Count)
{
    if (Count == 0 || Substr.empty())
        return Count > 0 ? static_cast<std::int64_t>(S.size()) + Count : 0;
    if (Count < 0) {
        std::int64_t wanted = -static_cast<std::int64_t>(Count);
        // at == 0 is checked before searching again, so at - 1 never wraps. In "abab", "ab" with
        // -1 gives 3 and with -2 gives 1.
        for (std::size_t at = S.rfind(Substr); at != std::string::npos; at = S.rfind(Substr, at - 1)) {
            if (--wanted == 0)
                return static_cast<std::int64_t>(at) + 1;
            if (at == 0)
                break;
        }
        return 0;
    }
    // Rounds that find nothing each add one to the length, so a search for more
    // occurrences than there are answers past the end of S.
    std::size_t next = 0;
    std::int64_t found = 0;
    for (std::int32_t round = 0; round < Count; ++round) {
        const std::size_t at = S.find(Substr, next);
        if (at == std::string::npos)
            return static_cast<std::int64_t>(S.size()) + (Count - round);
        // The next search starts one byte later, so matches may overlap: "aa" occurs twice in
        // "aaa".
        next = at + 1;
        found = static_cast<std::int64_t>(at) + 1;
    }
    return found;
}

std::string UrlEncode(const std::string& S)
{
    return PercentEncode(S, [](unsigned char byte) {
        // Only ASCII letters and digits pass unchanged; a space becomes "%20".
        return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9');
    });
}

std::string UrlHost(const std::string& Host)
{
    // A colon can only be an IPv6 literal here, and the brackets keep it apart from a port's
    // colon.
    return Host.find(':') == std::string::npos ? Host : "[" + Host + "]";
}

std::string PercentDecode(std::string_view S)
{
    std::string out;
    out.reserve(S.size());
    for (std::size_t i = 0; i < S.size(); ++i) {
        // Only a "%" followed by two hexadecimal digits is decoded; "%zz" is copied as it is.
        if (S[i] == '%' && i + 2 < S.size() && IsXDigit(S[i + 1]) && IsXDigit(S[i + 2])) {
            out += static_cast<char>(htoi2(S.substr(i + 1, 2)));
            i += 2;
        } else {
            out += S[i];
        }
    }
    return out;
}

std::string EscapeRequestTarget(std::string_view S)
{
    // CR and LF are kept, so that the request line is refused rather than changed.
    return PercentEncode(
        S, [](unsigned char byte) { return (byte > ' ' && byte < 0x7F) || byte == '\r' || byte == '\n'; });
}

std::string UrlDecode(const std::string& S)
{
    // Only the text before the first "&" is decoded.
    const std::string_view text = std::string_view(S).substr(0, S.find('&'));
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            // "%41" becomes "A"; unlike PercentDecode, the two characters are not checked first.
            out += static_cast<char>(htoi2(text.substr(i + 1, 2)));
            i += 2;
        } else if (text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

bool IsDigit(char Ch)
{
    return Ch >= '0' && Ch <= '9';
}

bool IsXDigit(char Ch)
{
    return IsDigit(Ch) || (Ch >= 'A' && Ch <= 'F') || (Ch >= 'a' && Ch <= 'f');
}

int XDigit(char Ch)
{
    // For letters the low four bits plus 9 give the value: "A" (0x41) gives 1 + 9 = 10 and "f"
    // (0x66) gives 6 + 9 = 15.
    return IsDigit(Ch) ? Ch - '0' : (Ch & 15) + 9;
}

int htoin(std::string_view Value, int Len)
{
    // A negative Len reads nothing, and Len never reaches past the end of Value.
    const std::size_t limit = std::min(Value.size(), static_cast<std::size_t>(std::max(Len, 0)));
    std::size_t i = 0;
    // Leading blanks are skipped but count against Len.
    while (i < limit && Value[i] == ' ')
        ++i;
    std::uint32_t result = 0;
    // Stops at the first character that is not a hexadecimal digit: "1F" gives 31.
    for (; i < limit && IsXDigit(Value[i]); ++i)
        result = result * 16 + static_cast<std::uint32_t>(XDigit(Value[i]));
    return static_cast<int>(result);
}

int htoi2(std::string_view Value)
{
    return htoin(Value, 2);
}
