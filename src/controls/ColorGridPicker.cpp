#include "controls/ColorGridPicker.h"

#include "controls/ColorGridColors.h"
#include "model/HexColor.h"
#include "model/QtConversions.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace pixoranda {

namespace {

constexpr int cellSide = 20;
constexpr int cellSpacing = 2;

class GridCell final : public QAbstractButton {
public:
    GridCell(const QString& entry, const ColorGridPicker& picker, QWidget* parent)
        : QAbstractButton(parent)
        , m_entry(entry)
        , m_fill(toQt(fromHex(entry).value_or(Color {})))
        , m_picker(picker)
    {
        setFixedSize(cellSide, cellSide);
        setToolTip(entry);
        setAccessibleName(entry);
        setFocusPolicy(Qt::TabFocus);
        setCheckable(false);
    }
    const QString& entry() const { return m_entry; }
    bool isChosen() const { return hexString(m_picker.color()) == m_entry; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF square(0, 0, cellSide, cellSide);
        if (isChosen()) {
            // A hairline of shade around the chosen cell stands for its soft shadow.
            painter.fillRect(square, QColor(0, 0, 0, 102));
            painter.fillRect(square.adjusted(0.5, 0.5, -0.5, -0.5), m_fill);
            painter.setPen(QPen(Qt::white, 2));
            painter.drawRect(square.adjusted(1.5, 1.5, -1.5, -1.5));
            return;
        }
        painter.fillRect(square, m_fill);
        painter.setPen(QPen(QColor(0, 0, 0, 31), 0.5));
        painter.drawRect(square.adjusted(0.25, 0.25, -0.25, -0.25));
    }

private:
    QString m_entry;
    QColor m_fill;
    const ColorGridPicker& m_picker;
};

class PreviewDot final : public QWidget {
public:
    PreviewDot(const ColorGridPicker& picker, QWidget* parent) : QWidget(parent), m_picker(picker) { setFixedSize(18, 18); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 0, 0, 38), 0.5));
        painter.setBrush(toQt(m_picker.color()));
        painter.drawEllipse(QRectF(0.25, 0.25, 17.5, 17.5));
    }

private:
    const ColorGridPicker& m_picker;
};

QWidget* cellRow(const QStringList& entries, ColorGridPicker& picker, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(cellSpacing);
    for (const QString& entry : entries) {
        auto* cell = new GridCell(entry, picker, row);
        QObject::connect(cell, &QAbstractButton::clicked, &picker, [&picker, entry] { picker.pickHex(entry); });
        layout->addWidget(cell);
    }
    layout->addStretch();
    return row;
}

}

// The hex field, with the red outline of an unreadable submission drawn over its own frame.
class HexField final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    bool invalid = false;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLineEdit::paintEvent(event);
        if (!invalid)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 59, 48), 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
};

ColorGridPicker::ColorGridPicker(const Color& color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    column->addWidget(cellRow(ColorGridColors::basicRow(), *this, this));
    auto* grid = new QWidget(this);
    auto* rows = new QVBoxLayout(grid);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(cellSpacing);
    rows->addWidget(cellRow(ColorGridColors::greyRow(), *this, grid));
    for (const QStringList& hues : ColorGridColors::hueGrid())
        rows->addWidget(cellRow(hues, *this, grid));
    column->addWidget(grid);

    auto* hexRow = new QHBoxLayout;
    hexRow->setSpacing(8);
    m_preview = new PreviewDot(*this, this);
    hexRow->addWidget(m_preview);
    m_field = new HexField(this);
    m_field->setPlaceholderText(QStringLiteral("#FF5A1F"));
    QFont mono(QStringLiteral("Noto Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    m_field->setFont(mono);
    connect(m_field, &QLineEdit::returnPressed, this, &ColorGridPicker::submitHex);
    hexRow->addWidget(m_field, 1);
    column->addLayout(hexRow);

    m_hint = new QLabel(invalidHint, this);
    QFont small = font();
    small.setPixelSize(11);
    m_hint->setFont(small);
    QPalette red = m_hint->palette();
    red.setColor(QPalette::WindowText, QColor(255, 59, 48));
    m_hint->setPalette(red);
    m_hint->hide();
    column->addWidget(m_hint);
}

void ColorGridPicker::setColor(const Color& color)
{
    m_color = color;
    update();
    for (QWidget* child : findChildren<QWidget*>())
        child->update();
}

QLineEdit* ColorGridPicker::hexField() const { return m_field; }

void ColorGridPicker::pickHex(const QString& entry)
{
    const std::optional<Color> color = fromHex(entry);
    if (!color)
        return;
    emit picked(*color);
    m_field->setText(entry);
    setInvalid(false);
}

void ColorGridPicker::submitHex()
{
    const std::optional<Color> color = ColorGridColors::colorFromHexInput(m_field->text());
    if (!color) {
        setInvalid(true);
        return;
    }
    setInvalid(false);
    m_field->setText(hexString(*color));
    emit picked(*color);
}

QStringList ColorGridPicker::chosenEntries() const
{
    QStringList chosen;
    for (const QAbstractButton* button : findChildren<QAbstractButton*>())
        if (const auto* cell = dynamic_cast<const GridCell*>(button); cell && cell->isChosen())
            chosen << cell->entry();
    return chosen;
}

void ColorGridPicker::setInvalid(bool invalid)
{
    m_invalid = invalid;
    m_field->invalid = invalid;
    m_field->update();
    m_hint->setVisible(invalid);
}

void ColorGridPicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_field->setFocus(Qt::PopupFocusReason);
}

}
