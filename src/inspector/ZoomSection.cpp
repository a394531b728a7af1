/*
 * Turns buttons, a slider and three chips into zoom requests to the model and shows the zoom the
 * model holds. The controls don't set their own look: a chip lights up only when refreshContent
 * finds its zoom in the model. An empty zoom stands for fitting throughout, and the slider and
 * readout then show the model's fit scale.
 */
#include "inspector/ZoomSection.h"

#include "controls/IconButton.h"
#include "controls/InspectorLook.h"
#include "controls/Readout.h"
#include "controls/ValueSlider.h"
#include "editor/EditorModel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace pixoranda {

// A plain button on a rounded plate: a white raised plate with its text semibold when selected,
// a light grey one otherwise.
class ZoomChip final : public QAbstractButton {
public:
    ZoomChip(const QString& text, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setAccessibleName(text);
        setFocusPolicy(Qt::TabFocus);
        setFixedHeight(21);
    }
    bool selected = false;

    // Called by refreshContent and not by a click, so the chip follows the model. An unchanged
    // state costs no repaint.
    void setSelected(bool on)
    {
        if (selected == on)
            return;
        selected = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The bottom is inset a pixel more than the top to leave room for the shadow: at height 21
        // the plate spans 0.5 to 19.5 and the shadow, one lower, 1.5 to 20.5.
        const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
        painter.setPen(Qt::NoPen);
        if (selected) {
            painter.setBrush(QColor(0, 0, 0, 38));
            painter.drawRoundedRect(plate.translated(0, 1), 5, 5);
            painter.setBrush(Qt::white);
        } else {
            painter.setBrush(QColor(128, 128, 128, 31));
        }
        painter.drawRoundedRect(plate, 5, 5);
        painter.setFont(InspectorLook::font(12, selected ? QFont::DemiBold : QFont::Normal));
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(plate, Qt::AlignCenter, text());
    }
};

ZoomSection::ZoomSection(EditorModel& model, QWidget* parent)
    : ModelSection(model, { QStringLiteral("Zoom"), QStringLiteral("plus.magnifyingglass"), false, {} }, std::nullopt, parent)
    , m_out(new IconButton(QStringLiteral("minus"), QStringLiteral("Zoom out"), this))
    , m_slider(new ValueSlider(0.25, 4, QStringLiteral("Zoom level"), this))
    , m_in(new IconButton(QStringLiteral("plus"), QStringLiteral("Zoom in"), this))
    , m_readout(InspectorLook::readoutLabel(40, this))
{
    for (IconButton* button : { m_out, m_in }) {
        button->setFixedSize(20, 20);
        button->setSymbolSize(12);
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(m_out);
    row->addWidget(m_slider, 1);
    row->addWidget(m_in);
    row->addWidget(m_readout);
    content()->addLayout(row);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(4);
    const std::array<QString, 3> titles { QStringLiteral("Fit"), QStringLiteral("100%"), QStringLiteral("200%") };
    // Matched to the titles by position, and refreshContent counts on the same order. No value
    // means fit.
    const std::array<std::optional<double>, 3> zooms { std::nullopt, 1.0, 2.0 };
    for (std::size_t i = 0; i < titles.size(); ++i) {
        m_chips[i] = new ZoomChip(titles[i], this);
        chips->addWidget(m_chips[i], 1);
        // The zoom is copied into the lambda because the array ends with the constructor.
        connect(m_chips[i], &QAbstractButton::clicked, this, [this, zoom = zooms[i]] { this->model().setZoom(zoom); });
    }
    content()->addLayout(chips);
    content()->addWidget(InspectorLook::hintLabel(QStringLiteral("Pinch on the trackpad to zoom. Ctrl+ / Ctrl\u2212 also work."), this));

    // The two steps are reciprocals, 0.8 × 1.25 = 1, so one step out and one in cancel as long as
    // the model doesn't limit either.
    connect(m_out, &IconButton::clicked, this, [this] { this->model().zoomBy(0.8); });
    connect(m_in, &IconButton::clicked, this, [this] { this->model().zoomBy(1.25); });
    connect(m_slider, &ValueSlider::moved, this, [this](double zoom) { this->model().setZoom(zoom); });
}

// at() throws std::out_of_range for a bad index; a negative one becomes a huge unsigned number and
// throws too.
QAbstractButton* ZoomSection::chip(int index) const { return m_chips.at(std::size_t(index)); }

bool ZoomSection::chipSelected(int index) const { return m_chips.at(std::size_t(index))->selected; }

void ZoomSection::refreshContent()
{
    const std::optional<double>& zoom = model().zoom();
    // While the picture fits there is no zoom to show, so the scale it is fitted at stands in: 0.5
    // goes to the readout as 50.
    const double shown = zoom.value_or(model().fitScale());
    m_slider->showValue(shown);
    m_readout->setText(readoutText(roundedReadout(shown * 100), QStringLiteral("%")));
    // At most one chip lights. Fitting at a scale of exactly 1 lights Fit and not 100%, and a zoom
    // such as 1.1 lights none. The exact comparisons work because 1 and 2 have exact double
    // values.
    m_chips[0]->setSelected(!zoom);
    m_chips[1]->setSelected(zoom && *zoom == 1);
    m_chips[2]->setSelected(zoom && *zoom == 2);
}

}
