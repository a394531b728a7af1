#pragma once
#include "model/DeviceFrame.h"

#include <QAbstractButton>

namespace pixoranda {

// One device of the Device Frame section: its symbol over its name in a rounded tile, blue and
// ringed while it is the chosen device (its checked state), faded when the picture's shape does
// not suit it, though it still takes clicks. A click changes nothing by itself: the section asks
// the model and shows what it then holds.
class DeviceChip final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int minimumHeight = 58;
    static constexpr double unfitOpacity = 0.4;

    explicit DeviceChip(DeviceFrame::Kind kind, QWidget* parent = nullptr);

    DeviceFrame::Kind kind() const { return m_kind; }
    static QString name(DeviceFrame::Kind kind);
    static QString symbol(DeviceFrame::Kind kind);

    void showState(bool selected, bool fits);
    bool fits() const { return m_fits; }
    double drawnOpacity() const { return m_fits ? 1 : unfitOpacity; }
    QSize sizeHint() const override { return QSize(60, minimumHeight); }
    QSize minimumSizeHint() const override { return QSize(40, minimumHeight); }

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent* event) override;

private:
    DeviceFrame::Kind m_kind;
    bool m_fits = true;
};

}
