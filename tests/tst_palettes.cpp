// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/colorscheme.h"
#include "platform/palettes.h"

#include <QDBusVariant>
#include <QTest>

// The contrast of colours, the readable selection made of a palette, and the portal's values read.
class tst_Palettes : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a test with its table by name: contrastRatio_data() fills the rows, then
    // contrastRatio() runs once for each. Rename one and the other must follow.
    void contrastRatio_data();
    void contrastRatio();
    void readableHighlight_data();
    void readableHighlight();
    void palettesHaveReadableSelection_data();
    void palettesHaveReadableSelection();
    void preferenceOfPortalValue_data();
    void preferenceOfPortalValue();
};

void tst_Palettes::contrastRatio_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    // The top of the scale: luminance 1 against 0 gives (1 + 0.05) / (0 + 0.05) = 21. The next row
    // swaps the colours, as the order of the arguments must not matter.
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("the same") << QColor("#308ec8") << QColor("#308ec8") << 1.0;
    // The list's selected row as Qt drew it: white on Fusion's blue.
    QTest::newRow("white on #308ec8") << QColor(Qt::white) << QColor("#308ec8") << 3.60;
    QTest::newRow("#777777 on white") << QColor("#777777") << QColor(Qt::white) << 4.48;
    QTest::newRow("#767676 on white, the first grey to pass")
            << QColor("#767676") << QColor(Qt::white) << 4.54;
    // Channels weigh differently: red alone has a luminance of 0.2126, so (0.2126 + 0.05) / 0.05 =
    // 5.25.
    QTest::newRow("pure red on black") << QColor(Qt::red) << QColor(Qt::black) << 5.25;
}

void tst_Palettes::contrastRatio()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    const double got = Platform::contrastRatio(a, b);
    // The expected ratios are rounded to two decimals, hence the tolerance; it still keeps 4.48
    // and 4.54 apart.
    QVERIFY2(qAbs(got - ratio) < 0.01, qPrintable(QString::number(got)));
}

void tst_Palettes::readableHighlight_data()
{
    QTest::addColumn<QColor>("highlight");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<bool>("unchanged");
    // Read only where the highlight has to change; rows with "unchanged" set carry false as a
    // filler.
    QTest::addColumn<bool>("darker");
    QTest::newRow("white on Fusion's blue: darker")
            << QColor("#308ec8") << QColor(Qt::white) << false << true;
    QTest::newRow("white on a dark blue: as it is")
            << QColor("#1f4f7f") << QColor(Qt::white) << true << false;
    QTest::newRow("black on a dark blue: lighter")
            << QColor("#204060") << QColor(Qt::black) << false << false;
    QTest::newRow("black on yellow: as it is")
            << QColor("#ffd23f") << QColor(Qt::black) << true << false;
    QTest::newRow("light grey on light grey: darker")
            << QColor("#c0c0c0") << QColor("#e0e0e0") << false << true;
    // Only one direction helps here: white against #777777 reaches just 4.48, while black reaches
    // about 4.69.
    QTest::newRow("mid grey on mid grey: to black's side")
            << QColor("#808080") << QColor("#777777") << false << true;
    QTest::newRow("white on white: darker")
            << QColor(Qt::white) << QColor(Qt::white) << false << true;
}

void tst_Palettes::readableHighlight()
{
    QFETCH(QColor, highlight);
    QFETCH(QColor, text);
    QFETCH(bool, unchanged);
    QFETCH(bool, darker);
    const QColor made = Platform::readableHighlight(highlight, text);
    // Checked before the early return below, so an unchanged highlight must have enough contrast
    // too.
    QVERIFY2(Platform::contrastRatio(made, text) >= Platform::ReadableContrast,
             qPrintable(QStringLiteral("%1 on %2: %3")
                                .arg(text.name(), made.name())
                                .arg(Platform::contrastRatio(made, text))));
    if (unchanged) {
        QCOMPARE(made, highlight);
        return;
    }
    QCOMPARE(made.lightnessF() < highlight.lightnessF(), darker);
    // Only as far as it takes: one step back would not be enough.
    const double step = darker ? 2.0 / 255 : -2.0 / 255;
    // Undoes the last bit of the change: a darkened colour is made lighter by 2 of 255 levels, a
    // lightened one darker. A grey has the hue -1, which becomes 0 and has no effect without
    // saturation; the bound keeps the lightness within 0 to 1.
    const QColor before
            = QColor::fromHslF(qMax(0.0f, made.toHsl().hslHueF()), made.toHsl().hslSaturationF(),
                               qBound(0.0, made.lightnessF() + step, 1.0));
    QVERIFY(Platform::contrastRatio(before, text) < Platform::ReadableContrast);
    // A colour keeps its hue.
    if (highlight.hslSaturationF() > 0.1 && made != QColor(Qt::black) && made != QColor(Qt::white))
        QVERIFY(qAbs(made.hslHue() - highlight.hslHue()) <= 3);
}

