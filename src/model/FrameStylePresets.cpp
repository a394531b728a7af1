/*
 * Holds the built-in colours, gradients and wallpaper names and answers lookups on them by
 * position. Colours and wallpaper names are constant arrays handed out as spans, while gradients
 * hold strings and vectors and so are built at run time on first use. presetCount gives the bound
 * that presetName checks before it reads a table.
 */
#include "model/FrameStyle.h"

namespace pixoranda {

namespace {

constexpr RGB hex(std::uint32_t rrggbb) { return RGB::fromHexValue(rrggbb); }

// Position is the identity of an entry: the remembered recents store indexes, so inserting or
// reordering entries changes what a stored index selects. The same goes for the other two tables.
constexpr FrameStyle::ColorPreset colors[] = {
    { "Soft white", hex(0xF5F5F7) },
    { "Sky", hex(0xCFE3FF) },
    { "Lilac", hex(0xE3DCFF) },
    { "Peach", hex(0xFFE1CC) },
    { "Graphite", hex(0x1C1C1E) },
    { "White", hex(0xFFFFFF) },
    { "Off-white", hex(0xFAF7F2) },
    { "Light grey", hex(0xE5E5EA) },
    { "Charcoal", hex(0x3A3A3C) },
    { "Black", hex(0x000000) },
    { "Soft blue", hex(0xB8D4FF) },
    { "Soft pink", hex(0xFFD6E5) },
    { "Sand", hex(0xEADBC8) },
    { "Mint", hex(0xD4F5E9) },
    { "Butter", hex(0xFFF1BF) },
};

constexpr std::string_view wallpapers[] = { "Dunes", "Lake", "Aurora", "Bloom", "Slate", "Waves", "Haze", "Peaks", "Ocean" };

// Covers the common case of one stop at each end and no blobs: "Mint" becomes 0xA8EDEA at 0 and
// 0xFED6E3 at 1.
FrameStyle::Gradient twoStops(const char* name, std::uint32_t from, std::uint32_t to)
{
    return { QString::fromUtf8(name), { { hex(from), 0 }, { hex(to), 1 } }, {} };
}

std::vector<FrameStyle::Gradient> makeGradients()
{
    using Blob = FrameStyle::Blob;
    // Blob numbers are x, y and radius. The first disc of "Blossom" (0.55, 0.45, 0.32) on a 1000
    // by 500 backdrop is centred at (550, 225) with a radius of 320, a fraction of the longer
    // side.
    return {
        { QStringLiteral("Lavender"), { { hex(0xC9D7FF), 0 }, { hex(0xE4D4FF), 0.55 }, { hex(0xFFD9EC), 1 } }, {} },
        twoStops("Mint", 0xA8EDEA, 0xFED6E3),
        twoStops("Dusk", 0xFBC2EB, 0xA6C1EE),
        twoStops("Sunrise", 0xFFECD2, 0xFCB69F),
        twoStops("Night", 0x232526, 0x414345),
        twoStops("Peach", 0xF4A07F, 0xF9D976),
        twoStops("Sky", 0x5AA9F8, 0x5EE7F6),
        twoStops("Frost", 0xE7E9EE, 0xD3F2E4),
        twoStops("Indigo", 0x667EEA, 0x764BA2),
        twoStops("Coral", 0xF093C9, 0xF5676C),
        twoStops("Lagoon", 0x3FA9C9, 0x6EDB8F),
        { QStringLiteral("Prism"), { { hex(0xE0A8FC), 0 }, { hex(0x8EC5FC), 0.5 }, { hex(0xA1F7C8), 1 } }, {} },
        twoStops("Deep sea", 0x1E3C72, 0x2A9D8F),
        twoStops("Plum", 0x3A1C4A, 0x7A3352),
        twoStops("Slate", 0x3B4252, 0x22252B),
        { QStringLiteral("Blossom"), { { hex(0xFFF1F6), 0 }, { hex(0xFDE2F0), 1 } },
            { Blob { hex(0xF472B6), 0.55, 0.45, 0.32 }, Blob { hex(0xF9A8D4), 0.3, 0.6, 0.35 },
                Blob { hex(0xFB923C), 0.2, 0.35, 0.25 }, Blob { hex(0xC084FC), 0.75, 0.3, 0.3 } } },
        { QStringLiteral("Cloud"), { { hex(0xEAF3FF), 0 }, { hex(0xF6FAFF), 1 } },
            { Blob { hex(0x7FB3F5), 0.5, 0.65, 0.4 }, Blob { hex(0xB9D7FB), 0.25, 0.3, 0.35 },
                Blob { hex(0x5B8DEF), 0.7, 0.75, 0.25 }, Blob { hex(0xFFFFFF), 0.5, 0.2, 0.35 } } },
    };
}

}

std::span<const FrameStyle::ColorPreset> FrameStyle::colorPresets() { return colors; }

const std::vector<FrameStyle::Gradient>& FrameStyle::gradientPresets()
{
    // Built once, on the first call, so it does not depend on the order in which static objects of
    // other files are initialised; the returned reference stays valid while the program runs.
    static const std::vector<Gradient> table = makeGradients();
    return table;
}

std::span<const std::string_view> FrameStyle::wallpaperNames() { return wallpapers; }

int FrameStyle::presetCount(Kind kind)
{
    switch (kind) {
    case Kind::color:
        return int(std::size(colors));
    case Kind::gradient:
        return int(gradientPresets().size());
    case Kind::image:
        break;
    }
    return int(std::size(wallpapers));
}

QString FrameStyle::presetName(Kind kind, int index)
{
    // Must come before the range test, because 999 lies outside the tables and would otherwise get
    // the generic word.
    if (index == customIndex)
        return kind == Kind::image ? QStringLiteral("Your image") : QStringLiteral("Custom");
    // Guards the array reads below: with 15 colours, index 14 gives "Butter", while 15 or -1 gives
    // "Colour" without touching the table.
    const bool inTable = index >= 0 && index < presetCount(kind);
    switch (kind) {
    case Kind::color:
        return inTable ? QString::fromUtf8(colors[index].name.data(), qsizetype(colors[index].name.size())) : QStringLiteral("Colour");
    case Kind::gradient:
        return inTable ? gradientPresets()[size_t(index)].name : QStringLiteral("Gradient");
    case Kind::image:
        break;
    }
    if (!inTable)
        return QStringLiteral("Wallpaper");
    return QStringLiteral("Wallpaper: ") + QString::fromUtf8(wallpapers[index].data(), qsizetype(wallpapers[index].size()));
}

}
