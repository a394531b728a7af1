/*
 * Makes labels in plain-text mode, so markup in a text appears as typed, and colours them through
 * the palette.
 */
#include "settings/BrandLabel.h"

#include <QPalette>

namespace pixoranda {

QLabel* brandLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    // Editing a copy of the label's own palette leaves its other roles as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QLabel* wrappingBrandLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* label = brandLabel(text, font, color, parent);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

}
