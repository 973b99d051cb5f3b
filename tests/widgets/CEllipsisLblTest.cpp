/*
 * Checks how CEllipsisLbl fits its full text into the room it has. Single-line text is elided at
 * the end, while word-wrapped text keeps the lines that fit and ends the last kept line with an
 * ellipsis. The full text stays available as the tool tip and through getFullText. setEllipsisText
 * returns a preferred width, which the tests check against the text advance plus margins or
 * against the label width. The fixture gives every label the test font, so widths measured with
 * advance and QFontMetrics match the label's. Later tests show and resize the label to check
 * refitting from the full text, the preferred-width auto-resize and when a font change takes
 * effect.
 */
#include "CEllipsisLbl.h"

#include <gtest/gtest.h>

#include "support/LabelTestText.h"

#include <QFontMetrics>
#include <QTest>

namespace {

// The single ellipsis character U+2026, the mark the label puts at a cut.
const QString kEllipsis = QString(QChar(0x2026));
using labeltest::advance;
using labeltest::kLongText;
using labeltest::testFont;

class EllipsisLabel : public ::testing::Test
{
protected:
    // The label uses the test font, so the line spacing and advances the tests measure match what
    // the label lays out.
    EllipsisLabel() { label.setFont(testFont()); }

    // The label joins wrapped lines with line feeds, so splitting on them gives the lines as
    // shown.
    QStringList shownLines() const { return label.text().split(QLatin1Char('\n')); }

    CEllipsisLbl label;
};

TEST_F(EllipsisLabel, width_within_margins_shows_nothing_but_keeps_the_tool_tip)
{
    // Margins of 10 on each side use up all 20 pixels and leave no room, so the return is 0 and
    // the label shows nothing.
    label.setContentsMargins(10, 0, 10, 0);
    label.resize(20, 30);
    EXPECT_EQ(label.setEllipsisText(kLongText), 0);
    EXPECT_TRUE(label.text().isEmpty());
    EXPECT_EQ(label.toolTip(), kLongText);
    EXPECT_EQ(label.getFullText(), kLongText);
}

struct SingleLineCase {
    const char* name;
    int width;
    QMargins margins;
    bool fits;
};

void PrintTo(const SingleLineCase& c, std::ostream* os)
{
    *os << c.name;
}


class EllipsisLabelSingleLine : public EllipsisLabel, public ::testing::WithParamInterface<SingleLineCase>
{
};

TEST_P(EllipsisLabelSingleLine, elides_only_what_does_not_fit_and_returns_the_preferred_width)
{
    const SingleLineCase& c = GetParam();
    const QString text = QStringLiteral("Release notes 2.4");
    label.setContentsMargins(c.margins);
    label.resize(c.width, 30);
    // When the text fits, the preferred width is its advance plus the side margins, 7 + 5 more in
    // wide_with_margins; when it is elided, the preferred width is the label width.
    const int prefer = label.setEllipsisText(text);
    EXPECT_EQ(label.toolTip(), text);
    if (c.fits) {
        EXPECT_EQ(label.text(), text);
        EXPECT_EQ(prefer, advance(text) + c.margins.left() + c.margins.right());
    } else {
        EXPECT_TRUE(label.text().endsWith(kEllipsis)) << label.text().toStdString();
        EXPECT_LT(label.text().size(), text.size());
        EXPECT_LE(advance(label.text()), c.width);
        EXPECT_EQ(prefer, c.width);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EllipsisLabelSingleLine,
    ::testing::Values(SingleLineCase{"wide", 400, QMargins(), true},
                      SingleLineCase{"wide_with_margins", 400, QMargins(7, 2, 5, 2), true},
                      SingleLineCase{"narrow", 60, QMargins(), false}),
    [](const ::testing::TestParamInfo<SingleLineCase>& info) { return std::string(info.param.name); });

TEST_F(EllipsisLabel, wrapped_text_keeps_the_lines_that_fit_and_marks_the_cut)
{
    label.setWordWrap(true);
    const int spacing = QFontMetrics(testFont()).lineSpacing();
    // Two and a half line heights hold two whole lines, so the label keeps two and cuts there.
    label.resize(120, spacing * 2 + spacing / 2);
    label.setEllipsisText(kLongText);
    const QStringList lines = shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(kEllipsis));
    EXPECT_FALSE(lines.first().endsWith(kEllipsis));
    // The first line is the text's own start and carries no mark; only the last kept line gets the
    // ellipsis, and it still fits in 120.
    EXPECT_TRUE(kLongText.startsWith(lines.first()));
    EXPECT_LE(advance(lines.last()), 120);
    EXPECT_EQ(label.toolTip(), kLongText);
}

TEST_F(EllipsisLabel, wrapped_text_that_fits_is_shown_whole_on_its_lines)
{
    label.setWordWrap(true);
    // 400 pixels of height hold every wrapped line, so nothing is cut and the preferred width is
    // the label width.
    label.resize(120, 400);
    const int prefer = label.setEllipsisText(kLongText);
    EXPECT_FALSE(label.text().contains(kEllipsis));
    EXPECT_EQ(label.text().remove(QLatin1Char('\n')), kLongText);
    EXPECT_GT(shownLines().size(), 2);
    EXPECT_EQ(prefer, 120);
}

TEST_F(EllipsisLabel, short_last_line_gets_the_ellipsis_appended)
{
    const QString wide = QStringLiteral("Wwwwwwwwwwww");
    const QString text = wide + QStringLiteral(" ab ") + wide;
    label.setWordWrap(true);
    // The label is one wide word plus 10 pixels wide and two lines high: the second line holds ab
    // but not the second wide word, so ab keeps its trailing space and gets the ellipsis after it.
    label.resize(advance(wide) + 10, QFontMetrics(testFont()).lineSpacing() * 2);
    label.setEllipsisText(text);
    const QStringList lines = shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.last(), QStringLiteral("ab ") + kEllipsis);
}

