/*
 * Holds a whole GIF picture, with its header, frames and settings, and drives its loading, saving,
 * copying and property changes. New pictures take their defaults from one shared settings object.
 * Loads, saves and copies are bracketed by progress reports, and errors pass on after the ending
 * report. Warnings, progress and changes reach the picture's handlers only when these are set.
 * Changes to what is drawn free the cached bitmaps so they are rebuilt, and loading counts frames,
 * extensions and pixels against the picture's limits.
 */
#include "gif/GIFImage.h"

#include "platform/graphics/FileReplace.h"
#include "platform/graphics/FileStream.h"

#include <algorithm>
#include <utility>

TGIFSettings& GIFSettings()
{
    // Created on first use and shared by every picture. A picture copies its defaults at
    // construction, so later changes reach only pictures made afterwards.
    static TGIFSettings settings;
    return settings;
}

TGIFImage::TGIFImage()
    : Header(this),
      Images(this),
      ColorReduction(GIFSettings().DefaultColorReduction),
      DitherMode(GIFSettings().DefaultDitherMode),
      Compression(GIFSettings().DefaultCompression),
      ThreadPriority(GIFSettings().DefaultThreadPriority),
      drawOptions_(GIFSettings().DefaultDrawOptions),
      animationSpeed_(GIFSettings().DefaultAnimationSpeed),
      reductionBits_(GIFSettings().DefaultColorReductionBits)
{
}

TGIFImage::~TGIFImage()
{
    // Painting stops before the frames go away.
    PaintStop();
    // Painters still ending (stopped from within a hand-off) must not reach this picture.
    for (const auto& painter : painters_)
        painter->ForgetImage();
    painters_.clear();
    lastDrawPainter_ = nullptr;
}

void GifWarning(TGIFImage* image, GifPersistent* sender, TGIFSeverity severity, std::string_view message)
{
    if (image)
        image->Warning(sender, severity, message);
}

void TGIFImage::Clear()
{
    PaintStop();
    Images.Clear();
    Header.Clear();
    palette_.clear();
    // The counters start again, so the limits apply to each load on its own.
    loadedFrames_ = loadedExtensions_ = loadedPixels_ = 0;
}

void TGIFImage::LoadFromStream(platform::Stream& stream)
{
    using gifstrings::sProgressLoading;
    Progress(this, psStarting, 0, false, sProgressLoading);
    Clear();
    // On any failure the stream returns to this position, and the error passes on after an ending
    // report of 0 percent.
    const std::int64_t start = stream.position();
    try {
        Header.LoadFromStream(stream);
        Images.LoadFromStream(stream, this);
        TGIFTrailer(this).LoadFromStream(stream);
        // This runs after the frames are read, because an empty screen takes its size from them.
        FixEmptyScreen();
    } catch (...) {
        stream.setPosition(start);
        Progress(this, psEnding, 0, true, sProgressLoading);
        throw;
    }
    Progress(this, psEnding, 100, true, sProgressLoading);
}

void TGIFImage::LoadFromFile(const std::string& fileName)
{
    platform::FileStream stream(fileName, platform::FileStream::Mode::Read);
    LoadFromStream(stream);
}

void TGIFImage::SaveToStream(platform::Stream& stream)
{
    using gifstrings::sProgressSaving;
    Progress(this, psStarting, 0, false, sProgressSaving);
    try {
        // Tables grow before the header writes the global one.
        for (const auto& frame : Images)
            frame->PadColorMapToPixels();
        Header.SaveToStream(stream);
        Images.SaveToStream(stream);
        TGIFTrailer(this).SaveToStream(stream);
    } catch (...) {
        // A failed save reports its end with 0 percent; the stream is not rewound.
        Progress(this, psEnding, 0, false, sProgressSaving);
        throw;
    }
    Progress(this, psEnding, 100, false, sProgressSaving);
}

void TGIFImage::WriteData(platform::Stream& stream)
{
    // With OptimizeOnStream set, every write first optimizes this picture itself.
    if (GIFSettings().OptimizeOnStream)
        Optimize(ooCrop | ooMerge | ooCleanup | ooColorMap | ooReduceColors, TColorReduction::rmNone,
                 TDitherMode::dmNearest, 8);
    SaveToStream(stream);
}

void TGIFImage::SaveToFile(const std::string& fileName)
{
    platform::ReplaceFile(fileName, [this](platform::Stream& stream) { SaveToStream(stream); });
}

