#pragma once
#include <QAbstractButton>

namespace pixoranda {

// The header's Copy and Save buttons: a symbol and, in the full form, its title on a capsule 30
// points high, either the glass capsule or white on the accent blue. The title is the accessible
// name in both forms.
class CapsuleButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { glass, accent };

    CapsuleButton(const QString& symbol, const QString& title, const QString& help, Look look, bool compact, QWidget* parent = nullptr);

    bool isCompact() const { return m_compact; }
    int horizontalPadding() const { return m_compact ? 9 : 13; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    Look m_look;
    bool m_compact;
};

}
