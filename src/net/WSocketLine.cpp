/*
 * Splits received bytes into lines for a socket built on the SOCKS socket layer. Bytes read from
 * the socket collect in buffer_. In line mode, lineLength_ gives the length of the complete line
 * at its front, and the owner's data-available handler is offered that line. The owner takes it
 * with DoRecv, which serves from buffer_ before touching the socket. Replay, run from a posted
 * WM_TRIGGER_DATA_AVAILABLE message, delivers buffered bytes again after the mode changes.
 * TriggerSessionClosed hands out whatever is left before the close event. Optional editing handles
 * backspace and tab and echoes input.
 */
#include "net/WSocketLine.h"

#include "platform/win/MessageWindow.h"

#include <algorithm>

using namespace platform;

namespace {

// How many bytes are asked for when the socket reports 0 bytes available.
constexpr std::int32_t unknownCount = 255;
constexpr std::size_t tabStop = 8;
constexpr char backspace = 8;
constexpr char tab = 9;

} // namespace

void TCustomLineWSocket::SetLineMode(bool Value)
{
    if (Value == lineMode_)
        return;
    lineMode_ = Value;
    // When bytes are waiting, the message makes Replay deliver them under the new mode later from
    // WndProc, not inside this setter.
    if (!buffer_.empty() || lineLength_ > 0)
        PostMessage(Handle(), WM_TRIGGER_DATA_AVAILABLE, 0, 0);
}

std::int32_t TCustomLineWSocket::SendLine(const std::string& Line)
{
    // An empty line sends nothing, not even the line end. The count adds 2 for the line end, so
    // "HELLO" gives 7.
    if (Line.empty())
        return 0;
    PutStringInSendBuffer(Line);
    Send(LineEnd.data(), static_cast<std::int32_t>(LineEnd.size()));
    return static_cast<std::int32_t>(Line.size()) + 2;
}

void TCustomLineWSocket::TriggerLineLimitExceeded(std::int32_t Cnt, bool& ClearData)
{
    if (OnLineLimitExceeded) {
        // The handler receives the buffered byte count and may set ClearData to false to keep the
        // bytes.
        const TLineLimitEvent handler = OnLineLimitExceeded;
        handler(this, Cnt, ClearData);
    }
}

std::int32_t TCustomLineWSocket::GetRcvdCount()
{
    // In line mode, the received count is the length of the pending line, so the owner's read
    // takes exactly one line.
    return lineMode_ ? static_cast<std::int32_t>(lineLength_) : TCustomSocksWSocket::GetRcvdCount();
}

bool TCustomLineWSocket::OfferToOwner()
{
    // Calls the TCustomWSocket version directly, skipping the SOCKS and line overrides. A false
    // result is treated as having no handler, and callers then drop the data.
    return TCustomWSocket::TriggerDataAvailable(0);
}

bool TCustomLineWSocket::DeliverLine()
{
    // Returns true once the line is taken or dropped. Returns false when the owner left the buffer
    // untouched; the line then stays pending and the caller stops.
    while (lineMode_ && lineLength_ > 0) {
        const std::size_t before = buffer_.size();
        if (!OfferToOwner()) {
            // Nobody listens: the line is dropped.
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(lineLength_));
            lineLength_ = 0;
            return true;
        }
        if (buffer_.size() == before)
            return false;
    }
    return true;
}

void TCustomLineWSocket::DeliverRaw()
{
    // The raw counterpart of DeliverLine. Without a handler, every buffered byte is dropped.
    while (!lineMode_ && !buffer_.empty()) {
        const std::size_t before = buffer_.size();
        if (!OfferToOwner()) {
            buffer_.clear();
            lineLength_ = 0;
            return;
        }
        if (buffer_.size() == before)
            return;
    }
}

bool TCustomLineWSocket::TriggerDataAvailable(std::uint16_t ErrCode)
{
    // Anything other than line mode with a line end during the SOCKS data phase goes to the normal
    // path. A negative count means nothing is read.
    if (!lineMode_ || LineEnd.empty() || SocksState() != socksData)
        return TCustomSocksWSocket::TriggerDataAvailable(ErrCode);
    std::int32_t count = TCustomSocksWSocket::GetRcvdCount();
    if (count < 0)
        return true;
    if (count == 0)
        count = unknownCount;
    // The lines of one read are all delivered before the message loop gets its turn again.
    count = std::min(count, ReceiveBudget);
    // The buffer grows by the requested count, receives straight into its tail, and then shrinks
    // to what actually arrived. A failed receive counts as 0 bytes.
    const std::size_t before = buffer_.size();
    buffer_.resize(before + static_cast<std::size_t>(count));
    std::int32_t received = TCustomSocksWSocket::DoRecv(buffer_.data() + before, count, 0);
    received = std::max(received, 0);
    buffer_.resize(before + static_cast<std::size_t>(received));
    if (buffer_.empty())
        return true;
    if (received > 0) {
        // LineEdit does its own echo. Without it, LineEcho sends the new bytes back unchanged.
        if (LineEdit)
            EditLine(received);
        else if (LineEcho)
            Send(buffer_.data() + before, received);
    }
    // Editing may have rewritten bytes buffered before, and a line end split over two reads
    // begins before the bytes just read.
    std::size_t searchFrom = buffer_.size() - static_cast<std::size_t>(received);
    // With LineEnd "\r\n": if "ab\r" was buffered and "\n" arrives, searchFrom is 4-1-2 = 1. The
    // line end is then found at index 2, giving a lineLength_ of 4.
    searchFrom -= std::min(searchFrom, LineEnd.size());
    for (;;) {
        if (!lineMode_) {
            DeliverRaw();
            return true;
        }
        // A line length left over from an earlier pass that the owner did not finish is reused
        // without searching again.
        if (lineLength_ == 0) {
            const auto end = std::search(buffer_.begin() + static_cast<std::ptrdiff_t>(searchFrom), buffer_.end(),
                                         LineEnd.begin(), LineEnd.end());
            if (end == buffer_.end())
                break;
            lineLength_ = static_cast<std::size_t>(end - buffer_.begin()) + LineEnd.size();
        }
        lineReceivedFlag_ = true;
        lineFound_ = true;
        if (!DeliverLine())
            return true; // the owner left the line where it is
        // Delivered bytes have been removed from the front, so the next search starts at index 0.
        searchFrom = 0;
    }
    // Runs only once no complete line is left. For example, with LineLimit 1024 and 1500 bytes but
    // no line end, the handler gets 1500 and the bytes are cleared unless it sets ClearData to
    // false.
    if (LineLimit > 0 && static_cast<std::size_t>(LineLimit) < buffer_.size()) {
        bool clearData = true;
        TriggerLineLimitExceeded(static_cast<std::int32_t>(buffer_.size()), clearData);
        if (clearData) {
            buffer_.clear();
            lineLength_ = 0;
        }
    }
    return true;
}

