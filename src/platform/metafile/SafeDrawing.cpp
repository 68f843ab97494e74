#include "MetafileSvg.h"

#include <QBuffer>
#include <QImageReader>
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

// The pixels of an embedded picture ("data:image/png;base64,..."), read from its header;
// -1 for anything else. Qt's renderer takes any other reference of a picture, even "#name",
// for a file name.
qint64 EmbeddedPixels(QStringView reference)
{
    const QStringView value = reference.trimmed();
    const qsizetype comma = value.indexOf(QLatin1Char(','));
    if (!value.startsWith(QLatin1StringView("data:image/")) || comma < 0
        || !value.first(comma).endsWith(QLatin1StringView(";base64")))
        return -1;
    QByteArray data = QByteArray::fromBase64(value.sliced(comma + 1).toLatin1());
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    return size.isValid() ? qint64(size.width()) * size.height() : -1;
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
        for (const QXmlStreamAttribute& attribute : reader_.attributes())
            writer_.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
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
        bool embedded = false;
        for (const QXmlStreamAttribute& attribute : reader_.attributes()) {
            if (!IsReference(attribute.qualifiedName()))
                continue;
            if (!picture && !attribute.value().trimmed().startsWith(QLatin1Char('#')))
                return false;
            if (picture) {
                const qint64 pixels = EmbeddedPixels(attribute.value());
                if (pixels < 0)
                    return false;
                embeddedPixels_ += pixels;
                if (embeddedPixels_ > kEmbeddedPixelLimit)
                    throw MetafileRefused("the pictures inside it hold more than " + std::to_string(kEmbeddedPixelLimit)
                                          + " pixels");
                embedded = true;
            }
        }
        return !picture || embedded;
    }

    QXmlStreamReader reader_;
    QBuffer buffer_;
    QXmlStreamWriter writer_;
    int depth_ = 0;
    int skipped_ = 0;
    qint64 embeddedPixels_ = 0;
};

} // namespace

QByteArray SafeDrawing(const std::string& svg)
{
    return Rewriter(svg).rewritten();
}
