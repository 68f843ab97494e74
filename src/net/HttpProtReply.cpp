// Reading the reply: the receive buffer and its lines, every byte counted against a limit, the
// body of known, unknown or chunked length, and the end of the connection.

#include "net/HttpProt.h"

#include "net/FireEvent.h"

#include <algorithm>
#include <cstring>

using namespace platform;

namespace {

constexpr std::size_t receiveLimit = 8190;
constexpr std::size_t maxHeaderBytes = 1 << 20;
// A body is read in pieces this large, so a long document takes few reads and fewer writes.
constexpr std::size_t bodyReadSize = 256 * 1024;
// How much of an announced length the stream makes room for at once: a server may announce
// more than it sends.
constexpr std::int64_t maxBodyRoom = 256 << 20;

} // namespace

void THttpCli::SocketDataAvailable(std::uint16_t)
{
    if (state_ == httpWaitingBody && next_ == NextHandler::BodyBlock && rcvCnt_ == 0 && requestType_ != httpHEAD)
        return ReceiveBody();
    const std::int32_t received = ctrlSocket_->Receive(LineBufferRoom(), static_cast<std::int32_t>(receiveLimit));
    if (requestType_ == httpABORT || received <= 0)
        return;
    rcvCnt_ += static_cast<std::size_t>(received);
    ProcessReceived();
}

char* THttpCli::LineBufferRoom()
{
    // A line may run past one read: the buffer grows with it, as far as the header's limit.
    if (rcvBuf_.size() < rcvCnt_ + receiveLimit)
        rcvBuf_.resize(rcvCnt_ + receiveLimit);
    return rcvBuf_.data() + rcvCnt_;
}

void THttpCli::ReceiveBody()
{
    bodyBuf_.resize(bodyReadSize);
    const std::int32_t received = ctrlSocket_->Receive(bodyBuf_.data(), static_cast<std::int32_t>(bodyBuf_.size()));
    if (requestType_ == httpABORT || received <= 0)
        return;
    PassBody(bodyBuf_.data(), static_cast<std::size_t>(received));
    AfterDocumentBlock();
}

void THttpCli::AppendReceived(const char* Data, std::size_t Len)
{
    while (Len > 0) {
        const std::size_t count = std::min(Len, receiveLimit);
        std::copy_n(Data, count, LineBufferRoom());
        rcvCnt_ += count;
        Data += count;
        Len -= count;
        ProcessReceived();
    }
}

void THttpCli::ExpectReply(THttpRequest Rq)
{
    requestType_ = Rq;
    InternalClear();
    rcvCnt_ = 0;
    next_ = NextHandler::HeaderLine;
    StateChange(httpWaitingHeader);
}

void THttpCli::ProcessReceived()
{
    const auto readingHeader = [this] { return state_ == httpWaitingHeader && next_ == NextHandler::HeaderLine; };
    const auto failLongHeader = [this] { FailReply("Reply header from " + PeerName() + " longer than 1 MiB"); };
    while (state_ != httpWaitingBody && rcvCnt_ > 0) {
        const char* begin = rcvBuf_.data();
        const char* lf = static_cast<const char*>(std::memchr(begin, '\n', rcvCnt_));
        if (!lf)
            break;
        std::string line(begin, lf);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto taken = static_cast<std::size_t>(lf - begin) + 1;
        std::copy(rcvBuf_.begin() + static_cast<std::ptrdiff_t>(taken),
                  rcvBuf_.begin() + static_cast<std::ptrdiff_t>(rcvCnt_), rcvBuf_.begin());
        rcvCnt_ -= taken;
        if (readingHeader()) {
            headerBytes_ += taken;
            if (headerBytes_ > maxHeaderBytes)
                return failLongHeader();
            GetHeaderLineNext(line);
        } else if (state_ == httpWaitingHeader) {
            SetReady();
        } else {
            fire(OnDataPush, this, std::uint16_t{0});
        }
    }
    if (state_ != httpWaitingBody) {
        // The bytes of a line that has not ended yet count as well.
        if (readingHeader() && headerBytes_ + rcvCnt_ > maxHeaderBytes)
            failLongHeader();
        else if (!readingHeader() && rcvCnt_ >= receiveLimit)
            rcvCnt_ = 0; // no reply is being read: a line this long is nobody's
        return;
    }
    if (rcvCnt_ == 0)
        return;
    if (requestType_ == httpHEAD) {
        rcvCnt_ = 0;
        ctrlSocket_->Abort();
        return;
    }
    PassBufferedBody();
    AfterDocumentBlock();
}

void THttpCli::PassBufferedBody()
{
    const std::size_t length = rcvCnt_;
    rcvCnt_ = 0;
    PassBody(rcvBuf_.data(), length);
}

void THttpCli::PassBody(const char* Data, std::size_t Len)
{
    // Bytes past a known length belong to no document.
    if (contentLength_ >= 0 && rcvdCount_ + static_cast<std::int64_t>(Len) > contentLength_)
        Len = static_cast<std::size_t>(std::max<std::int64_t>(contentLength_ - rcvdCount_, 0));
    GetBodyLineNext(Data, Len);
}

