/*
 * Checks CLoadingBtn, a push button with a loading state that emits loadingStarted and
 * loadingStopped once per real change. It disables itself while loading unless told not to, and
 * shows the frames of a QMovie as its icon in place of an idle icon. The fixture writes a small
 * three-frame GIF, built byte by byte, into a temporary directory. The frames therefore have known
 * colours, and iconColour can tell which one the button shows. Tests cover the enabled state
 * across transitions, when idle icons and movie frames appear, attaching and detaching movies made
 * by the button or by the client, who owns those movies, and how the loading icon size is applied.
 */
#include "CLoadingBtn.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMovie>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);
// Side of every generated frame and of the icons made here; iconColour samples a pixel inside it.
constexpr int kFrameSide = 4;

// Appends value as two bytes, low byte first: 4 gives 0x04 then 0x00. Only the low 16 bits are
// kept.
void putLe16(QByteArray& out, int value)
{
    out.append(static_cast<char>(value & 0xff));
    out.append(static_cast<char>((value >> 8) & 0xff));
}

// LZW data of a frame whose pixels all have one palette index; a clear code after every two pixels keeps
// the code width at 3 bits, so no dictionary bookkeeping is needed.
QByteArray solidFrameLzw(int index, int pixelCount)
{
    constexpr int clearCode = 4;
    constexpr int endCode = 5;
    // For 16 pixels the codes are a clear code before each pair of index codes, plus the end code:
    // 8 + 16 + 1 = 25 codes.
    std::vector<int> codes;
    for (int i = 0; i < pixelCount; ++i) {
        if (i % 2 == 0)
            codes.push_back(clearCode);
        codes.push_back(index);
    }
    codes.push_back(endCode);

    QByteArray packed;
    unsigned bits = 0;
    int bitCount = 0;
    // Codes are packed least significant bit first: each one is shifted above the bits still
    // pending, and whole bytes are flushed from the bottom. 25 codes of 3 bits make 75 bits, that
    // is 9 full bytes plus a last byte holding 3 bits, 10 bytes in all.
    for (const int code : codes) {
        bits |= static_cast<unsigned>(code) << bitCount;
        bitCount += 3;
        while (bitCount >= 8) {
            packed.append(static_cast<char>(bits & 0xff));
            bits >>= 8;
            bitCount -= 8;
        }
    }
    if (bitCount > 0)
        packed.append(static_cast<char>(bits & 0xff));

    // The packed data goes out as one sub-block led by its length byte and followed by an empty
    // sub-block. The length is a single byte, so the packed data must stay under 256 bytes; a
    // 16-pixel frame needs 10.
    QByteArray blocks;
    blocks.append(static_cast<char>(packed.size()));
    blocks.append(packed);
    blocks.append('\0');
    return blocks;
}

// A looping animated GIF of solid 4x4 frames: red, green, blue, one palette index each.
QByteArray solidColourGif(int frameCount, int delayHundredths)
{
    QByteArray gif("GIF89a");
    putLe16(gif, kFrameSide);
    putLe16(gif, kFrameSide);
    gif.append(static_cast<char>(0x91));
    gif.append('\0');
    gif.append('\0');
    // Palette order makes index 0 red, 1 green and 2 blue, the indices that frame % 3 picks below;
    // black fills the fourth entry.
    for (const QColor& c : {kRed, kGreen, kBlue, QColor(Qt::black)}) {
        gif.append(static_cast<char>(c.red()));
        gif.append(static_cast<char>(c.green()));
        gif.append(static_cast<char>(c.blue()));
    }
    gif.append("\x21\xff\x0bNETSCAPE2.0\x03\x01", 16);
    putLe16(gif, 0);
    gif.append('\0');
    // Frame i is solid in palette index i % 3, so three frames show red, green and blue in turn;
    // the delay is written into every frame.
    for (int frame = 0; frame < frameCount; ++frame) {
        gif.append("\x21\xf9\x04", 3);
        gif.append('\0');
        putLe16(gif, delayHundredths);
        gif.append('\0');
        gif.append('\0');
        gif.append('\x2c');
        putLe16(gif, 0);
        putLe16(gif, 0);
        putLe16(gif, kFrameSide);
        putLe16(gif, kFrameSide);
        gif.append('\0');
        gif.append('\x02');
        gif.append(solidFrameLzw(frame % 3, kFrameSide * kFrameSide));
    }
    gif.append('\x3b');
    return gif;
}

