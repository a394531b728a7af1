// libFuzzer target: the preference values stored as JSON text (the frame, text, magnifier and
// pop-out styles and the export options), as the editor reads them when it opens. The first byte
// picks the key. Whatever the text, reading gives a style; that style, saved and read again, is the
// same style, so nothing the app writes back can be misread later.
#include "export/ExportOptions.h"
#include "model/FrameStyle.h"
#include "model/LoupeStyle.h"
#include "model/PopOutStyle.h"
#include "model/TextStyle.h"
#include "platform/Preferences.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

using namespace pixoranda;

namespace {

Preferences& fuzzedPreferences()
{
    static int argc = 1;
    static char name[] = "stored_styles";
    static char* argv[] = { name, nullptr };
    static QGuiApplication app(argc, argv);
    static QTemporaryDir folder;
    static Preferences preferences(folder.path() + QStringLiteral("/Pixoranda.conf"));
    return preferences;
}

template <typename Style, typename Load, typename Save>
void readBack(Preferences& preferences, Load load, Save save)
{
    const Style read = load(preferences);
    save(read, preferences);
    if (!(load(preferences) == read))
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    Preferences& preferences = fuzzedPreferences();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 5) {
    case 0:
        preferences.setString(QStringLiteral("frameStyle"), text);
        readBack<FrameStyle>(preferences, [](Preferences& p) { return FrameStyle::load(p); },
            [](const FrameStyle& style, Preferences& p) { FrameStyle::save(style, p); });
        break;
    case 1:
        preferences.setString(QStringLiteral("textStyle"), text);
        readBack<TextStyle>(preferences, [](Preferences& p) { return TextStyle::load(p); },
            [](const TextStyle& style, Preferences& p) { style.save(p); });
        break;
    case 2:
        preferences.setString(QStringLiteral("loupeStyle"), text);
        readBack<LoupeStyle>(preferences, [](Preferences& p) { return LoupeStyle::load(p); },
            [](const LoupeStyle& style, Preferences& p) { style.save(p); });
        break;
    case 3:
        preferences.setString(QStringLiteral("popOutStyle"), text);
        readBack<PopOutStyle>(preferences, [](Preferences& p) { return PopOutStyle::load(p); },
            [](const PopOutStyle& style, Preferences& p) { style.save(p); });
        break;
    default:
        preferences.setString(QStringLiteral("exportOptions"), text);
        readBack<ExportOptions>(preferences, [](Preferences& p) { return ExportOptions::load(p); },
            [](const ExportOptions& options, Preferences& p) { options.save(p); });
        break;
    }
    return 0;
}
