/*
 * Tests the WidgetUtil helpers on an unscaled screen. Pixmaps load from temporary folders, where
 * each picture's side shows which variant was picked. A window rectangle is reduced to the point
 * that decides its screen, and screen lookups run through native handles and widgets. The tests
 * also cover shadow and style-sheet painting, graphics effects, recursive mouse tracking, posted
 * mouse-event forwarding and scroll-area creation. WarningCapture checks the exact warning texts.
 */
#include "WidgetUtil.h"
#include "NativeWindow.h"

#include "support/QtPrinters.h"
#include "support/WarningCapture.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScroller>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace {

// A failed ASSERT here leaves only this helper, not the calling test. The later size and null
// checks then catch the missing file.
void writeSquare(const QString& path, int side, const char* format = "PNG")
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path, format));
}

} // namespace

// ---- loadPixmapWithDPR: each variant is a square of its own side, so its size tells which file loaded.

struct VariantCase {
    double ratio;
    bool with2x;
    bool with3x;
    // The side the loaded pixmap must have: 10 for the base picture, 20 for @2x, 30 for @3x.
    int expectedSide;
};

// gtest uses this to describe a failing parameter, instead of printing raw bytes.
void PrintTo(const VariantCase& c, std::ostream* os)
{
    *os << "ratio " << c.ratio << (c.with2x ? " with @2x" : "") << (c.with3x ? " with @3x" : "");
}

// Each case gets a fresh folder with the base picture and only the variants the case asks for.
class LoadPixmapWithDpr : public ::testing::TestWithParam<VariantCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        writeSquare(dir.filePath("badge.png"), 10);
        if (GetParam().with2x)
            writeSquare(dir.filePath("badge@2x.png"), 20);
        if (GetParam().with3x)
            writeSquare(dir.filePath("badge@3x.png"), 30);
    }

    // QTemporaryDir removes the folder and its pictures when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_P(LoadPixmapWithDpr, picks_the_variant_for_the_ratio_and_carries_the_requested_ratio)
{
    const VariantCase c = GetParam();
    const QPixmap pixmap = WidgetUtil::loadPixmapWithDPR(dir.filePath("badge.png"), c.ratio);
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.width(), c.expectedSide);
    EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), c.ratio);
}

// Traced: ratios 1.0 and 0.8 load the base picture, 1.25 to 2.5 load @2x, and 3.0 and above load
// @3x. At 4.0 without @3x the loader falls back to @2x. When only @3x exists, 2.0 takes the base
// picture, never the larger variant. The pixmap always carries the requested ratio, even 0.8 on
// the 10-pixel base.
INSTANTIATE_TEST_SUITE_P(Ratios, LoadPixmapWithDpr,
                         ::testing::Values(VariantCase{1.0, true, true, 10}, VariantCase{0.8, true, true, 10},
                                           VariantCase{1.25, true, true, 20}, VariantCase{2.0, true, true, 20},
                                           VariantCase{2.5, true, true, 20}, VariantCase{3.0, true, true, 30},
                                           VariantCase{4.0, true, true, 30}, VariantCase{4.0, true, false, 20},
                                           VariantCase{3.0, false, false, 10}, VariantCase{2.0, false, true, 10}));

TEST(WidgetUtilPixmap, missing_picture_warns_and_gives_null_even_with_a_2x_variant_beside_it)
{
    QTemporaryDir dir;
    writeSquare(dir.filePath("gone@2x.png"), 20);
    const QString path = dir.filePath("gone.png");
    const WarningCapture warnings;
    // The base picture decides existence, so the @2x file beside it is not used. The single
    // warning is the fixed text followed by the full path.
    EXPECT_TRUE(WidgetUtil::loadPixmapWithDPR(path, 2.0).isNull());
    EXPECT_EQ(WarningCapture::messages(), QStringList{QStringLiteral("图片不存在：") + path});
}

