#pragma once

#include "TrellicGlobal.h"

class CBaseLoadingMovieWdt;
class QWidget;

// The owner's side of a loading overlay: the application overrides
// createLoadingMovieWdt to make the overlay; the owner calls
// moveOrResizeLoadingWdt whenever it moves or resizes.
class TRELLIC_EXPORT CBaseLoadingWindowAbility
{
public:
    explicit CBaseLoadingWindowAbility(QWidget* owner = nullptr);
    virtual ~CBaseLoadingWindowAbility();

    virtual void showLoading();
    virtual void stopLoading();
    virtual void setShadowWidth(int width);
    virtual void setFilterMoveHeight(int height);
    virtual void setBorderRadius(int radius);
    virtual void moveOrResizeLoadingWdt();

protected:
    // Stores the application's new overlay, built with the owner, in `overlay`.
    virtual void createLoadingMovieWdt();

    QWidget* owner;
    CBaseLoadingMovieWdt* overlay = nullptr;
    int filterMoveHeight = 0;
    int borderRadius = 0;
    int shadowWidth = 0;
};
