/*
 * Shows the model's Mockup3D as a switch and a card of slider rows, and writes edits back. An edit
 * copies the current mockup, changes one field and hands the whole value to setMockup(). New
 * values come back through refresh(), which the column calls when the model changes. The
 * constructor leaves the controls unfilled, so refresh() has to run before the section is shown.
 */
#include "inspector/MockupSection.h"

#include "controls/InspectorCard.h"
#include "controls/InspectorLook.h"
#include "controls/Readout.h"
#include "controls/SectionHeader.h"
#include "controls/TextLabel.h"
#include "controls/ToggleSwitch.h"
#include "controls/ValueSlider.h"
#include "editor/EditorModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace pixoranda {

namespace {

// Describes one slider row. The member pointer lets a single loop build, read and write each field
// without a case per row.
struct Row {
    QString primary;
    QString secondary;
    double Mockup3D::*field;
    double minimum;
    double maximum;
    QString unit;
};

// Built on the first call and kept for the rest of the program, so references into it stay valid.
// The position is also the index taken by slider() and readout(): 0 is perspective, 1 tiltX, 2
// angleY, 3 rotateZ.
const std::array<Row, MockupSection::rowCount>& rows()
{
    static const std::array<Row, MockupSection::rowCount> table { {
        { QStringLiteral("Perspective"), {}, &Mockup3D::perspective, 0, 100, QStringLiteral("%") },
        { QStringLiteral("X"), QStringLiteral("Tilt"), &Mockup3D::tiltX, -30, 30, QStringLiteral("°") },
        { QStringLiteral("Y"), QStringLiteral("Angle"), &Mockup3D::angleY, -45, 45, QStringLiteral("°") },
        { QStringLiteral("Z"), QStringLiteral("Rotate"), &Mockup3D::rotateZ, -20, 20, QStringLiteral("°") },
    } };
    return table;
}

QWidget* rowLabel(const Row& row, QWidget* parent)
{
    auto* label = new QWidget(parent);
    // One width for every label makes the sliders start at the same place, whether a row has one
    // word or two.
    label->setFixedWidth(76);
    auto* layout = new QHBoxLayout(label);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(new TextLabel(row.primary, label));
    if (!row.secondary.isEmpty()) {
        auto* secondary = new TextLabel(row.secondary, label);
        InspectorLook::setTextColor(*secondary, InspectorLook::secondaryColor());
        layout->addWidget(secondary);
    }
    layout->addStretch(1);
    return label;
}

}

MockupSection::MockupSection(EditorModel& model, QWidget* parent)
    : SectionView(parent)
    , m_model(model)
    , m_header(new SectionHeader({ QStringLiteral("3D Mockup"), QStringLiteral("cube"), true, {} }, this))
    , m_card(new InspectorCard(8, this))
    , m_reset(InspectorLook::smallButton(QStringLiteral("Reset"), m_card))
{
    setObjectName(revealID());
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(m_header);
    stack->addWidget(m_card);
    for (std::size_t i = 0; i < rows().size(); ++i) {
        const Row& row = rows()[i];
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(rowLabel(row, m_card));
        // Perspective has no second word, so its first is passed; the other rows pass "Tilt",
        // "Angle" or "Rotate" rather than a bare axis letter.
        m_sliders[i] = new ValueSlider(row.minimum, row.maximum, row.secondary.isEmpty() ? row.primary : row.secondary, m_card);
        line->addWidget(m_sliders[i], 1);
        m_readouts[i] = InspectorLook::readoutLabel(34, m_card);
        line->addWidget(m_readouts[i]);
        m_card->stack()->addLayout(line);
        // The mockup is read at the time of the move, so values changed since the last one are
        // kept. Moving the Y row to 20 sets angleY to 20 and leaves the rest alone.
        connect(m_sliders[i], &ValueSlider::moved, this, [this, field = row.field](double value) {
            Mockup3D mockup = m_model.mockup();
            mockup.*field = value;
            m_model.setMockup(mockup);
        });
    }
    auto* resetRow = new QHBoxLayout;
    resetRow->addStretch(1);
    resetRow->addWidget(m_reset);
    m_card->stack()->addLayout(resetRow);
    connect(m_reset, &QPushButton::clicked, this, [this] { m_model.resetMockup(); });
    connect(m_header->toggle(), &ToggleSwitch::toggled, this, [this](bool on) {
        Mockup3D mockup = m_model.mockup();
        mockup.on = on;
        m_model.setMockup(mockup);
    });
}

bool MockupSection::revealsOn() const { return m_model.mockup().on; }

void MockupSection::refresh()
{
    const Mockup3D& mockup = m_model.mockup();
    if (m_header->toggle()->isChecked() != mockup.on) {
        // Showing the model's value is not an edit: unblocked, setChecked() would emit toggled and
        // call setMockup() from inside a refresh.
        const QSignalBlocker blocker(m_header->toggle());
        m_header->toggle()->setChecked(mockup.on);
    }
    m_card->setVisible(mockup.on);
    // While the tilt is off the hidden sliders keep their old values; the refresh that shows the
    // card again also fills them.
    if (!mockup.on)
        return;
    for (std::size_t i = 0; i < rows().size(); ++i) {
        const double value = mockup.*rows()[i].field;
        m_sliders[i]->showValue(value);
        // Only the text is rounded; the slider gets the exact value.
        m_readouts[i]->setText(readoutText(roundedReadout(value), rows()[i].unit));
    }
}

}