TEST(WidgetUtilPixmap, picture_without_suffix_looks_for_a_variant_ending_in_a_dot)
{
    QTemporaryDir dir;
    writeSquare(dir.filePath("plain"), 10);
    // The variant name keeps the dot before the missing suffix. The format is passed because the
    // name gives none.
    writeSquare(dir.filePath("plain@2x."), 20, "PNG");
    const QPixmap pixmap = WidgetUtil::loadPixmapWithDPR(dir.filePath("plain"), 2.0);
    EXPECT_EQ(pixmap.width(), 20);
}

TEST(WidgetUtilPixmap, undecodable_picture_gives_null_without_warning)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("broken.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file exists but cannot be decoded, so the loader returns null and, unlike the
    // missing-file case, logs nothing.
    file.write("not a picture");
    file.close();
    const WarningCapture warnings;
    EXPECT_TRUE(WidgetUtil::loadPixmapWithDPR(file.fileName(), 1.0).isNull());
    EXPECT_TRUE(WarningCapture::messages().isEmpty());
}

// ---- Reference point of a window rectangle.

struct CalPosCase {
    // The rectangle in native form, with exclusive right and bottom.
    RECT rect;
    // Passed as an int so that a value outside the named positions can be tried.
    int pos;
    QPoint expected;
};

void PrintTo(const CalPosCase& c, std::ostream* os)
{
    *os << "pos " << c.pos << " of (" << c.rect.left << ", " << c.rect.top << ", " << c.rect.right << ", "
        << c.rect.bottom << ")";
}

class WndCalDprPos : public ::testing::TestWithParam<CalPosCase> {};

TEST_P(WndCalDprPos, picks_the_point_that_decides_the_screen)
{
    const CalPosCase c = GetParam();
    EXPECT_EQ(WidgetUtil::getWndCalDprPos(c.rect, static_cast<WidgetUtil::ScreenScaleCalPos>(c.pos)), c.expected);
}

// Traced: position 0 gives the centre ((100 + 301) / 2, (50 + 151) / 2) = (200, 100), truncated.
// On the negative screen, (-1922 / 2, 11 / 2) = (-961, 5). Position 1 gives the top-left corner
// and 2 the top-right corner, with right used as stored (301). Position 7 falls back to the
// centre.
INSTANTIATE_TEST_SUITE_P(Positions, WndCalDprPos,
                         ::testing::Values(CalPosCase{RECT{100, 50, 301, 151}, 0, QPoint(200, 100)},
                                           CalPosCase{RECT{-1921, 0, -1, 11}, 0, QPoint(-961, 5)},
                                           CalPosCase{RECT{100, 50, 301, 151}, 1, QPoint(100, 50)},
                                           CalPosCase{RECT{100, 50, 301, 151}, 2, QPoint(301, 50)},
                                           CalPosCase{RECT{100, 50, 301, 151}, 7, QPoint(200, 100)}));

// ---- Screen lookups on the one screen of the test platform.

TEST(WidgetUtilScreen, window_on_the_desktop_maps_to_its_screen_and_its_own_frame)
{
    QWidget window;
    window.setGeometry(120, 90, 300, 200);
    window.show();
    const HWND handle = reinterpret_cast<HWND>(window.winId());
    QScreen* const primary = QGuiApplication::primaryScreen();

    // At ratio 1, physical and logical matching must agree on the screen, the ratio and both
    // rectangles.
    for (const bool physical : {false, true}) {
        EXPECT_EQ(WidgetUtil::getWndScreen(handle, WidgetUtil::CalPosTopRight, physical), primary);
        EXPECT_DOUBLE_EQ(WidgetUtil::getScreenDpr(handle, WidgetUtil::CalPosCenter, physical), 1.0);
        EXPECT_EQ(WidgetUtil::getWndScreenRect(handle, WidgetUtil::CalPosCenter, physical), primary->geometry());
        EXPECT_EQ(WidgetUtil::getWndLogicRect(handle, WidgetUtil::CalPosCenter, physical), window.frameGeometry());
        EXPECT_EQ(WidgetUtil::getWndLogicRect(handle, physical), window.frameGeometry());
    }
    // The widget overloads must reach the same screen and rectangle as the handle overloads.
    EXPECT_EQ(WidgetUtil::getWndScreen(&window), primary);
    EXPECT_EQ(WidgetUtil::getWndScreenRect(&window), primary->geometry());
}