void tst_Palettes::palettesHaveReadableSelection_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("dark");
    QPalette fusionLike;
    // Without a group, setColor() sets the role for all groups, so the Inactive check sees these
    // colours too. The other roles stay those of the default palette, which this row expects to be
    // light.
    fusionLike.setColor(QPalette::Highlight, QColor("#308ec8"));
    fusionLike.setColor(QPalette::HighlightedText, Qt::white);
    QTest::newRow("a light palette with Fusion's selection")
            << Platform::withReadableSelection(fusionLike) << false;
    QTest::newRow("dark") << Platform::darkPalette() << true;
}

void tst_Palettes::palettesHaveReadableSelection()
{
    QFETCH(QPalette, palette);
    QFETCH(bool, dark);
    // Inactive counts as well: a window without the focus draws its selection from that group.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const double selected
                = Platform::contrastRatio(palette.color(group, QPalette::Highlight),
                                          palette.color(group, QPalette::HighlightedText));
        QVERIFY2(selected >= Platform::ReadableContrast, qPrintable(QString::number(selected)));
        // The text of the rows that are not selected is readable too.
        QVERIFY(Platform::contrastRatio(palette.color(group, QPalette::Base),
                                        palette.color(group, QPalette::Text))
                >= Platform::ReadableContrast);
        // Lightness runs from 0 to 255, so 128 parts dark from light. Comparing with the flag
        // checks both ways: a light palette must not fall below it.
        QCOMPARE(palette.color(group, QPalette::Window).lightness() < 128, dark);
        QCOMPARE(palette.color(group, QPalette::Base).lightness() < 128, dark);
    }
}

void tst_Palettes::preferenceOfPortalValue_data()
{
    using Preference = Platform::ColorScheme::Preference;
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<Preference>("preference");
    // Adds one D-Bus variant layer, so calling it twice nests two.
    const auto wrapped = [](const QVariant &v) { return QVariant::fromValue(QDBusVariant(v)); };
    // The suffix matters: it makes the variant hold an unsigned number, the only type these rows
    // accept as a preference.
    QTest::newRow("dark") << QVariant(1u) << Preference::Dark;
    QTest::newRow("light") << QVariant(2u) << Preference::Light;
    QTest::newRow("no preference") << QVariant(0u) << Preference::None;
    QTest::newRow("dark, in a variant (ReadOne)") << wrapped(QVariant(1u)) << Preference::Dark;
    QTest::newRow("dark, in two variants (Read)")
            << wrapped(wrapped(QVariant(1u))) << Preference::Dark;
    QTest::newRow("a value no portal sends") << wrapped(QVariant(7u)) << Preference::None;
    // QVariant could convert this string to 1, so the type has to be checked before the number is
    // read.
    QTest::newRow("a string") << wrapped(QVariant(QStringLiteral("1"))) << Preference::None;
    QTest::newRow("a signed number") << wrapped(QVariant(1)) << Preference::None;
    // An invalid variant, as when there is no answer, counts as no preference.
    QTest::newRow("nothing") << QVariant() << Preference::None;
}

void tst_Palettes::preferenceOfPortalValue()
{
    QFETCH(QVariant, value);
    QFETCH(Platform::ColorScheme::Preference, preference);
    QCOMPARE(Platform::preferenceOf(value), preference);
}

// Creates the application object before the tests run. The moc include is needed because the
// Q_OBJECT class is declared in a source file.
QTEST_MAIN(tst_Palettes)
#include "tst_palettes.moc"
