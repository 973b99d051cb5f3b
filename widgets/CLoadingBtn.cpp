/*
 * Push button that shows an animated icon while it is loading. startLoading and stopLoading flip
 * the loading flag, optionally disable and then re-enable the button, start or stop the attached
 * movie, and emit the matching signal; each does nothing if the button is already in that state.
 * While loading, every frameChanged of the attached movie replaces the icon with the current
 * frame; otherwise the idle icon, or no icon, is shown. A movie can be attached at any time, even
 * mid-load, and attaching another disconnects and stops the previous one.
 */
#include "CLoadingBtn.h"

#include <QMovie>

CLoadingBtn::CLoadingBtn(QWidget* parent)
    : QPushButton(parent)
{
}

CLoadingBtn::CLoadingBtn(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
}

// A movie handed in by the client stays the client's; one made from a file name is a child.
CLoadingBtn::~CLoadingBtn() = default;

void CLoadingBtn::setLoadingMovie(const QString& fileName)
{
    auto* const created = new QMovie(fileName);
    // Parented to the button, so the button deletes it. Detaching does not delete it.
    created->setParent(this);
    attachMovie(created);
}

void CLoadingBtn::setLoadingMovie(QMovie* newMovie)
{
    attachMovie(newMovie);
}

void CLoadingBtn::setIdleIcon(const QIcon& icon)
{
    idleIcon = icon;
    if (!loading)
        applyIdleIcon();
}

void CLoadingBtn::setShowIdleIconWhileNotLoading(bool show)
{
    showIdleIconWhileNotLoading = show;
    if (!loading)
        applyIdleIcon();
}

void CLoadingBtn::setAutoDisableWhileLoading(bool autoDisable)
{
    autoDisableWhileLoading = autoDisable;
}

void CLoadingBtn::setLoadingIconSize(const QSize& size)
{
    loadingIconSize = size;
    QAbstractButton::setIconSize(size);
}

bool CLoadingBtn::isLoading() const
{
    return loading;
}

void CLoadingBtn::startLoading()
{
    if (loading)
        return;
    loading = true;
    // The button is enabled again on stop, whatever its state before the load.
    if (autoDisableWhileLoading)
        setEnabled(false);
    if (movie) {
        movie->start();
        // Shows the first frame at once instead of waiting for the next frameChanged.
        updateIconFromMovieFrame();
    }
    emit loadingStarted();
}

void CLoadingBtn::stopLoading()
{
    if (!loading)
        return;
    loading = false;
    if (autoDisableWhileLoading)
        setEnabled(true);
    if (movie)
        movie->stop();
    applyIdleIcon();
    emit loadingStopped();
}

void CLoadingBtn::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
}

void CLoadingBtn::attachMovie(QMovie* newMovie)
{
    // Re-attaching the same movie returns early, so its frame connection is never made twice.
    if (newMovie == movie)
        return;
    if (movie)
        detachMovie();
    movie = newMovie;
    if (!movie)
        return;
    // Frames that arrive while not loading leave the idle icon in place.
    connect(movie, &QMovie::frameChanged, this, [this](int) {
        if (loading)
            updateIconFromMovieFrame();
    });
    // A movie attached during a load starts at once and replaces the icon immediately.
    if (loading) {
        movie->start();
        updateIconFromMovieFrame();
    }
}

void CLoadingBtn::detachMovie()
{
    if (!movie)
        return;
    // Drops client connections between the two as well: the movie no longer belongs to this button.
    QObject::disconnect(movie, nullptr, this, nullptr);
    movie->stop();
    movie = nullptr;
}

void CLoadingBtn::updateIconFromMovieFrame()
{
    if (!movie)
        return;
    setIcon(QIcon(movie->currentPixmap()));
    // The loading size applies only after setLoadingIconSize. Until then the frame uses the
    // current icon size.
    if (loadingIconSize.isValid())
        setIconSize(loadingIconSize);
}

void CLoadingBtn::applyIdleIcon()
{
    // With the idle icon turned off, an empty icon clears whatever frame was last shown.
    setIcon(showIdleIconWhileNotLoading ? idleIcon : QIcon());
}
