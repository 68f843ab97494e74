#pragma once

#include "support/MetafileBytes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Metafiles that each try one rule of the metafile players, on a 400 x 300 frame (WMF: the
// window's extent, a unit a pixel; EMF: the frame at 96 dpi, bounds as large).

// Small or ordinary in their bytes, but costly to draw: each made so that its cost is the
// one named.

// The y of the zig-zag's point i: the far edges of 16-bit coordinates, in turn.
inline std::int16_t zigzagY(std::uint32_t i)
{
    return i % 2 == 0 ? std::int16_t(-32768) : std::int16_t(32767);
}

// One red polygon whose `points` run across the frame, each far above or far below it.
inline std::string zigzagPolygonWmf(std::uint32_t points)
{
    std::string polygon;
    putLittleEndian(polygon, 3 + 1 + 2 * points, 4);
    putLittleEndian(polygon, 0x0324, 2);
    putLittleEndian(polygon, points, 2);
    for (std::uint32_t i = 0; i < points; ++i) {
        putLittleEndian(polygon, i * 400 / points, 2);
        putLittleEndian(polygon, std::uint16_t(zigzagY(i)), 2);
    }
    const std::string brush = wmfRecord(0x02FA, {5, 0, 0, 0, 0}) + wmfRecord(0x02FC, {0, 0x00FF, 0x0000, 0})
                              + wmfRecord(0x012D, {0}) + wmfRecord(0x012D, {1}); // no pen, a red brush
    return wmfFile(brush + polygon, 2, 3 + 1 + 2 * points);
}

inline std::string zigzagPolygonEmf(std::uint32_t points)
{
    std::string polygon;
    putLittleEndian(polygon, 86, 4); // 16-bit polygon
    putLittleEndian(polygon, 8 + 16 + 4 + 4 * points, 4);
    for (std::uint32_t value : {0u, 0u, 399u, 299u, points})
        putLittleEndian(polygon, value, 4);
    for (std::uint32_t i = 0; i < points; ++i) {
        putLittleEndian(polygon, i * 400 / points, 2);
        putLittleEndian(polygon, std::uint16_t(zigzagY(i)), 2);
    }
    return emfFile(emfRecord(39, {1, 0, 0x000000FF, 0}) + emfRecord(37, {1}) + emfRecord(37, {0x80000008}) + polygon,
                   4);
}

// `cycles` of `depth` saves of the drawing state and one restore of all of them, then a red
// rectangle over the frame: never deeper than `depth`, however many cycles.
inline std::string saveCyclesWmf(std::uint32_t cycles, std::uint32_t depth)
{
    std::string saves;
    saves.reserve(std::size_t(cycles) * (depth * 6 + 8));
    for (std::uint32_t cycle = 0; cycle < cycles; ++cycle) {
        for (std::uint32_t i = 0; i < depth; ++i)
            saves += wmfRecord(0x001E, {});
        saves += wmfRecord(0x0127, {std::uint16_t(-std::int32_t(depth))});
    }
    const std::string rectangle =
        wmfRecord(0x02FC, {0, 0x00FF, 0x0000, 0}) + wmfRecord(0x012D, {0}) + wmfRecord(0x041B, {300, 400, 0, 0});
    return wmfFile(saves + rectangle, 1, 7);
}

inline std::string saveCyclesEmf(std::uint32_t cycles, std::uint32_t depth)
{
    std::string saves;
    saves.reserve(std::size_t(cycles) * (depth * 8 + 12));
    for (std::uint32_t cycle = 0; cycle < cycles; ++cycle) {
        for (std::uint32_t i = 0; i < depth; ++i)
            saves += emfRecord(33, {});
        saves += emfRecord(34, {std::uint32_t(-std::int32_t(depth))});
    }
    const std::string rectangle =
        emfRecord(39, {1, 0, 0x000000FF, 0}) + emfRecord(37, {1}) + emfRecord(43, {0, 0, 400, 300});
    return emfFile(saves + rectangle, cycles * (depth + 1) + 3);
}

// A clip path of `points` points across the frame, then `saves` saves of the drawing state
// that holds it, then a red rectangle.
inline std::string clipPathSavesEmf(std::uint32_t points, std::uint32_t saves)
{
    std::string path;
    putLittleEndian(path, 86, 4);
    putLittleEndian(path, 8 + 16 + 4 + 4 * points, 4);
    for (std::uint32_t value : {0u, 0u, 399u, 299u, points})
        putLittleEndian(path, value, 4);
    for (std::uint32_t i = 0; i < points; ++i) {
        putLittleEndian(path, i * 400 / points, 2);
        putLittleEndian(path, i % 2 == 0 ? 0 : 299, 2);
    }
    std::string records = emfRecord(59, {}) + path + emfRecord(60, {}) + emfRecord(67, {5}); // path, clip to it
    for (std::uint32_t i = 0; i < saves; ++i)
        records += emfRecord(33, {});
    records += emfRecord(39, {1, 0, 0x000000FF, 0}) + emfRecord(37, {1}) + emfRecord(43, {0, 0, 400, 300});
    return emfFile(records, saves + 7);
}

