#pragma once
#include <QDateTime>
#include <QObject>
#include <QSettings>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace pixoranda {

// The user defaults: one INI file under the config folder, read and written through QSettings.
// Values the system stores as JSON data are kept as JSON text. Every setter and remove emits
// `changed` with the key, on the thread that made the change.
class Preferences final : public QObject {
    Q_OBJECT
public:
    // The process's preferences in $XDG_CONFIG_HOME/Pixoranda/Pixoranda.conf.
    static Preferences& shared();
    explicit Preferences(const QString& filePath, QObject* parent = nullptr);
    ~Preferences() override;

    bool contains(const QString& key) const;
    void remove(const QString& key);

    std::optional<bool> boolValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QDateTime> dateValue(const QString& key) const;
    // Absent when the key is missing or its text is not valid JSON.
    std::optional<nlohmann::json> jsonValue(const QString& key) const;

    bool boolValue(const QString& key, bool fallback) const { return boolValue(key).value_or(fallback); }
    double doubleValue(const QString& key, double fallback) const { return doubleValue(key).value_or(fallback); }

    void setBool(const QString& key, bool value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setDate(const QString& key, const QDateTime& value);
    void setJson(const QString& key, const nlohmann::json& value);

    // Writes pending changes to disk now (QSettings otherwise writes them lazily).
    void sync();
    QString filePath() const;

signals:
    void changed(const QString& key);

private:
    void store(const QString& key, const QVariant& value);
    std::unique_ptr<QSettings> m_settings;
};

}
