// A frame's transparency and its two space optimisations: cropping transparent borders
// and merging with what the frame before it shows.

#include "gif/GIFGraphicControlExtension.h"
#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"

#include <algorithm>

TGIFGraphicControlExtension& TGIFSubImage::NeedGraphicControlExtension()
{
    if (TGIFGraphicControlExtension* control = GetGraphicControlExtension())
        return *control;
    // A new control extension is appended after the existing extensions.
    auto added = std::make_unique<TGIFGraphicControlExtension>(this);
    // The reference is taken before the unique_ptr is moved into the list.
    TGIFGraphicControlExtension& control = *added;
    Extensions.Add(std::move(added));
    return control;
}

void TGIFSubImage::SetTransparentIndex(int index)
{
    TGIFGraphicControlExtension& control = NeedGraphicControlExtension();
    control.SetTransparent(true);
    // The index is cast to a byte, so only 0 to 255 survive unchanged.
    control.TransparentColorIndex = static_cast<std::uint8_t>(index);
    FreeBitmap();
}

void TGIFSubImage::DropTransparency()
{
    for (const auto& extension : Extensions)
        if (auto* control = dynamic_cast<TGIFGraphicControlExtension*>(extension.get())) {
            control->SetTransparent(false);
            // Every control extension is cleared, and its index is reset to 0.
            control->TransparentColorIndex = 0;
        }
    FreeBitmap();
}

bool TGIFSubImage::UsesTransparentIndex() const
{
    const int transparent = GetTransparentIndex();
    return transparent >= 0 && CountIndices()[static_cast<std::size_t>(transparent)] > 0;
}

void TGIFSubImage::Crop()
{
    const int transparent = GetTransparentIndex();
    // An opaque or empty frame has no transparent border to trim.
    if (GetEmpty() || transparent < 0)
        return;
    const int width = GetWidth();
    const int height = GetHeight();
    // The bounds start inverted, so right stays -1 when no pixel shows.
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = GetRow(y);
        for (int x = 0; x < width; ++x)
            if (row[x] != transparent) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                // Rows are visited in increasing order, so the latest row with a visible pixel is
                // the bottom.
                bottom = y;
            }
    }
    if (right < 0) {
        // A frame that is fully transparent becomes empty.
        Clear();
        return;
    }
    const int cutWidth = right - left + 1;
    const int cutHeight = bottom - top + 1;
    if (cutWidth == width && cutHeight == height)
        return;
    // Allocating before the descriptor changes means a refused size leaves the frame as it was.
    TGIFPixels cut = NewPixels(cutWidth, cutHeight);
    for (int y = 0; y < cutHeight; ++y)
        std::copy_n(GetRow(top + y) + left, cutWidth,
                    cut.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(cutWidth));
    // The offset moves by the trimmed margin. A frame at left 10 whose first visible column is 3
    // moves to left 13.
    StoreLE(1, GetLeft() + left);
    StoreLE(3, GetTop() + top);
    StoreLE(5, cutWidth);
    StoreLE(7, cutHeight);
    pixels_ = std::move(cut);
    // Every cut row was copied through GetRow, fill included, so all rows are now data.
    reach_.reset();
    FreeBitmap();
}

