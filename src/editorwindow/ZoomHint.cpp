/*
 * Builds a line of hint text with a live zoom percentage and paints the glass capsule behind them.
 * The model's changed signal runs refresh(), which formats the scale through percentText() and
 * updates the label when the text differs. The widget is larger than its capsule by the shadow
 * margins: the layout insets its row by them and the paint event takes them off again, so both
 * must use the same value.
 */
#include "editorwindow/ZoomHint.h"

#include "controls/IconButton.h"
#include "editor/EditorModel.h"
#include "editorwindow/EditorAppearance.h"
#include "editorwindow/GlassCapsule.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <cmath>

namespace pixoranda {

namespace {

const QMargins padding(14, 6, 14, 6);

QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Keeps QLabel from guessing whether the string is markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, EditorAppearance::secondaryLabelColor());
    label->setPalette(palette);
    return label;
}

class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedSize(1, 12); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 38)); }
};

}

ZoomHint::ZoomHint(const EditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(GlassCapsule::shadowMargins() + padding);
    row->setSpacing(8);
    row->addWidget(new IconButton(IconButton::Look::still, QStringLiteral("hand.draw"), 14, EditorAppearance::secondaryLabelColor(), this));
    row->addWidget(secondaryLabel(QStringLiteral("Pinch to zoom · scroll to pan"), EditorAppearance::font(12), this));
    row->addWidget(new Divider(this));
    m_percent = secondaryLabel(QString(), digitsFont(), this);
    row->addWidget(m_percent);
    connect(&model, &EditorModel::changed, this, &ZoomHint::refresh);
    // Fills the percentage label, which starts out blank, and fits the widget to it.
    refresh();
}

// Inter's digits are proportional and Qt has no switch for tabular figures; Noto Sans's are all
// one width, so the readout does not jitter while it counts.
QFont ZoomHint::digitsFont()
{
    QFont font(QStringLiteral("Noto Sans"));
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

QString ZoomHint::percentText(std::optional<double> zoom, double fitScale)
{
    // With no zoom set, a fit scale of 0.4567 gives 45.67 and so 46%; a set zoom of 2 gives 200%
    // whatever the fit scale.
    return QString::number(std::llround(zoom.value_or(fitScale) * 100)) + QLatin1Char('%');
}

QString ZoomHint::percent() const { return m_percent->text(); }

void ZoomHint::refresh()
{
    const QString text = percentText(m_model.zoom(), m_model.fitScale());
    // A model change that leaves the percentage as it was stops here and costs no new layout.
    if (text == m_percent->text())
        return;
    m_percent->setText(text);
    // Going from 99% to 100% adds a digit, so the widget has to be fitted again.
    adjustSize();
}

void ZoomHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    GlassCapsule::paint(painter, QRectF(rect()).marginsRemoved(QMarginsF(GlassCapsule::shadowMargins())));
}

}
