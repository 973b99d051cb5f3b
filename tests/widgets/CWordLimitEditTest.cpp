/*
 * Checks CWordLimitEdit, a line edit that paints a gray count of used against maximum length at
 * its right edge and widens its right text margin so text stays clear of it. At each paint the
 * margin becomes the counter's advance in the edit's font plus 6 pixels, added to the margins the
 * client set before the first paint. The tests grab the widget, compare margins with QFontMetrics
 * widths in a fixed font, and scan the image for the counter's pixels.
 */
#include "CWordLimitEdit.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QTest>

namespace {

QFont testFont()
{
    // A fixed family and pixel size, so advance() measures with the same font the edit draws in.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    return font;
}

int advance(const QString& text)
{
    return QFontMetrics(testFont()).horizontalAdvance(text);
}

// Counter pixels are gray text on the edit's base: neither background nor darker than gray.
struct InkSpan {
    int left = -1;
    int right = -1;
    int darkest = 255;
};

InkSpan inkBetween(const QImage& shot, int fromX, int toX)
{
    // The background is sampled in the middle of row 2, taken to be free of text and counter; the
    // scan then skips three rows at the top and at the bottom.
    const QRgb background = shot.pixel(shot.width() / 2, 2);
    InkSpan span;
    for (int x = std::max(fromX, 0); x <= std::min(toX, shot.width() - 1); ++x) {
        for (int y = 3; y < shot.height() - 3; ++y) {
            const QRgb rgb = shot.pixel(x, y);
            if (rgb == background)
                continue;
            if (span.left < 0)
                span.left = x;
            span.right = x;
            span.darkest = std::min(span.darkest, qGray(rgb));
        }
    }
    return span;
}

class WordLimitEdit : public ::testing::Test
{
protected:
    WordLimitEdit()
    {
        edit.setFont(testFont());
        // No frame, so nothing but the counter is drawn near the right edge of the widget's
        // rectangle.
        edit.setFrame(false);
        edit.resize(240, 30);
    }

    QImage paint() { return edit.grab().toImage(); }

