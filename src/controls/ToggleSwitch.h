#pragma once
#include <QAbstractButton>

namespace pixoranda {

// A small on/off switch (a capsule with a sliding knob), checkable. Its label is hidden: callers
// name it with setAccessibleName. `toggled` reports the user's clicks; setChecked under a
// QSignalBlocker shows a value without reporting it.
class ToggleSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(const QString& name, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(26, 15); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}
