#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace testsupport {

// Windows metafiles written record by record for the tests of the metafile readers. Each is
// a 200 x 100 pixel picture: a red rectangle filling its left half and a blue ellipse filling
// its right half, drawn without a pen on nothing (the corners around the ellipse are undrawn).
// Without the ellipse the right half is left undrawn. A text, when given, is written in
// black over the left half, 20 pixels high, its top 40 pixels down from the top.

inline void putLittleEndian(std::string& bytes, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes += char(value >> (8 * i));
}

// One WMF record: its size in 16-bit words, its function, its 16-bit parameters.
inline std::string wmfRecord(std::uint16_t function, std::initializer_list<std::uint16_t> words)
{
    std::string record;
    putLittleEndian(record, std::uint32_t(3 + words.size()), 4);
    putLittleEndian(record, function, 2);
    for (std::uint16_t word : words)
        putLittleEndian(record, word, 2);
    return record;
}

// A font 20 pixels high, selected, and `text` written with it on no background.
inline std::string wmfText(const std::string& text, std::uint16_t unit)
{
    std::string font;
    putLittleEndian(font, 3 + 9 + 16, 4);
    putLittleEndian(font, 0x02FB, 2);
    for (std::uint16_t word :
         {std::uint16_t(20 * unit), std::uint16_t(0), std::uint16_t(0), std::uint16_t(0), std::uint16_t(400),
          std::uint16_t(0), std::uint16_t(0), std::uint16_t(0), std::uint16_t(0)})
        putLittleEndian(font, word, 2);
    font += std::string("Arial").append(27, '\0');
    std::string out;
    putLittleEndian(out, std::uint32_t(3 + 1 + (text.size() + 1) / 2 + 2), 4);
    putLittleEndian(out, 0x0521, 2);
    putLittleEndian(out, std::uint32_t(text.size()), 2);
    out += text;
    if (text.size() % 2 != 0)
        out += '\0';
    putLittleEndian(out, 40 * unit, 2); // y, x
    putLittleEndian(out, 10 * unit, 2);
    return font + wmfRecord(0x012D, {3}) + wmfRecord(0x0102, {1}) + out; // select it, transparent background
}

// Placeable: a frame of 3000 x 1500 logical units at 1440 units an inch (200 x 100 pixels at
// 96 dpi). Without the placeable header the window is 200 x 100 units, one a pixel.
inline std::string shapesWmf(bool placeable = true, bool ellipse = true, const std::string& text = {})
{
    const std::uint16_t unit = placeable ? 15 : 1;
    const std::uint16_t w = 200 * unit, h = 100 * unit;
    std::string records = wmfRecord(0x020B, {0, 0}) // window origin y, x
                          + wmfRecord(0x020C, {h, w}) // window extent y, x
                          + wmfRecord(0x02FA, {5, 0, 0, 0, 0}) // null pen
                          + wmfRecord(0x02FC, {0, 0x00FF, 0x0000, 0}) // solid red brush (COLORREF 0x000000FF)
                          + wmfRecord(0x012D, {0}) + wmfRecord(0x012D, {1}) // select pen, brush
                          + wmfRecord(0x041B, {h, std::uint16_t(w / 2), 0, 0}) // rectangle bottom right top left
                          + wmfRecord(0x02FC, {0, 0x0000, 0x00FF, 0}) // solid blue brush
                          + wmfRecord(0x012D, {2});
    if (ellipse)
        records += wmfRecord(0x0418, {h, w, 0, std::uint16_t(w / 2)});
    if (!text.empty())
        records += wmfText(text, unit);
    records += wmfRecord(0x0000, {}); // end
    std::string header;
    putLittleEndian(header, 1, 2); // in memory
    putLittleEndian(header, 9, 2); // header words
    putLittleEndian(header, 0x0300, 2);
    putLittleEndian(header, std::uint32_t(9 + records.size() / 2), 4);
    putLittleEndian(header, text.empty() ? 3 : 4, 2); // objects
    putLittleEndian(header, std::uint32_t(text.empty() ? 8 : std::max<std::size_t>(28, 6 + (text.size() + 1) / 2)), 4);
    putLittleEndian(header, 0, 2);
    if (!placeable)
        return header + records;
    std::string frame;
    putLittleEndian(frame, 0x9AC6CDD7, 4);
    putLittleEndian(frame, 0, 2);
    for (std::uint16_t side : {std::uint16_t(0), std::uint16_t(0), w, h})
        putLittleEndian(frame, side, 2);
    putLittleEndian(frame, 1440, 2);
    putLittleEndian(frame, 0, 4);
    std::uint16_t checksum = 0;
    for (std::size_t i = 0; i < frame.size(); i += 2)
        checksum ^= std::uint16_t(std::uint8_t(frame[i]) | std::uint8_t(frame[i + 1]) << 8);
    putLittleEndian(frame, checksum, 2);
    return frame + header + records;
}

