/*
 * Turns a frame's pixel indices into a platform bitmap on demand and keeps the frame's palette and
 * bitmap consistent. GetBitmap renders lazily through Render, which copies each row or dithers it
 * into the web palette and, when a mask is wanted, builds a one-bit transparency mask alongside.
 * HasMask and SetPalette drop the cached bitmap with FreeBitmap so the next GetBitmap renders
 * again, while NewBitmap and SetBitmap replace it directly. GetPalette picks among the bitmap's
 * palette, a cached palette_, the web palette and the frame or picture colour tables.
 */
#include "gif/GIFDIB.h"
#include "gif/GIFDither.h"
#include "gif/GIFImage.h"
#include "gif/GIFStrings.h"
#include "gif/GIFSubImage.h"

#include <cstring>
#include <optional>
#include <new>

using gifstrings::sProgressRendering;

namespace {

// One row of indices as they are; pixels of index `transparent` (none when negative) are set
// in the mask. Answers whether any was.
bool CopyRow(const std::uint8_t* source, std::uint8_t* target, int width, int transparent, platform::Bitmap& mask,
             int row)
{
    std::memcpy(target, source, static_cast<std::size_t>(width));
    bool any = false;
    for (int x = 0; transparent >= 0 && x < width; ++x)
        if (source[x] == transparent) {
            mask.setPixelIndex(x, row, 1);
            any = true;
        }
    return any;
}

// One row drawn in the web palette, error diffused in the ditherer's walking direction. Pixels
// of index `transparent` are passed over, so that their colour spreads no error, set in the
// mask and drawn in the web colour nearest to theirs. Answers whether any was.
bool DitherRow(TFloydSteinbergDitherer& ditherer, const std::array<platform::Rgb, 256>& colors,
               const std::uint8_t* source, std::uint8_t* target, int width, int transparent, platform::Bitmap& mask,
               int row)
{
    platform::Rgb chosen;
    if (transparent >= 0) {
        const platform::Rgb clear = colors[static_cast<std::size_t>(transparent)];
        // Every pixel starts as the web colour nearest the transparent one, so the skipped
        // transparent pixels end up drawn that way; all other pixels are overwritten in the loop
        // below.
        std::memset(target, ditherer.Lookup.Lookup(clear.r, clear.g, clear.b, chosen), static_cast<std::size_t>(width));
    }
    bool any = false;
    // Columns come from the ditherer in whichever direction it walks; the loop relies on Dither
    // and NextColumn moving Column and ends once it leaves 0..width-1.
    for (int x = ditherer.Column; x >= 0 && x < width; x = ditherer.Column) {
        if (source[x] == transparent) {
            mask.setPixelIndex(x, row, 1);
            any = true;
            ditherer.NextColumn();
            continue;
        }
        const platform::Rgb color = colors[source[x]];
        target[x] = ditherer.Dither(color.r, color.g, color.b, chosen);
    }
    ditherer.NextLine();
    return any;
}

} // namespace

const platform::Bitmap* TGIFSubImage::GetBitmap()
{
    if (!bitmap_ && !GetEmpty()) {
        if (Image)
            Image->Progress(this, psStarting, 0, false, sProgressRendering);
        try {
            Render();
        } catch (...) {
            if (Image)
                Image->Progress(this, psEnding, 0, false, sProgressRendering);
            throw;
        }
        if (Image)
            Image->Progress(this, psEnding, 100, false, sProgressRendering);
    }
    return bitmap_.get();
}

bool TGIFSubImage::HasMask()
{
    // A mask is built only during a render, so a frame still waiting for one is drawn again from
    // scratch.
    if (maskNeeded_ && GetTransparent()) {
        FreeBitmap();
        GetBitmap();
    }
    return mask_ != nullptr;
}

