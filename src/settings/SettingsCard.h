#pragma once
#include <QString>
#include <QWidget>

namespace pixoranda {

// The white card the panes put their rows on: 12-point continuous corners, a faint ink shadow
// and a hairline border inside the shape.
class SettingsCard final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr double radius = 12;
};

// The 40-point pale yellow tile that carries a row's symbol.
class SettingsIconTile final : public QWidget {
    Q_OBJECT
public:
    SettingsIconTile(const QString& symbol, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
};

// The line between two rows of a card.
class SettingsDivider final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}
