#pragma once
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

namespace pixoranda {

// The user defaults: one INI file under the config folder, read and written through QSettings.
// Values the system stores as JSON data are kept as JSON text. Every setter and remove emits
// `changed` with the key, on the thread that made the change.
//
// Reads answer from memory at once, the newest value included. Writes go to the file on one
// writer thread shared by every instance, never on the caller's: the file may be large, and its
// lock may be held by another process or left behind by a killed one. A lock whose owner is gone
// is taken over at once, not after QSettings' 30 s.
class Preferences final : public QObject {
    Q_OBJECT
public:
    // No setting holds more: a larger stored value is dropped when the file is read.
    static constexpr qsizetype largestValueBytes = 1 << 20;

    // The process's preferences in $XDG_CONFIG_HOME/Pixoranda/Pixoranda.conf.
    static Preferences& shared();
    // Reads the file, once the writes of other instances in this process are in it.
    explicit Preferences(const QString& filePath, QObject* parent = nullptr);
    ~Preferences() override; // writes what is pending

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

    // Writes pending changes now and reads what other processes wrote, waiting for both: for a
    // process that hands the file on (a relaunch, a test starting the app). The running app needs
    // it nowhere else: its changes are on their way to the file as they are made.
    void sync();
    QString filePath() const;

    // Why changes are not kept, once known (the folder or the file cannot be written): from the
    // start when the folder is read-only, else from the first write that failed.
    std::optional<QString> writeProblem() const;
    // Removes what writes killed half-way left beside the file: an abandoned lock, Qt's lock for
    // removing one, and the one copy of the file Qt made in the moments after the abandoned lock,
    // nothing else of that name form (a user's "Pixoranda.conf.Backup", from before or a second
    // after the killed write). On the writer thread, holding
    // the file's lock; for the one running copy of the app, at start. (A write also clears what a
    // killed one left before it takes the lock.)
    void sweepLeftovers();

signals:
    void changed(const QString& key);
    // The first write that failed, with a sentence that says where; emitted once, from the
    // writer thread.
    void cannotKeepChanges(const QString& sentence);

private:
    using Values = QHash<QString, QVariant>;

    void store(const QString& key, std::optional<QVariant> value);
    std::optional<QVariant> value(const QString& key) const;
    // On the writer thread.
    void writePending();
    void readFile();
    void noteWriteFailure(const QString& reason);

    const QString m_filePath;
    mutable std::mutex m_mutex; // guards what follows
    Values m_values;
    std::map<QString, std::optional<QVariant>> m_pending; // none: removed
    bool m_writeQueued = false;
    std::optional<QString> m_writeProblem;
    bool m_problemTold = false;
};

}
