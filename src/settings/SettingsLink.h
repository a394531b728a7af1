#pragma once
#include <QAbstractButton>
#include <QColor>

namespace pixoranda {

// A link of the settings panes: a plain button whose medium-weight title is underlined in the
// brand yellow.
class SettingsLink final : public QAbstractButton {
    Q_OBJECT
public:
    SettingsLink(const QString& title, double fontSize, const QColor& color, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

}
