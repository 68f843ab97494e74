// Reading the reply header: the status line, its fields (folded lines joined), interim replies,
// and how the body after it is framed (RFC 9112 section 6.3).

#include "net/HttpProt.h"

#include "net/FireEvent.h"
#include "net/NetUrl.h"
#include "platform/base/AsciiCase.h"

#include <algorithm>
#include <charconv>
#include <string_view>

using namespace platform;

namespace {

constexpr std::int32_t maxHeaderLines = 1000;

std::string Trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return std::string(s.substr(first, s.find_last_not_of(" \t") - first + 1));
}

// Calls Each with every element of a comma-separated list, the blanks around it removed.
template <typename Each>
void ForEachListElement(std::string_view List, Each each)
{
    for (std::size_t start = 0;;) {
        const std::size_t comma = List.find(',', start);
        each(Trimmed(List.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
        if (comma == std::string_view::npos)
            return;
        start = comma + 1;
    }
}

// Whether the transfer codings are chunked alone, the one coding the client decodes (identity
// changes nothing).
bool ChunkedAlone(const std::string& Codings)
{
    int chunked = 0;
    bool other = false;
    ForEachListElement(Codings, [&](const std::string& coding) {
        if (AsciiEqualNoCase(coding, "chunked"))
            ++chunked;
        else if (!coding.empty() && !AsciiEqualNoCase(coding, "identity"))
            other = true;
    });
    return chunked == 1 && !other;
}

bool IsInterim(std::int32_t Status)
{
    return Status < 200 && Status != 101;
}

} // namespace

void THttpCli::GetHeaderLineNext(const std::string& Line)
{
    if (!headerInProgress_)
        TriggerHeaderBegin();
    const bool first = headerLineCount_ == 0;
    if (++headerLineCount_ > maxHeaderLines)
        return FailReply("Reply header from " + PeerName() + " holds more than 1000 lines");
    if (first && !TakeStatusLine(Line))
        return;
    if (Line.empty())
        return HeaderEnded();
    replyHeaderLines_.push_back(Line);
    if (!first && !IsInterim(statusCode_)) {
        TakeFieldLine(Line);
        if (requestErrorCode_ != 0)
            return;
    }
    fire(OnHeaderData, this);
}

bool THttpCli::TakeStatusLine(const std::string& Line)
{
    if (!Line.starts_with("HTTP/1.0 ") && !Line.starts_with("HTTP/1.1 ")) {
        fire(OnDataPush2, this);
        FailReply("Reply from " + PeerName() + " is not HTTP/1.0 or HTTP/1.1");
        return false;
    }
    // Exactly three digits, then the line's end or a blank before the reason.
    if (Line.size() < 12 || !std::all_of(Line.begin() + 9, Line.begin() + 12, IsDigit) || Line[9] == '0'
        || (Line.size() > 12 && Line[12] != ' ')) {
        FailReply("Status line from " + PeerName() + " holds no three-digit status");
        return false;
    }
    replyVersion_ = Line.substr(5, 3);
    statusCode_ = (Line[9] - '0') * 100 + (Line[10] - '0') * 10 + (Line[11] - '0');
    reasonPhrase_ = Line.size() > 13 ? Line.substr(13) : std::string();
    // An HTTP/1.0 server keeps the connection only when it says so.
    if (replyVersion_ == "1.0")
        closeReq_ = true;
    return true;
}

void THttpCli::TakeFieldLine(const std::string& Line)
{
    // A line that begins with a blank continues the field before it (obsolete line folding).
    if (Line.front() == ' ' || Line.front() == '\t') {
        if (!fieldName_.empty())
            fieldValue_ = Trimmed(fieldValue_ + ' ' + Trimmed(Line));
        return;
    }
    TakeField();
    if (requestErrorCode_ != 0)
        return;
    if (const std::size_t colon = Line.find(':'); colon != std::string::npos) {
        fieldName_ = AsciiLowerCase(Line.substr(0, colon));
        fieldValue_ = Trimmed(std::string_view(Line).substr(colon + 1));
    }
}

void THttpCli::TakeField()
{
    if (fieldName_.empty())
        return;
    const std::string name = std::move(fieldName_);
    fieldName_.clear();
    ProcessHeaderField(name, fieldValue_);
}

void THttpCli::ProcessHeaderField(const std::string& Name, const std::string& Value)
{
    if (Name == "location") {
        if (requestType_ == httpPUT) {
            location_ = Value;
        } else if (FollowRelocation) {
            locationPending_ = true;
            location_ = RelocationTarget(Value);
        }
    } else if (Name == "content-length") {
        TakeContentLength(Value);
    } else if (Name == "transfer-encoding") {
        transferEncoding_ = transferEncoding_.empty() ? Value : transferEncoding_ + ", " + Value;
    } else if (Name == "content-range") {
        const std::size_t dash = Value.find('-');
        const std::size_t slash = Value.find('/');
        if (Value.starts_with("bytes ") && dash != std::string::npos && slash != std::string::npos && dash < slash) {
            ContentRangeBegin = Value.substr(6, dash - 6);
            ContentRangeEnd = Value.substr(dash + 1, slash - dash - 1);
        }
    } else if (Name == "accept-ranges") {
        acceptRanges_ = Value;
    } else if (Name == "content-type") {
        contentType_ = AsciiLowerCase(Value);
    } else if (Name == "www-authenticate" || Name == "proxy-authenticate") {
        authenticateList_.push_back(Value);
    } else if (Name == "set-cookie") {
        bool accept = true;
        TriggerCookie(Value, accept);
    } else if (Name == "connection" || Name == "proxy-connection") {
        bool close = false, keep = false;
        ForEachListElement(Value, [&](const std::string& option) {
            close = close || AsciiEqualNoCase(option, "close");
            keep = keep || AsciiEqualNoCase(option, "keep-alive");
        });
        if (close)
            closeReq_ = true;
        else if (keep)
            closeReq_ = false;
    }
}

void THttpCli::TakeContentLength(const std::string& Value)
{
    // Which of two lengths is true nobody can tell: reading by either may take a reply for
    // another or lose bytes. A list of one value repeated is that value.
    const bool earlierField = contentLength_ >= 0;
    ForEachListElement(Value, [&](const std::string& element) {
        if (requestErrorCode_ != 0)
            return;
        std::int64_t length = -1;
        const auto [end, error] = std::from_chars(element.data(), element.data() + element.size(), length);
        if (element.empty() || !std::all_of(element.begin(), element.end(), IsDigit) || error != std::errc())
            return FailReply("Reply holds an invalid Content-Length: \"" + ShownBytes(Value) + "\"");
        if (contentLength_ >= 0 && length != contentLength_)
            return FailReply((earlierField ? "Reply holds two Content-Length headers that disagree: "
                                           : "Reply holds a Content-Length list whose values disagree: ")
                             + std::to_string(contentLength_) + " and " + std::to_string(length));
        contentLength_ = length;
    });
}

THttpCli::BodyFraming THttpCli::Framing() const
{
    if (requestType_ == httpHEAD || statusCode_ < 200 || statusCode_ == 204 || statusCode_ == 304)
        return BodyFraming::None;
    // A transfer coding frames the body whatever length stands beside it.
    if (!transferEncoding_.empty())
        return BodyFraming::Coded;
    if (contentLength_ >= 0)
        return contentLength_ > 0 ? BodyFraming::Length : BodyFraming::None;
    // A relocation's page of unknown length is not waited for.
    if (statusCode_ == 301 || statusCode_ == 302)
        return BodyFraming::Unread;
    return BodyFraming::UntilClose;
}

void THttpCli::HeaderEnded()
{
    TakeField();
    if (requestErrorCode_ != 0)
        return;
    if (IsInterim(statusCode_)) {
        // The final status line follows, within the same header.
        replyHeaderLines_.clear();
        headerLineCount_ = 0;
        return;
    }
    TriggerHeaderEnd();
    if (state_ == httpReady) {
        rcvCnt_ = 0;
        return;
    }
    framing_ = Framing();
    if (framing_ == BodyFraming::Coded) {
        if (!ChunkedAlone(transferEncoding_))
            return FailReply("Reply's transfer coding \"" + ShownBytes(transferEncoding_)
                             + "\" is not one the client decodes");
        // A length beside the coding, or a coding in an HTTP/1.0 reply, is framing to trust
        // for this reply alone.
        if (contentLength_ >= 0 || replyVersion_ == "1.0")
            closeReq_ = true;
        contentLength_ = -1;
    } else if (framing_ == BodyFraming::Unread || statusCode_ == 101) {
        // The rest of the connection is a page nobody reads, or another protocol.
        closeReq_ = true;
    }
    if (framing_ == BodyFraming::Length || framing_ == BodyFraming::Coded || framing_ == BodyFraming::UntilClose) {
        const std::size_t dot = docName_.rfind('.');
        if (contentType_ == "text/html" && (dot == std::string::npos || AsciiLowerCase(docName_.substr(dot)) == ".exe"))
            ReplaceExt(docName_, "htm");
        StateChange(httpWaitingBody);
        next_ = NextHandler::BodyBlock;
        if (rcvCnt_ > 0) {
            PassBufferedBody();
            AfterDocumentBlock();
        }
        return;
    }
    next_ = NextHandler::None;
    // A relocation without a body is followed on a kept connection too.
    if (locationPending_) {
        StartRelocation();
    } else if (!closeReq_) {
        SetReady();
    } else {
        if (requestType_ == httpHEAD) {
            rcvCnt_ = 0;
            StateChange(httpWaitingBody);
        }
        ctrlSocket_->CloseDelayed();
    }
}

void THttpCli::FailCutHeader(std::uint16_t ErrCode)
{
    // The last whole line's field counts, and may fail the reply itself.
    TakeField();
    if (requestErrorCode_ != 0)
        return;
    if (headerLineCount_ == 0) {
        statusCode_ = 404;
        reasonPhrase_ = rcvCnt_ == 0 ? "Connection to " + PeerName() + " closed before a reply"
                                     : "Connection to " + PeerName() + " closed inside the status line";
    } else if (const BodyFraming framing = Framing(); framing == BodyFraming::Length || framing == BodyFraming::Coded) {
        reasonPhrase_ = "Connection closed inside the reply header";
    } else {
        // The close ends a header that announced no body of known length: nothing is missing.
        return;
    }
    requestErrorCode_ = ErrCode != 0 ? ErrCode : HttpIncompleteReply;
    rcvCnt_ = 0;
}
