/*
 * Checks that CBrowserTabStyle draws item text with the alignment it was built with, whatever
 * flags the caller passes. drawnText paints "Tab" in black on a white 200 x 60 image through a
 * given style, and inkBox bounds the pixels that differ from the background, so two styles are
 * compared by where their ink lands. The last test installs the style on a CBrowserTabWdt's tab
 * bar and looks for the title at the left of its tab.
 */
#include "CBrowserTabStyle.h"
#include "CBrowserTabWdt.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QStyleFactory>
#include <QTabBar>
#include <QTest>

#include <memory>

namespace {

const QRect kTextBox(0, 0, 200, 60);

// Bounding box of the pixels that differ from the top-left background pixel.
QRect inkBox(const QImage& image, const QRect& area)
{
    // The top-left pixel is taken as the background, so the area must start on blank space; a null
    // result means nothing was drawn.
    const QRgb background = image.pixel(area.topLeft());
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

QRect drawnText(const QStyle& style, int askedFlags)
{
    QImage image(kTextBox.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPalette palette;
    palette.setColor(QPalette::WindowText, Qt::black);
    {
        // The painter is scoped so that it finishes before inkBox reads the image.
        QPainter painter(&image);
        style.drawItemText(&painter, kTextBox, askedFlags, palette, true, QStringLiteral("Tab"), QPalette::WindowText);
    }
    return inkBox(image, kTextBox);
}

struct AlignmentCase {
    const char* name;
    int styleAlignment;
    int askedFlags;
};

void PrintTo(const AlignmentCase& c, std::ostream* os)
{
    *os << c.name;
}


class BrowserTabStyle : public ::testing::TestWithParam<AlignmentCase>
{
};

TEST_P(BrowserTabStyle, draws_with_its_own_alignment_whatever_the_caller_asks)
{
    const AlignmentCase& c = GetParam();
    // Fusion drawing with the style's own alignment is the reference, so equal ink boxes mean the
    // asked flags were replaced by the style's alignment.
    const CBrowserTabStyle style(c.styleAlignment, QStyleFactory::create(QStringLiteral("Fusion")));
    const QRect ink = drawnText(style, c.askedFlags);
    ASSERT_FALSE(ink.isNull());

    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QRect expected = drawnText(*fusion, c.styleAlignment);
    EXPECT_EQ(ink, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrowserTabStyle,
    ::testing::Values(AlignmentCase{"default_left_over_centred", Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter},
                      AlignmentCase{"default_left_over_right", Qt::AlignLeft | Qt::AlignVCenter,
                                    Qt::AlignRight | Qt::AlignBottom},
                      AlignmentCase{"right_bottom_over_left", Qt::AlignRight | Qt::AlignBottom, Qt::AlignLeft}),
    [](const ::testing::TestParamInfo<AlignmentCase>& info) { return std::string(info.param.name); });

TEST(BrowserTabStyleDefaults, default_style_sits_left_and_vertically_centred)
{
    const CBrowserTabStyle style;
    const QRect ink = drawnText(style, Qt::AlignCenter);
    ASSERT_FALSE(ink.isNull());
    EXPECT_LT(ink.left(), 4);
    EXPECT_NEAR(ink.center().y(), kTextBox.center().y(), 4);
}

TEST(BrowserTabStyleDefaults, tab_titles_are_drawn_at_the_left_of_their_tabs)
{
    CBrowserTabStyle style(Qt::AlignLeft | Qt::AlignVCenter, QStyleFactory::create(QStringLiteral("Fusion")));
    CBrowserTabWdt tabs;
    tabs.tabBar()->setStyle(&style);
    tabs.addTab(new QLabel(QStringLiteral("page")), QStringLiteral("A"));
    tabs.resize(600, 200);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));

    const QImage shot = tabs.tabBar()->grab().toImage();
    const QRect tab = tabs.tabBar()->tabRect(0);
    ASSERT_EQ(tab.width(), 170);
    QRect title;
    // Gray below 80 picks the dark title glyphs out of the tab; the title must end 40 px left of
    // the tab's centre and be vertically centred within 3 px.
    for (int y = tab.top(); y <= tab.bottom(); ++y)
        for (int x = tab.left(); x <= tab.right(); ++x)
            if (qGray(shot.pixel(x, y)) < 80)
                title |= QRect(x, y, 1, 1);
    ASSERT_FALSE(title.isNull());
    EXPECT_LT(title.right(), tab.center().x() - 40);
    EXPECT_NEAR(title.center().y(), tab.center().y(), 3);
}

} // namespace
