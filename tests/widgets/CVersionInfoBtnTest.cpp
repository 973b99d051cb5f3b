/*
 * Checks CVersionInfoBtn by painting its host window and reading pixels just outside the button,
 * where its outline and badge appear. A style-sheet host gives a known background. blendsTowards
 * accepts an antialiased outline pixel as long as it lies between that background and the expected
 * state colour. The tests cover the normal, hover and pressed colours, the corner radius, and an
 * update badge loaded from a temporary file and kept after its first paint. They also cover cases
 * that must leave only background: a hidden button, a missing picture, and a parent given after
 * construction.
 */
#include "CVersionInfoBtn.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

// A parent without paint handler of its own whose style-sheet background only PE_Widget paints.
class VersionHost : public QWidget
{
    Q_OBJECT
public:
    // Q_OBJECT gives the class its own meta-object name, which the VersionHost type selector in
    // the style sheet is matched against.
    VersionHost() { setStyleSheet(QStringLiteral("VersionHost { background-color: #102030; }")); }
};

namespace {

const QColor kHostBackground("#102030");
const QColor kNormal("#DCDEE0");
const QColor kHover("#23A1FF");
const QColor kPressed("#006EE8");
const QColor kBadge(255, 0, 0);
const QRect kButtonGeometry(40, 40, 100, 30);

// True when `seen` lies on the way from `background` to `ink`, as an antialiased stroke over it does.
bool blendsTowards(const QColor& seen, const QColor& background, const QColor& ink)
{
    const int deltas[] = {ink.red() - background.red(), ink.green() - background.green(),
                          ink.blue() - background.blue()};
    const int seenDeltas[] = {seen.red() - background.red(), seen.green() - background.green(),
                              seen.blue() - background.blue()};
    // Uses the channel where ink and background differ most, so the estimated coverage rests on
    // the largest difference.
    const int strongest = static_cast<int>(
        std::max_element(std::begin(deltas), std::end(deltas), [](int a, int b) { return std::abs(a) < std::abs(b); }) -
        std::begin(deltas));
    // Example: background (16, 32, 48) and normal ink (220, 222, 224) give deltas 204, 190, 176; a
    // seen pixel (118, 127, 136) has deltas 102, 95, 88, so alpha is 0.5.
    const double alpha = static_cast<double>(seenDeltas[strongest]) / deltas[strongest];
    // Below a quarter coverage a pixel is too faint to count as outline; the 1.05 ceiling lets a
    // pixel slightly past the ink still pass.
    if (alpha < 0.25 || alpha > 1.05)
        return false;
    for (int channel = 0; channel < 3; ++channel) {
        // Every channel must fit the same coverage within 6 levels, which rejects pixels of
        // another hue; in the example all three match exactly.
        if (std::abs(seenDeltas[channel] - alpha * deltas[channel]) > 6)
            return false;
    }
    return true;
}

class VersionInfoButton : public ::testing::Test
{
protected:
    VersionInfoButton()
    {
        host.resize(200, 100);
        // The 100 x 30 rectangle at (40, 40) leaves room above and to the left of the button for
        // the outline and badge pixels the tests read.
        button->setGeometry(kButtonGeometry);
        button->setText(QStringLiteral("v2.4.1"));
    }

    void SetUp() override { showHost(); }

    QString writeBadge(const QString& name, QSize size)
    {
        // A uniform kBadge fill lets any pixel of the painted badge be compared exactly.
        QImage image(size, QImage::Format_ARGB32);
        image.fill(kBadge);
        const QString path = dir.filePath(name);
        image.save(path);
        return path;
    }

