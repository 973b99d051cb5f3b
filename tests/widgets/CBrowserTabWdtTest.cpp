/*
 * Checks that CBrowserTabWdt gives every tab one shared width: the default width while the tabs
 * fit, otherwise the room left beside any top-right corner widget divided by the tab count, down
 * to zero. The parameterized cases and the resize tests show real top-level widgets, wait for them
 * to be exposed and read each tab's rectangle through tabWidths. Where layout follows a resize
 * later, they retry with QTRY_*. Further tests check that the widget installs a CBrowserTabBar,
 * that a plain QTabBar put in its place ignores the default width, and how a CBrowserTabBar sizes
 * its tabs on its own.
 */
#include "CBrowserTabBar.h"
#include "CBrowserTabWdt.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTabBar>
#include <QTest>

#include <vector>

namespace {

// Height given to every widget under test; only widths are checked.
constexpr int kWidgetHeight = 200;

// Collects each tab's width in index order, so a whole bar compares against one vector in a single
// expectation; an empty bar gives an empty vector.
std::vector<int> tabWidths(const QTabBar* bar)
{
    std::vector<int> widths;
    for (int i = 0; i < bar->count(); ++i)
        widths.push_back(bar->tabRect(i).width());
    return widths;
}

void addTabs(QTabWidget& tabs, int count)
{
    // Even indices get the long title and odd ones the short one, so equal widths can only come
    // from the widget's sizing and not from equal text.
    for (int i = 0; i < count; ++i)
        tabs.addTab(new QLabel(QStringLiteral("page")), i % 2 ? QStringLiteral("Tab") : QStringLiteral("A longer title"));
}

// One sizing case: widgetWidth and cornerWidth in pixels, and expectedWidth the width that every
// one of the tabCount tabs must get.
struct TabWidthCase {
    const char* name;
    int widgetWidth;
    int cornerWidth;  // 0: no corner widget
    int tabCount;
    int expectedWidth;
};

// Lets googletest print a failing case by its name instead of its raw bytes.
void PrintTo(const TabWidthCase& c, std::ostream* os)
{
    *os << c.name;
}


class BrowserTabWidget : public ::testing::TestWithParam<TabWidthCase>
{
};

TEST_P(BrowserTabWidget, every_tab_gets_the_same_width_from_the_widget_width)
{
    const TabWidthCase& c = GetParam();
    CBrowserTabWdt tabs;
    // The tab widget takes ownership of a corner widget once it is set, so the raw new needs no
    // delete.
    if (c.cornerWidth > 0) {
        auto* const corner = new QLabel(QStringLiteral("+"));
        corner->setFixedWidth(c.cornerWidth);
        tabs.setCornerWidget(corner, Qt::TopRightCorner);
    }
    addTabs(tabs, c.tabCount);
    // Resizing before show lets the first layout use the case width; QTRY_COMPARE below still
    // waits for the window system to grant that size to the top-level window.
    tabs.resize(c.widgetWidth, kWidgetHeight);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    QTRY_COMPARE(tabs.width(), c.widgetWidth);
    EXPECT_EQ(tabWidths(tabs.tabBar()), std::vector<int>(c.tabCount, c.expectedWidth));
}

// The expected widths follow min(170, room / tabCount), where room is the widget width less the
// corner width. Five tabs in 800 get 160 and ten get 80; with a 100-wide corner four tabs still
// fit at 170, while five get 700 / 5 = 140. The last argument names each instantiation after its
// case, so names must stay unique valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrowserTabWidget,
    ::testing::Values(TabWidthCase{"one_tab_at_default_width", 800, 0, 1, 170},
                      TabWidthCase{"four_tabs_fit_at_default_width", 800, 0, 4, 170},
                      TabWidthCase{"five_tabs_share_the_width", 800, 0, 5, 160},
                      TabWidthCase{"ten_tabs_share_the_width", 800, 0, 10, 80},
                      TabWidthCase{"corner_leaves_room_for_four", 800, 100, 4, 170},
                      TabWidthCase{"corner_shrinks_five", 800, 100, 5, 140},
                      TabWidthCase{"narrower_than_one_tab", 120, 0, 1, 120}),
    [](const ::testing::TestParamInfo<TabWidthCase>& info) { return std::string(info.param.name); });

TEST(BrowserTabWidgetSizing, tabs_narrow_as_the_widget_narrows)
{
    CBrowserTabWdt tabs;
    addTabs(tabs, 3);
    tabs.resize(800, kWidgetHeight);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    EXPECT_EQ(tabWidths(tabs.tabBar()), std::vector<int>(3, 170));
    // Shrinking to 300 gives 300 / 3 = 100, below the default 170; layout follows the resize
    // later, hence QTRY_COMPARE.
    tabs.resize(300, kWidgetHeight);
    QTRY_COMPARE(tabWidths(tabs.tabBar()), std::vector<int>(3, 100));
}

