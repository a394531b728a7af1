/*
 * Hosts an InspectorSection and links its optional switch to the model through the binding's two
 * functions. A refresh sets the switch first, then lets the subclass fill in its content.
 */
#include "inspector/ModelSection.h"

#include "editor/EditorModel.h"

namespace pixoranda {

ModelSection::ModelSection(EditorModel& model, const SectionHeader::Options& options, std::optional<Binding> binding, QWidget* parent)
    : SectionView(parent)
    , m_model(model)
    , m_section(new InspectorSection(options, this))
    , m_binding(std::move(binding))
{
    setObjectName(options.title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_section);
    if (m_binding)
        connect(m_section, &InspectorSection::switchToggled, this, [this](bool on) { m_binding->setOn(m_model, on); });
}

// False without a binding, so a section with no switch gives no reason to scroll to it.
bool ModelSection::revealsOn() const { return m_binding && m_binding->isOn(m_model); }

void ModelSection::refresh()
{
    if (m_binding)
        m_section->showOn(m_binding->isOn(m_model));
    refreshContent();
}

}
