// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/palettes.h"

#include <algorithm>
#include <cmath>

namespace Platform {

namespace {

// Undoes sRGB's gamma for one channel from 0 to 1, since luminance adds up light and not stored
// values: 0.5 becomes about 0.214.
double linearChannel(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor &colour)
{
    // Converted once here, as the colour may be held as HSL. Alpha plays no part.
    const QColor rgb = colour.toRgb();
    // The weights add up to 1, so black gives 0 and white 1.
    return 0.2126 * linearChannel(rgb.redF()) + 0.7152 * linearChannel(rgb.greenF())
            + 0.0722 * linearChannel(rgb.blueF());
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The 0.05 keeps black from dividing by zero: white on black is 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Walks the lightness in steps of 1/255 until the contrast suffices. Grey 0x80 under white text
// has about 3.95:1; ten steps down, 0x76 is the first to reach 4.5, with about 4.54.
QColor readableHighlight(const QColor &highlight, const QColor &text, double minimum)
{
    if (contrastRatio(highlight, text) >= minimum)
        return highlight;
    // Every colour has at least 4.58:1 against black or white, so going the way of the one text
    // stands out from more always gets there for the WCAG minimum.
    const bool darker = contrastRatio(text, Qt::black) >= contrastRatio(text, Qt::white);
    const QColor hsl = highlight.toHsl();
    // A grey reports hue -1; 0 does as well, since its saturation is 0.
    const double hue = std::max(0.0, double(hsl.hslHueF()));
    const double saturation = hsl.hslSaturationF();
    double lightness = hsl.lightnessF();
    constexpr double Step = 1.0 / 255;
    QColor adjusted = highlight;
    while (contrastRatio(adjusted, text) < minimum) {
        lightness = darker ? lightness - Step : lightness + Step;
        // At either end of the range the colour is plain black or white whatever its hue. Stopping
        // here ends the loop even for a minimum no colour can reach.
        if (lightness <= 0 || lightness >= 1) {
            adjusted = darker ? QColor(Qt::black) : QColor(Qt::white);
            break;
        }
        // As it is drawn, eight bits a channel, so the contrast is measured on what shows.
        adjusted = QColor::fromRgba(QColor::fromHslF(float(hue), float(saturation),
                                                     float(lightness), highlight.alphaF())
                                            .rgba());
    }
    return adjusted;
}

QPalette withReadableSelection(QPalette palette)
{
    // Each group is measured against its own highlighted text; the disabled group keeps the
    // highlight it came with.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight,
                         readableHighlight(palette.color(group, QPalette::Highlight),
                                           palette.color(group, QPalette::HighlightedText)));
    }
    return palette;
}

QPalette darkPalette()
{
    const QColor window(0x2d, 0x2d, 0x30);
    const QColor base(0x1e, 0x1e, 0x20);
    const QColor text(0xee, 0xee, 0xee);
    const QColor disabledText(0x80, 0x80, 0x80);
    QPalette palette(text, window, window.lighter(150), window.darker(200), window.darker(130),
                     text, Qt::white, base, window);
    palette.setColor(QPalette::Midlight, window.lighter(125));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::AlternateBase, QColor(0x28, 0x28, 0x2b));
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Highlight, QColor(0x2a, 0x78, 0xc0));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xff));
    palette.setColor(QPalette::LinkVisited, QColor(0xb4, 0x8c, 0xff));
    palette.setColor(QPalette::BrightText, QColor(0xff, 0x6b, 0x6b));
    // setColor() without a group writes all groups, so these must follow the HighlightedText call
    // above or be overwritten by it.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, window.lighter(130));
    // White on this highlight has about 4.6:1 and passes unchanged; the call matters once either
    // colour is edited.
    return withReadableSelection(palette);
}

} // namespace Platform
