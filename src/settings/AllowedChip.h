#pragma once
#include <QWidget>

namespace pixoranda {

// A yellow capsule with a checkmark and a short text that tells the user a permission is allowed.
// One element for screen readers: its name is the text.
class AllowedChip final : public QWidget {
    Q_OBJECT
public:
    explicit AllowedChip(const QString& text, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

}