TEST(BrowserTabWidgetSizing, corner_wider_than_the_widget_leaves_no_room)
{
    CBrowserTabWdt tabs;
    auto* const corner = new QLabel(QStringLiteral("+"));
    corner->setFixedWidth(100);
    tabs.setCornerWidget(corner, Qt::TopRightCorner);
    addTabs(tabs, 2);
    tabs.resize(80, kWidgetHeight);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    QTRY_COMPARE(tabs.width(), 80);
    // A 100-wide corner in an 80-wide widget leaves negative room, and the expected tab width is
    // zero, not negative.
    EXPECT_EQ(tabWidths(tabs.tabBar()), std::vector<int>(2, 0));
}

TEST(BrowserTabWidgetSizing, empty_widget_lays_out_without_tabs)
{
    CBrowserTabWdt tabs;
    tabs.resize(400, kWidgetHeight);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    EXPECT_EQ(tabs.tabBar()->count(), 0);
    // A tab added after the first layout is still sized: one tab in 400 gets the default 170.
    addTabs(tabs, 1);
    QTRY_COMPARE(tabs.tabBar()->tabRect(0).width(), 170);
}

TEST(BrowserTabWidgetSizing, new_default_width_applies_at_once)
{
    CBrowserTabWdt tabs;
    addTabs(tabs, 3);
    tabs.resize(800, kWidgetHeight);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    // The new default of 120 is below the 800 / 3 share, so it is the width every tab gets once
    // the bar lays out again.
    tabs.setDefaultTabWidth(120);
    QTRY_COMPARE(tabWidths(tabs.tabBar()), std::vector<int>(3, 120));
}

TEST(BrowserTabWidgetSizing, installs_a_browser_tab_bar_as_its_child)
{
    CBrowserTabWdt tabs;
    // qobject_cast gives null unless the installed bar really is a CBrowserTabBar.
    auto* const bar = qobject_cast<CBrowserTabBar*>(tabs.tabBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), &tabs);
}

class PlainBarTabWdt : public CBrowserTabWdt
{
public:
    // Replaces the CBrowserTabBar with a plain QTabBar owned by the widget.
    PlainBarTabWdt() { setTabBar(new QTabBar(this)); }
};

TEST(BrowserTabWidgetSizing, foreign_tab_bar_ignores_the_default_width)
{
    PlainBarTabWdt tabs;
    QTabWidget plain;
    // The cast gives the initializer list one element type; both widgets get the same tabs and
    // size, so their bars can be compared.
    for (QTabWidget* w : {static_cast<QTabWidget*>(&tabs), &plain}) {
        addTabs(*w, 3);
        w->resize(800, kWidgetHeight);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    // The plain bar must size its tabs exactly as a plain QTabWidget does, whether or not a
    // default width is set.
    tabs.setDefaultTabWidth(300);
    EXPECT_EQ(tabWidths(tabs.tabBar()), tabWidths(plain.tabBar()));
}

TEST(BrowserTabBarAlone, sizes_like_a_plain_bar_until_given_a_default_width)
{
    CBrowserTabBar bar;
    QTabBar plain;
    for (QTabBar* b : {static_cast<QTabBar*>(&bar), &plain}) {
        b->addTab(QStringLiteral("Tab"));
        b->addTab(QStringLiteral("A much longer title"));
        b->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(b));
    }
    // Without a default width the bar sizes tabs by their titles, like QTabBar, so the two titles
    // give different widths.
    EXPECT_EQ(tabWidths(&bar), tabWidths(&plain));
    EXPECT_NE(bar.tabRect(0).width(), bar.tabRect(1).width());

    // Once set, the default width applies at once to both tabs and leaves the tab height as
    // QTabBar computes it.
    bar.setDefaultTabWidth(150);
    EXPECT_EQ(tabWidths(&bar), std::vector<int>(2, 150));
    EXPECT_EQ(bar.tabRect(0).height(), plain.tabRect(0).height());
}

TEST(BrowserTabBarAlone, bar_in_a_plain_widget_uses_the_default_width_whatever_the_room)
{
    QWidget host;
    host.resize(100, 50);
    // The bar is a child of a plain 100-wide QWidget, which hands it no share of room, so each of
    // the three tabs keeps the full 150.
    auto* const bar = new CBrowserTabBar(&host);
    bar->setDefaultTabWidth(150);
    bar->addTab(QStringLiteral("One"));
    bar->addTab(QStringLiteral("Two"));
    bar->addTab(QStringLiteral("Three"));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(tabWidths(bar), std::vector<int>(3, 150));
}

} // namespace