    CWordLimitEdit edit;
};

TEST_F(WordLimitEdit, empty_edit_counts_zero_of_the_default_maximum)
{
    paint();
    // 32767 is QLineEdit's default maximum length, so an empty edit counts 0/32767.
    EXPECT_EQ(edit.textMargins(), QMargins(0, 0, advance("0/32767") + 6, 0));
}

TEST_F(WordLimitEdit, counter_is_drawn_gray_at_the_right_edge)
{
    const QImage shot = paint();
    const int tw = advance("0/32767");
    const InkSpan counter = inkBetween(shot, 0, shot.width() - 1);
    ASSERT_GE(counter.left, 0);
    EXPECT_GE(counter.left, edit.rect().right() - tw);
    EXPECT_LE(counter.right, edit.rect().right());
    // Allowing 10 levels below Qt::gray tolerates antialiasing while rejecting dark text.
    EXPECT_GE(counter.darkest, qGray(QColor(Qt::gray).rgb()) - 10);
}

TEST_F(WordLimitEdit, margins_follow_the_counter_width_at_every_paint)
{
    edit.setMaxLength(10);
    edit.setText(QStringLiteral("123456789"));
    paint();
    EXPECT_EQ(edit.textMargins(), QMargins(0, 0, advance("9/10") + 6, 0));

    edit.setFocus();
    QTest::keyClicks(&edit, QStringLiteral("0"));
    ASSERT_EQ(edit.text().size(), 10);
    paint();
    // Typing the tenth character turns 9/10 into the wider 10/10, and the next paint grows the
    // margin to match.
    EXPECT_EQ(edit.textMargins(), QMargins(0, 0, advance("10/10") + 6, 0));
    EXPECT_GT(advance("10/10"), advance("9/10"));
}

TEST_F(WordLimitEdit, client_margins_set_before_the_first_paint_are_kept_as_base)
{
    const QMargins base(4, 2, 12, 3);
    edit.setTextMargins(base);
    edit.setMaxLength(50);
    edit.setText(QStringLiteral("abc"));
    const QImage shot = paint();
    const int tw = advance("3/50");
    // Only the right margin grows, by the counter width plus 6; the client's 4, 2 and 3 are kept.
    EXPECT_EQ(edit.textMargins(), QMargins(4, 2, 12 + tw + 6, 3));

    const int boxRight = edit.rect().right() - base.right();
    const InkSpan counter = inkBetween(shot, boxRight - tw, edit.rect().right());
    ASSERT_GE(counter.left, 0);
    // The counter ends before the client's 12-pixel right margin, not inside it.
    EXPECT_LE(counter.right, boxRight);

    edit.setText(QStringLiteral("abcdefghijkl"));
    paint();
    EXPECT_EQ(edit.textMargins(), QMargins(4, 2, 12 + advance("12/50") + 6, 3));
}

TEST_F(WordLimitEdit, margins_set_after_the_first_paint_are_replaced)
{
    paint();
    edit.setTextMargins(30, 30, 30, 30);
    paint();
    // Margins set after the first paint are dropped; the base taken at the first paint was zero,
    // so the result is the same as for an empty edit.
    EXPECT_EQ(edit.textMargins(), QMargins(0, 0, advance("0/32767") + 6, 0));
}

TEST_F(WordLimitEdit, character_outside_the_basic_plane_counts_two)
{
    edit.setMaxLength(10);
    const char32_t smiles[] = {0x1F600, 0x1F601, 0x1F602, 0x1F603, 0x1F604};
    // Five characters above U+FFFF become ten UTF-16 units, so the count reads 10/10.
    edit.setText(QString::fromUcs4(smiles, 5));
    paint();
    EXPECT_EQ(edit.textMargins().right(), advance("10/10") + 6);
}

struct EditStateCase {
    const char* name;
    bool enabled;
    bool readOnly;
    QLineEdit::EchoMode echo;
};

void PrintTo(const EditStateCase& c, std::ostream* os)
{
    *os << c.name;
}


class WordLimitEditStates : public WordLimitEdit, public ::testing::WithParamInterface<EditStateCase>
{
};

TEST_P(WordLimitEditStates, counts_the_real_text_in_gray)
{
    const EditStateCase& c = GetParam();
    edit.setEnabled(c.enabled);
    edit.setReadOnly(c.readOnly);
    edit.setEchoMode(c.echo);
    edit.setMaxLength(100);
    // 12 characters; disabled, read-only and password states still count the real text and draw
    // the counter gray.
    edit.setText(QStringLiteral("secret words"));
    const QImage shot = paint();
    const int tw = advance("12/100");
    EXPECT_EQ(edit.textMargins().right(), tw + 6);
    const InkSpan counter = inkBetween(shot, edit.rect().right() - tw, edit.rect().right());
    ASSERT_GE(counter.left, 0);
    EXPECT_GE(counter.darkest, qGray(QColor(Qt::gray).rgb()) - 10);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WordLimitEditStates,
    ::testing::Values(EditStateCase{"enabled", true, false, QLineEdit::Normal},
                      EditStateCase{"disabled", false, false, QLineEdit::Normal},
                      EditStateCase{"read_only", true, true, QLineEdit::Normal},
                      EditStateCase{"password", true, false, QLineEdit::Password}),
    [](const ::testing::TestParamInfo<EditStateCase>& info) { return std::string(info.param.name); });

TEST_F(WordLimitEdit, shown_edit_reserves_room_once_painted_on_screen)
{
    edit.setMaxLength(20);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    // QTRY_COMPARE polls because the on-screen paint happens through the event loop, not within
    // show().
    QTRY_COMPARE(edit.textMargins().right(), advance("0/20") + 6);
    QTest::keyClicks(&edit, QStringLiteral("hello world"));
    QTRY_COMPARE(edit.textMargins().right(), advance("11/20") + 6);
}

} // namespace
