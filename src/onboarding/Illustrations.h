#pragma once
#include "onboarding/Loop.h"
#include "onboarding/OnboardingScenes.h"

#include <QDateTime>
#include <QImage>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace pixoranda {

// The onboarding window's pictures as widgets: each is a Loop on its scene, sized for the window's
// 260-point-high picture area and centred in whatever width it gets.

class IntroIllustration final : public Loop {
    Q_OBJECT
public:
    explicit IntroIllustration(QWidget* parent = nullptr);
};

// Still: the scene is painted once, with no clock.
class DoneIllustration final : public Loop {
    Q_OBJECT
public:
    explicit DoneIllustration(QWidget* parent = nullptr);
};

class ScreenIllustration final : public Loop {
    Q_OBJECT
public:
    explicit ScreenIllustration(QWidget* parent = nullptr);
};

class AccessIllustration final : public Loop {
    Q_OBJECT
public:
    explicit AccessIllustration(QWidget* parent = nullptr);
};

// The link to the assistant. Its clock drives only the travelling dots, so it runs only while they
// are shown; the check badge springs in and out when `connected` changes.
class ConnectIllustration final : public Loop {
    Q_OBJECT
public:
    // Looks up the assistant's icon; none shows the star burst. Asked when the picture is built and
    // when its flags change, never per frame.
    using ClientIcon = std::function<std::optional<QImage>()>;

    ConnectIllustration(bool linking, bool connected, ClientIcon clientIcon = {}, QWidget* parent = nullptr);

    bool linking() const { return m_state.linking; }
    bool connected() const { return m_state.connected; }
    void setFlags(bool linking, bool connected);
    const ConnectSceneState& sceneState() const { return m_state; }

private:
    void lookUpClientIcon();

    ConnectSceneState m_state;
    ClientIcon m_clientIcon;
    QVariantAnimation* m_badge = nullptr;
};

// Where the settings live: the tray item with its menu open. Only the ring pulses; the clock shows
// the time the picture was built.
class LaterIllustration final : public Loop {
    Q_OBJECT
public:
    using Now = std::function<QDateTime()>;
    explicit LaterIllustration(Now now = &QDateTime::currentDateTime, QWidget* parent = nullptr);

    const QString& clock() const { return m_clock; }

private:
    QString m_clock;
};

}
