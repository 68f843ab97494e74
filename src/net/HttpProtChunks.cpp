/*
 * Decodes a chunked HTTP body one byte or data run at a time, keeping all progress in members, so
 * the input may be split anywhere across Read calls. Outside the Data step each byte goes to
 * TakeByte, which walks step_ through the size digits, optional blanks and extension, and the line
 * end. EndSizeLine then arms left_ for the data, or moves to the trailer on a zero size. Read
 * passes data runs straight to the sink. Once data ends, a line end calls NextChunk to reset for
 * the next size line. A stored fault stops all further reading.
 */
#include "net/HttpProtChunks.h"

#include "net/HttpProt.h"
#include "net/NetUrl.h"

#include <algorithm>
#include <limits>

namespace {

// Sizes up to what a 64-bit count of body bytes holds; leading zeros count only against the line.
constexpr std::uint64_t maxChunkSize = std::numeric_limits<std::int64_t>::max();
// Counts the whole size line, extension included, not only its digits.
constexpr std::size_t maxSizeLine = 4096;
constexpr std::size_t maxTrailer = 1 << 20;
// Only this many leading bytes of a size line are kept for fault texts.
constexpr std::size_t shownSizeLine = 20;

} // namespace

void HttpChunkReader::Read(const char* Data, std::size_t Len, const DataSink& Sink)
{
    std::size_t at = 0;
    while (at < Len && step_ != Step::Done && fault_.empty()) {
        if (step_ != Step::Data) {
            TakeByte(Data[at++]);
            continue;
        }
        // Takes the smaller of what input remains and what the chunk still owes: with 100 bytes
        // left in Data and left_ 30, the sink gets 30 and the other 70 go on as the line end and
        // the next size line.
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(Len - at, left_));
        Sink(Data + at, count);
        at += count;
        left_ -= count;
        if (left_ == 0)
            step_ = Step::DataEnd;
    }
}

void HttpChunkReader::TakeByte(char Byte)
{
    // The steps of a size line come first.
    if (step_ <= Step::SizeLineFeed) {
        // The count rises before the test, so byte 4096 passes and byte 4097 fails.
        if (++lineBytes_ > maxSizeLine)
            return Fail("Chunk size line longer than " + std::to_string(maxSizeLine) + " bytes");
        if (sizeLine_.size() < shownSizeLine)
            sizeLine_ += Byte;
    }
    switch (step_) {
    case Step::Size:
        if (IsXDigit(Byte)) {
            const auto digit = static_cast<std::uint64_t>(XDigit(Byte));
            // Rejects any digit after which size_ * 16 + digit would pass maxChunkSize, checked
            // before multiplying so it cannot wrap.
            if (size_ > (maxChunkSize - digit) / 16)
                return Fail("Chunk size of 8 EiB or more");
            size_ = size_ * 16 + digit;
        } else if (lineBytes_ == 1) {
            Fail("Chunk without a size");
        } else {
            AfterSize(Byte);
        }
        break;
    case Step::SizeBlanks: AfterSize(Byte); break;
    case Step::Extension:
        if (Byte == '\n')
            EndSizeLine();
        break;
    case Step::SizeLineFeed:
        if (Byte != '\n')
            return Fail("Chunk size line \"" + ShownBytes(sizeLine_) + "\" holds a CR without LF");
        EndSizeLine();
        break;
    case Step::DataEnd:
    case Step::DataLineFeed:
        // A bare LF is accepted after data, and so is a single CR before it; any other byte is a
        // fault.
        if (Byte == '\n')
            NextChunk();
        else if (Byte == '\r' && step_ == Step::DataEnd)
            step_ = Step::DataLineFeed;
        else
            Fail("Chunk data of " + std::to_string(size_) + " bytes is not followed by CRLF");
        break;
    case Step::Trailer:
        if (++trailerBytes_ > maxTrailer)
            return Fail("Trailer section of the chunked document longer than 1 MiB");
        if (Byte == '\n') {
            // The empty line ends the trailer section; field lines before it are not kept.
            if (!lineHasText_)
                step_ = Step::Done;
            lineBytes_ = 0;
            lineHasText_ = false;
        } else {
            // A CR as the first byte of a line is no text, so both "\r\n" and "\n" end the
            // trailer; any byte after the first counts, even a CR.
            lineHasText_ = lineHasText_ || Byte != '\r' || lineBytes_ > 0;
            ++lineBytes_;
        }
        break;
    case Step::Data:
    case Step::Done: break;
    }
}

void HttpChunkReader::AfterSize(char Byte)
{
    // Blanks may stand before an extension, which runs to the line end.
    if (Byte == ' ' || Byte == '\t')
        step_ = Step::SizeBlanks;
    else if (Byte == ';')
        step_ = Step::Extension;
    else if (Byte == '\r')
        step_ = Step::SizeLineFeed;
    else if (Byte == '\n')
        EndSizeLine();
    else
        Fail("Chunk size line \"" + ShownBytes(sizeLine_) + "\" is no hexadecimal size");
}

void HttpChunkReader::EndSizeLine()
{
    lineBytes_ = 0;
    // Size zero marks the last chunk; lineBytes_ is reset above so trailer lines are counted from
    // zero.
    if (size_ == 0) {
        step_ = Step::Trailer;
        return;
    }
    left_ = size_;
    step_ = Step::Data;
}

void HttpChunkReader::NextChunk()
{
    step_ = Step::Size;
    size_ = 0;
    sizeLine_.clear();
}

void HttpChunkReader::Fail(const std::string& Reason)
{
    fault_ = Reason;
}
