#include "editorwindow/EditorAppearance.h"

#include "model/FontCatalog.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace pixoranda::EditorAppearance {

namespace {

QStyle* fusion()
{
    // One instance for every editor window, owned by the application so it outlives them all.
    static QPointer<QStyle> style;
    if (!style) {
        style = QStyleFactory::create(QStringLiteral("Fusion"));
        if (style)
            style->setParent(qApp);
    }
    return style;
}

}

QColor accent() { return QColor(0, 122, 255); }
QColor labelColor() { return QColor(0, 0, 0, 217); }
QColor secondaryLabelColor() { return QColor(60, 60, 67, 153); }

QPalette lightPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(246, 246, 246));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(244, 244, 245));
    palette.setColor(QPalette::Button, Qt::white);
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Midlight, QColor(236, 236, 236));
    palette.setColor(QPalette::Mid, QColor(200, 200, 204));
    palette.setColor(QPalette::Dark, QColor(160, 160, 166));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0, 80));
    for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(role, labelColor());
    palette.setColor(QPalette::PlaceholderText, secondaryLabelColor());
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    palette.setColor(QPalette::ToolTipText, labelColor());
    palette.setColor(QPalette::Highlight, accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent());
    palette.setColor(QPalette::LinkVisited, accent());
    palette.setColor(QPalette::BrightText, Qt::white);
    for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(QPalette::Disabled, role, QColor(0, 0, 0, 64));
    return palette;
}

void apply(QWidget& widget)
{
    widget.setAttribute(Qt::WA_WindowPropagation);
    widget.setPalette(lightPalette());
    QStyle* style = fusion();
    if (!style)
        return;
    // Contents before their containers, so a container (a scroll area) restyled lays out contents
    // already in their final style once; and a part styled already (the inspector column, made
    // before its window is) is not restyled, which would lay it out all over again.
    const QList<QWidget*> children = widget.findChildren<QWidget*>();
    for (auto child = children.crbegin(); child != children.crend(); ++child)
        if ((*child)->style() != style)
            (*child)->setStyle(style);
    if (widget.style() != style)
        widget.setStyle(style);
}

QFont font(int points, QFont::Weight weight)
{
    QFont font(systemFontFamily());
    font.setPixelSize(points);
    font.setWeight(weight);
    return font;
}

}
