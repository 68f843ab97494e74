/*
 * Loads, copies, resizes and recolours one GIF frame, whose pixels are held in pixels_ as one
 * index byte each, row-major. reach_ records how far a load's image data got. Rows beyond that
 * point are never written: they read as a shared row of the fill through GetRow. Code that hands
 * out or rewrites whole rows calls WriteFill first, which writes the fill into those rows and
 * drops reach_. Changes to pixels, size or colours call FreeBitmap, so the cached bitmap and mask
 * are drawn again on next use.
 */
#include "gif/GIFSubImage.h"

#include "gif/GIFException.h"
#include "gif/GIFGraphicControlExtension.h"
#include "gif/GIFImage.h"
#include "gif/GIFLZWDecoder.h"
#include "gif/GIFStreamOps.h"
#include "gif/GIFStrings.h"
#include "gif/GIFTextExtension.h"

#include <algorithm>
#include <cstring>
#include <new>

TGIFSubImage::TGIFSubImage(TGIFImage* image) : TGIFItem(image), ColorMap(this), Extensions(image)
{
    // Byte 0 is the image separator, so a new frame's descriptor starts the way the file format
    // requires.
    Descriptor[0] = ',';
}

TGIFSubImage::~TGIFSubImage() = default;

void TGIFSubImage::Clear()
{
    Extensions.Clear();
    ColorMap.Clear();
    FreeImage();
    // Descriptor offsets are 1 left, 3 top, 5 width, 7 height and 9 flags; a zero size makes
    // GetEmpty true.
    StoreLE(7, 0);
    StoreLE(5, 0);
    FreeBitmap();
}

void TGIFSubImage::Assign(const TGIFSubImage& source)
{
    if (&source == this)
        return;
    Clear();
    // Through the file format, so that every extension is a fresh one of this frame.
    platform::MemoryStream extensions;
    source.Extensions.SaveToStream(extensions);
    extensions.setPosition(0);
    Extensions.LoadFromStream(extensions, this);
    // An empty source leaves the descriptor at the zero size Clear gave it, so the copy stays
    // empty too.
    if (source.GetEmpty())
        return;
    Descriptor = source.Descriptor;
    try {
        // Rows the data never reached stay untouched in the copy too.
        pixels_ = TGIFPixels(source.pixels_.size());
        const auto width = static_cast<std::size_t>(GetWidth());
        for (int y = 0; y < GetHeight(); ++y)
            if (source.RowHoldsData(y))
                std::memcpy(pixels_.data() + static_cast<std::size_t>(y) * width,
                            source.pixels_.data() + static_cast<std::size_t>(y) * width, width);
        // With the same reach, the copy's GetRow shows the same fill for the rows that were
        // skipped.
        reach_ = source.reach_;
        ColorMap.Assign(source.ColorMap);
        if (source.bitmap_)
            bitmap_ = std::make_unique<platform::Bitmap>(*source.bitmap_);
        if (source.mask_)
            mask_ = std::make_unique<platform::Bitmap>(*source.mask_);
    } catch (const std::bad_alloc&) {
        // The frame is emptied before the error is raised, so a failed copy leaves no half-built
        // frame.
        Clear();
        RaiseGIFError(gifstrings::sOutOfMemDIB);
    }
    maskNeeded_ = source.maskNeeded_;
}

void TGIFSubImage::LoadFromStream(platform::Stream& stream)
{
    Clear();
    Extensions.LoadFromStream(stream, this);
    // This peeks at the next byte. A negative result means nothing was read, so there is nothing
    // to step back over.
    const int next = ReadOneByte(stream);
    if (next >= 0)
        stream.seek(-1);
    // Anything but an image separator ends the frame without an image; the block loop
    // then says what it found.
    if (next != ',')
        return;
    // The separator is read again as part of the 10 descriptor bytes, because the stream was
    // stepped back.
    ReadExactly(stream, Descriptor.data(), Descriptor.size());
    // A frame of no width or height takes the logical screen's size, for example 320 x 200. Height
    // is stored before width.
    if (GetWidth() == 0 || GetHeight() == 0) {
        StoreLE(7, Image ? Image->GetHeight() : 0);
        StoreLE(5, Image ? Image->GetWidth() : 0);
        Warning(gsWarning, gifstrings::sScreenSizeExceeded);
    }
    if (Descriptor[9] & kLocalTable)
        ColorMap.LoadFromStream(stream, 2 << (Descriptor[9] & 7));
    Decompress(stream);
    if (GIFSettings().RenderOnLoad)
        GetBitmap();
}