// One EMF record: type, size in bytes, 32-bit parameters.
inline std::string emfRecord(std::uint32_t type, std::initializer_list<std::uint32_t> values)
{
    std::string record;
    putLittleEndian(record, type, 4);
    putLittleEndian(record, std::uint32_t(8 + 4 * values.size()), 4);
    for (std::uint32_t value : values)
        putLittleEndian(record, value, 4);
    return record;
}

// A text record at (10, 50) over a 200 x 100 frame, of characters `size` bytes each:
// bounds, graphics mode, scales, reference point, characters, offset, options, rectangle,
// offset of the advances; then the text and an advance each. 84 is the UTF-16 text record,
// 83 the 8-bit one.
inline std::string emfText(std::uint32_t type, const std::u16string& text, int size)
{
    const std::uint32_t padded = std::uint32_t((text.size() * std::size_t(size) + 3) / 4 * 4);
    std::string body;
    for (std::uint32_t value : {0u, 0u, 199u, 99u, 1u, 0x3F800000u, 0x3F800000u, 10u, 50u, std::uint32_t(text.size()),
                                76u, 0u, 0u, 0u, 199u, 99u, 76 + padded})
        putLittleEndian(body, value, 4);
    for (char16_t c : text)
        putLittleEndian(body, c, size);
    body.resize(body.size() + padded - text.size() * std::size_t(size), '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        putLittleEndian(body, 8, 4);
    std::string record;
    putLittleEndian(record, type, 4);
    putLittleEndian(record, std::uint32_t(8 + body.size()), 4);
    return record + body;
}

// The frame is 5292 x 2646 hundredths of a millimetre on a reference device of 1920 x 1080
// pixels and 508 x 286 mm (96 dpi): 200 x 100 pixels; the bounds are what is drawn.
// `textRecords`, when given, are written after the shapes.
inline std::string shapesEmfWith(const std::string& textRecords, int texts, bool ellipse = true)
{
    std::string records = emfRecord(39, {1, 0, 0x000000FF, 0}) // brush 1: solid red
                          + emfRecord(37, {1}) + emfRecord(37, {0x80000008}) // select it and the null pen
                          + emfRecord(43, {0, 0, 100, 100}) // rectangle
                          + emfRecord(39, {2, 0, 0x00FF0000, 0}) // brush 2: solid blue
                          + emfRecord(37, {2});
    int count = 8 + texts;
    if (ellipse) {
        records += emfRecord(42, {100, 0, 200, 100});
        ++count;
    }
    records += textRecords + emfRecord(14, {0, 16, 20});
    std::string header;
    for (std::uint32_t value : {1u, 88u, 0u, 0u, ellipse ? 199u : 99u, 99u, 0u, 0u, 5292u, 2646u, 0x464D4520u, 0x10000u,
                                std::uint32_t(88 + records.size()), std::uint32_t(count)})
        putLittleEndian(header, value, 4);
    putLittleEndian(header, 3, 2); // handles
    putLittleEndian(header, 0, 2);
    for (std::uint32_t value : {0u, 0u, 0u, 1920u, 1080u, 508u, 286u})
        putLittleEndian(header, value, 4);
    return header + records;
}

// The shapes and `text`, when given, as a UTF-16 text record.
inline std::string shapesEmf(const std::u16string& text = {}, bool ellipse = true)
{
    return text.empty() ? shapesEmfWith({}, 0, ellipse) : shapesEmfWith(emfText(84, text, 2), 1, ellipse);
}

// The shapes and `text`, bytes in the Windows character set, as an 8-bit text record.
inline std::string shapesEmfAnsi(const std::string& text)
{
    return shapesEmfWith(emfText(83, std::u16string(text.begin(), text.end()), 1), 1);
}

// A Windows metafile of a 400 x 300 window holding `records` (each whole, with its size).
inline std::string wmfFile(const std::string& records, std::uint16_t objects, std::uint32_t largest)
{
    const std::string body =
        wmfRecord(0x020B, {0, 0}) + wmfRecord(0x020C, {300, 400}) + records + wmfRecord(0x0000, {});
    std::string header;
    putLittleEndian(header, 1, 2);
    putLittleEndian(header, 9, 2);
    putLittleEndian(header, 0x0300, 2);
    putLittleEndian(header, std::uint32_t(9 + body.size() / 2), 4);
    putLittleEndian(header, objects, 2);
    putLittleEndian(header, std::max<std::uint32_t>(largest, 5), 4);
    putLittleEndian(header, 0, 2);
    return header + body;
}

// An enhanced metafile of a 400 x 300 frame holding `count` records.
inline std::string emfFile(const std::string& records, std::uint32_t count, std::uint16_t handles = 2)
{
    const std::string body = records + emfRecord(14, {0, 16, 20});
    std::string header;
    for (std::uint32_t value : {1u, 88u, 0u, 0u, 399u, 299u, 0u, 0u, 10583u, 7938u, 0x464D4520u, 0x10000u,
                                std::uint32_t(88 + body.size()), count + 2})
        putLittleEndian(header, value, 4);
    putLittleEndian(header, handles, 2);
    putLittleEndian(header, 0, 2);
    for (std::uint32_t value : {0u, 0u, 0u, 1920u, 1080u, 508u, 286u})
        putLittleEndian(header, value, 4);
    return header + body;
}

// Hostile metafiles. `count` red squares of 20 x 20 pixels over a 1920 x 1080 frame, each
// record 24 bytes: two million make a 48 MB file.
inline std::string manyRectanglesEmf(std::uint32_t count)
{
    std::string records = emfRecord(39, {1, 0, 0x000000FF, 0}) + emfRecord(37, {1});
    records.reserve(records.size() + std::size_t(count) * 24 + 20);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t x = i % 1900, y = i / 1900 % 1060;
        records += emfRecord(43, {x, y, x + 20, y + 20});
    }
    records += emfRecord(14, {0, 16, 20});
    std::string header;
    for (std::uint32_t value : {1u, 88u, 0u, 0u, 1919u, 1079u, 0u, 0u, 50800u, 28600u, 0x464D4520u, 0x10000u,
                                std::uint32_t(88 + records.size()), count + 4})
        putLittleEndian(header, value, 4);
    putLittleEndian(header, 2, 2);
    putLittleEndian(header, 0, 2);
    for (std::uint32_t value : {0u, 0u, 0u, 1920u, 1080u, 508u, 286u})
        putLittleEndian(header, value, 4);
    return header + records;
}

