#pragma once

#include "TrellicGlobal.h"

class CAbstractMaskWdt;
class QWidget;

// The owner's side of a mask: the application overrides createMaskWdt to make
// its mask window and calls showMask and closeMask.
class TRELLIC_EXPORT CAbstractMaskOwnerAbility
{
public:
    explicit CAbstractMaskOwnerAbility(QWidget* owner = nullptr);
    virtual ~CAbstractMaskOwnerAbility();

    virtual void showMask();
    virtual void closeMask();
    virtual void setShadowWidth(const int& width);
    virtual void setFilterMoveHeight(const int& height);
    virtual void setBorderRadius(const int& radius);

protected:
    // Stores the application's new mask window, built with the owner, in `mask`.
    virtual void createMaskWdt();

    QWidget* owner;
    CAbstractMaskWdt* mask = nullptr;
    int filterMoveHeight = 0;
    int borderRadius = 0;
    int shadowWidth = 0;
};