TGIFPixels TGIFSubImage::NewPixels(int width, int height) const
{
    // The count is multiplied as size_t, so 65535 x 65535 does not overflow int.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const GifLimits limits = Image ? Image->Limits : GifLimits{};
    // The limit is checked before anything is allocated, so a refused size costs no memory.
    if (count > limits.maxFramePixels)
        RaiseGIFError(gifstrings::sBadDimension);
    try {
        // Zero is what fresh memory holds: the pixels stay untouched until written.
        return TGIFPixels(count);
    } catch (const std::bad_alloc&) {
        RaiseGIFError(gifstrings::sOutOfMemDIB);
    }
}

void TGIFSubImage::Decompress(platform::Stream& stream)
{
    FreeBitmap();
    // The fill is the transparent index, or 0 when there is none (-1 clamps to 0). A transparent
    // index of 5 makes the unreached rows show index 5.
    const int transparentIndex = GetTransparentIndex();
    if (Image)
        Image->CountLoadedPixels(static_cast<std::size_t>(GetWidth()) * static_cast<std::size_t>(GetHeight()));
    const auto fill = static_cast<std::uint8_t>(std::max(transparentIndex, 0));
    pixels_ = NewPixels(GetWidth(), GetHeight());
    try {
        // The reach starts at zero rows. The interlace flag is kept because interlaced rows arrive
        // out of top-to-bottom order.
        reach_ = {0, fill, GetInterlaced(), std::vector<std::uint8_t>(static_cast<std::size_t>(GetWidth()), fill)};
    } catch (const std::bad_alloc&) {
        RaiseGIFError(gifstrings::sOutOfMemDIB);
    }
    // The decoder writes indices into pixels_ and returns how many rows it filled, in arrival
    // order, and the highest index it saw.
    const TGIFDecoded decoded =
        DecompressLZW(stream, pixels_.data(), GetWidth(), GetHeight(), GetInterlaced(), fill,
                      [this](TGIFSeverity severity, std::string_view message) { Warning(severity, message); });
    reach_->rows = decoded.rows;
    // One warning a frame at most, however many pixels are beyond the table: drawing
    // shows them black.
    if (decoded.highest >= GetActiveColorMap().GetCount())
        Warning(gsWarning, gifstrings::sBadColorIndex);
}

bool TGIFSubImage::RowHoldsData(int row) const
{
    // Without a reach, every row counts as data.
    if (!reach_)
        return true;
    // Interlaced rows are compared by their InterlacedRowRank. Otherwise, with 3 rows reached, row
    // 5 is false and row 2 is true.
    return (reach_->interlaced ? InterlacedRowRank(row, GetHeight()) : row) < reach_->rows;
}

const std::uint8_t* TGIFSubImage::GetRow(int y) const
{
    // Every unreached row returns the same fillRow pointer, and CountIndices relies on that.
    if (!RowHoldsData(y))
        return reach_->fillRow.data();
    return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(GetWidth());
}

std::array<std::uint64_t, 256> TGIFSubImage::CountIndices() const
{
    std::array<std::uint64_t, 256> counts{};
    if (pixels_.empty())
        return counts;
    const auto width = static_cast<std::size_t>(GetWidth());
    // A row that is the same memory as the one before (the fill) counts the same again.
    std::array<std::uint64_t, 256> rowCounts{};
    const std::uint8_t* previous = nullptr;
    for (int y = 0; y < GetHeight(); ++y) {
        const std::uint8_t* row = GetRow(y);
        // Only consecutive unreached rows share memory. For 100 such rows of width 50, one tally
        // is made and added 100 times.
        if (row != previous) {
            rowCounts.fill(0);
            for (std::size_t x = 0; x < width; ++x)
                ++rowCounts[row[x]];
            previous = row;
        }
        for (std::size_t i = 0; i < counts.size(); ++i)
            counts[i] += rowCounts[i];
    }
    return counts;
}