// A screen of no width or height would leave nothing to draw the frames on: it takes the
// size of the frames it holds.
void TGIFImage::FixEmptyScreen()
{
    // Only a side of 0 is replaced: a 0 x 200 screen whose frames reach right to 100 and 150
    // becomes 150 x 200.
    if ((GetWidth() > 0 && GetHeight() > 0) || GetEmpty())
        return;
    int right = 0;
    int bottom = 0;
    for (const auto& frame : Images) {
        const GifRect bounds = frame->GetBoundsRect();
        right = std::max(right, bounds.right);
        bottom = std::max(bottom, bounds.bottom);
    }
    if (GetWidth() == 0)
        Header.SetWidth(right);
    if (GetHeight() == 0)
        Header.SetHeight(bottom);
    Warning(this, gsWarning, gifstrings::sScreenSizeExceeded);
}

TGIFVersion TGIFImage::GetVersion() const
{
    // The loop stops at the first frame above 87a and answers its version, otherwise the last
    // frame's; a picture without frames is unknown.
    TGIFVersion version = GetEmpty() ? gvUnknown : gv87a;
    for (const auto& frame : Images)
        if ((version = frame->GetVersion()) > gv87a)
            break;
    return version;
}

TGIFVersion TGIFImage::GetSaveVersion() const
{
    // Takes the highest version of the header and the frames, never below 87a.
    TGIFVersion version = std::max(gv87a, Header.GetVersion());
    for (const auto& frame : Images)
        version = std::max(version, frame->GetVersion());
    return version;
}

int TGIFImage::GetColorResolution() const
{
    int resolution = Header.GetColorResolution();
    for (const auto& frame : Images)
        resolution = std::max(resolution, frame->GetColorResolution());
    return resolution;
}

int TGIFImage::GetBitsPerPixel() const
{
    int bits = Header.GetBitsPerPixel();
    for (const auto& frame : Images)
        bits = std::max(bits, frame->GetBitsPerPixel());
    return bits;
}

bool TGIFImage::GetIsTransparent() const
{
    return std::any_of(Images.begin(), Images.end(), [](const auto& frame) { return frame->GetTransparent(); });
}

void TGIFImage::Warning(GifPersistent* sender, TGIFSeverity severity, std::string_view message)
{
    if (OnCodecWarning)
        OnCodecWarning(sender, severity, message);
}

void TGIFImage::Progress(GifPersistent* sender, TProgressStage stage, int percentDone, bool redrawNow,
                         std::string_view message)
{
    if (OnProgress)
        OnProgress(sender, stage, percentDone, redrawNow, message);
}

void TGIFImage::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TGIFImage::ColorMapChanged()
{
    // Only frames drawn with the global table depend on it; frames with their own table keep their
    // bitmaps.
    for (const auto& frame : Images)
        if (&frame->GetActiveColorMap() == &Header.ColorMap)
            frame->FreeBitmap();
    FreeBitmap();
    palette_.clear();
    Changed();
}

void TGIFImage::CountLoadedFrame()
{
    // The count rises before the check, so the limit itself is allowed: with maxFrames 100, the
    // 101st frame raises.
    if (++loadedFrames_ > Limits.maxFrames)
        RaiseGIFError(std::string(gifstrings::sTooManyFrames) + std::to_string(Limits.maxFrames));
}

void TGIFImage::CountLoadedExtension()
{
    if (++loadedExtensions_ > Limits.maxExtensions)
        RaiseGIFError(std::string(gifstrings::sTooManyExtensions) + std::to_string(Limits.maxExtensions));
}

void TGIFImage::CountLoadedPixels(std::size_t pixels)
{
    // The room left is the limit minus what is loaded, clamped at 0, so the sum never overflows.
    // With a limit of 1000 and 900 loaded, 200 more pixels raise and the count stays 900.
    if (pixels > Limits.maxTotalPixels - std::min(loadedPixels_, Limits.maxTotalPixels))
        RaiseGIFError(gifstrings::sBadDimension);
    loadedPixels_ += pixels;
}

void TGIFImage::Assign(const TGIFImage* source)
{
    // Copying onto itself would clear the source first.
    if (source == this)
        return;
    Clear();
    // A null source leaves the picture empty.
    if (!source)
        return;
    using gifstrings::sProgressCopying;
    // The copy reports to the source's handlers, as its own work would.
    const TGIFWarning ownWarning = std::exchange(OnCodecWarning, source->OnCodecWarning);
    const TGIFProgress ownProgress = std::exchange(OnProgress, source->OnProgress);
    // Puts this picture's own handlers back when the copy ends, also when it throws; the saved
    // handlers are declared before it and so outlive it.
    struct Restore {
        TGIFImage& image;
        const TGIFWarning& warning;
        const TGIFProgress& progress;
        ~Restore()
        {
            image.OnCodecWarning = warning;
            image.OnProgress = progress;
        }
    } restore{*this, ownWarning, ownProgress};
    Progress(this, psStarting, 0, false, sProgressCopying);
    try {
        Header.Assign(source->Header);
        ThreadPriority = source->ThreadPriority;
        disposalFillColor_ = source->disposalFillColor_;
        drawOptions_ = source->drawOptions_;
        ColorReduction = source->ColorReduction;
        DitherMode = source->DitherMode;
        const int count = source->Images.GetCount();
        for (int index = 0; index < count; ++index) {
            auto frame = std::make_unique<TGIFSubImage>(this);
            frame->Assign(*source->Images.GetImage(index));
            Images.Add(std::move(frame));
            // count is at least 1 inside the loop, so there is no division by zero; 4 frames
            // report 25, 50, 75 and 100.
            Progress(this, psRunning, (index + 1) * 100 / count, false, sProgressCopying);
        }
    } catch (...) {
        Progress(this, psEnding, 0, false, sProgressCopying);
        throw;
    }
    Progress(this, psEnding, 100, false, sProgressCopying);
    Changed();
}

