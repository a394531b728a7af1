#pragma once
#include <QUrl>
#include <QWidget>
#include <utility>
#include <vector>

namespace pixoranda {

class SettingsView;

// The Updates pane: the running version, whether an update waits, when the last check was, and
// one button that checks now or installs the waiting update. It owns no state: the view rebuilds
// it whenever the update controller's observed fields change.
class UpdatesPane final : public QWidget {
    Q_OBJECT
public:
    explicit UpdatesPane(SettingsView& view, QWidget* parent = nullptr);
};

// The About pane: logo, name, version with build, the requirement, the links and the tour.
class AboutPane final : public QWidget {
    Q_OBJECT
public:
    explicit AboutPane(SettingsView& view, QWidget* parent = nullptr);

    // The links the row shows, in order: (title, address).
    static std::vector<std::pair<QString, QUrl>> links(const QString& supportAddress);
};

}
