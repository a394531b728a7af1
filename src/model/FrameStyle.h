#pragma once
#include "model/Json.h"
#include "model/RGB.h"
#include "model/WindowChrome.h"

#include <QString>
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pixoranda {

class Preferences;

// The presentation put around a shot: whether a backdrop is drawn, which kind (colour, gradient
// or picture) and which preset or custom value, the padding, the drop shadow, balancing of uneven
// margins, the drawn window frame and the shot's size on the canvas. A plain value: the editor
// holds one per window, the agent server one per revision, the renderer one per recipe. The
// user's last style and recently chosen presets live in the preferences.
struct FrameStyle {
    enum class Kind { color, gradient, image };
    static constexpr std::array allKinds { Kind::color, Kind::gradient, Kind::image };

    enum class Padding { small, medium, large };
    static constexpr std::array allPaddings { Padding::small, Padding::medium, Padding::large };

    // A soft disc of colour painted over a gradient; centre as fractions of the backdrop's width
    // and height, radius as a fraction of its longer side.
    struct Blob {
        RGB color;
        double x = 0;
        double y = 0;
        double radius = 0;
        friend bool operator==(const Blob&, const Blob&) = default;
    };
    struct GradientStop {
        RGB color;
        double location = 0;
        friend bool operator==(const GradientStop&, const GradientStop&) = default;
    };
    struct Gradient {
        QString name;
        std::vector<GradientStop> stops;
        std::vector<Blob> blobs;
        friend bool operator==(const Gradient&, const Gradient&) = default;
    };
    struct ColorPreset {
        std::string_view name;
        RGB color;
    };

    // The index of every kind that selects the user's own choice instead of a preset.
    static constexpr int customIndex = 999;

    bool backgroundOn = true;
    Kind kind = Kind::gradient;
    int colorIndex = 0;
    int gradientIndex = 0;
    int imageIndex = 0;
    RGB customColor = RGB::white();
    // Copied from an array: gcc 12 at -O3 takes an initializer list of these for uninitialised memory.
    static constexpr std::array defaultCustomGradient { RGB::fromHexValue(0x89F7FE), RGB::fromHexValue(0x66A6FF) };
    std::vector<RGB> customGradient { defaultCustomGradient.begin(), defaultCustomGradient.end() };
    std::optional<QString> customImagePath;
    Padding padding = Padding::medium;
    bool shadowOn = true;
    double shadowAmount = 60;                  // percent; the renderer clamps it to 100
    bool autoBalance = true;
    std::optional<WindowChrome::Mode> windowChrome; // absent behaves as `automatic`
    std::optional<double> shotSize;            // fraction of the full size; absent behaves as 1
    friend bool operator==(const FrameStyle&, const FrameStyle&) = default;

    // The window-frame mode as the output applies it: an absent choice is `automatic`. Setting it
    // stores the mode, so after the first choice the field is never absent again.
    WindowChrome::Mode chromeMode() const { return windowChrome.value_or(WindowChrome::Mode::automatic); }
    void setChromeMode(WindowChrome::Mode mode) { windowChrome = mode; }

    // Presets, in the order the inspector shows them.
    static std::span<const ColorPreset> colorPresets();
    static const std::vector<Gradient>& gradientPresets();
    static std::span<const std::string_view> wallpaperNames();
    static int presetCount(Kind kind);

    // The display name of a choice: a preset's name, "Custom" / "Your image" for 999, and a
    // generic word for an index outside the table.
    static QString presetName(Kind kind, int index);

    // The remembered style; the default style when none is stored or the stored one does not
    // decode (it is left in place, not overwritten, until the next save).
    static FrameStyle load(const Preferences& preferences);
    static FrameStyle load();
    // Stores the style; a style that cannot be encoded (a number that is not finite) removes the key.
    static void save(const FrameStyle& style, Preferences& preferences);
    static void save(const FrameStyle& style);

    // The preferences key of a kind's recent list: "backgroundRecents." plus its raw value.
    static QString recentsKey(Kind kind);
    static constexpr int recentsLimit = 24;
    // Indexes for the kind's swatches: remembered choices first, most recent first, then the
    // remaining presets in table order; at most `limit`; 999 only when allowCustom.
    static std::vector<int> recentIndexes(Kind kind, int limit, bool allowCustom, const Preferences& preferences);
    static std::vector<int> recentIndexes(Kind kind, int limit, bool allowCustom);
    // Moves the index to the front of the kind's recent list, which keeps at most 24 entries.
    static void rememberRecent(Kind kind, int index, Preferences& preferences);
    static void rememberRecent(Kind kind, int index);
};

std::string_view rawValue(FrameStyle::Kind kind);
std::optional<FrameStyle::Kind> frameStyleKindFromRawValue(std::string_view raw);
void to_json(Json& j, const FrameStyle::Kind& kind);
void from_json(const Json& j, FrameStyle::Kind& kind);

std::string_view rawValue(FrameStyle::Padding padding);
std::optional<FrameStyle::Padding> paddingFromRawValue(std::string_view raw);
void to_json(Json& j, const FrameStyle::Padding& padding);
void from_json(const Json& j, FrameStyle::Padding& padding);

// All or nothing: a missing required key, a wrong type or an unknown enumeration string fails the
// whole decoding. Unknown keys are ignored.
void to_json(Json& j, const FrameStyle& style);
void from_json(const Json& j, FrameStyle& style);

}
