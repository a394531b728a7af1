/*
 * Checks a typed hex colour when Return is pressed and reports it if it parses. The constructor
 * wires returnPressed to commit(), which parses the text, lets setInvalid() switch the error look,
 * and emits the colour. The swatch is not touched on that path: it changes only through
 * showColor(), so the owner has to send an accepted colour back for it to appear.
 */
#include "controls/HexColorField.h"

#include "controls/ColorGridColors.h"
#include "controls/InspectorLook.h"
#include "controls/TextLabel.h"
#include "model/HexColor.h"
#include "model/QtConversions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace pixoranda {

namespace {

class Swatch final : public QWidget {
public:
    Swatch(const Color& color, QWidget* parent)
        : QWidget(parent)
        , color(color)
    {
        setFixedSize(22, 18);
    }
    Color color;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 0, 0, 38), 0.5));
        painter.setBrush(toQt(color));
        // Pulling each edge in by half the 0.5 pen keeps the whole border inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 4, 4);
    }
};

const QString normalBorder = QStringLiteral("QLineEdit { border: 1px solid rgba(0,0,0,50); border-radius: 6px; padding: 1px 5px; background: white; }");
const QString invalidBorder = QStringLiteral("QLineEdit { border: 1.5px solid rgb(255,59,48); border-radius: 6px; padding: 1px 5px; background: white; }");

}

HexColorField::HexColorField(const QString& title, const Color& color, QWidget* parent)
    : QWidget(parent)
    , m_swatch(new Swatch(color, this))
    , m_field(new QLineEdit(this))
    , m_message(new TextLabel(QStringLiteral("Use 6 hex digits, like #FF5A1F."), this))
    , m_color(color)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new TextLabel(title, this));
    row->addWidget(m_swatch);
    m_field->setPlaceholderText(QStringLiteral("#FF5A1F"));
    m_field->setAccessibleName(title);
    QFont mono(QStringLiteral("Noto Sans Mono"));
    mono.setPixelSize(12);
    m_field->setFont(mono);
    m_field->setStyleSheet(normalBorder);
    row->addWidget(m_field, 1);
    stack->addLayout(row);
    m_message->setFont(InspectorLook::font(11));
    InspectorLook::setTextColor(*m_message, QColor(255, 59, 48));
    m_message->hide();
    stack->addWidget(m_message);
    connect(m_field, &QLineEdit::returnPressed, this, &HexColorField::commit);
}

void HexColorField::showColor(const Color& color)
{
    m_color = color;
    // The member is a plain QWidget because Swatch is local to this source; the cast holds as the
    // constructor puts nothing else there.
    static_cast<Swatch*>(m_swatch)->color = color;
    m_swatch->update();
}

void HexColorField::commit()
{
    const std::optional<Color> color = ColorGridColors::colorFromHexInput(m_field->text());
    // An empty optional means the text did not parse, so black still counts as a valid colour.
    setInvalid(!color);
    if (!color)
        return;
    // setText() does not fire returnPressed, so rewriting the text cannot start another commit.
    m_field->setText(hexString(*color));
    emit colorPicked(*color);
}

void HexColorField::setInvalid(bool invalid)
{
    // A repeated failure or success leaves the style sheet alone, which spares Qt restyling the
    // field.
    if (m_invalid == invalid)
        return;
    m_invalid = invalid;
    m_field->setStyleSheet(invalid ? invalidBorder : normalBorder);
    m_message->setVisible(invalid);
}

}
