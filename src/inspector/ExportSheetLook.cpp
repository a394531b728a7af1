/*
 * Builds a font in the system family, sized in pixels rather than points.
 */
#include "inspector/ExportSheetLook.h"

#include "model/FontCatalog.h"

namespace pixoranda::ExportSheetLook {

QFont font(int points, QFont::Weight weight)
{
    QFont font(systemFontFamily());
    font.setPixelSize(points);
    font.setWeight(weight);
    return font;
}

}
