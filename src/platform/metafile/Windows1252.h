#pragma once

// The character a byte of text in the ANSI character set stands for (Windows code page 1252:
// Latin-1 but for 0x80-0x9F, which hold the euro sign, typographic quotes, dashes and the
// like); 0 for the five bytes it leaves undefined.
inline unsigned Windows1252(unsigned char byte)
{
    static constexpr unsigned short kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
}
