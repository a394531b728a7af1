#pragma once
#include <QWidget>

namespace pixoranda {

class EditorModel;

// The model's shot scaled to fit and centred, over whatever lies behind it. It reads the picture at
// each paint and keeps no copy, so the model can go on drawing into it; during a drag it shows the
// drag's picture.
class FittedShotView final : public QWidget {
    Q_OBJECT
public:
    explicit FittedShotView(const EditorModel& model, QWidget* parent = nullptr);

    // Where the shot is drawn in this view.
    QRectF shotRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const EditorModel& m_model;
};

}
