#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QVariantMap>
#include <optional>

class QDBusServiceWatcher;

namespace pixoranda {

// What the accessibility bus last said about the Accessibility permission, for as long as nothing
// suggests it changed: the bus launcher announces every change of its status (PropertiesChanged),
// and a new or vanished launcher shows as a change of the bus name's owner. Either forgets the
// answer, and so does age, so the permission poll asks the bus again only then. One per process,
// GUI thread only, ending with the application object.
class AccessibilityStatusWatch final : public QObject {
    Q_OBJECT
public:
    static constexpr int maximumAgeMs = 5000;

    static AccessibilityStatusWatch& shared();

    // The answer, while it still holds.
    std::optional<bool> trusted() const;
    // Changes seen so far; an answer is kept only when none came while it was being asked.
    int generation() const { return m_generation; }
    void remember(bool trusted, int askedAtGeneration);

private slots:
    void statusChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    AccessibilityStatusWatch();
    void forget();

    bool m_watching = false;
    int m_generation = 0;
    std::optional<bool> m_trusted;
    QElapsedTimer m_age;
    QDBusServiceWatcher* m_owner = nullptr;
};

}