TEST(WidgetUtilScreen, null_handle_gives_the_primary_screen_and_null_rectangles)
{
    const HWND none = nullptr;
    // A null handle falls back to the primary screen instead of failing. Both rectangle overloads
    // give a null QRect.
    EXPECT_EQ(WidgetUtil::getWndScreen(none, WidgetUtil::CalPosCenter, false), QGuiApplication::primaryScreen());
    EXPECT_TRUE(WidgetUtil::getWndLogicRect(none, WidgetUtil::CalPosCenter, true).isNull());
    EXPECT_TRUE(WidgetUtil::getWndLogicRect(none, true).isNull());
}

TEST(WidgetUtilScreen, unreadable_window_rectangle_warns_and_gives_a_null_rectangle)
{
    // A non-null handle that names no window makes GetWindowRect fail. That produces exactly one
    // warning and a null rectangle.
    const HWND stale = reinterpret_cast<HWND>(std::intptr_t{0x7ffff000});
    const WarningCapture warnings;
    EXPECT_TRUE(WidgetUtil::getWndLogicRect(stale, false).isNull());
    EXPECT_EQ(WarningCapture::messages(), QStringList{"GetWindowRect failed!"});
}

TEST(WidgetUtilScreen, widget_off_every_screen_falls_back_to_the_primary_screen)
{
    QWidget window;
    // The widget is never shown and lies outside every screen. Like a null widget, it still gets
    // the primary screen.
    window.setGeometry(5000, 5000, 100, 100);
    EXPECT_EQ(WidgetUtil::getWndScreen(&window), QGuiApplication::primaryScreen());
    EXPECT_EQ(WidgetUtil::getWndScreen(nullptr), QGuiApplication::primaryScreen());
}

// ---- Painting.

