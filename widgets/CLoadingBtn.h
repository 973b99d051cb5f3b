/*
 * Declares CLoadingBtn: a push button with a loading state, an optional QMovie whose frames become
 * its icon while loading, and an idle icon shown otherwise.
 */
#pragma once

#include "TrellicGlobal.h"

#include <QIcon>
#include <QPushButton>
#include <QSize>

class QMovie;

// A push button whose icon shows the frames of an animation while it loads.
class TRELLIC_EXPORT CLoadingBtn : public QPushButton
{
    Q_OBJECT
public:
    explicit CLoadingBtn(QWidget* parent = nullptr);
    CLoadingBtn(const QString& text, QWidget* parent);
    ~CLoadingBtn() override;

    void setLoadingMovie(const QString& fileName);
    void setLoadingMovie(QMovie* movie);
    void setIdleIcon(const QIcon& icon);
    void setShowIdleIconWhileNotLoading(bool show);
    void setAutoDisableWhileLoading(bool autoDisable);
    void setLoadingIconSize(const QSize& size);
    bool isLoading() const;

signals:
    void loadingStarted();
    void loadingStopped();

public slots:
    void startLoading();
    void stopLoading();

protected:
    void changeEvent(QEvent* event) override;

private:
    void attachMovie(QMovie* newMovie);
    void detachMovie();
    void updateIconFromMovieFrame();
    void applyIdleIcon();

    // The attached movie, or null. It is a child of the button only when it was created from a
    // file name.
    QMovie* movie = nullptr;
    QIcon idleIcon;
    // When false, the button has no icon outside loading.
    bool showIdleIconWhileNotLoading = true;
    // When true, the button is disabled for the whole load and enabled again when the load stops.
    bool autoDisableWhileLoading = true;
    bool loading = false;
    // Invalid until setLoadingIconSize is called; from then on it is applied with every frame.
    QSize loadingIconSize;
};