// Large ordinary files: `count` red squares of 10 x 10 pixels over the frame, 14 bytes each.
inline std::string manyRectanglesWmf(std::uint32_t count)
{
    std::string records = wmfRecord(0x02FC, {0, 0x00FF, 0x0000, 0}) + wmfRecord(0x012D, {0});
    records.reserve(records.size() + std::size_t(count) * 14);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint16_t x = std::uint16_t(i % 390), y = std::uint16_t(i / 390 % 290);
        records += wmfRecord(0x041B, {std::uint16_t(y + 10), std::uint16_t(x + 10), y, x});
    }
    return wmfFile(records, 1, 7);
}

// `count` texts of two characters over the frame, 88 bytes each.
inline std::string manyTextsEmf(std::uint32_t count)
{
    std::string records;
    records.reserve(std::size_t(count) * 88);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t x = i % 380, y = i / 380 % 280;
        std::string text;
        putLittleEndian(text, 84, 4);
        putLittleEndian(text, 88, 4);
        for (std::uint32_t value :
             {0u, 0u, 399u, 299u, 1u, 0x3F800000u, 0x3F800000u, x, y, 2u, 76u, 0u, 0u, 0u, 399u, 299u, 80u})
            putLittleEndian(text, value, 4);
        putLittleEndian(text, 'A' + i % 26, 2);
        putLittleEndian(text, 'a' + i % 26, 2);
        putLittleEndian(text, 8, 4);
        putLittleEndian(text, 8, 4);
        records += text;
    }
    return emfFile(records, count);
}

// Drawn as Windows draws them.

// A rectangle over the frame with the brush `sequence` leaves selected: r, g and b select a
// red, green or blue brush, s saves the drawing state, a digit n restores the state saved n
// saves back.
inline std::string savedBrushesWmf(std::string_view sequence)
{
    std::string records = wmfRecord(0x02FA, {5, 0, 0, 0, 0}) + wmfRecord(0x012D, {0})
                          + wmfRecord(0x02FC, {0, 0x00FF, 0x0000, 0}) + wmfRecord(0x02FC, {0, 0xFF00, 0x0000, 0})
                          + wmfRecord(0x02FC, {0, 0x0000, 0x00FF, 0});
    for (const char step : sequence) {
        if (step == 'r' || step == 'g' || step == 'b')
            records += wmfRecord(0x012D, {std::uint16_t(step == 'r' ? 1 : step == 'g' ? 2 : 3)});
        else if (step == 's')
            records += wmfRecord(0x001E, {});
        else
            records += wmfRecord(0x0127, {std::uint16_t(-(step - '0'))});
    }
    return wmfFile(records + wmfRecord(0x041B, {300, 400, 0, 0}), 4, 7);
}

inline std::string savedBrushesEmf(std::string_view sequence)
{
    std::string records = emfRecord(37, {0x80000008}) + emfRecord(39, {1, 0, 0x000000FF, 0})
                          + emfRecord(39, {2, 0, 0x0000FF00, 0}) + emfRecord(39, {3, 0, 0x00FF0000, 0});
    for (const char step : sequence) {
        if (step == 'r' || step == 'g' || step == 'b')
            records += emfRecord(37, {std::uint32_t(step == 'r' ? 1 : step == 'g' ? 2 : 3)});
        else if (step == 's')
            records += emfRecord(33, {});
        else
            records += emfRecord(34, {std::uint32_t(-(step - '0'))});
    }
    return emfFile(records + emfRecord(43, {0, 0, 400, 300}), std::uint32_t(sequence.size() + 5), 4);
}

// A font record cut short after `size` bytes, `following` (UTF-16) in the comment after it,
// where a face name read on would find it, then a text drawn with that font.
inline std::string shortFontEmf(std::uint32_t size, const std::u16string& following)
{
    std::string font;
    putLittleEndian(font, 82, 4);
    putLittleEndian(font, size, 4);
    putLittleEndian(font, 1, 4); // its handle
    putLittleEndian(font, std::uint32_t(-20), 4); // 20 pixels high
    font.resize(40, '\0');
    for (char16_t c : u"Arial")
        putLittleEndian(font, c, 2);
    font.resize(size, '\0');
    std::string comment;
    putLittleEndian(comment, 70, 4);
    putLittleEndian(comment, std::uint32_t(12 + (following.size() * 2 + 3) / 4 * 4), 4);
    putLittleEndian(comment, std::uint32_t(following.size() * 2), 4);
    for (char16_t c : following)
        putLittleEndian(comment, c, 2);
    comment.resize(comment.size() + (4 - comment.size() % 4) % 4, '\0');
    return emfFile(font + comment + emfRecord(37, {1}) + emfText(84, u"text", 2), 4);
}

} // namespace testsupport
