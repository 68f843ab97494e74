/*
 * Tallies what playing a metafile will cost and throws as soon as a limit is passed. Save pushes
 * the current clip size and adds the depth and clip to a total that restores never lower; Restore
 * pops saved states and brings back their clip; Clip replaces or grows the current clip.
 */
#include "platform/ui/MetafileWork.h"

#include "platform/base/Exception.h"

#include <algorithm>
#include <string>

namespace platform {

void MetafileWork::Record(std::uint64_t size, bool text)
{
    // A 64-byte text record costs 4 + 4 = 8 units; the same record, if not a text, costs 5.
    drawing_ += (text ? 4 : 1) + size / 16;
    if (drawing_ > kDrawingLimit)
        throw Exception("it holds more drawing than is drawn here (more than " + std::to_string(kDrawingLimit)
                        + " units: one a record, four a text, one for every 16 bytes)");
}

void MetafileWork::Save()
{
    if (Depth() >= kDepthLimit)
        throw Exception("it saves its drawing state more than " + std::to_string(kDepthLimit) + " levels deep");
    savedClips_.push_back(clip_);
    saved_ += std::uint64_t(Depth()) + clip_;
    if (saved_ > kSavedLimit)
        throw Exception("its saved drawing states add up to more than " + std::to_string(kSavedLimit)
                        + " levels and clip points");
}

int MetafileWork::Restore(int levels)
{
    // A negative count goes back no states.
    const int back = std::clamp(levels, 0, Depth());
    if (back > 0) {
        clip_ = savedClips_[savedClips_.size() - std::size_t(back)];
        savedClips_.resize(savedClips_.size() - std::size_t(back));
    }
    return back;
}

void MetafileWork::Clip(std::uint64_t size, bool replace)
{
    clip_ = replace ? size : clip_ + size;
}

} // namespace platform
