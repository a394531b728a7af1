/*
 * Probes the X display and returns an error text when nothing answers. The platform is settled
 * first, from the arguments and then the environment; if that leads to xcb, a display name is
 * picked in the same order and a real connection is tried and closed again. Nothing is kept
 * between calls.
 */
#include "platform/DisplayCheck.h"

#include <cstdlib>
#include <string_view>
#include <xcb/xcb.h>

namespace pixoranda {

namespace {

// The value after the last occurrence of `option`, as Qt reads its own options.
std::optional<std::string> optionValue(const std::vector<std::string>& arguments, std::string_view option)
{
    std::optional<std::string> value;
    // Starts at 1 to pass over the program name and stops one short of the end, so an option given
    // last, without a value, is ignored.
    for (size_t i = 1; i + 1 < arguments.size(); ++i)
        if (arguments[i] == option)
            value = arguments[i + 1];
    return value;
}

bool usesX(const std::vector<std::string>& arguments)
{
    std::optional<std::string> platform = optionValue(arguments, "-platform");
    if (!platform) {
        const char* variable = std::getenv("QT_QPA_PLATFORM");
        if (variable && *variable)
            platform = variable;
    }
    // Qt takes the first entry of a ";"-separated list it can load; on this system that is xcb.
    return !platform || platform->starts_with("xcb");
}

}

std::optional<std::string> missingXDisplayMessage(const std::vector<std::string>& arguments)
{
    if (!usesX(arguments))
        return std::nullopt;
    const std::optional<std::string> option = optionValue(arguments, "-display");
    const char* variable = std::getenv("DISPLAY");
    const std::string display = option ? *option : variable ? variable : "";
    if (!display.empty()) {
        xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
        // xcb_connect returns a connection object even when it fails, so the error has to be asked
        // for, and the object is disconnected in either case.
        const bool answers = xcb_connection_has_error(connection) == 0;
        xcb_disconnect(connection);
        if (answers)
            return std::nullopt;
        return "Pixoranda: no X display was found at \"" + display
            + "\". Start Pixoranda inside your desktop session, or set DISPLAY to a running X display (for example DISPLAY=:0 pixoranda).";
    }
    return std::string("Pixoranda: no X display was found (DISPLAY is not set). Start Pixoranda inside your desktop session, "
                       "or set DISPLAY to a running X display (for example DISPLAY=:0 pixoranda).");
}

}
