#pragma once
#include <QFont>
#include <QMargins>
#include <QString>

class QLabel;

namespace pixoranda {

// What a label's measured size depends on: its text, font and own spacing. Labels that share a
// look share their measurements.
struct LabelLook {
    QString text;
    QFont font;
    QMargins margins;
    int margin = 0;
    int indent = 0;
    int alignment = 0;
    int textFormat = 0;
    int frameWidth = 0;
    bool wraps = false;
    friend bool operator==(const LabelLook&, const LabelLook&) = default;
};

LabelLook lookOf(const QLabel& label);
size_t qHash(const LabelLook& look, size_t seed = 0);

}
