#pragma once
#include <QVBoxLayout>
#include <QWidget>

namespace pixoranda {

// The white card that holds a section's controls: corner radius 10, an inside border of black at
// 10 % half a point wide, 12 / 10 points of padding and its children stacked leading-aligned.
class InspectorCard final : public QWidget {
    Q_OBJECT
public:
    explicit InspectorCard(int spacing, QWidget* parent = nullptr);
    QVBoxLayout* stack() const { return m_stack; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_stack;
};

}
