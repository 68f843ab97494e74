#include "MetafileSvg.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <iterator>

namespace {

// Qt's renderer recurses into nested groups.
constexpr int kDepthLimit = 256;
// Embedded pictures are decoded whole before anything is drawn: all of them together get
// room for one large photograph, not for a multiple of the player's memory.
constexpr qint64 kEmbeddedPixelLimit = 64 * 1000 * 1000;

// What the libraries draw with; anything else (style sheets, scripts, foreign content) is
// dropped with everything inside it.
constexpr const char* kDrawingElements[] = {
    "svg",     "g",    "defs",  "desc",  "title", "rect",     "circle",  "ellipse",        "line",           "polyline",
    "polygon", "path", "text",  "tspan", "image", "clipPath", "pattern", "linearGradient", "radialGradient", "stop",
    "use",     "mask", "symbol"};

bool IsReference(QStringView name)
{
    return name == QLatin1StringView("href") || name.endsWith(QLatin1StringView(":href"));
}

// "#name": an element of the drawing, named as the libraries name them.
bool IsLocalName(QStringView target)
{
    return target.size() > 1 && target.front() == QLatin1Char('#')
           && std::all_of(target.begin() + 1, target.end(), [](QChar c) {
                  return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                         || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                         || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')
                         || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char(':');
              });
}

// Whether every "url(...)" in an attribute's value names an element of the drawing.
bool OnlyLocalReferences(QStringView value)
{
    for (qsizetype at = 0; (at = value.indexOf(QLatin1StringView("url("), at, Qt::CaseInsensitive)) >= 0;) {
        at += 4;
        const qsizetype close = value.indexOf(QLatin1Char(')'), at);
        if (close < 0)
            return false;
        QStringView target = value.sliced(at, close - at).trimmed();
        if (target.size() >= 2 && (target.front() == QLatin1Char('"') || target.front() == QLatin1Char('\''))
            && target.back() == target.front())
            target = target.sliced(1, target.size() - 2).trimmed();
        if (!IsLocalName(target))
            return false;
        at = close + 1;
    }
    return true;
}

// A style's declarations that name nothing outside the drawing; one holding what could hide a
// name (an escape, a comment) goes too.
QString KeptStyle(QStringView style)
{
    QStringList kept;
    for (QStringView declaration : style.split(QLatin1Char(';')))
        if (!declaration.contains(QLatin1Char('\\')) && !declaration.contains(QLatin1StringView("/*"))
            && OnlyLocalReferences(declaration))
            kept << declaration.toString();
    return kept.join(QLatin1Char(';'));
}

// The format of an embedded picture by its first bytes, read by us: only formats of pixels,
// and nothing Qt's SVG image plugin takes for its own when it looks at a picture's start (a
// drawing inside would name files again, and would be read even to learn its size).
QByteArray PixelFormat(const QByteArray& data)
{
    const QByteArray start = data.first(std::min<qsizetype>(data.size(), 1024));
    for (const char* marker : {"<?xml", "<svg", "<!--", "<!DOCTYPE"})
        if (start.contains(marker))
            return {};
    if (start.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (start.startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    if (start.startsWith("BM"))
        return "bmp";
    if (start.startsWith("GIF8"))
        return "gif";
    return {};
}

struct EmbeddedPicture {
    // The picture as a reference of our own making, holding exactly what was looked at.
    QString reference;
    qint64 pixels = -1;
};

// An embedded picture read as Qt's renderer reads it (what follows the last "base64,"), its
// pixels counted from its header; none for anything that is not an embedded picture of
// pixels. Any other reference of a picture, even "#name", Qt's renderer takes for a file name.
EmbeddedPicture Embedded(QStringView reference)
{
    const QStringView value = reference.trimmed();
    const qsizetype start = value.lastIndexOf(QLatin1StringView("base64,"));
    if (!value.startsWith(QLatin1StringView("data:image/")) || start < 0)
        return {};
    QByteArray data = QByteArray::fromBase64(value.sliced(start + 7).toLatin1());
    const QByteArray format = PixelFormat(data);
    if (format.isEmpty())
        return {};
    QBuffer buffer(&data);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (!size.isValid())
        return {};
    return {QStringLiteral("data:image/") + QString::fromLatin1(format) + QStringLiteral(";base64,")
                + QString::fromLatin1(data.toBase64()),
            qint64(size.width()) * size.height()};
}

class Rewriter {
public:
    explicit Rewriter(const std::string& svg) : reader_(QByteArray::fromRawData(svg.data(), qsizetype(svg.size())))
    {
        // As Qt's renderer reads it: one library writes prefixes it never declares.
        reader_.setNamespaceProcessing(false);
        writer_.setDevice(&buffer_);
        buffer_.open(QIODevice::WriteOnly);
    }

    QByteArray rewritten()
    {
        while (!reader_.atEnd()) {
            switch (reader_.readNext()) {
            case QXmlStreamReader::StartElement: start(); break;
            case QXmlStreamReader::EndElement: end(); break;
            case QXmlStreamReader::Characters:
                if (skipped_ == 0)
                    writer_.writeCharacters(reader_.text().toString());
                break;
            // Declarations, processing instructions and entities are nothing a drawing needs.
            default: break;
            }
        }
        if (reader_.hasError())
            throw MetafileRefused("its drawing cannot be read (" + reader_.errorString().toStdString() + " at line "
                                  + std::to_string(reader_.lineNumber()) + ")");
        return buffer_.data();
    }

private:
    void start()
    {
        if (skipped_ > 0) {
            ++skipped_;
            return;
        }
        if (++depth_ > kDepthLimit)
            throw MetafileRefused("its drawing nests more than " + std::to_string(kDepthLimit) + " levels deep");
        if (!allowed()) {
            skipped_ = 1;
            --depth_;
            return;
        }
        writer_.writeStartElement(reader_.qualifiedName().toString());
        for (const QXmlStreamNamespaceDeclaration& declaration : reader_.namespaceDeclarations())
            writer_.writeAttribute(declaration.prefix().isEmpty()
                                       ? QStringLiteral("xmlns")
                                       : QStringLiteral("xmlns:") + declaration.prefix().toString(),
                                   declaration.namespaceUri().toString());
        for (const QXmlStreamAttribute& attribute : reader_.attributes()) {
            const QString name = attribute.qualifiedName().toString();
            // The base against which the renderer would resolve a name.
            if (name == QLatin1StringView("xml:base"))
                continue;
            if (name == QLatin1StringView("style")) {
                writer_.writeAttribute(name, KeptStyle(attribute.value()));
                continue;
            }
            if (OnlyLocalReferences(attribute.value()))
                writer_.writeAttribute(name, embedded_.value(name, attribute.value().toString()));
        }
    }

    void end()
    {
        if (skipped_ > 0) {
            --skipped_;
            return;
        }
        --depth_;
        writer_.writeEndElement();
    }

    // A drawing element that names nothing outside the drawing: references of other elements
    // are to elements of the drawing ("#name"), pictures are embedded, within the bound.
    bool allowed()
    {
        const QStringView name = reader_.qualifiedName();
        if (std::none_of(std::begin(kDrawingElements), std::end(kDrawingElements),
                         [&](const char* element) { return name == QLatin1StringView(element); }))
            return false;
        const bool picture = name == QLatin1StringView("image");
        embedded_.clear();
        for (const QXmlStreamAttribute& attribute : reader_.attributes()) {
            if (!IsReference(attribute.qualifiedName()))
                continue;
            if (!picture && !attribute.value().trimmed().startsWith(QLatin1Char('#')))
                return false;
            if (picture) {
                const EmbeddedPicture embedded = Embedded(attribute.value());
                if (embedded.pixels < 0)
                    return false;
                embedded_.insert(attribute.qualifiedName().toString(), embedded.reference);
                embeddedPixels_ += embedded.pixels;
                if (embeddedPixels_ > kEmbeddedPixelLimit)
                    throw MetafileRefused("the pictures inside it hold more than " + std::to_string(kEmbeddedPixelLimit)
                                          + " pixels");
            }
        }
        return !picture || !embedded_.isEmpty();
    }

    QXmlStreamReader reader_;
    QBuffer buffer_;
    QXmlStreamWriter writer_;
    // The references of the picture being written, as made by Embedded().
    QHash<QString, QString> embedded_;
    int depth_ = 0;
    int skipped_ = 0;
    qint64 embeddedPixels_ = 0;
};

} // namespace

QByteArray SafeDrawing(const std::string& svg)
{
    return Rewriter(svg).rewritten();
}