void TGIFSubImage::Merge(const TGIFSubImage* previous)
{
    if (!previous || previous == this || GetEmpty() || previous->GetEmpty())
        return;
    // What such a frame showed is gone by the time this one is drawn.
    if (const auto* control = previous->GetGraphicControlExtension())
        if (control->GetDisposal() == dmBackground || control->GetDisposal() == dmPrevious)
            return;
    const GifRect mine = GetBoundsRect();
    const GifRect theirs = previous->GetBoundsRect();
    // The overlap of the two frames: {0,0,10,10} and {5,5,20,20} give {5,5,10,10}.
    const GifRect common{std::max(mine.left, theirs.left), std::max(mine.top, theirs.top),
                         std::min(mine.right, theirs.right), std::min(mine.bottom, theirs.bottom)};
    if (common.left >= common.right || common.top >= common.bottom)
        return;
    // Each index as its colour, padded so that indices beyond a table are the black they
    // are drawn in; a transparent one as a value no colour and no other side has.
    const auto keys = [](const TGIFSubImage& frame, std::uint32_t clear) {
        const std::array<platform::Rgb, 256> colours = frame.GetActiveColorMap().PaddedEntries();
        std::array<std::uint32_t, 256> key;
        for (std::size_t i = 0; i < 256; ++i)
            key[i] = std::uint32_t{colours[i].r} << 16 | std::uint32_t{colours[i].g} << 8 | colours[i].b;
        if (const int transparent = frame.GetTransparentIndex(); transparent >= 0)
            key[static_cast<std::size_t>(transparent)] = clear;
        return key;
    };
    // Colours fit in 24 bits, so 1<<24 and 1<<25 match no colour and differ from each other. A
    // transparent pixel therefore never counts as the same.
    const std::array<std::uint32_t, 256> mineKeys = keys(*this, 1u << 24);
    const std::array<std::uint32_t, 256> theirKeys = keys(*previous, 1u << 25);
    const auto offset = [](const GifRect& frame, int x, int y) {
        // This converts picture coordinates to a row-major offset inside that frame's own buffer.
        return static_cast<std::size_t>(y - frame.top) * static_cast<std::size_t>(frame.right - frame.left)
               + static_cast<std::size_t>(x - frame.left);
    };
    // Every pixel of this frame may change.
    WriteFill();
    // 1 where the pixel shows what is already there.
    std::vector<std::uint8_t> merged(pixels_.size());
    bool any = false;
    for (int y = common.top; y < common.bottom; ++y) {
        const std::size_t at = offset(mine, common.left, y);
        const std::uint8_t* row = pixels_.data() + at;
        // The previous frame is read through GetRow, so its unreached rows compare as its fill.
        const std::uint8_t* theirRow = previous->GetRow(y - theirs.top) + (common.left - theirs.left);
        for (int x = 0; x < common.right - common.left; ++x) {
            const bool same = mineKeys[row[x]] == theirKeys[theirRow[x]];
            merged[at + static_cast<std::size_t>(x)] = same;
            any = any || same;
        }
    }
    if (!any)
        return;
    // An existing transparent index is reused. Otherwise a new one is found, and if none is
    // possible the frame is left as it is.
    int index = GetTransparentIndex();
    if (index < 0) {
        index = NewTransparentIndex(merged);
        if (index < 0)
            return;
        SetTransparentIndex(index);
    }
    for (std::size_t at = 0; at < pixels_.size(); ++at)
        pixels_[at] = merged[at] ? static_cast<std::uint8_t>(index) : pixels_[at];
    reach_.reset();
    FreeBitmap();
}

int TGIFSubImage::NewTransparentIndex(const std::vector<std::uint8_t>& merged)
{
    TGIFColorMap& table = GetActiveColorMap();
    // An empty table, or a full one of 256 entries, has no room for a new index.
    if (table.GetCount() < 1 || table.GetCount() > 255)
        return -1;
    // An index a pixel left as it is still has would turn that pixel see-through.
    std::array<std::uint8_t, 256> kept{};
    for (std::size_t at = 0; at < pixels_.size(); ++at)
        kept[pixels_[at]] |= merged[at] ^ 1;
    // Reuse is tried only without a local table: another frame's transparent index on the same
    // table, when no kept pixel uses it.
    if (ColorMap.GetCount() == 0 && Image)
        for (const auto& frame : Image->Images) {
            const int other = frame->GetTransparentIndex();
            if (frame.get() != this && other >= 0 && &frame->GetActiveColorMap() == &table
                && !kept[static_cast<std::size_t>(other)])
                return other;
        }
    // Pixels beyond the table are drawn black, as the entries added for them are.
    int index = table.GetCount();
    // Kept pixels beyond the table are skipped. With 16 entries and index 16 still in use, 17 is
    // chosen, and entries 16 and 17 are added as black.
    while (index < 256 && kept[static_cast<std::size_t>(index)])
        ++index;
    if (index > 255)
        return -1;
    while (table.GetCount() <= index)
        table.Add(platform::Rgb{});
    return index;
}
