#include "webtools/PeerText.h"

#include <QByteArray>
#include <QStringDecoder>

namespace {

// What breaks or reorders a line would let a peer's text pass for the program's or the user's.
bool Neutralised(char16_t c)
{
    return (c < 0x20 && c != '\t') || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f
        || c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString PeerText(std::string_view bytes)
{
    QByteArray text(bytes.data(), static_cast<qsizetype>(bytes.size()));
    text.replace('\r', QByteArrayView());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(text);
    if (utf8.hasError())
        decoded = QString::fromLatin1(text);
    for (QChar& c : decoded)
        if (Neutralised(c.unicode()))
            c = QChar::ReplacementCharacter;
    return decoded;
}