std::int32_t TCustomLineWSocket::DoRecv(void* Buffer, std::int32_t BufferSize, int Flags)
{
    // Reads are served from buffer_ first. In line mode they are capped at the current line: with
    // a 10-byte line and BufferSize 4, 4 bytes are returned and lineLength_ drops to 6. The socket
    // is read only when nothing is buffered.
    const std::size_t available = lineMode_ ? lineLength_ : buffer_.size();
    if (available == 0 || BufferSize <= 0)
        return TCustomSocksWSocket::DoRecv(Buffer, BufferSize, Flags);
    const std::size_t count = std::min(available, static_cast<std::size_t>(BufferSize));
    std::copy_n(buffer_.begin(), count, static_cast<char*>(Buffer));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(count));
    lineLength_ -= std::min(lineLength_, count);
    bytesTaken_ += static_cast<std::int64_t>(count);
    return static_cast<std::int32_t>(count);
}

void TCustomLineWSocket::EditLine(std::int32_t& Len)
{
    // Rebuilds the whole buffer, so a backspace also removes bytes left from earlier reads. A tab
    // pads to the next multiple of 8: after 3 characters it adds 5 blanks. If the input had no
    // backspace or tab, the buffer is left untouched, although the echo is still sent.
    const std::size_t start = buffer_.size() - static_cast<std::size_t>(Len);
    std::string line(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start));
    std::string echo;
    bool edited = false;
    std::size_t firstChanged = start;
    for (std::size_t at = start; at < buffer_.size(); ++at) {
        const char c = buffer_[at];
        if (c == backspace) {
            edited = true;
            if (!line.empty()) {
                line.pop_back();
                firstChanged = std::min(firstChanged, line.size());
                echo += "\b \b";
            }
        } else if (c == tab) {
            edited = true;
            const std::size_t blanks = tabStop - line.size() % tabStop;
            line.append(blanks, ' ');
            echo.append(blanks, ' ');
        } else {
            line += c;
            echo += c;
        }
    }
    if (LineEcho && !echo.empty())
        SendStr(echo);
    if (!edited)
        return;
    buffer_.assign(line.begin(), line.end());
    lineLength_ = std::min(lineLength_, buffer_.size());
    // Len becomes the count from the first changed position to the end, so the caller's search
    // covers rewritten bytes. With "abc" buffered and "\bX" read, the line becomes "abX",
    // firstChanged is 2, and Len is 1.
    Len = static_cast<std::int32_t>(line.size() - firstChanged);
}

void TCustomLineWSocket::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg != WM_TRIGGER_DATA_AVAILABLE) {
        TCustomSocksWSocket::WndProc(Msg, WParam, LParam);
        return;
    }
    // Exceptions from the replay go to HandleBackGroundException instead of escaping the message
    // handler.
    try {
        Replay();
    } catch (const std::exception& E) {
        HandleBackGroundException(E);
    }
}

void TCustomLineWSocket::Replay()
{
    // Each round calls TriggerDataAvailable, which may also read from the socket. It stops when
    // the buffer empties or when a round changes neither the buffer size nor the pending line
    // length. In line mode it also stops on the fourth round that found no line; that count is not
    // reset when a line is found.
    int roundsWithoutLine = 0;
    while (!buffer_.empty()) {
        lineFound_ = false;
        const std::size_t before = buffer_.size();
        const std::size_t pending = lineLength_;
        TriggerDataAvailable(0);
        if (buffer_.empty())
            break;
        if (lineMode_ && !lineFound_ && ++roundsWithoutLine > 3)
            break;
        if (buffer_.size() == before && lineLength_ == pending)
            break;
    }
}

void TCustomLineWSocket::TriggerSessionClosed(std::uint16_t ErrCode)
{
    lineReceivedFlag_ = true;
    // In line mode, the remaining bytes are delivered as one final line even without a line end.
    if (lineMode_ && !buffer_.empty()) {
        lineLength_ = buffer_.size();
        DeliverLine();
    }
    // An owner that left line mode while taking the last line, or before its raw bytes were
    // replayed, still gets them: nothing will replay them once the socket is closed.
    DeliverRaw();
    // The buffer's memory is released before the base class fires the close event.
    buffer_.clear();
    buffer_.shrink_to_fit();
    lineLength_ = 0;
    TCustomSocksWSocket::TriggerSessionClosed(ErrCode);
}

std::string TCustomLineWSocket::TakeBuffered()
{
    // Returns everything buffered, including a pending line, and leaves no line pending.
    std::string bytes(buffer_.begin(), buffer_.end());
    buffer_.clear();
    lineLength_ = 0;
    return bytes;
}
