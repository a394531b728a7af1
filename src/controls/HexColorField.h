#pragma once
#include "model/Color.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace pixoranda {

// A colour typed in hex beside a swatch of the colour in use. Return commits: a valid text (see
// colorFromHexInput) is rewritten in its canonical form and reported by `colorPicked`; anything
// else turns the field's border red and shows how to write it, until a later commit succeeds.
// Losing the focus commits nothing. The field is not filled from the colour shown.
class HexColorField final : public QWidget {
    Q_OBJECT
public:
    HexColorField(const QString& title, const Color& color, QWidget* parent = nullptr);

    void showColor(const Color& color);
    bool invalid() const { return m_invalid; }
    QLineEdit* field() const { return m_field; }
    QLabel* message() const { return m_message; }

signals:
    void colorPicked(const Color& color);

private:
    void commit();
    void setInvalid(bool invalid);

    QWidget* m_swatch;
    QLineEdit* m_field;
    QLabel* m_message;
    Color m_color;
    bool m_invalid = false;
};

}
