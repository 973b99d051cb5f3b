/*
 * Checks how CAutoResizeLbl sizes itself. Its width hint is the one-line advance of its text,
 * bounded by the minimum and maximum widths. Its height is the word-wrapped height at that width.
 * Every label uses the shared test font, so the expected sizes can be worked out from the same
 * QFontMetrics.
 */
#include "CAutoResizeLbl.h"

#include <gtest/gtest.h>

#include "support/LabelTestText.h"

#include <QFontMetrics>
#include <QTest>
#include <QVBoxLayout>

namespace {

using labeltest::advance;
using labeltest::kLongText;
using labeltest::testFont;

class AutoResizeLabel : public ::testing::Test
{
protected:
    AutoResizeLabel() { label.setFont(testFont()); }

    CAutoResizeLbl label;
};

TEST_F(AutoResizeLabel, asks_for_the_one_line_width_of_its_text)
{
    label.setText(QStringLiteral("Version 2.4.1"));
    // The width is the text's one-line advance, and the height is its word-wrapped bounding height
    // at that width, which is one line here.
    EXPECT_EQ(label.sizeHint().width(), advance(label.text()));
    const QRect wrapped =
        QFontMetrics(testFont()).boundingRect(QRect(0, 0, advance(label.text()), 0), Qt::TextWordWrap, label.text());
    EXPECT_EQ(label.sizeHint().height(), wrapped.height());
}

TEST_F(AutoResizeLabel, empty_text_asks_for_the_minimum_width)
{
    label.setMinimumWidth(48);
    // Empty text has no advance, so the minimum width takes over.
    EXPECT_EQ(label.sizeHint().width(), 48);
}

TEST_F(AutoResizeLabel, maximum_width_wraps_the_text_into_taller_lines)
{
    label.setText(kLongText);
    label.setMaximumWidth(100);
    const QSize hint = label.sizeHint();
    EXPECT_EQ(hint.width(), 100);
    const QRect wrapped = QFontMetrics(testFont()).boundingRect(QRect(0, 0, 100, 0), Qt::TextWordWrap, kLongText);
    EXPECT_EQ(hint.height(), wrapped.height());
    // At 100 pixels the long text needs at least four lines.
    EXPECT_GE(hint.height(), 4 * QFontMetrics(testFont()).lineSpacing());
}

TEST_F(AutoResizeLabel, maximum_wins_when_the_limits_cross)
{
    label.setText(QStringLiteral("x"));
    label.setMinimumSize(200, 80);
    label.setMaximumSize(100, 40);
    // Minimum 200 x 80 and maximum 100 x 40 conflict, and the maximum is taken.
    EXPECT_EQ(label.sizeHint(), QSize(100, 40));
}

TEST_F(AutoResizeLabel, layout_makes_a_width_limited_label_tall_enough_for_its_lines)
{
    QWidget window;
    auto* const layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* const inLayout = new CAutoResizeLbl(&window);
    inLayout->setFont(testFont());
    inLayout->setWordWrap(true);
    inLayout->setMaximumWidth(100);
    inLayout->setText(kLongText);
    // Aligning to the top-left makes the layout give the label its size hint instead of stretching
    // it across the window.
    layout->addWidget(inLayout, 0, Qt::AlignLeft | Qt::AlignTop);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect wrapped = QFontMetrics(testFont()).boundingRect(QRect(0, 0, 100, 0), Qt::TextWordWrap, kLongText);
    // The label ends up exactly 100 wide and as tall as the text wrapped at 100.
    EXPECT_EQ(inLayout->size(), QSize(100, wrapped.height()));
}

} // namespace
