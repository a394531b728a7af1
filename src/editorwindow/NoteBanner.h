#pragma once
#include <QWidget>
#include <functional>

class QPushButton;

namespace pixoranda {

// The note above the canvas on why the capture's interface elements give no highlights (the
// accessibility permission is missing, the walk found nothing). While the application is not
// trusted for accessibility it offers "Open Settings". It stays as long as the editor shows the
// capture.
class NoteBanner final : public QWidget {
    Q_OBJECT
public:
    // `trusted` as read when the banner is built; `openSettings` opens the accessibility settings.
    NoteBanner(const QString& text, bool trusted, std::function<void()> openSettings, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    bool trusted() const { return !m_settings; }
    // None while trusted.
    QPushButton* settingsButton() const { return m_settings; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QPushButton* m_settings = nullptr;
};

}
