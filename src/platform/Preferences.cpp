#include "platform/Preferences.h"

#include "platform/Paths.h"

namespace pixoranda {

namespace {

// QSettings treats '/' as a group separator and the INI format rewrites some characters; the
// system's keys are plain or dotted, which INI keeps as they are.
QString settingsKey(const QString& key) { return key; }

}

Preferences& Preferences::shared()
{
    static Preferences* instance = new Preferences(Paths::configFolder() + QStringLiteral("/Pixoranda.conf"));
    return *instance;
}

Preferences::Preferences(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

Preferences::~Preferences() = default;

bool Preferences::contains(const QString& key) const { return m_settings->contains(settingsKey(key)); }

void Preferences::remove(const QString& key)
{
    m_settings->remove(settingsKey(key));
    emit changed(key);
}

std::optional<bool> Preferences::boolValue(const QString& key) const
{
    const QVariant value = m_settings->value(settingsKey(key));
    if (!value.isValid())
        return std::nullopt;
    // INI stores every value as text: "true"/"false" and numbers both read back.
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

std::optional<double> Preferences::doubleValue(const QString& key) const
{
    const QVariant value = m_settings->value(settingsKey(key));
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    const double number = value.toString().toDouble(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

std::optional<QString> Preferences::stringValue(const QString& key) const
{
    const QVariant value = m_settings->value(settingsKey(key));
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

std::optional<QDateTime> Preferences::dateValue(const QString& key) const
{
    const std::optional<QString> text = stringValue(key);
    if (!text)
        return std::nullopt;
    QDateTime date = QDateTime::fromString(*text, Qt::ISODateWithMs);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

std::optional<nlohmann::json> Preferences::jsonValue(const QString& key) const
{
    const std::optional<QString> text = stringValue(key);
    if (!text)
        return std::nullopt;
    nlohmann::json value = nlohmann::json::parse(text->toStdString(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

void Preferences::setBool(const QString& key, bool value) { store(key, value ? QStringLiteral("true") : QStringLiteral("false")); }
void Preferences::setDouble(const QString& key, double value) { store(key, QString::number(value, 'g', 17)); }
void Preferences::setString(const QString& key, const QString& value) { store(key, value); }
void Preferences::setDate(const QString& key, const QDateTime& value) { store(key, value.toUTC().toString(Qt::ISODateWithMs)); }
void Preferences::setJson(const QString& key, const nlohmann::json& value) { store(key, QString::fromStdString(value.dump())); }

void Preferences::store(const QString& key, const QVariant& value)
{
    m_settings->setValue(settingsKey(key), value);
    emit changed(key);
}

void Preferences::sync() { m_settings->sync(); }
QString Preferences::filePath() const { return m_settings->fileName(); }

}