// Returns an invalid QColor for a null icon, which equals none of the test colours; otherwise
// samples pixel (1, 1) of the icon at frame size.
QColor iconColour(const QIcon& icon)
{
    if (icon.isNull())
        return QColor();
    return icon.pixmap(kFrameSide, kFrameSide).toImage().pixelColor(1, 1);
}

// Icon of one solid colour at frame size, so iconColour reads the same colour back.
QIcon solidIcon(const QColor& colour)
{
    QPixmap pixmap(kFrameSide, kFrameSide);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

class LoadingButton : public ::testing::Test
{
protected:
    // Writes the GIF before each test; the QFile closes when SetUp returns, so the file is
    // complete before any test reads it.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        gifPath = dir.filePath("spinner.gif");
        QFile file(gifPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(solidColourGif(3, 3));
    }

    QTemporaryDir dir;
    QString gifPath;
    // The spies are declared after the button, so the button already exists when they connect to
    // its signals.
    CLoadingBtn button{"Save", nullptr};
    QSignalSpy started{&button, &CLoadingBtn::loadingStarted};
    QSignalSpy stopped{&button, &CLoadingBtn::loadingStopped};
};

TEST_F(LoadingButton, generated_gif_is_a_three_frame_animation)
{
    // Guards the hand-built GIF: Qt must read three 4 by 4 frames in palette order, or the colour
    // checks in the other tests would prove nothing.
    QImageReader reader(gifPath);
    EXPECT_EQ(reader.imageCount(), 3);
    for (const QColor& expected : {kRed, kGreen, kBlue}) {
        const QImage frame = reader.read();
        ASSERT_EQ(frame.size(), QSize(kFrameSide, kFrameSide));
        EXPECT_EQ(frame.pixelColor(1, 1), expected);
    }
}

TEST_F(LoadingButton, starts_idle_and_enabled_with_no_icon)
{
    EXPECT_FALSE(button.isLoading());
    EXPECT_TRUE(button.isEnabled());
    EXPECT_TRUE(button.icon().isNull());
    EXPECT_EQ(button.text(), "Save");
}

TEST_F(LoadingButton, signals_once_per_real_transition)
{
    // The second call of each pair changes nothing and must not signal again.
    button.startLoading();
    button.startLoading();
    EXPECT_TRUE(button.isLoading());
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(started.count(), 1);

    button.stopLoading();
    button.stopLoading();
    EXPECT_FALSE(button.isLoading());
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(stopped.count(), 1);
}

TEST_F(LoadingButton, stop_while_idle_leaves_a_disabled_button_disabled)
{
    // Stop while idle is no transition, so the client's disabled state stands.
    button.setEnabled(false);
    button.stopLoading();
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(stopped.count(), 0);
}

TEST_F(LoadingButton, stop_enables_a_button_the_client_had_disabled)
{
    // startLoading disables the button and stopLoading enables it, whatever the client had set
    // before.
    button.setEnabled(false);
    button.startLoading();
    button.stopLoading();
    EXPECT_TRUE(button.isEnabled());
}

TEST_F(LoadingButton, auto_disable_is_read_at_each_transition)
{
    button.startLoading();
    // Turning auto-disable off mid-load enables the button neither now nor at stop; turning it on
    // mid-load makes stop enable a button that start did not disable.
    button.setAutoDisableWhileLoading(false);
    EXPECT_FALSE(button.isEnabled());
    button.stopLoading();
    EXPECT_FALSE(button.isEnabled());

    button.setEnabled(false);
    button.startLoading();
    button.setAutoDisableWhileLoading(true);
    button.stopLoading();
    EXPECT_TRUE(button.isEnabled());
}

TEST_F(LoadingButton, without_movie_loading_keeps_the_idle_icon)
{
    button.setIdleIcon(solidIcon(kBlue));
    button.startLoading();
    EXPECT_EQ(iconColour(button.icon()), kBlue);
    // With no movie the idle icon stays up while loading; hiding the idle icon while not loading
    // takes effect at stop, where the icon becomes null.
    button.setShowIdleIconWhileNotLoading(false);
    EXPECT_EQ(iconColour(button.icon()), kBlue);
    button.stopLoading();
    EXPECT_TRUE(button.icon().isNull());
}

TEST_F(LoadingButton, idle_icon_set_while_loading_appears_at_stop)
{
    button.setIdleIcon(solidIcon(kBlue));
    button.setLoadingMovie(gifPath);
    button.startLoading();
    // The green idle icon is stored but not shown over the movie frame until stop.
    button.setIdleIcon(solidIcon(kGreen));
    EXPECT_NE(iconColour(button.icon()), kGreen);
    button.stopLoading();
    EXPECT_EQ(iconColour(button.icon()), kGreen);
}

TEST_F(LoadingButton, show_idle_icon_flag_applies_at_once_while_idle)
{
    button.setIdleIcon(solidIcon(kBlue));
    EXPECT_EQ(iconColour(button.icon()), kBlue);
    button.setShowIdleIconWhileNotLoading(false);
    EXPECT_TRUE(button.icon().isNull());
    button.setShowIdleIconWhileNotLoading(true);
    EXPECT_EQ(iconColour(button.icon()), kBlue);
}

TEST_F(LoadingButton, movie_frames_replace_the_icon_while_loading)
{
    button.setIdleIcon(solidIcon(kBlue));
    button.setLoadingMovie(gifPath);
    // The path overload creates the movie as a child of the button, which is how it is found here;
    // it stays stopped until loading starts.
    auto* const movie = button.findChild<QMovie*>();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->state(), QMovie::NotRunning);
    EXPECT_EQ(iconColour(button.icon()), kBlue);

    button.startLoading();
    EXPECT_EQ(movie->state(), QMovie::Running);
    // The first frame, red, becomes the icon at start; QTRY_COMPARE then waits for the movie to
    // reach green.
    EXPECT_EQ(iconColour(button.icon()), kRed);
    QTRY_COMPARE(iconColour(button.icon()), kGreen);

    button.stopLoading();
    EXPECT_EQ(movie->state(), QMovie::NotRunning);
    EXPECT_EQ(iconColour(button.icon()), kBlue);
}

