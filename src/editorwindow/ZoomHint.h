#pragma once
#include <QFont>
#include <QWidget>
#include <optional>

class QLabel;

namespace pixoranda {

class EditorModel;

// The zoom readout at the bottom of the canvas: how to zoom and pan, and the scale shown now in
// percent, on a glass capsule. It never takes the pointer: clicks and drags reach the canvas.
class ZoomHint final : public QWidget {
    Q_OBJECT
public:
    explicit ZoomHint(const EditorModel& model, QWidget* parent = nullptr);

    // The zoom when set, else the fitting scale, in whole percent (halves away from zero): "46%".
    static QString percentText(std::optional<double> zoom, double fitScale);
    // The readout's font: digits of one width.
    static QFont digitsFont();
    QString percent() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    const EditorModel& m_model;
    QLabel* m_percent;
};

}
