#pragma once
// The few colours and fonts of the export sheet, in the editor's fixed light look: interface fonts
// sized in pixels equal to the design points.
#include <QColor>
#include <QFont>

namespace pixoranda::ExportSheetLook {

inline QColor accent() { return QColor(0, 122, 255); }
inline QColor label() { return QColor(0, 0, 0, 217); }
inline QColor secondaryLabel() { return QColor(60, 60, 67, 153); }
inline QColor background() { return QColor(250, 250, 252); }

QFont font(int points, QFont::Weight weight = QFont::Normal);

}
