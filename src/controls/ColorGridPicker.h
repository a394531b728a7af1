#pragma once
#include "model/Color.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace pixoranda {

class HexField;

// The colour popover's content: a row of basic colours, a grey row and a grid of hues, 20-point
// cells that mark every entry equal to the current colour's hex, then a preview dot and a field for
// a typed hex colour that shows a red border and a hint while what was submitted is unreadable.
// Each choice is reported by `picked`; the current colour is the caller's to set.
class ColorGridPicker final : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 286;
    static inline const QString invalidHint = QStringLiteral("Use 6 hex digits, like #FF5A1F or 1E90FF.");

    explicit ColorGridPicker(const Color& color, QWidget* parent = nullptr);

    Color color() const { return m_color; }
    void setColor(const Color& color);

    // A cell's entry: picked when it reads as a colour, the field showing it.
    void pickHex(const QString& entry);
    // The field's text: picked in its canonical form when it reads as a colour, else marked invalid.
    void submitHex();

    QLineEdit* hexField() const;
    bool isInvalid() const { return m_invalid; }
    // The cells marked as chosen now, by entry (one entry may be in two cells).
    QStringList chosenEntries() const;

signals:
    void picked(const Color& color);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setInvalid(bool invalid);

    Color m_color;
    bool m_invalid = false;
    HexField* m_field;
    QLabel* m_hint;
    QWidget* m_preview;
};

}