TEST_F(LoadingButton, loading_frames_are_painted_on_the_button)
{
    // A disabled button would paint its icon greyed out.
    button.setAutoDisableWhileLoading(false);
    button.resize(120, 40);
    button.setLoadingIconSize(QSize(16, 16));
    button.setLoadingMovie(gifPath);
    button.show();
    button.startLoading();
    // Waits until the green frame is on the button, then looks for any exactly green pixel in a
    // grab of it.
    QTRY_VERIFY(iconColour(button.icon()) == kGreen);
    const QImage shot = button.grab().toImage();
    bool sawGreen = false;
    for (int y = 0; y < shot.height() && !sawGreen; ++y)
        for (int x = 0; x < shot.width() && !sawGreen; ++x)
            sawGreen = shot.pixelColor(x, y) == kGreen;
    EXPECT_TRUE(sawGreen);
}

TEST_F(LoadingButton, movie_attached_while_loading_starts_at_once)
{
    QMovie movie(gifPath);
    button.startLoading();
    // A client movie attached while loading starts at once, and its current frame becomes the
    // icon.
    button.setLoadingMovie(&movie);
    EXPECT_EQ(movie.state(), QMovie::Running);
    EXPECT_EQ(iconColour(button.icon()), kRed);
    // The local movie is destroyed at the end of the body, before the fixture's button, so it is
    // detached first.
    button.setLoadingMovie(nullptr);
}

TEST_F(LoadingButton, movie_attached_while_idle_neither_runs_nor_shows)
{
    QMovie movie(gifPath);
    button.setIdleIcon(solidIcon(kBlue));
    button.setLoadingMovie(&movie);
    EXPECT_EQ(movie.state(), QMovie::NotRunning);
    EXPECT_EQ(iconColour(button.icon()), kBlue);
    button.setLoadingMovie(nullptr);
}

TEST_F(LoadingButton, detaching_stops_the_movie_and_its_frames_no_longer_reach_the_icon)
{
    QMovie movie(gifPath);
    button.setLoadingMovie(&movie);
    button.startLoading();
    // Detaching while loading stops the movie.
    button.setLoadingMovie(nullptr);
    EXPECT_EQ(movie.state(), QMovie::NotRunning);

    // The movie is then restarted by hand; after two frame changes the icon is still blue, so its
    // frames no longer reach the button.
    button.setIcon(solidIcon(kBlue));
    movie.start();
    QSignalSpy frames(&movie, &QMovie::frameChanged);
    QTRY_VERIFY(frames.count() >= 2);
    EXPECT_EQ(iconColour(button.icon()), kBlue);
    movie.stop();
}

