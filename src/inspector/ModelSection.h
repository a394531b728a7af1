#pragma once
#include "controls/InspectorSection.h"
#include "inspector/SectionView.h"

#include <functional>

namespace pixoranda {

class EditorModel;

// A section list entry drawn in an InspectorSection, with an optional switch bound to one value of
// the model (read by `isOn`, written by `setOn`).
class ModelSection : public SectionView {
    Q_OBJECT
public:
    struct Binding {
        std::function<bool(const EditorModel&)> isOn;
        std::function<void(EditorModel&, bool)> setOn;
    };
    ModelSection(EditorModel& model, const SectionHeader::Options& options, std::optional<Binding> binding, QWidget* parent);

    InspectorSection* section() const { return m_section; }
    QString revealID() const override { return m_section->title(); }
    bool revealsOn() const override;
    void refresh() override;

protected:
    QVBoxLayout* content() const { return m_section->content(); }
    EditorModel& model() const { return m_model; }
    // The section's own values; the switch is refreshed by the base.
    virtual void refreshContent() {}

private:
    EditorModel& m_model;
    InspectorSection* m_section;
    std::optional<Binding> m_binding;
};

}
