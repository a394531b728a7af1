#pragma once
#include "settings/BrandDrawing.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>

namespace pixoranda {

class ShadowCaster;

// A push button that draws itself from a look: its label in one font and colour between side
// paddings, at a fixed height, on a rounded fill with an optional inner border and shadow. It reads
// only its text and whether it is held down, so a disabled button looks like an enabled one (a
// caller that wants it dimmed sets an opacity). The button styles of the settings and onboarding
// windows are its subclasses.
class PaintedButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QFont font;
        QColor textColor;
        double padding = 0; // on each side of the label
        double height = 0;
        bool fullWidth = false; // takes all the width offered
        double cornerRadius = 0;
        QColor fill;
        QColor borderColor = Qt::transparent;
        double borderWidth = 0;
        BoxShadow shadow;
    };

    explicit PaintedButton(const QString& text, QWidget* parent = nullptr);

    // The look in the button's present state (held down or not, hovered).
    virtual Look look() const = 0;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Subclasses call this whenever a field that shapes the look changes.
    void refreshLook();
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPainterPath shape() const;
    ShadowCaster* m_shadowCaster = nullptr;
    bool m_keyboardFocus = false;
};

}