TEST_F(LoadingButton, attaching_the_attached_movie_does_not_restart_it)
{
    QMovie movie(gifPath);
    button.setLoadingMovie(&movie);
    button.startLoading();
    // Attaching the movie that is already attached, while loading, leaves it stopped.
    movie.stop();
    button.setLoadingMovie(&movie);
    EXPECT_EQ(movie.state(), QMovie::NotRunning);
    button.setLoadingMovie(nullptr);
}

TEST_F(LoadingButton, second_movie_from_a_file_leaves_the_first_stopped_and_alive)
{
    button.setLoadingMovie(gifPath);
    const QPointer<QMovie> first = button.findChild<QMovie*>();
    ASSERT_FALSE(first.isNull());
    button.startLoading();
    // A second path creates a second child movie; the first is stopped but not deleted.
    button.setLoadingMovie(gifPath);

    EXPECT_EQ(button.findChildren<QMovie*>().size(), 2);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->state(), QMovie::NotRunning);
    // disconnect returns false when there was nothing to break, so the first movie has no
    // connection left to the button.
    EXPECT_EQ(QObject::disconnect(first.data(), nullptr, &button, nullptr), false);
}

TEST_F(LoadingButton, client_movie_outlives_the_button)
{
    QMovie movie(gifPath);
    {
        // The button is destroyed while the client movie is still alive; the movie stays valid and
        // has no parent, so the button neither adopted nor deleted it.
        CLoadingBtn owner;
        owner.setLoadingMovie(&movie);
        owner.startLoading();
        owner.setLoadingMovie(nullptr);
    }
    EXPECT_TRUE(movie.isValid());
    EXPECT_EQ(movie.parent(), nullptr);
}

TEST_F(LoadingButton, unreadable_movie_gives_an_empty_icon_while_loading)
{
    button.setIdleIcon(solidIcon(kBlue));
    button.setLoadingMovie(dir.filePath("missing.gif"));
    button.startLoading();
    // For a missing file the loading icon is null or has no pixmap; stop still restores the idle
    // icon.
    EXPECT_TRUE(button.icon().isNull() || button.icon().pixmap(kFrameSide, kFrameSide).isNull());
    button.stopLoading();
    EXPECT_EQ(iconColour(button.icon()), kBlue);
}

TEST_F(LoadingButton, loading_icon_size_applies_to_idle_icon_and_is_restored_by_frames)
{
    const QSize loadingSize(24, 24);
    button.setIdleIcon(solidIcon(kBlue));
    // setLoadingIconSize sets the icon size at once, even while idle.
    button.setLoadingIconSize(loadingSize);
    EXPECT_EQ(button.iconSize(), loadingSize);

    button.setLoadingMovie(gifPath);
    button.startLoading();
    // A client size set while loading is replaced by the loading size at the next frame, and stop
    // keeps that size.
    button.setIconSize(QSize(8, 8));
    QTRY_COMPARE(button.iconSize(), loadingSize);
    button.stopLoading();
    EXPECT_EQ(button.iconSize(), loadingSize);
}

TEST_F(LoadingButton, invalid_loading_icon_size_is_passed_on_and_not_applied_per_frame)
{
    button.setIconSize(QSize(30, 30));
    // An invalid size is passed straight to the button, which then reports the same icon size as a
    // fresh QPushButton.
    button.setLoadingIconSize(QSize());
    EXPECT_EQ(button.iconSize(), QPushButton().iconSize());
    button.setIconSize(QSize(10, 10));
    button.setLoadingMovie(gifPath);
    button.startLoading();
    QSignalSpy frames(button.findChild<QMovie*>(), &QMovie::frameChanged);
    // With an invalid loading size, frames apply no size: the client's 10 by 10 survives two frame
    // changes.
    QTRY_VERIFY(frames.count() >= 2);
    EXPECT_EQ(button.iconSize(), QSize(10, 10));
}

} // namespace
