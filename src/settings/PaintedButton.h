#pragma once
#include "settings/BrandDrawing.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QTimer>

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
        BoxShadow shadow {};
    };

    explicit PaintedButton(const QString& text, QWidget* parent = nullptr);

    // The look in the button's present state (held down or not, hovered).
    virtual Look look() const = 0;

    // A spinning progress indicator of `diameter` points before the label, `spacing` from it, in
    // the label's colour; a diameter of 0 removes it. It turns only while the button is shown.
    void setSpinner(double diameter, double spacing);
    bool hasSpinner() const { return m_spinnerDiameter > 0; }
    bool isSpinning() const { return m_spinFrames.isActive(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Subclasses call this whenever a field that shapes the look changes.
    void refreshLook();
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPainterPath shape() const;
    void paintSpinner(QPainter& painter, const QRectF& box, const QColor& color) const;
    void updateSpinFrames();
    double m_spinnerDiameter = 0;
    double m_spinnerSpacing = 0;
    int m_spinStep = 0;
    QTimer m_spinFrames;
    ShadowCaster* m_shadowCaster = nullptr;
    bool m_keyboardFocus = false;
};

}