    void showHost()
    {
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    QImage paintHost() { return host.grab().toImage(); }

    // The middle of the outline's left edge, just outside the button's own area.
    QColor outlineLeft(const QImage& shot) const
    {
        // Reading at the vertical centre keeps the rounded corners out of the sample.
        return shot.pixelColor(kButtonGeometry.left() - 1, kButtonGeometry.center().y());
    }

    QTemporaryDir dir;
    VersionHost host;
    // Declared after host, so host already exists when this initializer runs; host owns the button
    // and deletes it. The 26 x 11 size matches the badge area the badge tests probe.
    CVersionInfoBtn* button = new CVersionInfoBtn(QSize(26, 11), &host);
};

TEST_F(VersionInfoButton, default_button_makes_the_parent_paint_its_background_and_a_normal_outline)
{
    const QImage shot = paintHost();
    EXPECT_EQ(shot.pixelColor(5, 5), kHostBackground);
    const QColor edge = outlineLeft(shot);
    EXPECT_TRUE(blendsTowards(edge, kHostBackground, kNormal)) << edge.name().toStdString();
    EXPECT_TRUE(blendsTowards(shot.pixelColor(kButtonGeometry.center().x(), kButtonGeometry.top() - 1),
                              kHostBackground, kNormal));
    // Three pixels out the host background is untouched, so the outline stays within two pixels of
    // the button's left edge.
    EXPECT_EQ(shot.pixelColor(kButtonGeometry.left() - 3, kButtonGeometry.center().y()), kHostBackground);
}

TEST_F(VersionInfoButton, outline_follows_hover_and_press_of_any_mouse_button)
{
    QTest::mouseMove(button, QPoint(10, 10));
    QTRY_VERIFY(button->underMouse());
    EXPECT_TRUE(blendsTowards(outlineLeft(paintHost()), kHostBackground, kHover));

    // A right-button press also counts as pressed, and release returns to hover while the cursor
    // is still inside.
    QTest::mousePress(button, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(blendsTowards(outlineLeft(paintHost()), kHostBackground, kPressed));
    QTest::mouseRelease(button, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(blendsTowards(outlineLeft(paintHost()), kHostBackground, kHover));

    QTest::mouseMove(&host, QPoint(5, 5));
    // QTRY_VERIFY polls until the hover state has actually changed before the outline is read.
    QTRY_VERIFY(!button->underMouse());
    EXPECT_TRUE(blendsTowards(outlineLeft(paintHost()), kHostBackground, kNormal));
}

TEST_F(VersionInfoButton, colours_and_radius_are_configurable)
{
    const QPoint nearCorner(kButtonGeometry.left() - 1, kButtonGeometry.top() + 1);
    // With the default radius, the pixel one left of the button and one below its top lies outside
    // the rounded outline.
    EXPECT_EQ(paintHost().pixelColor(nearCorner), kHostBackground);

    button->setNormalColor(QColor(Qt::yellow));
    button->setBorderRadius(0);
    const QImage shot = paintHost();
    EXPECT_TRUE(blendsTowards(outlineLeft(shot), kHostBackground, QColor(Qt::yellow)));
    // A radius of 0 makes the corner square, so that pixel now carries the yellow outline.
    EXPECT_TRUE(blendsTowards(shot.pixelColor(nearCorner), kHostBackground, QColor(Qt::yellow)));
}

TEST_F(VersionInfoButton, badge_straddles_the_top_edge_at_the_right_end)
{
    button->setUpdateIconPath(writeBadge("badge.png", QSize(26, 11)));
    button->setUpdateAvailable(true);
    const QImage shot = paintHost();
    const QRect r = kButtonGeometry;
    // With right() at 139 and top at 40, the badge covers x 113..138 and y 35..45, which is 26 x
    // 11 pixels half above the top edge.
    EXPECT_EQ(shot.pixelColor(r.right() - 26, r.top() - 5), kBadge);
    EXPECT_EQ(shot.pixelColor(r.right() - 1, r.top() - 5), kBadge);
    EXPECT_EQ(shot.pixelColor(r.right() - 13, r.top() - 1), kBadge);
    // One pixel past each side is checked: x 112, y 34 and y 46.
    EXPECT_NE(shot.pixelColor(r.right() - 27, r.top() - 5), kBadge);
    EXPECT_NE(shot.pixelColor(r.right() - 13, r.top() - 6), kBadge);
    EXPECT_NE(shot.pixelColor(r.right() - 13, r.top() - 5 + 11), kBadge);
}

TEST_F(VersionInfoButton, larger_picture_is_fitted_into_the_badge)
{
    button->setUpdateIconPath(writeBadge("large.png", QSize(104, 44)));
    button->setUpdateAvailable(true);
    const QImage shot = paintHost();
    const QRect r = kButtonGeometry;
    // The 104 x 44 picture is fitted into the badge, so its red reaches y 37 but not y 33, above
    // the badge's top at 35.
    EXPECT_EQ(shot.pixelColor(r.right() - 13, r.top() - 3), kBadge);
    EXPECT_NE(shot.pixelColor(r.right() - 13, r.top() - 7), kBadge);
}

TEST_F(VersionInfoButton, badge_is_loaded_once_and_then_taken_from_the_cache)
{
    const QString path = writeBadge("badge.png", QSize(26, 11));
    button->setUpdateIconPath(path);
    button->setUpdateAvailable(true);
    paintHost();
    // The file is gone and the path now points elsewhere, yet the badge still paints, so the
    // picture loaded at the first paint is kept.
    ASSERT_TRUE(QFile::remove(path));
    button->setUpdateIconPath(dir.filePath("other.png"));
    EXPECT_EQ(paintHost().pixelColor(kButtonGeometry.right() - 13, kButtonGeometry.top() - 3), kBadge);
}

TEST_F(VersionInfoButton, missing_picture_shows_no_badge)
{
    button->setUpdateAvailable(true);
    const QImage shot = paintHost();
    // No path was ever set: the badge spot shows background, and the outline is drawn as normal.
    EXPECT_EQ(shot.pixelColor(kButtonGeometry.right() - 13, kButtonGeometry.top() - 3), kHostBackground);
    EXPECT_TRUE(blendsTowards(outlineLeft(shot), kHostBackground, kNormal));
}

TEST_F(VersionInfoButton, badge_goes_when_no_update_is_available)
{
    button->setUpdateIconPath(writeBadge("badge.png", QSize(26, 11)));
    button->setUpdateAvailable(true);
    paintHost();
    button->setUpdateAvailable(false);
    // The same badge spot returns to plain background once updates are switched off.
    EXPECT_EQ(paintHost().pixelColor(kButtonGeometry.right() - 13, kButtonGeometry.top() - 3), kHostBackground);
}

TEST_F(VersionInfoButton, hidden_button_keeps_the_background_but_draws_no_outline)
{
    button->setUpdateIconPath(writeBadge("badge.png", QSize(26, 11)));
    button->setUpdateAvailable(true);
    button->hide();
    const QImage shot = paintHost();
    EXPECT_EQ(shot.pixelColor(5, 5), kHostBackground);
    // Hiding removes the outline and badge painted outside the button, while the host's own
    // background remains.
    EXPECT_EQ(outlineLeft(shot), kHostBackground);
    EXPECT_EQ(shot.pixelColor(kButtonGeometry.right() - 13, kButtonGeometry.top() - 3), kHostBackground);
}

TEST(VersionInfoButtonParent, button_given_its_parent_later_paints_nothing_on_it)
{
    VersionHost host;
    auto* const layout = new QHBoxLayout(&host);
    auto* const late = new CVersionInfoBtn();
    // The layout gives the button its parent only after construction; the pixel beside its left
    // edge then shows no normal outline, unlike a button built with its parent.
    layout->addWidget(late);
    host.resize(200, 100);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QImage shot = host.grab().toImage();
    const QRect r = late->geometry();
    const QColor besideLeftEdge = shot.pixelColor(r.left() - 1, r.center().y());
    EXPECT_FALSE(blendsTowards(besideLeftEdge, kHostBackground, kNormal));
}

} // namespace

#include "CVersionInfoBtnTest.moc"
