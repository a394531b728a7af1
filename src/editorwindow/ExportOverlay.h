#pragma once
#include <QVariantAnimation>
#include <QWidget>

namespace pixoranda {

class EditorModel;

// What covers the editor below its header while the export sheet is open: a layer of black at
// 18 % whose click closes the sheet, and the sheet in front of it at the top centre. It fades in
// when made and out before it goes (`dismiss`).
class ExportOverlay final : public QWidget {
    Q_OBJECT
public:
    static constexpr int fadeMs = 150;

    ExportOverlay(EditorModel& model, QWidget* parent);

    QWidget* dimmedLayer() const { return m_dimmed; }
    QWidget* sheet() const { return m_sheet; }
    // Fades out, then deletes itself.
    void dismiss();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fade(double to);

    QWidget* m_dimmed;
    QWidget* m_sheet;
    QVariantAnimation m_fade;
};

}