TEST_F(EllipsisLabel, label_lower_than_a_line_still_shows_one_line)
{
    label.setWordWrap(true);
    // A height of 3 holds no whole line, yet one line is still shown.
    label.resize(120, 3);
    label.setEllipsisText(kLongText);
    EXPECT_EQ(shownLines().size(), 1);
    EXPECT_TRUE(label.text().endsWith(kEllipsis));
}

TEST_F(EllipsisLabel, no_room_beside_the_ellipsis_shows_the_ellipsis_alone)
{
    label.setWordWrap(true);
    // The width holds the ellipsis and nothing beside it.
    label.resize(advance(kEllipsis), 3);
    label.setEllipsisText(kLongText);
    EXPECT_EQ(label.text(), kEllipsis);
}

TEST_F(EllipsisLabel, line_already_ending_in_an_ellipsis_gets_no_second_one)
{
    const QString head = QStringLiteral("Loading") + kEllipsis;
    const QString text = head + QStringLiteral("Wwwwwwwwwwwwwwwwwwwwwwwwwwww");
    label.setWordWrap(true);
    // The head already ends in an ellipsis, and beside a second one only 4 pixels are left, too
    // few for the long word; the head is shown as it is.
    label.resize(advance(head) + advance(kEllipsis) + 4, 3);
    label.setEllipsisText(text);
    EXPECT_EQ(label.text(), head);
}

TEST_F(EllipsisLabel, preferred_width_narrows_the_label_and_never_widens_it)
{
    label.resize(300, 30);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    // Auto-resize is turned on after showing, so the first setEllipsisText narrows the label from
    // 300 to the short text's advance and makes that the minimum width.
    label.setAutoResizePreferWidth(true);

    const QString shortText = QStringLiteral("Short");
    label.setEllipsisText(shortText);
    const int narrowed = advance(shortText);
    QTRY_COMPARE(label.width(), narrowed);
    EXPECT_EQ(label.minimumWidth(), narrowed);
    EXPECT_EQ(label.text(), shortText);

    // The long text needs more than the narrowed width, yet the label keeps that width and elides
    // the text instead.
    label.setEllipsisText(kLongText);
    // Lets any pending resize happen before the width is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(label.width(), narrowed);
    EXPECT_TRUE(label.text().endsWith(kEllipsis));
}

TEST_F(EllipsisLabel, resizing_refits_from_the_full_text)
{
    label.resize(600, 30);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    label.setEllipsisText(kLongText);
    EXPECT_EQ(label.text(), kLongText);

    // Each resize refits from the stored full text, so growing back to 600 shows it whole again.
    label.resize(100, 30);
    QTRY_VERIFY(label.text().endsWith(kEllipsis));
    label.resize(600, 30);
    QTRY_COMPARE(label.text(), kLongText);
}

TEST_F(EllipsisLabel, text_set_directly_is_replaced_at_the_next_resize)
{
    label.resize(600, 30);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    label.setEllipsisText(kLongText);
    // setText bypasses the fit; the resize to a different width, 590, refits from the full text
    // and drops the stray text.
    label.setText(QStringLiteral("stray"));
    label.resize(590, 30);
    QTRY_COMPARE(label.text(), kLongText);
}

TEST_F(EllipsisLabel, font_change_waits_for_the_next_fit)
{
    label.resize(200, 30);
    label.setEllipsisText(QStringLiteral("Release notes"));
    const QString before = label.text();
    QFont huge = testFont();
    huge.setPixelSize(60);
    // Setting a 60-pixel font does not refit by itself; the shown text changes only when
    // setEllipsisText is called again.
    label.setFont(huge);
    EXPECT_EQ(label.text(), before);
    label.setEllipsisText(label.getFullText());
    EXPECT_TRUE(label.text().endsWith(kEllipsis));
}

} // namespace
