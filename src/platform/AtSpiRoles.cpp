#include "platform/AtSpiRoles.h"

#include <array>

namespace pixoranda::AtSpiRoles {

namespace {

using namespace std::string_view_literals;

// Indexed by AT-SPI role number, 0 to 129.
constexpr std::array<AXRole, lastDefined> table { {
    { "AXUnknown"sv, {} },            // invalid
    { "AXStaticText"sv, {} },         // accelerator label
    { "AXWindow"sv, "AXDialog"sv },   // alert
    { "AXImage"sv, {} },              // animation
    { "AXImage"sv, {} },              // arrow
    { "AXGroup"sv, {} },              // calendar
    { "AXGroup"sv, {} },              // canvas
    { "AXCheckBox"sv, {} },           // check box
    { "AXMenuItem"sv, {} },           // check menu item
    { "AXColorWell"sv, {} },          // color chooser
    { "AXButton"sv, {} },             // column header
    { "AXPopUpButton"sv, {} },        // combo box
    { "AXDateField"sv, {} },          // date editor
    { "AXImage"sv, {} },              // desktop icon
    { "AXGroup"sv, {} },              // desktop frame
    { "AXSlider"sv, {} },             // dial
    { "AXWindow"sv, "AXDialog"sv },   // dialog
    { "AXGroup"sv, {} },              // directory pane
    { "AXGroup"sv, {} },              // drawing area
    { "AXGroup"sv, {} },              // file chooser
    { "AXGroup"sv, {} },              // filler
    { "AXGroup"sv, {} },              // focus traversable
    { "AXGroup"sv, {} },              // font chooser
    { "AXWindow"sv, {} },             // frame
    { "AXGroup"sv, {} },              // glass pane
    { "AXGroup"sv, {} },              // html container
    { "AXImage"sv, {} },              // icon
    { "AXImage"sv, {} },              // image
    { "AXGroup"sv, {} },              // internal frame
    { "AXStaticText"sv, {} },         // label
    { "AXGroup"sv, {} },              // layered pane
    { "AXList"sv, {} },               // list
    { "AXRow"sv, {} },                // list item
    { "AXMenuBarItem"sv, {} },        // menu
    { "AXMenuBar"sv, {} },            // menu bar
    { "AXMenuItem"sv, {} },           // menu item
    { "AXGroup"sv, {} },              // option pane
    { "AXTab"sv, {} },                // page tab
    { "AXTabGroup"sv, {} },           // page tab list
    { "AXGroup"sv, {} },              // panel
    { "AXTextField"sv, "AXSecureTextField"sv }, // password text
    { "AXMenu"sv, {} },               // popup menu
    { "AXProgressIndicator"sv, {} },  // progress bar
    { "AXButton"sv, {} },             // push button
    { "AXRadioButton"sv, {} },        // radio button
    { "AXMenuItem"sv, {} },           // radio menu item
    { "AXGroup"sv, {} },              // root pane
    { "AXCell"sv, {} },               // row header
    { "AXScrollBar"sv, {} },          // scroll bar
    { "AXScrollArea"sv, {} },         // scroll pane
    { "AXSplitter"sv, {} },           // separator
    { "AXSlider"sv, {} },             // slider
    { "AXIncrementor"sv, {} },        // spin button
    { "AXSplitGroup"sv, {} },         // split pane
    { "AXGroup"sv, {} },              // status bar
    { "AXTable"sv, {} },              // table
    { "AXCell"sv, {} },               // table cell
    { "AXButton"sv, {} },             // table column header
    { "AXCell"sv, {} },               // table row header
    { "AXMenuItem"sv, {} },           // tear-off menu item
    { "AXTextArea"sv, {} },           // terminal
    { "AXTextField"sv, {} },          // text
    { "AXCheckBox"sv, "AXToggle"sv }, // toggle button
    { "AXToolbar"sv, {} },            // tool bar
    { "AXHelpTag"sv, {} },            // tool tip
    { "AXOutline"sv, {} },            // tree
    { "AXTable"sv, {} },              // tree table
    { "AXUnknown"sv, {} },            // unknown
    { "AXGroup"sv, {} },              // viewport
    { "AXWindow"sv, {} },             // window
    { "AXUnknown"sv, {} },            // extended
    { "AXGroup"sv, {} },              // header
    { "AXGroup"sv, {} },              // footer
    { "AXGroup"sv, {} },              // paragraph
    { "AXRuler"sv, {} },              // ruler
    { "AXApplication"sv, {} },        // application
    { "AXComboBox"sv, {} },           // autocomplete
    { "AXTextField"sv, {} },          // editbar
    { "AXGroup"sv, {} },              // embedded
    { "AXTextField"sv, {} },          // entry
    { "AXImage"sv, {} },              // chart
    { "AXStaticText"sv, {} },         // caption
    { "AXWebArea"sv, {} },            // document frame
    { "AXHeading"sv, {} },            // heading
    { "AXGroup"sv, {} },              // page
    { "AXGroup"sv, {} },              // section
    { "AXUnknown"sv, {} },            // redundant object
    { "AXGroup"sv, {} },              // form
    { "AXLink"sv, {} },               // link
    { "AXWindow"sv, {} },             // input method window
    { "AXRow"sv, {} },                // table row
    { "AXRow"sv, "AXOutlineRow"sv },  // tree item
    { "AXTable"sv, {} },              // document spreadsheet
    { "AXGroup"sv, {} },              // document presentation
    { "AXTextArea"sv, {} },           // document text
    { "AXWebArea"sv, {} },            // document web
    { "AXWebArea"sv, {} },            // document email
    { "AXGroup"sv, {} },              // comment
    { "AXList"sv, {} },               // list box
    { "AXGroup"sv, {} },              // grouping
    { "AXImage"sv, {} },              // image map
    { "AXGroup"sv, {} },              // notification
    { "AXGroup"sv, {} },              // info bar
    { "AXLevelIndicator"sv, {} },     // level bar
    { "AXGroup"sv, {} },              // title bar
    { "AXGroup"sv, {} },              // block quote
    { "AXGroup"sv, {} },              // audio
    { "AXGroup"sv, {} },              // video
    { "AXGroup"sv, {} },              // definition
    { "AXGroup"sv, {} },              // article
    { "AXGroup"sv, {} },              // landmark
    { "AXGroup"sv, {} },              // log
    { "AXGroup"sv, {} },              // marquee
    { "AXGroup"sv, {} },              // math
    { "AXLevelIndicator"sv, {} },     // rating
    { "AXGroup"sv, {} },              // timer
    { "AXStaticText"sv, {} },         // static
    { "AXGroup"sv, {} },              // math fraction
    { "AXGroup"sv, {} },              // math root
    { "AXGroup"sv, {} },              // subscript
    { "AXGroup"sv, {} },              // superscript
    { "AXList"sv, {} },               // description list
    { "AXStaticText"sv, {} },         // description term
    { "AXGroup"sv, {} },              // description value
    { "AXGroup"sv, {} },              // footnote
    { "AXGroup"sv, {} },              // content deletion
    { "AXGroup"sv, {} },              // content insertion
    { "AXGroup"sv, {} },              // mark
    { "AXGroup"sv, {} },              // suggestion
    { "AXMenuButton"sv, {} },         // push button menu
} };

}

AXRole axRole(std::uint32_t role, std::uint64_t states)
{
    if (role == text && hasState(states, multiLine))
        return { "AXTextArea", {} };
    if (role == comboBox && hasState(states, editable))
        return { "AXComboBox", {} };
    if (role == toggleButton && hasState(states, expandable))
        return { "AXDisclosureTriangle", {} };
    if (role >= table.size())
        return { "AXUnknown", {} };
    return table[role];
}

bool carriesText(std::uint32_t role)
{
    switch (role) {
    case text: case entry: case terminal: case spinButton: case documentText: case 76 /* autocomplete */: case 77 /* editbar */:
        return true;
    default:
        return isCaption(role);
    }
}

bool isCaption(std::uint32_t role)
{
    return role == label || role == heading || role == 81 /* caption */ || role == 116 /* static */;
}

bool isWindowLike(std::uint32_t role)
{
    return role == frame || role == window || role == dialog || role == alert || role == filler || role == panel;
}

}