// The shapes with `count` copies of a PNG file (`png`, `width` x `height`) drawn over them, each
// a bitmap record of its own in the file's compressed form.
inline std::string embeddedPicturesEmf(const std::string& png, std::uint32_t width, std::uint32_t height,
                                       std::uint32_t count)
{
    const std::string shapes = shapesEmf();
    const std::uint32_t padded = std::uint32_t((png.size() + 3) / 4 * 4);
    std::string picture;
    putLittleEndian(picture, 81, 4); // stretched device-independent bitmap
    putLittleEndian(picture, 80 + 40 + padded, 4);
    for (std::uint32_t value : {0u, 0u, 199u, 99u, 0u, 0u, 0u, 0u, width, height, 80u, 40u, 120u,
                                std::uint32_t(png.size()), 0u, 0x00CC0020u, 200u, 100u})
        putLittleEndian(picture, value, 4);
    for (std::uint32_t value : {40u, width, height})
        putLittleEndian(picture, value, 4);
    putLittleEndian(picture, 1, 2);
    putLittleEndian(picture, 0, 2); // bits per pixel: the compressed form says
    for (std::uint32_t value : {5u, std::uint32_t(png.size()), 0u, 0u, 0u, 0u}) // PNG
        putLittleEndian(picture, value, 4);
    picture += png;
    picture.resize(picture.size() + padded - png.size(), '\0');
    std::string pictures;
    for (std::uint32_t i = 0; i < count; ++i)
        pictures += picture;
    const std::size_t end = shapes.size() - 20;
    std::string emf = shapes.substr(0, end) + pictures + shapes.substr(end);
    const std::uint32_t records = 9 + count;
    for (int i = 0; i < 4; ++i) {
        emf[48 + std::size_t(i)] = char(std::uint32_t(emf.size()) >> (8 * i));
        emf[52 + std::size_t(i)] = char(records >> (8 * i));
    }
    return emf;
}

// The shapes drawn after `depth` nested saves of the drawing state.
inline std::string nestedSavesWmf(std::uint32_t depth)
{
    std::string saves;
    for (std::uint32_t i = 0; i < depth; ++i)
        saves += wmfRecord(0x001E, {});
    const std::string shapes = shapesWmf(false);
    std::string wmf = shapes.substr(0, 18) + saves + shapes.substr(18);
    const std::uint32_t words = std::uint32_t(wmf.size() / 2);
    for (int i = 0; i < 4; ++i)
        wmf[6 + std::size_t(i)] = char(words >> (8 * i));
    return wmf;
}

} // namespace testsupport
