#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// What playing a metafile will cost the player, counted record by record before it plays,
// alike for both kinds: each is refused (platform::Exception with the reason alone) as soon
// as any of it is too much.
class MetafileWork {
public:
    // Saved drawing states may nest this deep.
    static constexpr int kDepthLimit = 1000;
    // Each save copies the state at its depth, and the clip it holds: this many levels and
    // clip units saved in all (the libraries' time and memory grow with it).
    static constexpr std::uint64_t kSavedLimit = 2'000'000;
    // Units of drawing the player draws in a few seconds: one a record, four a text (which
    // costs the renderer the most), and one for every 16 bytes (points, pixels).
    static constexpr std::uint64_t kDrawingLimit = 250'000;

    // One record of `size` bytes; `text` when it draws a text.
    void Record(std::uint64_t size, bool text);
    // SaveDC.
    void Save();
    // RestoreDC going back `levels` saved states (at most as many as there are): answers how
    // many it goes back.
    int Restore(int levels);
    int Depth() const { return int(savedClips_.size()); }
    // The clip replaced by, or combined with, an outline of `size` units (bytes of points / 4).
    void Clip(std::uint64_t size, bool replace);

private:
    std::vector<std::uint64_t> savedClips_;
    std::uint64_t clip_ = 0;
    std::uint64_t saved_ = 0;
    std::uint64_t drawing_ = 0;
};

} // namespace platform
