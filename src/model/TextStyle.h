#pragma once
// The look of a text mark: family and weight by name, size, the three flags, alignment and an optional
// text colour. Stored inside marks and remembered in the preferences as the style of the next text
// mark. Names are kept as written: a family or weight that is not installed still reads, stores and
// draws (in a fallback font), so styles move between machines without losing what the user chose.
//
// Fonts are sized for a 72-dpi device, where a point is a pixel: the system's points are Qt's
// device-independent pixels, and the text helper (TextBlock) lays every text out on such a device.
#include "model/Color.h"
#include "model/Json.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

namespace pixoranda {

class Preferences;

// What a drawer of text needs besides the text: the font (underline and strike-out set on it), the
// text colour and the paragraph alignment.
struct TextAttributes {
    QFont font;
    QColor color;
    Qt::Alignment alignment;
};

struct TextStyle {
    enum class Alignment { left, center, right };
    static const EnumNames<Alignment> alignmentNames;

    QString family = QStringLiteral("SF Pro");
    QString weight = QStringLiteral("Bold");
    static constexpr double smallestSize = 8;
    static constexpr double largestSize = 96;

    double size = 15; // points, whole, kept within smallestSize … largestSize by the editor
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    Alignment alignment = Alignment::left;
    std::optional<QString> colorHex;

    friend bool operator==(const TextStyle&, const TextStyle&) = default;

    // The style under "textStyle", or the default style when nothing readable is stored.
    static TextStyle load(Preferences& preferences);
    static TextStyle load();
    void save(Preferences& preferences) const;
    void save() const;

    // The font at `size` × scale points; unknown weights and families fall back, never fail.
    QFont font(double scale = 1) const;
    // `colorHex` is not read here: the caller passes the mark's text colour.
    TextAttributes attributes(const Color& color, double scale = 1) const;
    // The weight of the font the style resolves to, on Qt's weight scale.
    double fontWeight() const;
    // 100, 200, … 900: the table row nearest `fontWeight`, the lighter one on a tie.
    int cssWeight() const;
    // Semibold or heavier: what the bold toggle shows as on.
    bool isBold() const;
    // A copy with a regular weight when the style is bold, else with a bold one.
    TextStyle togglingBold() const;
};

Qt::Alignment qtAlignment(TextStyle::Alignment alignment);

// Strict: every key but "colorHex" is required and typed; an unknown alignment fails the value.
void to_json(Json& j, const TextStyle& style);
void from_json(const Json& j, TextStyle& style);

size_t qHash(const TextStyle& style, size_t seed = 0) noexcept;

}