void TGIFSubImage::WriteFill()
{
    if (!reach_)
        return;
    const auto width = static_cast<std::size_t>(GetWidth());
    // A fill of 0 needs no writing, because unreached rows already hold zero from NewPixels.
    if (reach_->fill != 0)
        for (int y = 0; y < GetHeight(); ++y)
            if (!RowHoldsData(y))
                std::memset(pixels_.data() + static_cast<std::size_t>(y) * width, reach_->fill, width);
    // From here on, every row counts as data.
    reach_.reset();
}

std::vector<std::uint8_t> TGIFSubImage::CopyIndices() const
{
    std::vector<std::uint8_t> indices;
    if (pixels_.empty())
        return indices;
    const auto width = static_cast<std::size_t>(GetWidth());
    indices.reserve(width * static_cast<std::size_t>(GetHeight()));
    for (int y = 0; y < GetHeight(); ++y)
        indices.insert(indices.end(), GetRow(y), GetRow(y) + width);
    return indices;
}

TGIFVersion TGIFSubImage::GetVersion() const
{
    // A sorted table or any extension needs GIF89a; anything else can be saved as GIF87a.
    return ColorMap.GetSorted() || Extensions.GetCount() > 0 ? gv89a : gv87a;
}

int TGIFSubImage::GetBounds(int index) const
{
    // Index 3 reads offset 5, the width. Indices outside 1 to 4 give 0.
    return index >= 1 && index <= 4 ? LoadLE(2 * index - 1) : 0;
}

void TGIFSubImage::SetBounds(int index, int value)
{
    DoSetBounds(index == 1 ? value : GetLeft(), index == 2 ? value : GetTop(), index == 3 ? value : GetWidth(),
                index == 4 ? value : GetHeight());
}

void TGIFSubImage::DoSetBounds(int left, int top, int width, int height)
{
    // Values are clamped to the 16-bit descriptor fields: -5 becomes 0, and 70000 becomes 65535.
    left = std::clamp(left, 0, 0xFFFF);
    top = std::clamp(top, 0, 0xFFFF);
    width = std::clamp(width, 0, 0xFFFF);
    height = std::clamp(height, 0, 0xFFFF);
    const bool resized = width != GetWidth() || height != GetHeight();
    // Made before anything changes, so that a size the limits refuse leaves the frame as it was.
    TGIFPixels resizedPixels = resized ? NewPixels(width, height) : TGIFPixels();
    StoreLE(1, left);
    StoreLE(3, top);
    StoreLE(5, width);
    StoreLE(7, height);
    if (resized) {
        FreeBitmap();
        pixels_ = std::move(resizedPixels);
        // The new buffer is all zero, and with no reach every row reads as that data. The old
        // pixels are not carried over.
        reach_.reset();
    }
    if (!Image)
        return;
    bool grown = false;
    // The logical screen grows to hold the frame. For a screen 100 wide, left 50 and width 80 make
    // it 130 wide, with a warning. A screen of zero size grows silently.
    if (Image->GetWidth() < left + width) {
        if (Image->GetWidth() > 0) {
            Warning(gsWarning, gifstrings::sBadWidth);
            grown = true;
        }
        Image->Header.SetWidth(left + width);
    }
    if (Image->GetHeight() < top + height) {
        if (Image->GetHeight() > 0) {
            Warning(gsWarning, gifstrings::sBadHeight);
            grown = true;
        }
        Image->Header.SetHeight(top + height);
    }
    if (grown)
        Warning(gsWarning, gifstrings::sScreenSizeExceeded);
}

