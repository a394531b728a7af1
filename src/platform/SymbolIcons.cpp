/*
 * Draws small single-colour symbols, chosen by name, at the size, pixel ratio and colour the
 * caller asks for. Each symbol is SVG text in a fixed table, and only its shape counts: the
 * drawing serves as an alpha mask that is then filled with the colour. paint derives a size from
 * its rectangle and calls pixmap, which finds the table row, looks in a cache guarded by a mutex
 * and, on a miss, has rendered draw either the desktop theme's icon or the table's SVG. svg and
 * contains read the table alone, so neither theme nor cache affects them.
 */
#include "platform/SymbolIcons.h"

#include "platform/PainterRatio.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace pixoranda::SymbolIcons {

namespace {

// One row of the table: the name callers ask for and a complete SVG document. Both point at string
// literals, so a row owns nothing and stays valid for the whole run. That is what lets find hand
// out the address of a row and the other functions use it without copying or freeing anything.
struct Symbol {
    // Compared exactly, upper and lower case included. It also opens the cache key in pixmap,
    // where '/' separates the parts, so keep that character out of new names.
    const char* name;
    // The shapes are black, but the colour is dropped in rendered and only their coverage
    // survives. A white shape on a black one would therefore vanish into it. A gap has to be left
    // unpainted, as exclamationmark.circle.fill does by cutting its mark out with the even-odd
    // fill rule.
    const char* svg;
};

// Wraps the shapes of one symbol into a whole SVG document by joining adjacent string literals, so
// `body` must be a literal, or several in a row, and not a variable. Commas inside the quotes do
// not split the macro's argument. Attributes use single quotes, which need no escaping in C++. All
// symbols share the 24 by 24 view box, so coordinates and stroke widths are in those units: a
// stroke of 2.4 drawn at 48 pixels comes out 4.8 pixels wide.
#define PIXORANDA_SYMBOL_SVG(body) \
    "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24' viewBox='0 0 24 24'>" body "</svg>"

// Strokes are rounded and about as heavy as a semibold text of the size the symbol is drawn at.
constexpr Symbol symbols[] = {
    { "checkmark",
        PIXORANDA_SYMBOL_SVG("<path d='M4.5 12.8 L9.6 17.8 L19.5 6.5' fill='none' stroke='#000' stroke-width='2.8' "
                             "stroke-linecap='round' stroke-linejoin='round'/>") },
    { "plus",
        PIXORANDA_SYMBOL_SVG("<path d='M12 4.5 V19.5 M4.5 12 H19.5' fill='none' stroke='#000' stroke-width='2.6' "
                             "stroke-linecap='round'/>") },
    // A single four-pointed star with gently curved sides.
    { "sparkle",
        PIXORANDA_SYMBOL_SVG("<path d='M12 1.5 C12.9 7.6 16.4 11.1 22.5 12 C16.4 12.9 12.9 16.4 12 22.5 "
                             "C11.1 16.4 7.6 12.9 1.5 12 C7.6 11.1 11.1 7.6 12 1.5 Z' fill='#000'/>") },
    { "lock.shield",
        PIXORANDA_SYMBOL_SVG("<path d='M12 2.6 L19.6 5.6 V11.2 C19.6 16.1 16.4 19.8 12 21.5 C7.6 19.8 4.4 16.1 4.4 11.2 "
                             "V5.6 Z' fill='none' stroke='#000' stroke-width='1.9' stroke-linejoin='round'/>"
                             "<rect x='8.6' y='10.6' width='6.8' height='5.4' rx='1.1' fill='#000'/>"
                             "<path d='M10.1 10.8 V9.4 A1.9 1.9 0 0 1 13.9 9.4 V10.8' fill='none' stroke='#000' "
                             "stroke-width='1.5'/>") },
    { "arrow.clockwise",
        PIXORANDA_SYMBOL_SVG("<path d='M18.4 9.6 A7.2 7.2 0 1 1 12 5.9' fill='none' stroke='#000' stroke-width='2.1' "
                             "stroke-linecap='round'/>"
                             "<path d='M11 2.4 L16 5.9 L11 9.4 Z' fill='#000' stroke='#000' stroke-width='1' "
                             "stroke-linejoin='round'/>") },
    { "info.circle",
        PIXORANDA_SYMBOL_SVG("<circle cx='12' cy='12' r='9.2' fill='none' stroke='#000' stroke-width='1.9'/>"
                             "<circle cx='12' cy='7.7' r='1.35' fill='#000'/>"
                             "<path d='M12 11 V16.8' fill='none' stroke='#000' stroke-width='2.2' "
                             "stroke-linecap='round'/>") },
    { "rectangle.dashed",
        PIXORANDA_SYMBOL_SVG("<rect x='3' y='5' width='18' height='14' rx='2.2' fill='none' stroke='#000' "
                             "stroke-width='1.9' stroke-dasharray='3.2 2.4'/>") },
    // A pointer with short rays around its tip.
    { "cursorarrow.rays",
        PIXORANDA_SYMBOL_SVG("<path d='M10 9.2 L10 21.2 L13 18.3 L15.3 22.6 L17.4 21.5 L15.2 17.3 L19.3 17 Z' fill='#000' "
                             "stroke='#000' stroke-width='0.8' stroke-linejoin='round'/>"
                             "<path d='M8 1.8 V4.6 M2.4 7.4 H5.2 M4 3.4 L5.9 5.3 M12 3.4 L10.1 5.3 M4 11.4 L5.9 9.5' "
                             "fill='none' stroke='#000' stroke-width='1.7' stroke-linecap='round'/>") },
    // A filled disc with the exclamation mark cut out of it.
    { "exclamationmark.circle.fill",
        PIXORANDA_SYMBOL_SVG("<path fill-rule='evenodd' fill='#000' d='M12 2.4 A9.6 9.6 0 1 1 12 21.6 A9.6 9.6 0 1 1 12 2.4 Z "
                             "M10.75 6.4 H13.25 L12.85 13.4 H11.15 Z M12 14.6 A1.45 1.45 0 1 1 12 17.5 A1.45 1.45 0 1 1 12 14.6 Z'/>") },
    { "xmark",
        PIXORANDA_SYMBOL_SVG("<path d='M6 6 L18 18 M18 6 L6 18' fill='none' stroke='#000' stroke-width='2.4' "
                             "stroke-linecap='round'/>") },
    // An open hand with a curved trail beside it: the hand moves the canvas.
    { "hand.draw",
        PIXORANDA_SYMBOL_SVG("<path d='M9.2 20.6 C7.4 19.4 5.6 17 4.6 14.8 C4 13.5 5.4 12.6 6.4 13.6 L8 15.2 V6.4 "
                             "C8 5.2 9.8 5.2 9.8 6.4 V11.6 V4.6 C9.8 3.4 11.6 3.4 11.6 4.6 V11.4 V5.2 C11.6 4 13.4 4 13.4 5.2 "
                             "V11.6 V6.8 C13.4 5.6 15.2 5.6 15.2 6.8 V14.4 C15.2 17.6 13.8 19.6 12.6 20.6 Z' fill='none' "
                             "stroke='#000' stroke-width='1.6' stroke-linejoin='round' stroke-linecap='round'/>"
                             "<path d='M17.4 8.2 C19.6 9.6 20.4 12.4 19.2 14.8' fill='none' stroke='#000' stroke-width='1.6' "
                             "stroke-linecap='round'/>") },
    // An arrow pointer in outline.
    { "cursorarrow",
        PIXORANDA_SYMBOL_SVG("<path d='M7 3.5 L7 19 L11 15.3 L13.6 21 L16.1 19.9 L13.6 14.3 L18.8 14.3 Z' "
                             "stroke='#000' fill='none' stroke-linecap='round' stroke-linejoin='round' "
                             "stroke-width='1.8'/>") },
    { "arrow.up.right",
        PIXORANDA_SYMBOL_SVG("<path d='M6 18 L18 6 M9 6 H18 V15' stroke='#000' fill='none' stroke-linecap='round' "
                             "stroke-linejoin='round' stroke-width='2.2'/>") },
    // A bent arrow: the curved arrow style.
    { "arrow.turn.up.right",
        PIXORANDA_SYMBOL_SVG("<path d='M5 19.5 V13.5 C5 10 7.5 8 11 8 H19 M15 4 L19 8 L15 12' stroke='#000' "
                             "fill='none' stroke-linecap='round' stroke-linejoin='round' stroke-width='2.2'/>") },
    { "rectangle",
        PIXORANDA_SYMBOL_SVG("<rect x='3.5' y='6' width='17' height='12' rx='2.5' stroke='#000' fill='none' "
                             "stroke-linecap='round' stroke-linejoin='round' stroke-width='2'/>") },
    { "circle",
        PIXORANDA_SYMBOL_SVG("<circle cx='12' cy='12' r='8.5' stroke='#000' fill='none' stroke-linecap='round' "
                             "stroke-linejoin='round' stroke-width='2'/>") },
    // A marker nib over a stroke of ink.
    { "highlighter",
        PIXORANDA_SYMBOL_SVG("<path d='M13.5 4 L20 10.5 L11.5 19 L5 19 L5 12.5 Z M9 8.5 L15.5 15' stroke='#000' "
                             "fill='none' stroke-linecap='round' stroke-linejoin='round' stroke-width='1.8'/><path "
                             "d='M3 21.5 H13' stroke='#000' fill='none' stroke-linecap='round' stroke-linejoin='round' "
                             "stroke-width='2'/>") },
    // A lamp's glow: a disc with eight rays.
    { "light.max",
        PIXORANDA_SYMBOL_SVG("<circle cx='12' cy='12' r='4' stroke='#000' fill='none' stroke-linecap='round' "
                             "stroke-linejoin='round' stroke-width='2'/><path d='M12 2.5 V5 M12 19 V21.5 M2.5 12 H5 "
                             "M19 12 H21.5 M5.3 5.3 L7 7 M17 17 L18.7 18.7 M5.3 18.7 L7 17 M17 7 L18.7 5.3' "
                             "stroke='#000' fill='none' stroke-linecap='round' stroke-linejoin='round' "
                             "stroke-width='2'/>") },
    // A square lifted off a dashed one.
    { "square.on.square.dashed",
        PIXORANDA_SYMBOL_SVG("<rect x='3' y='3' width='12' height='12' rx='2' stroke='#000' fill='none' "
                             "stroke-linecap='round' stroke-linejoin='round' stroke-width='1.8' stroke-dasharray='2.6 "
                             "2.2'/><rect x='9' y='9' width='12' height='12' rx='2' stroke='#000' fill='none' "
                             "stroke-linecap='round' stroke-linejoin='round' stroke-width='1.9'/>") },
    { "1.circle",
        PIXORANDA_SYMBOL_SVG("<circle cx='12' cy='12' r='9' stroke='#000' fill='none' stroke-linecap='round' "
                             "stroke-linejoin='round' stroke-width='1.9'/><path d='M10.3 8.6 L12.6 7 V17 M9.8 17 "
                             "H15.4' stroke='#000' fill='none' stroke-linecap='round' stroke-linejoin='round' "
                             "stroke-width='1.9'/>") },
    // A capital and a small letter.
    { "textformat",
        PIXORANDA_SYMBOL_SVG("<path d='M2.5 18 L7.5 6 L12.5 18 M4.3 14 H10.7' stroke='#000' fill='none' "
                             "stroke-linecap='round' stroke-linejoin='round' stroke-width='2'/><circle cx='17.4' "
                             "cy='15' r='3' stroke='#000' fill='none' stroke-linecap='round' stroke-linejoin='round' "
                             "stroke-width='1.9'/><path d='M20.4 11.8 V18' stroke='#000' fill='none' "
                             "stroke-linecap='round' stroke-linejoin='round' stroke-width='1.9'/>") },
    { "eye.slash",
        PIXORANDA_SYMBOL_SVG("<path d='M2.5 12 C5 7.6 8.4 5.6 12 5.6 C15.6 5.6 19 7.6 21.5 12 C19 16.4 15.6 18.4 12 "
                             "18.4 C8.4 18.4 5 16.4 2.5 12 Z' stroke='#000' fill='none' stroke-linecap='round' "
                             "stroke-linejoin='round' stroke-width='1.8'/><circle cx='12' cy='12' r='3' stroke='#000' "
                             "fill='none' stroke-linecap='round' stroke-linejoin='round' stroke-width='1.8'/><path "
                             "d='M4 20 L20 4' stroke='#000' fill='none' stroke-linecap='round' stroke-linejoin='round' "
                             "stroke-width='2'/>") },
    { "plus.magnifyingglass",
        PIXORANDA_SYMBOL_SVG("<circle cx='10.5' cy='10.5' r='6.5' stroke='#000' fill='none' stroke-linecap='round' "
                             "stroke-linejoin='round' stroke-width='2'/><path d='M15.3 15.3 L20.5 20.5' stroke='#000' "
                             "fill='none' stroke-linecap='round' stroke-linejoin='round' stroke-width='2.4'/><path "
                             "d='M10.5 7.6 V13.4 M7.6 10.5 H13.4' stroke='#000' fill='none' stroke-linecap='round' "
                             "stroke-linejoin='round' stroke-width='1.9'/>") },
    { "pencil",
        PIXORANDA_SYMBOL_SVG("<path d='M15.5 4.5 L19.5 8.5 L8.5 19.5 L4 20 L4.5 15.5 Z M13.4 6.6 L17.4 10.6' "
                             "stroke='#000' fill='none' stroke-linecap='round' stroke-linejoin='round' "
                             "stroke-width='1.8'/>") },
    // A picture with a plus beside it.
    { "photo.badge.plus",
        PIXORANDA_SYMBOL_SVG("<rect x='2.5' y='6.5' width='14' height='11' rx='2' stroke='#000' fill='none' "
                             "stroke-linecap='round' stroke-linejoin='round' stroke-width='1.8'/><path d='M4.2 15.8 "
                             "L8.5 11.5 L11.8 14.6 L13.4 13.1 L16.2 15.8' stroke='#000' fill='none' "
                             "stroke-linecap='round' stroke-linejoin='round' stroke-width='1.6'/><path d='M19.5 2.5 V9 "
                             "M16.25 5.75 H22.75' stroke='#000' fill='none' stroke-linecap='round' "
                             "stroke-linejoin='round' stroke-width='1.9'/>") },
    { "chevron.down",
        PIXORANDA_SYMBOL_SVG("<path d='M6 9 L12 15 L18 9' stroke='#000' fill='none' stroke-linecap='round' "
                             "stroke-linejoin='round' stroke-width='2.6'/>") },
    { "arrow.uturn.backward",
        PIXORANDA_SYMBOL_SVG("<path d='M9 5 L4.5 9.5 L9 14 M4.5 9.5 H14.5 C17.5 9.5 19.5 11.7 19.5 14.5 C19.5 17.3 "
                             "17.5 19.5 14.5 19.5 H11' stroke='#000' fill='none' stroke-linecap='round' "
                             "stroke-linejoin='round' stroke-width='2'/>") },
    { "arrow.uturn.forward",
        PIXORANDA_SYMBOL_SVG("<path d='M15 5 L19.5 9.5 L15 14 M19.5 9.5 H9.5 C6.5 9.5 4.5 11.7 4.5 14.5 C4.5 17.3 6.5 "
                             "19.5 9.5 19.5 H13' stroke='#000' fill='none' stroke-linecap='round' "
                             "stroke-linejoin='round' stroke-width='2'/>") },
    // Two sheets, one over the other.
    { "doc.on.doc",
        PIXORANDA_SYMBOL_SVG("<path d='M15 5 V4.6 A1.6 1.6 0 0 0 13.4 3 H5.6 A1.6 1.6 0 0 0 4 4.6 V15.4 A1.6 1.6 0 0 0 "
                             "5.6 17 H7' stroke='#000' fill='none' stroke-linecap='round' stroke-linejoin='round' "
                             "stroke-width='1.8'/><rect x='9' y='7' width='11' height='14' rx='2' stroke='#000' "
                             "fill='none' stroke-linecap='round' stroke-linejoin='round' stroke-width='1.8'/>") },
    // An arrow down into a tray.
    { "square.and.arrow.down",
        PIXORANDA_SYMBOL_SVG("<path d='M4.5 13 V18.4 A1.6 1.6 0 0 0 6.1 20 H17.9 A1.6 1.6 0 0 0 19.5 18.4 V13' "
                             "stroke='#000' fill='none' stroke-linecap='round' stroke-linejoin='round' "
                             "stroke-width='1.9'/><path d='M12 3.5 V14.5 M7.5 10 L12 14.5 L16.5 10' stroke='#000' "
                             "fill='none' stroke-linecap='round' stroke-linejoin='round' stroke-width='2'/>") },
    { "ellipsis",
        PIXORANDA_SYMBOL_SVG("<circle cx='5.5' cy='12' r='1.8' fill='#000'/><circle cx='12' cy='12' r='1.8' "
                             "fill='#000'/><circle cx='18.5' cy='12' r='1.8' fill='#000'/>") },
    { "checkmark.circle",
        PIXORANDA_SYMBOL_SVG("<circle cx='12' cy='12' r='9' stroke='#000' fill='none' stroke-linecap='round' "
                             "stroke-linejoin='round' stroke-width='1.9'/><path d='M7.8 12.3 L10.8 15.2 L16.3 9.2' "
                             "stroke='#000' fill='none' stroke-linecap='round' stroke-linejoin='round' "
                             "stroke-width='2'/>") },
    { "exclamationmark.triangle",
        PIXORANDA_SYMBOL_SVG("<path d='M12 3.5 L21.5 20 H2.5 Z' stroke='#000' fill='none' stroke-linecap='round' "
                             "stroke-linejoin='round' stroke-width='1.9'/><path d='M12 9.5 V14' stroke='#000' "
                             "fill='none' stroke-linecap='round' stroke-linejoin='round' stroke-width='2.1'/><circle "
                             "cx='12' cy='17' r='1.15' fill='#000'/>") },
    { "chevron.left",
        PIXORANDA_SYMBOL_SVG("<path d='M15.2 4.2 L7.4 12 L15.2 19.8' fill='none' stroke='#000' stroke-width='2.6' "
                             "stroke-linecap='round' stroke-linejoin='round'/>") },
    { "chevron.right",
        PIXORANDA_SYMBOL_SVG("<path d='M8.8 4.2 L16.6 12 L8.8 19.8' fill='none' stroke='#000' stroke-width='2.6' "
                             "stroke-linecap='round' stroke-linejoin='round'/>") },
    // A picture with a sun and hills, a second one peeking out behind it.
    { "photo.on.rectangle.angled",
        PIXORANDA_SYMBOL_SVG("<rect x='2.6' y='8.4' width='14.4' height='11.6' rx='2' fill='none' stroke='#000' stroke-width='1.7'/>"
                             "<path d='M6.8 8.4 V6.2 A2 2 0 0 1 8.8 4.2 H19.4 A2 2 0 0 1 21.4 6.2 V14.2 A2 2 0 0 1 19.4 16.2 H17' "
                             "fill='none' stroke='#000' stroke-width='1.7' stroke-linejoin='round'/>"
                             "<circle cx='7' cy='12.2' r='1.4' fill='#000'/>"
                             "<path d='M4.4 18.2 L8.6 14.6 L11.2 16.8 L13 15.2 L15.4 17.6' fill='none' stroke='#000' "
                             "stroke-width='1.6' stroke-linecap='round' stroke-linejoin='round'/>") },
    // The inspector's section headers and buttons.
    { "photo.on.rectangle",
        PIXORANDA_SYMBOL_SVG("<rect x='2.6' y='7.4' width='15' height='12.6' rx='2' fill='none' stroke='#000' stroke-width='1.7'/>"
                             "<path d='M6.6 4.2 H19.4 A2 2 0 0 1 21.4 6.2 V16' fill='none' stroke='#000' stroke-width='1.7' "
                             "stroke-linecap='round'/><circle cx='7.2' cy='11.4' r='1.4' fill='#000'/>"
                             "<path d='M4.4 18.2 L8.6 14.6 L11.2 16.8 L13 15.2 L15.8 17.8' fill='none' stroke='#000' "
                             "stroke-width='1.6' stroke-linecap='round' stroke-linejoin='round'/>") },
    { "photo",
        PIXORANDA_SYMBOL_SVG("<rect x='2.6' y='4.4' width='18.8' height='15.2' rx='2.2' fill='none' stroke='#000' stroke-width='1.7'/>"
                             "<circle cx='8' cy='9.4' r='1.6' fill='#000'/><path d='M4.6 17.6 L9.6 13 L12.6 15.6 L15.4 13 "
                             "L19.6 17.2' fill='none' stroke='#000' stroke-width='1.6' stroke-linecap='round' "
                             "stroke-linejoin='round'/>") },
    { "macwindow",
        PIXORANDA_SYMBOL_SVG("<rect x='2.6' y='4.2' width='18.8' height='15.6' rx='2.4' fill='none' stroke='#000' stroke-width='1.7'/>"
                             "<path d='M2.6 8.6 H21.4' stroke='#000' stroke-width='1.5'/><circle cx='5.4' cy='6.4' r='0.8' "
                             "fill='#000'/><circle cx='7.8' cy='6.4' r='0.8' fill='#000'/><circle cx='10.2' cy='6.4' "
                             "r='0.8' fill='#000'/>") },
    { "square.on.square",
        PIXORANDA_SYMBOL_SVG("<rect x='8.4' y='8.4' width='12.6' height='12.6' rx='2' fill='none' stroke='#000' stroke-width='1.7'/>"
                             "<path d='M15.6 8.4 V5 A2 2 0 0 0 13.6 3 H5 A2 2 0 0 0 3 5 V13.6 A2 2 0 0 0 5 15.6 H8.4' "
                             "fill='none' stroke='#000' stroke-width='1.7'/>") },
    { "checkmark.shield",
        PIXORANDA_SYMBOL_SVG("<path d='M12 2.6 L19.6 5.6 V11.2 C19.6 16.1 16.4 19.8 12 21.5 C7.6 19.8 4.4 16.1 4.4 11.2 "
                             "V5.6 Z' fill='none' stroke='#000' stroke-width='1.9' stroke-linejoin='round'/>"
                             "<path d='M8.6 12 L11 14.4 L15.6 9.6' fill='none' stroke='#000' stroke-width='2' "
                             "stroke-linecap='round' stroke-linejoin='round'/>") },
    // The Device Frame section's chips.
    { "laptopcomputer",
        PIXORANDA_SYMBOL_SVG("<rect x='4.4' y='5' width='15.2' height='10.6' rx='1.6' fill='none' stroke='#000' stroke-width='1.7'/>"
                             "<path d='M1.8 18.6 H22.2' fill='none' stroke='#000' stroke-width='1.9' stroke-linecap='round'/>") },
    { "iphone",
        PIXORANDA_SYMBOL_SVG("<rect x='6.8' y='2.4' width='10.4' height='19.2' rx='2.6' fill='none' stroke='#000' stroke-width='1.7'/>"
                             "<path d='M10.6 5 H13.4' fill='none' stroke='#000' stroke-width='1.6' stroke-linecap='round'/>") },
    { "ipad",
        PIXORANDA_SYMBOL_SVG("<rect x='4' y='2.6' width='16' height='18.8' rx='2.2' fill='none' stroke='#000' stroke-width='1.7'/>"
                             "<circle cx='12' cy='18.6' r='0.9' fill='#000'/>") },
    { "cube",
        PIXORANDA_SYMBOL_SVG("<path d='M12 2.8 L20.4 7.4 V16.6 L12 21.2 L3.6 16.6 V7.4 Z M3.6 7.4 L12 12 L20.4 7.4 "
                             "M12 12 V21.2' fill='none' stroke='#000' stroke-width='1.7' stroke-linejoin='round'/>") },
    { "minus",
        PIXORANDA_SYMBOL_SVG("<path d='M4.5 12 H19.5' fill='none' stroke='#000' stroke-width='2.6' stroke-linecap='round'/>") },
    { "rotate.left",
        PIXORANDA_SYMBOL_SVG("<rect x='9' y='10' width='11' height='10' rx='1.6' fill='none' stroke='#000' stroke-width='1.7'/>"
                             "<path d='M4.4 13.4 V9.4 A5 5 0 0 1 9.4 4.4 H13' fill='none' stroke='#000' stroke-width='1.7' "
                             "stroke-linecap='round'/><path d='M1.8 11 L4.4 13.8 L7 11' fill='none' stroke='#000' "
                             "stroke-width='1.7' stroke-linecap='round' stroke-linejoin='round'/>") },
    { "rotate.right",
        PIXORANDA_SYMBOL_SVG("<rect x='4' y='10' width='11' height='10' rx='1.6' fill='none' stroke='#000' stroke-width='1.7'/>"
                             "<path d='M19.6 13.4 V9.4 A5 5 0 0 0 14.6 4.4 H11' fill='none' stroke='#000' stroke-width='1.7' "
                             "stroke-linecap='round'/><path d='M22.2 11 L19.6 13.8 L17 11' fill='none' stroke='#000' "
                             "stroke-width='1.7' stroke-linecap='round' stroke-linejoin='round'/>") },
    { "arrow.counterclockwise",
        PIXORANDA_SYMBOL_SVG("<path d='M5.2 12 A6.8 6.8 0 1 0 7.4 7' fill='none' stroke='#000' stroke-width='2' "
                             "stroke-linecap='round'/><path d='M7.8 2.8 L7.2 7.4 L11.8 7.8' fill='none' stroke='#000' "
                             "stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/>") },
    // The text inspector's style toggles, alignments and delete button.
    { "bold",
        PIXORANDA_SYMBOL_SVG("<path d='M7 4.5 H12.6 A3.75 3.75 0 0 1 12.6 12 H7 Z M7 12 H13.6 A3.75 3.75 0 0 1 13.6 19.5 H7 Z' "
                             "fill='none' stroke='#000' stroke-width='2.8' stroke-linejoin='round'/>") },
    { "italic",
        PIXORANDA_SYMBOL_SVG("<path d='M10.5 4.5 H17.5 M6.5 19.5 H13.5 M14 4.5 L10 19.5' fill='none' stroke='#000' "
                             "stroke-width='2.2' stroke-linecap='round'/>") },
    { "underline",
        PIXORANDA_SYMBOL_SVG("<path d='M7 4 V10.8 A5 5 0 0 0 17 10.8 V4' fill='none' stroke='#000' stroke-width='2.3' "
                             "stroke-linecap='round'/><path d='M5 20.5 H19' fill='none' stroke='#000' stroke-width='2' "
                             "stroke-linecap='round'/>") },
    { "strikethrough",
        PIXORANDA_SYMBOL_SVG("<path d='M16.4 6.6 C15.5 5.2 14 4.5 12 4.5 C9.3 4.5 7.6 5.9 7.6 7.9 C7.6 9.4 8.6 10.4 10.6 11 "
                             "M8 17.4 C9 18.9 10.5 19.5 12.3 19.5 C15 19.5 16.7 18.1 16.7 16.1 C16.7 15.2 16.4 14.5 15.8 14' "
                             "fill='none' stroke='#000' stroke-width='2.1' stroke-linecap='round'/><path d='M4 12.2 H20' "
                             "fill='none' stroke='#000' stroke-width='2' stroke-linecap='round'/>") },
    { "text.alignleft",
        PIXORANDA_SYMBOL_SVG("<path d='M4 6 H20 M4 10 H14 M4 14 H20 M4 18 H14' fill='none' stroke='#000' stroke-width='2' "
                             "stroke-linecap='round'/>") },
    { "text.aligncenter",
        PIXORANDA_SYMBOL_SVG("<path d='M4 6 H20 M7 10 H17 M4 14 H20 M7 18 H17' fill='none' stroke='#000' stroke-width='2' "
                             "stroke-linecap='round'/>") },
    { "text.alignright",
        PIXORANDA_SYMBOL_SVG("<path d='M4 6 H20 M10 10 H20 M4 14 H20 M10 18 H20' fill='none' stroke='#000' stroke-width='2' "
                             "stroke-linecap='round'/>") },
    // A bin with its lid and two grooves.
    { "trash",
        PIXORANDA_SYMBOL_SVG("<path d='M3.8 6.4 H20.2 M9.4 6.4 V4.6 A1 1 0 0 1 10.4 3.6 H13.6 A1 1 0 0 1 14.6 4.6 V6.4 "
                             "M6 6.4 L7 19.4 A1.6 1.6 0 0 0 8.6 20.8 H15.4 A1.6 1.6 0 0 0 17 19.4 L18 6.4 M10.2 10.2 V16.8 "
                             "M13.8 10.2 V16.8' fill='none' stroke='#000' stroke-width='1.8' stroke-linecap='round' "
                             "stroke-linejoin='round'/>") },
    // The picture layer's order buttons: two layers seen from above, the lower or the upper one filled.
    { "square.2.layers.3d.bottom.filled",
        PIXORANDA_SYMBOL_SVG("<path d='M12 3 L21 7.5 L12 12 L3 7.5 Z' fill='none' stroke='#000' stroke-width='1.7' "
                             "stroke-linejoin='round'/><path d='M3 15.3 L9 12.3 L12 13.8 L15 12.3 L21 15.3 L12 19.8 Z' "
                             "fill='#000' stroke='#000' stroke-width='1' stroke-linejoin='round'/>") },
    { "square.2.layers.3d.top.filled",
        PIXORANDA_SYMBOL_SVG("<path d='M12 3 L21 7.5 L12 12 L3 7.5 Z' fill='#000' stroke='#000' stroke-width='1' "
                             "stroke-linejoin='round'/><path d='M6.4 12.2 L3 13.9 L12 18.4 L21 13.9 L17.6 12.2' "
                             "fill='none' stroke='#000' stroke-width='1.7' stroke-linecap='round' stroke-linejoin='round'/>") },
};

#undef PIXORANDA_SYMBOL_SVG

// Looks a name up by walking the table from the top, so if two rows had the same name the first
// would hide the second. An unknown or empty name gives nullptr, which svg, contains and pixmap
// each turn into their own empty answer. The result points into the static table: the caller must
// not free it and may keep it. pixmap comes through here on every call, cached or not.
const Symbol* find(const QString& name)
{
    for (const Symbol& symbol : symbols)
        if (name == QLatin1String(symbol.name))
            return &symbol;
    return nullptr;
}

// Symbols whose meaning the desktop's icon theme has a symbolic icon for: the theme's is drawn when
// it has one, so these actions look as they do in the user's other applications; ours otherwise.
struct ThemeName {
    // Has to equal a name in `symbols` letter for letter. Nothing checks this: a row that matches
    // no symbol is simply never chosen, and the symbol keeps its own drawing.
    const char* symbol;
    // The name asked of the desktop's icon theme. Icons ending in "-symbolic" are by convention
    // plain one-colour shapes on a transparent ground, which suits rendered, where only the alpha
    // is kept. A full-colour icon with a solid background would come out as a filled block.
    const char* theme;
};
// A symbol without a row here is drawn from its own SVG whatever the theme offers. For those with
// a row the theme's icon takes over in rendered only: svg still returns the drawing from
// `symbols`, so a caller that uses both may see two different shapes for one name.
constexpr ThemeName themeNames[] = {
    { "arrow.uturn.backward", "edit-undo-symbolic" },
    { "arrow.uturn.forward", "edit-redo-symbolic" },
    { "doc.on.doc", "edit-copy-symbolic" },
    { "square.and.arrow.down", "document-save-symbolic" },
    { "ellipsis", "view-more-horizontal-symbolic" },
};

// Gives the theme's icon for a symbol, or a null icon when there is none to use. Asking
// hasThemeIcon first means that an icon is returned only if the current theme can supply it, so
// rendered can decide between the two sources by testing for null.
QIcon themeIcon(const Symbol& symbol)
{
    // The texts are compared, not the pointers, since equal literals in two tables need not share
    // an address. The theme test is part of the same condition, so when the theme lacks an icon
    // the search goes on: a second row for the same symbol would act as its next choice.
    for (const ThemeName& entry : themeNames)
        if (qstrcmp(entry.symbol, symbol.name) == 0 && QIcon::hasThemeIcon(QLatin1String(entry.theme)))
            return QIcon::fromTheme(QLatin1String(entry.theme));
    // Reached both when the symbol has no row and when the theme lacks the icon it names. The
    // caller treats the two alike and draws the SVG.
    return {};
}

// Draws one symbol as a square image of `pixels` by `pixels` in a single colour. It works in two
// passes: first the shape is painted on a transparent ground, then the colour is laid over it
// wherever the shape left some alpha. `pixels` must be positive, which pixmap checks before
// calling. Nothing is cached here, and the function touches no shared state of this namespace
// apart from the constant tables, so pixmap can call it without holding its lock.
QImage rendered(const Symbol& symbol, int pixels, const QColor& color)
{
    // The format needs an alpha channel, because the alpha is the mask the second pass works on.
    // The image keeps its default pixel ratio of 1, so the coordinates below are real pixels;
    // pixmap sets the ratio on the finished result.
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised memory. Without this, leftover bytes would count as part of
    // the mask and be coloured along with the symbol.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Antialiasing gives the pixels along an edge a partial alpha, which the colouring below
    // keeps, so curves and slanted strokes stay smooth.
    painter.setRenderHint(QPainter::Antialiasing);
    // Either way the picture is only a mask, filled with the colour asked for.
    if (const QIcon theme = themeIcon(symbol); !theme.isNull()) {
        // QIcon centres what it draws in the rectangle and may come up with a picture smaller than
        // asked for. The symbol then has a wider transparent margin, which the colouring leaves
        // clear.
        theme.paint(&painter, QRect(0, 0, pixels, pixels));
    } else {
        // The renderer parses the SVG text anew on each call. The cost is paid once per cache
        // entry, since pixmap keeps the finished image.
        QSvgRenderer renderer(QByteArray(symbol.svg));
        // The view box is stretched over the whole image, so the symbol is drawn as vectors at its
        // final size instead of being scaled as a bitmap. With `pixels` at 36, each of the 24
        // units covers 1.5 pixels.
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    // SourceIn keeps the new colour but multiplies it by the alpha already there, and discards the
    // colour that was drawn. It has to be set after the shape is painted: on the still empty image
    // it would leave nothing at all.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The fill covers every pixel, and the mask decides what remains. An edge pixel with alpha 128
    // filled with opaque red becomes red at alpha 128. If the colour itself has alpha 128, the two
    // multiply to about 64, so a translucent colour gives a translucent symbol. Where the mask is
    // 0 the pixel stays clear.
    painter.fillRect(image.rect(), color);
    return image;
}

}

// Returns the table's own SVG document, black as written there: no colour is applied and the theme
// is not asked. An unknown name gives an empty array.
QByteArray svg(const QString& name)
{
    const Symbol* symbol = find(name);
    // This QByteArray constructor copies the text up to its terminating zero, so the caller gets
    // bytes of its own and can change them without touching the table.
    return symbol ? QByteArray(symbol->svg) : QByteArray();
}

// Tells whether the table has the name. Names from the theme table's second column are not symbols
// and give false: "doc.on.doc" is found, "edit-copy-symbolic" is not.
bool contains(const QString& name) { return find(name) != nullptr; }

// Gives the symbol as a square pixmap that measures `side` in logical units on a device with the
// given ratio. The name is resolved first and the cache asked next; only a miss costs a rendering.
// A null pixmap means that the name is unknown or the size rounds to nothing, and paint relies on
// that to skip drawing.
QPixmap pixmap(const QString& name, double side, double devicePixelRatio, const QColor& color)
{
    const Symbol* symbol = find(name);
    // Rounds to the nearest whole pixel, halves upwards: a side of 16 at ratio 1.25 gives 20, and
    // 15 at 1.5 is 22.5 and gives 23.
    const int pixels = int(std::lround(side * devicePixelRatio));
    // Leaving here keeps unknown names and empty sizes out of the cache, so the name in a key is
    // one from the table. A side of 0.4 at ratio 1 rounds to 0 and ends here too, as does a
    // negative side.
    if (!symbol || pixels <= 0)
        return {};
    // Guards `cache`, which is shared by every caller in the process. It is held only for the
    // lookup and the insertion, each in a scope of its own.
    static QMutex mutex;
    // Holds QImage, which unlike QPixmap is not tied to the GUI thread, and makes the pixmap
    // afresh for each call. Entries are not removed: there is one for each combination of name,
    // size, ratio and colour that has been asked for, so a caller that runs through many colours
    // or sizes adds an entry for each.
    static QHash<QString, QImage> cache;
    // Whatever changes the result has to be part of the key. "checkmark" with side 16 at ratio 2
    // in opaque black gives "checkmark/32/2/ff000000", the colour being alpha, red, green and blue
    // in hexadecimal. The separators keep neighbouring numbers apart: without them 32 pixels at
    // ratio 1 and 3 pixels at ratio 21 would both read "321".
    const QString key = name + QLatin1Char('/') + QString::number(pixels) + QLatin1Char('/')
        + QString::number(devicePixelRatio) + QLatin1Char('/') + QString::number(color.rgba(), 16);
    QImage image;
    {
        QMutexLocker lock(&mutex);
        // For a missing key value() returns a default QImage, which is null, and that is how a
        // miss is recognised below. A hit is a cheap copy that shares its pixels with the entry,
        // so it remains usable once the lock is released.
        image = cache.value(key);
    }
    if (image.isNull()) {
        // Drawn without the lock, so that a slow rendering does not hold up callers whose symbols
        // are cached. Two threads may miss the same key at once; both then draw it, and the later
        // insertion replaces the earlier one under the same key.
        image = rendered(*symbol, pixels, color);
        QMutexLocker lock(&mutex);
        cache.insert(key, image);
    }
    QPixmap result = QPixmap::fromImage(image);
    // Makes Qt treat the pixels as a denser picture: 32 pixels at ratio 2 lay out as 16 logical
    // units. It is set on the pixmap, so the cached image stays at ratio 1.
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

// Draws the symbol as large as fits into `rect` without distorting it, centred, at a resolution
// that matches the painter's device. Nothing is drawn for an unknown name or an empty rectangle.
// The drawing goes through the painter's current transform, clip and opacity.
void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color)
{
    // The shorter edge decides, because the symbols are square; the longer one is left with equal
    // margins on both sides.
    const double side = std::min(rect.width(), rect.height());
    const double ratio = painterDevicePixelRatio(painter);
    const QPixmap image = pixmap(name, side, ratio, color);
    // Covers the unknown name and the size that rounds to 0 pixels, both of which pixmap answers
    // with a null pixmap.
    if (image.isNull())
        return;
    // For a rectangle at 0,0 that is 30 wide and 20 high, the side is 20 and the centre 15,10, so
    // the square starts at 5,0 and leaves 5 units free to its left and right.
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // The source rectangle is in the pixmap's real pixels, which is what width() and height()
    // return, while the target is in the painter's units. Naming both makes the whole picture fill
    // the square exactly, even where pixmap had to round: at side 15 and ratio 1.5, 23 pixels are
    // fitted into 22.5.
    painter.drawPixmap(square, image, QRectF(0, 0, image.width(), image.height()));
}

}