void THttpCli::AfterDocumentBlock()
{
    if (next_ != NextHandler::None)
        return;
    if (locationPending_)
        StartRelocation();
    else
        SetReady();
}

void THttpCli::GetBodyLineNext(const char* Data, std::size_t Len)
{
    if (bodyLineCount_++ == 0) {
        chunks_ = HttpChunkReader();
        TriggerDocBegin();
        // After the event: the owner may give the stream there.
        if (RcvdStream && contentLength_ > 0)
            RcvdStream->reserve(std::min(contentLength_, maxBodyRoom));
    }
    if (framing_ == BodyFraming::Coded)
        return DecodeChunked(Data, Len);
    if (Len > 0)
        StoreBodyData(Data, Len);
    if (contentLength_ >= 0 && rcvdCount_ >= contentLength_)
        EndDocument();
}

void THttpCli::StoreBodyData(const char* Data, std::size_t Len)
{
    rcvdCount_ += static_cast<std::int64_t>(Len);
    if (RcvdStream)
        RcvdStream->write(Data, Len);
    TriggerDocData(Data, static_cast<std::int32_t>(Len));
}

void THttpCli::DecodeChunked(const char* Data, std::size_t Len)
{
    // Bytes after the trailer section belong to no document.
    chunks_.Read(Data, Len, [this](const char* Piece, std::size_t Count) { StoreBodyData(Piece, Count); });
    if (!chunks_.Fault().empty())
        FailReply(chunks_.Fault());
    else if (chunks_.Done())
        EndDocument();
}

void THttpCli::EndDocument()
{
    next_ = NextHandler::None;
    StateChange(httpBodyReceived);
    TriggerDocEnd();
    if (closeReq_ && !locationPending_)
        ctrlSocket_->CloseDelayed();
}

void THttpCli::FailCutDocument(std::uint16_t ErrCode)
{
    // Only a document of unknown length ends with its connection.
    if (framing_ == BodyFraming::Coded)
        reasonPhrase_ = "Connection closed before the end of the chunked document";
    else if (framing_ == BodyFraming::Length)
        reasonPhrase_ = "Connection closed after " + std::to_string(rcvdCount_) + " of " + std::to_string(contentLength_)
            + " bytes of the document";
    else
        return;
    requestErrorCode_ = ErrCode != 0 ? ErrCode : HttpIncompleteReply;
}

void THttpCli::FailReply(const std::string& Reason)
{
    requestErrorCode_ = HttpIncompleteReply;
    statusCode_ = 404;
    reasonPhrase_ = Reason;
    locationPending_ = false;
    rcvCnt_ = 0;
    ctrlSocket_->Abort();
    // Nothing more of this reply is read, with a socket or without.
    next_ = NextHandler::None;
}

void THttpCli::SocketSessionClosed(std::uint16_t ErrCode)
{
    // A request that has failed already (aborted, its reply refused) keeps its own reason.
    const bool failed = requestErrorCode_ != 0 || state_ == httpAborting;
    if (!failed && RetriedOnNewConnection(ErrCode))
        return;
    if (ErrCode != 0)
        requestErrorCode_ = ErrCode;
    connected_ = false;
    if (next_ == NextHandler::HeaderLine && state_ == httpWaitingHeader && !failed)
        FailCutHeader(ErrCode);
    if (headerInProgress_)
        TriggerHeaderEnd();
    // A document whose end is the end of the connection, or one cut short.
    if (next_ == NextHandler::BodyBlock) {
        next_ = NextHandler::None;
        if (!failed && !locationPending_)
            FailCutDocument(ErrCode);
        TriggerDocEnd();
    }
    next_ = NextHandler::None;
    if (locationPending_ && !RelocationRefused()) {
        LocationSessionClosed(ErrCode);
        return;
    }
    locationPending_ = false;
    TriggerSessionClosed();
    if (state_ != httpReady)
        SetReady();
}

bool THttpCli::RetriedOnNewConnection(std::uint16_t ErrCode)
{
    // A server may close a kept connection at any moment, also just before our request
    // reached it: with nothing of a reply come, the request may never have been read. A POST
    // or PUT may have done its work all the same, so only what changes nothing goes again.
    const bool nothingCame =
        state_ == httpWaitingHeader && next_ == NextHandler::HeaderLine && headerBytes_ == 0 && rcvCnt_ == 0;
    const bool closed = ErrCode == 0 || ErrCode == WSAECONNRESET || ErrCode == WSAECONNABORTED;
    if (!reusedConnection_ || !nothingCame || !closed || (requestType_ != httpGET && requestType_ != httpHEAD))
        return false;
    reusedConnection_ = false;
    connected_ = false;
    next_ = NextHandler::None;
    // Posted first: an abort on the state change below must find it to cancel.
    PostLogin();
    StateChange(httpNotConnected);
    return true;
}
