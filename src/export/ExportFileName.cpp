#include "export/ExportFileName.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace pixoranda {

namespace {

constexpr qsizetype maximumCharacters = 200;
constexpr qsizetype maximumFileNameBytes = 255;

QString withoutControlCharacters(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text)
        if (c.category() != QChar::Other_Control)
            kept.append(c);
    return kept;
}

// Bytes of the UTF-8 form; a lone surrogate counts as the three bytes of its replacement.
qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

// The longest start of the text that ends on a boundary of the given kind and keeps within both
// limits (characters counted as boundaries passed).
qsizetype cutPosition(const QString& text, QTextBoundaryFinder::BoundaryType kind, qsizetype maxUnits, qsizetype maxBytes)
{
    QTextBoundaryFinder finder(kind, text);
    qsizetype cut = 0;
    qsizetype units = 0;
    for (qsizetype position = finder.toNextBoundary(); position != -1; position = finder.toNextBoundary()) {
        if (++units > maxUnits || utf8Length(QStringView(text).left(position)) > maxBytes)
            break;
        cut = position;
    }
    return cut;
}

QString shortened(const QString& text, qsizetype maxBytes)
{
    qsizetype cut = cutPosition(text, QTextBoundaryFinder::Grapheme, maximumCharacters, maxBytes);
    // A single character can outgrow the byte limit (a letter under hundreds of combining marks):
    // then it is cut between code points rather than dropped whole.
    if (cut == 0) {
        cut = 0;
        qsizetype bytes = 0;
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype step = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
            bytes += utf8Length(QStringView(text).sliced(i, step));
            if (bytes > maxBytes)
                break;
            i += step;
            cut = i;
        }
    }
    return text.left(cut);
}

}

QString defaultExportName(const QDateTime& date)
{
    return QStringLiteral("Screenshot ")
        + QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd 'at' h.mm.ss AP"));
}

QString exportFileName(const QString& name, ExportFormat format)
{
    static const QRegularExpression userExtension(QStringLiteral("\\.(png|jpe?g|heic|webp|tiff?|gif|pdf|svg|bmp|avif)$"),
        QRegularExpression::CaseInsensitiveOption);

    QString text = withoutControlCharacters(name).trimmed();
    text.remove(userExtension);
    text.replace(QLatin1Char('/'), QLatin1Char('-'));
    text.replace(QLatin1Char(':'), QLatin1Char('.'));
    while (text.startsWith(QLatin1Char('.')))
        text.remove(0, 1);

    const QString extension = fileExtension(format);
    if (text.isEmpty())
        text = QStringLiteral("Screenshot");
    else
        text = shortened(text, maximumFileNameBytes - 1 - extension.size());
    return text + QLatin1Char('.') + extension;
}

}