void TGIFSubImage::Render()
{
    const int width = GetWidth();
    const int height = GetHeight();
    const std::array<platform::Rgb, 256> colors = GetActiveColorMap().PaddedEntries();
    // A picture that dithers is drawn in the web palette, error diffused.
    const bool dither = Image && Image->DoDither();
    const auto web = WebPalette();
    auto bitmap = std::make_unique<platform::Bitmap>();
    TDIBWriter writer(*bitmap, dither ? std::span<const platform::Rgb>(web) : std::span<const platform::Rgb>(colors),
                      height, width, platform::PixelFormat::Indexed8);
    TNetscapeColorLookup webLookup;
    std::optional<TFloydSteinbergDitherer> ditherer;
    if (dither)
        ditherer.emplace(width, webLookup);

    const int transparent = GetTransparentIndex();
    // A mask is made once: a render after one exists, or for a frame without a transparent index,
    // leaves mask_ as it is.
    const bool makeMask = maskNeeded_ && transparent >= 0 && !mask_;
    platform::Bitmap mask = makeMask ? platform::Bitmap(width, height, platform::PixelFormat::Indexed1)
                                     : platform::Bitmap();
    bool anyTransparent = false;
    for (int row = 0; row < height; ++row) {
        // Progress every 32 rows, computed in 64 bits so row * 100 cannot overflow: row 64 of 200
        // reports 32.
        if (row % 32 == 0 && Image)
            Image->Progress(this, psRunning, static_cast<int>(std::int64_t{row} * 100 / height), false,
                            sProgressRendering);
        const std::uint8_t* source = GetRow(row);
        std::uint8_t* target = writer.ScanLine(row);
        // -1 keeps the rows from touching the empty mask bitmap when no mask is being made.
        const int masked = makeMask ? transparent : -1;
        if (ditherer)
            anyTransparent |= DitherRow(*ditherer, colors, source, target, width, masked, mask, row);
        else
            anyTransparent |= CopyRow(source, target, width, masked, mask, row);
    }
    writer.Finish();
    // maskNeeded_ clears even when no pixel was transparent, so HasMask then answers false without
    // rendering again.
    if (makeMask)
        maskNeeded_ = false;
    if (anyTransparent)
        mask_ = std::make_unique<platform::Bitmap>(std::move(mask));
    // Stored last: an exception from any earlier step leaves bitmap_ empty.
    bitmap_ = std::move(bitmap);
}

void TGIFSubImage::NewBitmap()
{
    FreeBitmap();
    // A frame of zero width or height ends with no bitmap at all.
    if (GetWidth() == 0 || GetHeight() == 0)
        return;
    const std::array<platform::Rgb, 256> palette = GetActiveColorMap().PaddedEntries();
    try {
        auto bitmap = std::make_unique<platform::Bitmap>(GetWidth(), GetHeight(), platform::PixelFormat::Indexed8);
        bitmap->palette.assign(palette.begin(), palette.end());
        bitmap_ = std::move(bitmap);
    } catch (const std::bad_alloc&) {
        RaiseGIFError(gifstrings::sOutOfMemDIB);
    }
}

void TGIFSubImage::SetBitmap(const platform::Bitmap* bitmap)
{
    FreeBitmap();
    if (!bitmap)
        return;
    try {
        // The caller's bitmap is copied; a null one just drops the current bitmap.
        bitmap_ = std::make_unique<platform::Bitmap>(*bitmap);
    } catch (const std::bad_alloc&) {
        RaiseGIFError(gifstrings::sOutOfMemDIB);
    }
}

void TGIFSubImage::SetHasBitmap(bool hasBitmap)
{
    if (hasBitmap)
        GetBitmap();
    else
        FreeBitmap();
}

std::vector<platform::Rgb> TGIFSubImage::GetPalette()
{
    // Preference order: the rendered bitmap's palette, the cached palette_, the web palette when
    // dithering, the picture's palette when the frame has no colour table of its own, else the
    // frame's table; the web palette and the frame's table are cached in palette_, the picture's
    // palette is not.
    if (bitmap_ && !bitmap_->palette.empty())
        return bitmap_->palette;
    if (!palette_.empty())
        return palette_;
    if (Image && Image->DoDither()) {
        const auto web = WebPalette();
        return palette_ = std::vector<platform::Rgb>(web.begin(), web.end());
    }
    if (ColorMap.GetCount() == 0)
        return Image ? Image->GetPalette() : std::vector<platform::Rgb>();
    return palette_ = ColorMap.ExportPalette();
}

void TGIFSubImage::SetPalette(std::vector<platform::Rgb> palette)
{
    if (palette != palette_)
        palette_ = std::move(palette);
    // A bitmap drawn with other colours is dropped so the next GetBitmap renders with the new
    // ones, and the picture is told of the change.
    if (bitmap_ && bitmap_->palette != palette_) {
        FreeBitmap();
        if (Image) {
            Image->PaletteModified = true;
            Image->Changed();
        }
    }
}
