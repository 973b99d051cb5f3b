#pragma once

#include "CBaseMainWindow.h"
#include "CBaseLoadingWindowAbility.h"

// A main window that can hold a loading overlay over itself while it moves and
// resizes; the application's class overrides createLoadingMovieWdt.
class TRELLIC_EXPORT CBaseLoadingMainWindow : public CBaseMainWindow, public CBaseLoadingWindowAbility
{
    Q_OBJECT

public:
    explicit CBaseLoadingMainWindow(QWidget* parent = nullptr);
    ~CBaseLoadingMainWindow() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void createLoadingMovieWdt() override;
};