void TGIFSubImage::SetBoundsRect(const GifRect& rect)
{
    // Right and bottom are exclusive: {10,10,30,20} gives width 20 and height 10.
    DoSetBounds(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

int TGIFSubImage::PictureWidth() const
{
    return Image && Image->GetWidth() > 0 ? Image->GetWidth() : GetLeft() + GetWidth();
}

int TGIFSubImage::PictureHeight() const
{
    return Image && Image->GetHeight() > 0 ? Image->GetHeight() : GetTop() + GetHeight();
}

void TGIFSubImage::SetInterlaced(bool interlaced)
{
    Descriptor[9] = static_cast<std::uint8_t>(interlaced ? Descriptor[9] | kInterlaced : Descriptor[9] & ~kInterlaced);
}

TGIFColorMap& TGIFSubImage::GetActiveColorMap() const
{
    // The local table is also used when there is no picture, or when the global table is empty.
    // The const_cast lets a const frame hand out a writable table.
    if (ColorMap.GetCount() > 0 || !Image || Image->Header.ColorMap.GetCount() == 0)
        return const_cast<TGIFLocalColorMap&>(ColorMap);
    return Image->Header.ColorMap;
}

TGIFGraphicControlExtension* TGIFSubImage::GetGraphicControlExtension() const
{
    for (const auto& extension : Extensions)
        if (auto* control = dynamic_cast<TGIFGraphicControlExtension*>(extension.get()))
            return control;
    return nullptr;
}

int TGIFSubImage::GetTransparentIndex() const
{
    // The first extension with the transparent bit set decides the index. This can be a different
    // extension from the one GetGraphicControlExtension returns.
    for (const auto& extension : Extensions)
        if (const auto* control = dynamic_cast<const TGIFGraphicControlExtension*>(extension.get()))
            if (control->GetTransparent())
                return control->GetTransparentColorIndex();
    return -1;
}

std::uint8_t TGIFSubImage::GetPixel(int x, int y) const
{
    // A frame without pixels throws for any coordinate.
    if (x < 0 || x >= GetWidth() || y < 0 || y >= GetHeight() || pixels_.empty())
        RaiseGIFError(gifstrings::sBadPixelCoordinates);
    return GetRow(y)[x];
}

std::uint8_t* TGIFSubImage::GetScanline(int y)
{
    if (y < 0 || y >= GetHeight())
        RaiseGIFError(gifstrings::sBadPixelCoordinates);
    // When the frame has no pixels, a zeroed buffer is allocated here.
    NeedImage();
    // The caller may write any row.
    WriteFill();
    return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(GetWidth());
}

void TGIFSubImage::NewImage()
{
    FreeImage();
    pixels_ = NewPixels(GetWidth(), GetHeight());
}

void TGIFSubImage::FreeImage()
{
    pixels_.clear();
    // The buffer's memory is released, not only emptied.
    pixels_.shrink_to_fit();
    reach_.reset();
}

void TGIFSubImage::NeedImage()
{
    if (pixels_.empty())
        NewImage();
    // A zero-area frame still has no buffer after NewImage, so it throws.
    if (pixels_.empty())
        RaiseGIFError(gifstrings::sEmptyImage);
}

void TGIFSubImage::CountColorUse(TUsageTable& usage) const
{
    const std::array<std::uint64_t, 256> counts = CountIndices();
    for (std::size_t i = 0; i < 256; ++i)
        usage[i].count += counts[i];
    // A transparent entry stays even when no pixel shows it, or the next colour added
    // to the table would land on it and turn invisible.
    const int transparent = GetTransparentIndex();
    // The extra count keeps the transparent entry in use even when no pixel shows it.
    if (transparent >= 0)
        ++usage[static_cast<std::size_t>(transparent)].count;
}

void TGIFSubImage::MapColors(const TColorTranslation& map)
{
    // Rows the data never reached stay untouched: their fill is mapped instead.
    const auto width = static_cast<std::size_t>(GetWidth());
    // The loop does nothing when there are no pixels.
    for (int y = 0; y < GetHeight() && !pixels_.empty(); ++y)
        if (RowHoldsData(y)) {
            std::uint8_t* row = pixels_.data() + static_cast<std::size_t>(y) * width;
            std::transform(row, row + width, row, [&map](std::uint8_t index) { return map[index]; });
        }
    if (reach_) {
        // The fill and its shared row are remapped, so unreached rows show the mapped fill without
        // being written.
        reach_->fill = map[reach_->fill];
        std::fill(reach_->fillRow.begin(), reach_->fillRow.end(), reach_->fill);
    }
    for (const auto& extension : Extensions) {
        if (auto* control = dynamic_cast<TGIFGraphicControlExtension*>(extension.get()))
            control->TransparentColorIndex = map[control->TransparentColorIndex];
        else if (auto* text = dynamic_cast<TGIFTextExtension*>(extension.get())) {
            text->ForegroundColorIndex = map[text->ForegroundColorIndex];
            text->BackgroundColorIndex = map[text->BackgroundColorIndex];
        }
    }
    FreeBitmap();
}

void TGIFSubImage::FreeBitmap()
{
    bitmap_.reset();
    FreeMask();
}

void TGIFSubImage::FreeMask()
{
    mask_.reset();
    // Setting maskNeeded_ makes the next drawing build the mask again.
    maskNeeded_ = true;
}
