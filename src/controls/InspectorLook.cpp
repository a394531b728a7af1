/*
 * Supplies the fonts, colours and ready-made small widgets that give the controls one look. The
 * label and button factories draw on the font and colour functions, so a change to one of those
 * reaches widgets made afterwards but none already built.
 */
#include "controls/InspectorLook.h"

#include "controls/TextLabel.h"
#include "controls/WrappingLabel.h"
#include "model/FontCatalog.h"
#include "platform/SymbolIcons.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace pixoranda::InspectorLook {

QFont font(int points, QFont::Weight weight)
{
    QFont font(systemFontFamily());
    // Set in pixels, so the size does not depend on the screen's logical DPI.
    font.setPixelSize(points);
    font.setWeight(weight);
    return font;
}

QFont readoutFont(int points)
{
    QFont font(QStringLiteral("Noto Sans"));
    font.setPixelSize(points);
    return font;
}

QColor labelColor() { return QColor(0, 0, 0, 217); }
QColor secondaryColor() { return QColor(60, 60, 67, 153); }
QColor hintColor() { return secondaryColor(); }
QColor accentColor() { return QColor(0, 122, 255); }

void setTextColor(QWidget& widget, const QColor& color)
{
    // Starts from the widget's own palette so that its other roles survive; labels draw with
    // WindowText, text inputs with Text.
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget.setPalette(palette);
}

QLabel* hintLabel(const QString& text, QWidget* parent, bool wraps)
{
    // The cast gives both branches the common type that the conditional needs.
    QLabel* label = wraps ? static_cast<QLabel*>(new WrappingLabel(text, parent)) : new TextLabel(text, parent);
    label->setFont(font(11));
    setTextColor(*label, hintColor());
    return label;
}

QPushButton* smallButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFont(font(11));
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QLabel* readoutLabel(int width, QWidget* parent)
{
    auto* label = new TextLabel(parent);
    label->setFont(readoutFont(12));
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLabel* symbolLabel(const QString& symbol, int side, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(side + 2, side + 2); // a point of air around it, as in the section headers
    label->setAlignment(Qt::AlignCenter);
    // The pixmap is rendered once at the parent's ratio, or at 1 without a parent, and keeps that
    // resolution afterwards.
    label->setPixmap(SymbolIcons::pixmap(symbol, side, parent ? parent->devicePixelRatioF() : 1, secondaryColor()));
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain HLine is drawn in the foreground colour, which this sets.
    line->setStyleSheet(QStringLiteral("color: rgba(0, 0, 0, 26);"));
    return line;
}

}
