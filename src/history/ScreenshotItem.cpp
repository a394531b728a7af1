/*
 * Converts history entries to and from the index's JSON and holds the checks an entry must pass to
 * be read. Writing and reading mirror each other key by key, with a helper for the date at either
 * end. Reading throws JsonError at the first field that fails.
 */
#include "history/ScreenshotItem.h"

#include "history/Sha256.h"

#include <QHash>
#include <Qt>

namespace pixoranda {

namespace {

QString dateText(const QDateTime& date)
{
    // The fraction is cut off: 10:00:00.750 is written as 10:00:00Z, so an item read back may
    // differ from the one in memory under operator==.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

QDateTime dateFromText(const QString& text)
{
    // ISODateWithMs reads a fraction of any length with "Z", an offset or no zone at all; the
    // index is written in UTC, so a date without a zone is read as UTC too.
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Relabels the zone without moving the clock: 10:00:00 with no zone becomes 10:00:00Z, where
    // toUTC would shift it by the machine's offset.
    if (date.isValid() && date.timeSpec() == Qt::LocalTime)
        date.setTimeSpec(Qt::UTC);
    return date;
}

}

std::string_view rawValue(ScreenshotItem::Source source)
{
    return enumName<ScreenshotItem::Source>(ScreenshotItem::sourceNames, source);
}

QString label(ScreenshotItem::Source source)
{
    return source == ScreenshotItem::Source::screenshotFolder ? QStringLiteral("Screenshot folder")
                                                               : QStringLiteral("Pixoranda");
}

bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'))
        && !name.contains(QChar(u'\0'));
}

void to_json(Json& j, const ScreenshotItem& item)
{
    j = Json::object();
    j["file"] = jsonFromQString(item.file);
    j["sha256"] = jsonFromQString(item.sha256);
    j["source"] = rawValue(item.source);
    j["date"] = jsonFromQString(dateText(item.date));
    putOptional(j, "originalName", item.originalName);
    j["pixelWidth"] = item.pixelWidth;
    j["pixelHeight"] = item.pixelHeight;
    putOptional(j, "bytes", item.bytes);
}

void from_json(const Json& j, ScreenshotItem& item)
{
    // Filled aside, so a throw halfway leaves the caller's item as it was.
    ScreenshotItem read;
    // picturePath joins the name to the folder as it stands, so "../x.png" has to stop here.
    read.file = requiredField<QString>(j, "file");
    if (!isPlainFileName(read.file))
        throw JsonError("key 'file': not a plain file name");
    read.sha256 = requiredField<QString>(j, "sha256");
    if (!isSha256Hex(read.sha256))
        throw JsonError("key 'sha256': not 64 lower-case hexadecimal digits");
    const auto source = j.find("source");
    if (source == j.end())
        throw JsonError("key 'source': missing");
    read.source = enumFromJson<ScreenshotItem::Source>(ScreenshotItem::sourceNames, *source, "source");
    read.date = dateFromText(requiredField<QString>(j, "date"));
    if (!read.date.isValid())
        throw JsonError("key 'date': not an ISO 8601 date");
    read.originalName = optionalField<QString>(j, "originalName");
    read.pixelWidth = requiredField<int>(j, "pixelWidth");
    read.pixelHeight = requiredField<int>(j, "pixelHeight");
    read.bytes = optionalField<std::int64_t>(j, "bytes");
    // pruning() adds these counts up, so -500 would hide 500 bytes of other shots from the size
    // limit.
    if (read.bytes && *read.bytes < 0)
        throw JsonError("key 'bytes': negative");
    item = std::move(read);
}

}

size_t std::hash<pixoranda::ScreenshotItem>::operator()(const pixoranda::ScreenshotItem& item) const noexcept
{
    // Mixes in each field operator== compares, so equal items hash alike; has_value tells an
    // absent name from an empty one and an absent byte count from 0.
    size_t seed = qHashMulti(0, item.file, item.sha256, int(item.source), item.date, item.pixelWidth, item.pixelHeight);
    seed = qHashMulti(seed, item.originalName.has_value(), item.originalName.value_or(QString()));
    return qHashMulti(seed, item.bytes.has_value(), qint64(item.bytes.value_or(0)));
}
