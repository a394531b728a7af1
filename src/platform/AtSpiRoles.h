#pragma once
#include <cstdint>
#include <string_view>

namespace pixoranda::AtSpiRoles {

// AT-SPI role numbers (atspi-constants.h) that the code names; the table covers every role.
enum Role : std::uint32_t {
    invalid = 0, alert = 2, checkBox = 7, comboBox = 11, dialog = 16, filler = 20, frame = 23, label = 29,
    list = 31, listItem = 32, menu = 33, menuBar = 34, panel = 39, passwordText = 40, pushButton = 43,
    scrollBar = 48, scrollPane = 49, spinButton = 52, terminal = 60, text = 61, toggleButton = 62,
    unknown = 67, window = 69, paragraph = 73, application = 75, entry = 79, heading = 83,
    documentText = 94, documentWeb = 95, lastDefined = 130,
};

// AT-SPI state bits (the bit number in the state set) that the code reads.
enum State : int {
    editable = 7, enabled = 8, expandable = 9, multiLine = 17, sensitive = 24, showing = 25, visible = 30,
};

constexpr bool hasState(std::uint64_t states, State state) { return (states >> state) & 1u; }

// The element role names the rest of the system speaks ("AXButton", "AXTextField", ...), with the
// subrole where one applies ("AXSecureTextField" for a password field); an empty subrole is none.
struct AXRole {
    std::string_view role;
    std::string_view subrole;
};

// One table for every AT-SPI role. Some roles depend on the state: a multi-line text is a text
// area, an editable combo box a combo box and a read-only one a pop-up button, an expander a
// disclosure triangle.
AXRole axRole(std::uint32_t role, std::uint64_t states);

// A password field: its text is never asked for.
constexpr bool isPassword(std::uint32_t role) { return role == passwordText; }

// Roles whose Text interface holds what the user typed or reads (the element's value).
bool carriesText(std::uint32_t role);

// Roles whose text usually repeats their name (labels, headings): the text becomes the value and
// the name is dropped when the two are equal.
bool isCaption(std::uint32_t role);

// Top-level objects an application lists as its windows.
bool isWindowLike(std::uint32_t role);

}
