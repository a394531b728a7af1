#pragma once
#include "editorwindow/NoticeToast.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace pixoranda {

class CanvasBackdrop;
class EditorModel;
class ZoomHint;

// The canvas column's layered stack, back to front: the dotted backdrop, the canvas, the zoom
// readout 16 points above the bottom edge and, while the model has a notice, the notice toast
// 16 points below the top edge, which slides in from the top and fades in, and leaves the same way.
class CanvasStack final : public QWidget {
    Q_OBJECT
public:
    static constexpr int edgeMargin = 16;

    CanvasStack(EditorModel& model, QWidget* canvas, QWidget* parent = nullptr);
    ~CanvasStack() override;

    CanvasBackdrop* backdrop() const { return m_backdrop; }
    QWidget* canvas() const { return m_canvas; }
    ZoomHint* zoomHint() const { return m_hint; }
    // The toast of the notice shown now; none while no notice is shown.
    NoticeToast* toast() const { return m_shownNotice ? m_toast.data() : nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncNotice();
    void placeOverlays();
    void placeToast();

    EditorModel& m_model;
    CanvasBackdrop* m_backdrop;
    QWidget* m_canvas;
    ZoomHint* m_hint;
    QPointer<NoticeToast> m_toast; // also while it leaves
    bool m_shownNotice = false;
    double m_toastProgress = 0; // 0 above the top edge and clear, 1 in place
    QVariantAnimation m_toastMotion;
};

}
