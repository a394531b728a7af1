#pragma once
#include "export/ExportFormat.h"

#include <QAbstractButton>

namespace pixoranda {

// One format of the export sheet's grid: its name over a one-line caption in a rounded tile,
// tinted blue with a blue border while it is the chosen format. A format this system cannot write
// gets a disabled, faded tile that says so.
class ExportFormatTile final : public QAbstractButton {
    Q_OBJECT
public:
    ExportFormatTile(ExportFormat format, bool available, QWidget* parent = nullptr);

    ExportFormat format() const { return m_format; }
    bool isAvailable() const { return m_available; }
    QString caption() const;
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ExportFormat m_format;
    bool m_available;
    bool m_selected = false;
};

}