namespace {

// Paints nothing but the shadow, so any alpha in the rendered image comes from drawShadowEffect.
class ShadowedWidget : public QWidget {
public:
    ShadowedWidget(int shadowWidth, int radius)
        : shadowWidth(shadowWidth)
        , radius(radius)
    {
        resize(60, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override { WidgetUtil::drawShadowEffect(this, shadowWidth, radius); }

private:
    const int shadowWidth;
    const int radius;
};

QImage renderWithoutBackground(QWidget& widget)
{
    // Filling with transparent and rendering only DrawChildren, without DrawWindowBackground,
    // keeps the background out of the image. Converting to ARGB32 undoes premultiplication, so
    // colours read true.
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

class StyledWidget : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { WidgetUtil::drawPrimitive(this); }
};

} // namespace

TEST(WidgetUtilPainting, shadow_rings_darken_inward_and_leave_the_inside_clear)
{
    ShadowedWidget widget(4, 0);
    const QImage image = renderWithoutBackground(widget);
    // The middle row keeps clear of the rounded corners.
    const int row = image.height() / 2;
    // A 1-pixel pen on the line x = d covers half of columns d - 1 and d: column 0 holds half of
    // the outermost ring (inset 1, alpha 50), column 4 half of the innermost (inset 4, alpha 150).
    EXPECT_NEAR(qAlpha(image.pixel(0, row)), 50 / 2, 2);
    EXPECT_NEAR(qAlpha(image.pixel(4, row)), 150 / 2, 2);
    // Alpha rises strictly from column 0 to column 4, which is the inward darkening.
    for (int x = 0; x < 3; ++x)
        EXPECT_LT(qAlpha(image.pixel(x, row)), qAlpha(image.pixel(x + 1, row))) << "column " << x;
    for (int x = 5; x <= image.width() / 2; ++x)
        ASSERT_EQ(qAlpha(image.pixel(x, row)), 0) << "column " << x;
    // Column 3 has the most coverage, and after unpremultiplying its colour must be gray within
    // rounding.
    const QColor darkest = QColor::fromRgba(image.pixel(3, row));
    EXPECT_NEAR(darkest.red(), QColor(Qt::gray).red(), 3);
    EXPECT_NEAR(darkest.blue(), QColor(Qt::gray).blue(), 3);
}

TEST(WidgetUtilPainting, zero_shadow_width_draws_nothing)
{
    // A nonzero radius with zero width must still leave every pixel transparent.
    ShadowedWidget widget(0, 6);
    const QImage image = renderWithoutBackground(widget);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
}

TEST(WidgetUtilPainting, style_sheet_rule_on_a_property_applies_at_once)
{
    StyledWidget widget;
    widget.setObjectName("styled");
    widget.resize(40, 30);
    widget.setStyleSheet("#styled { background: rgb(0, 0, 255); }"
                         "#styled[state=\"alert\"] { background: rgb(255, 0, 0); }");
    widget.show();
    EXPECT_EQ(widget.grab().toImage().pixelColor(20, 15), QColor(0, 0, 255));

    // The second grab turns red, so setWdtProperty makes the style sheet re-read the new property
    // at once.
    WidgetUtil::setWdtProperty(&widget, "state", "alert");
    EXPECT_EQ(widget.property("state").toString(), "alert");
    EXPECT_EQ(widget.grab().toImage().pixelColor(20, 15), QColor(255, 0, 0));
}

// ---- Effects and tracking.

TEST(WidgetUtilEffects, second_shadow_replaces_the_first)
{
    QWidget widget;
    WidgetUtil::setShadowEffect(&widget, 8);
    const QPointer<QGraphicsEffect> first = widget.graphicsEffect();
    // setGraphicsEffect deletes the widget's previous effect, which is why the QPointer to the
    // first shadow becomes null.
    WidgetUtil::setShadowEffect(&widget, 15);

    auto* const shadow = qobject_cast<QGraphicsDropShadowEffect*>(widget.graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(first.isNull());
    EXPECT_DOUBLE_EQ(shadow->blurRadius(), 15.0);
    EXPECT_EQ(shadow->offset(), QPointF(0, 0));
    EXPECT_EQ(shadow->color(), QColor(Qt::gray));
    // Only the replacement effect remains as a child of the widget.
    EXPECT_EQ(widget.findChildren<QGraphicsEffect*>().size(), 1);
}

TEST(WidgetUtilEffects, opacity_goes_to_a_new_opacity_effect_or_onto_the_present_effect)
{
    QWidget plain;
    WidgetUtil::setWdtOpacityEffect(&plain, 0.4);
    auto* const opacity = qobject_cast<QGraphicsOpacityEffect*>(plain.graphicsEffect());
    ASSERT_NE(opacity, nullptr);
    EXPECT_NEAR(opacity->opacity(), 0.4, 1e-9);
    WidgetUtil::setWdtOpacityEffect(&plain, 0.7);
    // A second call reuses the opacity effect from the first.
    EXPECT_EQ(plain.graphicsEffect(), opacity);
    EXPECT_NEAR(opacity->opacity(), 0.7, 1e-9);

    QWidget shadowed;
    WidgetUtil::setShadowEffect(&shadowed, 10);
    QGraphicsEffect* const shadow = shadowed.graphicsEffect();
    // When another effect is already set, the opacity is written as an "opacity" property on that
    // effect, and no opacity effect is created.
    WidgetUtil::setWdtOpacityEffect(&shadowed, 0.5);
    EXPECT_EQ(shadowed.graphicsEffect(), shadow);
    EXPECT_EQ(shadow->property("opacity").toDouble(), 0.5);
    EXPECT_TRUE(shadowed.findChildren<QGraphicsOpacityEffect*>().isEmpty());
}

TEST(WidgetUtilEffects, mouse_tracking_reaches_every_level)
{
    QWidget root;
    auto* const child = new QWidget(&root);
    auto* const grandchild = new QWidget(child);
    auto* const deepest = new QWidget(grandchild);
    // The tree is three levels deep below root, so one level of children is not enough.
    WidgetUtil::setMouseTrackingRecursive(&root);
    for (const QWidget* w : {static_cast<QWidget*>(&root), child, grandchild, deepest})
        EXPECT_TRUE(w->hasMouseTracking());
}

// ---- Event forwarding.

namespace {

// Records the press and release events delivered to it, copying out the fields the forwarding test
// compares.
class MouseRecorder : public QWidget {
public:
    struct Seen {
        QEvent::Type type;
        QPoint pos;
        Qt::MouseButton button;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
    };
    std::vector<Seen> seen;

protected:
    void mousePressEvent(QMouseEvent* e) override { remember(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { remember(e); }

private:
    void remember(const QMouseEvent* e)
    {
        seen.push_back(Seen{e->type(), e->pos(), e->button(), e->buttons(), e->modifiers()});
    }
};

} // namespace

TEST(WidgetUtilEvents, forwards_a_mouse_event_later_in_the_ancestors_coordinates)
{
    MouseRecorder target;
    target.resize(200, 200);
    auto* const middle = new QWidget(&target);
    middle->setGeometry(10, 10, 150, 150);
    auto* const source = new QWidget(middle);
    source->setGeometry(20, 15, 50, 50);
    source->setAttribute(Qt::WA_TransparentForMouseEvents, true);

    // The press carries a different button and button set, plus a modifier, so that each field can
    // be seen to survive forwarding.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 6), Qt::RightButton, Qt::RightButton | Qt::LeftButton,
                      Qt::ShiftModifier);
    WidgetUtil::transMouseEvents(source, &target, &press);

    // Forwarding clears the pass-through attribute on the source.
    EXPECT_FALSE(source->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(target.seen.empty());
    // The event is posted, not sent: nothing arrives during the call, and qWaitFor spins the event
    // loop for up to 2000 ms until it does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !target.seen.empty(); }, 2000));
    const MouseRecorder::Seen& got = target.seen.front();
    EXPECT_EQ(got.type, QEvent::MouseButtonPress);
    // The source's point (5, 6) is shifted by the source offset (20, 15) and the middle offset
    // (10, 10), giving (35, 31) in the target.
    EXPECT_EQ(got.pos, QPoint(35, 31));
    EXPECT_EQ(got.button, Qt::RightButton);
    EXPECT_EQ(got.buttons, Qt::RightButton | Qt::LeftButton);
    EXPECT_EQ(got.modifiers, Qt::ShiftModifier);
}

// ---- Scroll area.

TEST(WidgetUtilScroll, makes_a_frameless_resizable_kinetic_scroll_area_owning_its_content)
{
    QScrollArea* raw = nullptr;
    QWidget* const content = WidgetUtil::createScrollWdt(&raw);
    // The area is returned through the out pointer, and the test takes ownership of it; the
    // content is its child and goes with it.
    const std::unique_ptr<QScrollArea> area(raw);
    ASSERT_NE(area, nullptr);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->objectName(), "ScrollWdt");
    EXPECT_EQ(area->widget(), content);
    EXPECT_TRUE(area->widgetResizable());
    EXPECT_EQ(area->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // grabbedGesture returns 0 when no scroller gesture is grabbed, so a nonzero value shows
    // kinetic scrolling is on.
    EXPECT_NE(QScroller::grabbedGesture(area->viewport()), Qt::GestureType(0));
    EXPECT_TRUE(area->isAncestorOf(content));
    // A null out pointer gives a null content widget.
    EXPECT_EQ(WidgetUtil::createScrollWdt(nullptr), nullptr);
}
