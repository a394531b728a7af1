/*
 * Makes both dividers from one tinted frame, pinning its height or its width to 1.
 */
#include "controls/Divider.h"

#include <QFrame>

namespace pixoranda {

namespace {

QFrame* makeDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    // A frame without a shape draws nothing, so the line is this background fill.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 0, 26));
    line->setPalette(palette);
    return line;
}

}

QFrame* makeHorizontalDivider(QWidget* parent)
{
    QFrame* line = makeDivider(parent);
    line->setFixedHeight(1);
    return line;
}

QFrame* makeVerticalDivider(QWidget* parent)
{
    QFrame* line = makeDivider(parent);
    line->setFixedWidth(1);
    return line;
}

}