void TGIFImage::AssignTo(platform::Bitmap& target)
{
    const platform::Bitmap* still = GetBitmap();
    // A picture with no still gives an empty bitmap.
    target = still ? *still : platform::Bitmap();
}

int TGIFImage::Add(std::unique_ptr<TGIFSubImage> frame)
{
    // The frame must already belong to this picture; a null frame or one made for another picture
    // is refused.
    if (!frame || frame->Image != this)
        RaiseGIFError(gifstrings::sUnsupportedClass);
    const int index = Images.Add(std::move(frame));
    FreeBitmap();
    Changed();
    return index;
}

void TGIFImage::Pack()
{
    FreeBitmap();
    palette_.clear();
    for (const auto& frame : Images) {
        frame->FreeBitmap();
        frame->SetPalette({});
    }
    // A single frame with its own table and no global table has its table moved into the global
    // slot.
    if (Header.ColorMap.GetCount() == 0 && Images.GetCount() == 1) {
        TGIFSubImage& frame = *Images.First();
        Header.ColorMap.Assign(frame.ColorMap);
        frame.ColorMap.Clear();
    }
}

void TGIFImage::SetWidth(int width)
{
    SetScreenSize(width, std::nullopt);
}

void TGIFImage::SetHeight(int height)
{
    SetScreenSize(std::nullopt, height);
}

void TGIFImage::SetScreenSize(std::optional<int> width, std::optional<int> height)
{
    for (const auto& frame : Images) {
        // Every frame must fit before anything changes: a frame at left 10 with width 50 needs a
        // width of at least 60, so 59 raises. The check runs even when the size stays the same.
        if (width && frame->GetLeft() + frame->GetWidth() > *width)
            RaiseGIFError(gifstrings::sBadWidth);
        if (height && frame->GetTop() + frame->GetHeight() > *height)
            RaiseGIFError(gifstrings::sBadHeight);
    }
    // An unchanged size neither frees the bitmap nor reports a change.
    if (width.value_or(GetWidth()) == GetWidth() && height.value_or(GetHeight()) == GetHeight())
        return;
    Header.SetWidth(width.value_or(GetWidth()));
    Header.SetHeight(height.value_or(GetHeight()));
    FreeBitmap();
    Changed();
}

void TGIFImage::SetBackgroundColorIndex(int index)
{
    Header.SetBackgroundColorIndex(index);
    FreeBitmap();
}

void TGIFImage::SetBackgroundColor(platform::Rgb color)
{
    Header.SetBackgroundColor(color);
    FreeBitmap();
}

void TGIFImage::SetDrawOptions(TGIFDrawOptions options)
{
    if (options == drawOptions_)
        return;
    // The running painter draws with the old options, so it stops, and Pack then drops the bitmaps
    // built with them.
    if (lastDrawPainter_)
        lastDrawPainter_->Stop();
    drawOptions_ = options;
    Pack();
    Changed();
}

void TGIFImage::SetAnimationSpeed(int speed)
{
    // Speeds out of range are clamped, e.g. 1500 becomes 1000.
    speed = std::clamp(speed, 0, 1000);
    if (speed == animationSpeed_)
        return;
    animationSpeed_ = speed;
    // Only the last painter that drew hears the new speed.
    if (lastDrawPainter_)
        lastDrawPainter_->SetAnimationSpeed(speed);
}

void TGIFImage::SetReductionBits(int bits)
{
    if (bits < 3 || bits > 8)
        RaiseGIFError(gifstrings::sInvalidBitSize);
    reductionBits_ = bits;
}

void TGIFImage::SetDisposalFillColor(std::optional<platform::Rgb> color)
{
    disposalFillColor_ = color;
    FreeBitmap();
}

bool TGIFImage::DoDither() const
{
    // Dithering needs goDither, and with goAutoDither it also needs the shared DoAutoDither
    // setting.
    return (drawOptions_ & goDither) && (!(drawOptions_ & goAutoDither) || GIFSettings().DoAutoDither);
}
