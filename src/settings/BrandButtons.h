#pragma once
#include "settings/PaintedButton.h"

namespace pixoranda {

// The brand kit's three buttons: filled, outlined and text-like. The fields are the caller's.

// Filled with the ink colour, white semibold label, a soft ink shadow; a busy button is filled grey
// and casts none.
class BrandPrimaryButtonStyle final : public PaintedButton {
    Q_OBJECT
public:
    struct Fields {
        double height = 44;
        double fontSize = 14;
        double cornerRadius = 12;
        bool busy = false;
        bool fullWidth = false;
    };
    BrandPrimaryButtonStyle(const QString& text, const Fields& fields, QWidget* parent = nullptr);

    const Fields& fields() const { return m_fields; }
    void setBusy(bool busy);
    Look look() const override;

private:
    Fields m_fields;
};

// White with a thin ink border, ink label, 8-point corners.
class BrandSecondaryButtonStyle final : public PaintedButton {
    Q_OBJECT
public:
    struct Fields {
        double height = 44;
        bool fullWidth = false;
    };
    BrandSecondaryButtonStyle(const QString& text, const Fields& fields, QWidget* parent = nullptr);

    const Fields& fields() const { return m_fields; }
    Look look() const override;

private:
    Fields m_fields;
};

// A label that shows a faint tint while the pointer is over it or it is held down; its text turns
// from the secondary grey to ink while hovered.
class BrandGhostButtonStyle final : public PaintedButton {
    Q_OBJECT
public:
    struct Fields {
        double height = 36;
        double fontSize = 13;
    };
    BrandGhostButtonStyle(const QString& text, const Fields& fields, QWidget* parent = nullptr);

    const Fields& fields() const { return m_fields; }
    // The pointer is over the button; false until it first enters.
    bool hovering() const { return m_hovering; }
    Look look() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Fields m_fields;
    bool m_hovering = false;
};

}
