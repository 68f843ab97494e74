/*
 * Writes one frame's colour indices as GIF image data: the minimum code size byte, then codes
 * packed least significant bit first into sub-blocks of at most 255 bytes, then the zero
 * terminator. Encode checks the indices and sets up the row order and code parameters before
 * handing the rows to the encoder's Compress. TLZWEncoder builds its string table there and sends
 * codes through OutputCode, which keeps the code width in step with a decoder. The TGIFWriter
 * lives only during Encode and is reached through writer_.
 */
#include "gif/GIFEncoder.h"

#include "gif/GIFException.h"
#include "gif/GIFLZWDecoder.h"
#include "gif/GIFStreamOps.h"
#include "gif/GIFStrings.h"

#include <algorithm>
#include <cstring>
#include <new>

void TGIFWriter::WriteBlock()
{
    // The first byte holds the data length, fill_ - 1; e.g. 255 data bytes leave fill_ at 256 and
    // a length byte of 255.
    block_[0] = static_cast<std::uint8_t>(fill_ - 1);
    stream_.write(block_.data(), fill_);
    fill_ = 1;
}

void TGIFWriter::Flush()
{
    if (fill_ > 1)
        WriteBlock();
}

namespace {

// The highest index the rows hold; a row that is the same memory as the one before it is
// the same row again.
std::uint8_t HighestIndex(const TGIFRowReader& row, int height, std::size_t width)
{
    std::uint8_t highest = 0;
    const std::uint8_t* previous = nullptr;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* pixels = row(y);
        if (pixels != previous)
            highest = std::max(highest, *std::max_element(pixels, pixels + width));
        previous = pixels;
    }
    return highest;
}

} // namespace

void TGIFEncoder::Encode(platform::Stream& stream, int bitsPerPixel, int colorCount, const TGIFRowReader& row,
                         bool interlaced, int height, int width)
{
    if (bitsPerPixel < 0 || bitsPerPixel > 8)
        RaiseGIFError(gifstrings::sInvalidBitSize);
    // GIF needs a minimum code size of at least 2. A one-bit frame still gets clear code 4, end
    // code 5 and 3-bit first codes; 8 bits give 256, 257 and 9.
    minCodeSize_ = std::max(bitsPerPixel, 2);
    initialCodeSize_ = static_cast<unsigned>(minCodeSize_) + 1;
    codeSize_ = initialCodeSize_;
    clearCode_ = 1u << minCodeSize_;
    eofCode_ = clearCode_ + 1;

    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    const int h = w > 0 && row ? std::max(height, 0) : 0;
    // An index at or above the clear code would be read back as a control code.
    const int limit = std::min(colorCount, static_cast<int>(clearCode_));
    // The check comes before any byte is written, so a bad frame leaves the stream untouched.
    if (h > 0 && HighestIndex(row, h, w) >= limit)
        RaiseGIFError(gifstrings::sInvalidColor);
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(h));
    if (interlaced)
        ForEachInterlacedRow(h, [&](int y) { order.push_back(y); });
    else
        for (int y = 0; y < h; ++y)
            order.push_back(y);

    WriteOneByte(stream, static_cast<std::uint8_t>(minCodeSize_));
    TGIFWriter writer(stream);
    writer_ = &writer;
    bits_ = 0;
    bitCount_ = 0;
    if (h > 0)
        Compress(TGIFFileRows(row, std::move(order), w));
    Output(eofCode_);
    // The last partial byte goes out padded with zero bits.
    if (bitCount_ > 0)
        writer.WriteByte(static_cast<std::uint8_t>(bits_));
    writer_ = nullptr;
    writer.Flush();
    WriteOneByte(stream, 0);
}

void TLZWEncoder::ClearTable()
{
    // The flag is set before the clear code goes out, so the clear code is sent at the current
    // width and the width resets after it.
    clearFlag_ = true;
    OutputCode(clearCode_);
    // A new generation makes every child row invalid at once, since no row is marked with it yet.
    ++generation_;
    lastChild_.fill(0);
    nextFree_ = clearCode_ + 2;
}

// The width follows the decoder, which adds a string one code later than we do: a code is
// widened after the first output that finds the next free code past the current maximum.
void TLZWEncoder::OutputCode(unsigned code)
{
    Output(code);
    if (clearFlag_) {
        codeSize_ = initialCodeSize_;
        maxCode_ = (1u << codeSize_) - 1;
        clearFlag_ = false;
    } else if (nextFree_ > maxCode_) {
        ++codeSize_;
        // At 12 bits the maximum becomes 4096, which nextFree_ never passes, so the width stops
        // growing at 12.
        maxCode_ = codeSize_ == 12 ? 4096 : (1u << codeSize_) - 1;
    }
}

void TLZWEncoder::Compress(const TGIFFileRows& rows)
{
    // There is one child row per code, with a slot for every possible pixel value: 256 slots for
    // 8-bit frames, so 4096 x 256 entries.
    const std::size_t stride = clearCode_;
    try {
        child_ = std::make_unique_for_overwrite<std::uint16_t[]>(4096 * stride);
        rowGeneration_.assign(4096, 0);
    } catch (const std::bad_alloc&) {
        RaiseGIFError(gifstrings::sOutOfMemDIB);
    }
    // generation_ starts at 0 and ClearTable makes it 1, so every row, marked 0, begins invalid.
    generation_ = 0;
    nextFree_ = clearCode_ + 2;
    ClearTable();

    unsigned prefix = rows[0][0];
    for (std::size_t r = 0; r < rows.count(); ++r) {
        const std::uint8_t* pixels = rows[r];
        for (std::size_t i = r == 0 ? 1 : 0; i < rows.width(); ++i) {
            const unsigned pixel = pixels[i];
            const unsigned guess = lastChild_[prefix];
            // Code 0 is never a string code, because strings start after the end code, so 0 means
            // no guess. The suffix check confirms that the guess extends prefix by this very
            // pixel.
            if (guess != 0 && suffix_[guess] == pixel) {
                prefix = guess;
                continue;
            }
            std::uint16_t* row = child_.get() + prefix * stride;
            const bool rowValid = rowGeneration_[prefix] == generation_;
            if (rowValid && row[pixel] != 0) {
                lastChild_[prefix] = row[pixel];
                prefix = row[pixel];
                continue;
            }
            OutputCode(prefix);
            if (nextFree_ > 4094) {
                ClearTable(); // before 4095, so that no decoder ever meets a full table
            } else {
                // A row is zeroed only when it first gains a string in this generation.
                if (!rowValid) {
                    std::fill_n(row, stride, std::uint16_t{0});
                    rowGeneration_[prefix] = generation_;
                }
                row[pixel] = static_cast<std::uint16_t>(nextFree_);
                lastChild_[prefix] = static_cast<std::uint16_t>(nextFree_);
                suffix_[nextFree_++] = static_cast<std::uint8_t>(pixel);
            }
            prefix = pixel;
        }
    }
    OutputCode(prefix);
}

std::unique_ptr<TGIFEncoder> MakeEncoder(TGIFCompression compression)
{
    // Every compression other than gcRLE gets LZW.
    if (compression == gcRLE)
        return std::make_unique<TRLEEncoder>();
    return std::make_unique<TLZWEncoder>();
}
