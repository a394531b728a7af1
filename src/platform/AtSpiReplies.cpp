#include "platform/AtSpiReplies.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace pixoranda::AtSpiReplies {

namespace {

std::optional<QVariant> onlyArgument(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst();
}

}

std::optional<std::vector<AtSpiObject>> objectList(const QDBusMessage& reply)
{
    const std::optional<QVariant> value = onlyArgument(reply);
    if (!value || !value->canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value->value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a(so)"))
        return std::nullopt;
    std::vector<AtSpiObject> objects;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        objects.push_back({ service, path.path() });
    }
    argument.endArray();
    return objects;
}

std::optional<QRect> rect(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    const QList<QVariant> arguments = reply.arguments();
    // GetRangeExtents answers with four integers, GetExtents with one structure of them.
    if (arguments.size() == 4) {
        for (const QVariant& a : arguments)
            if (a.typeId() != QMetaType::Int)
                return std::nullopt;
        return QRect(arguments[0].toInt(), arguments[1].toInt(), arguments[2].toInt(), arguments[3].toInt());
    }
    if (arguments.size() != 1 || !arguments[0].canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = arguments[0].value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("(iiii)"))
        return std::nullopt;
    int x = 0, y = 0, width = 0, height = 0;
    argument.beginStructure();
    argument >> x >> y >> width >> height;
    argument.endStructure();
    return QRect(x, y, width, height);
}

std::optional<std::uint64_t> states(const QDBusMessage& reply)
{
    const std::optional<QVariant> value = onlyArgument(reply);
    if (!value || !value->canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value->value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("au"))
        return std::nullopt;
    std::uint64_t bits = 0;
    int word = 0;
    argument.beginArray();
    while (!argument.atEnd()) {
        uint part = 0;
        argument >> part;
        if (word < 2)
            bits |= std::uint64_t(part) << (32 * word);
        ++word;
    }
    argument.endArray();
    return bits;
}

std::optional<std::uint32_t> unsignedNumber(const QDBusMessage& reply)
{
    const std::optional<QVariant> value = onlyArgument(reply);
    if (!value || value->typeId() != QMetaType::UInt)
        return std::nullopt;
    return value->toUInt();
}

std::optional<QString> string(const QDBusMessage& reply)
{
    const std::optional<QVariant> value = onlyArgument(reply);
    if (!value || value->typeId() != QMetaType::QString)
        return std::nullopt;
    return value->toString();
}

std::optional<QString> stringProperty(const QDBusMessage& reply)
{
    const std::optional<QVariant> value = onlyArgument(reply);
    if (!value || !value->canConvert<QDBusVariant>())
        return std::nullopt;
    const QVariant inner = value->value<QDBusVariant>().variant();
    if (inner.typeId() != QMetaType::QString)
        return std::nullopt;
    return inner.toString();
}

std::optional<bool> boolean(const QDBusMessage& reply)
{
    const std::optional<QVariant> value = onlyArgument(reply);
    if (!value || value->typeId() != QMetaType::Bool)
        return std::nullopt;
    return value->toBool();
}

std::optional<std::vector<QString>> actionNames(const QDBusMessage& reply)
{
    const std::optional<QVariant> value = onlyArgument(reply);
    if (!value || !value->canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value->value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a(sss)"))
        return std::nullopt;
    std::vector<QString> names;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString name, description, keyBinding;
        argument.beginStructure();
        argument >> name >> description >> keyBinding;
        argument.endStructure();
        names.push_back(name);
    }
    argument.endArray();
    return names;
}

bool isUnsupported(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ErrorMessage)
        return false;
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")
        || name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface")
        || name == QLatin1String("org.freedesktop.DBus.Error.UnknownProperty")
        || name == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs")
        || name == QLatin1String("org.freedesktop.DBus.Error.NotSupported");
}

}
