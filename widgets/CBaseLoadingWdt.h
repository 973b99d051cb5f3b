#pragma once

#include "CBaseWdt.h"
#include "CBaseLoadingWindowAbility.h"

// A plain window that can hold a loading overlay over itself while it moves and
// resizes; the application's class overrides createLoadingMovieWdt.
class TRELLIC_EXPORT CBaseLoadingWdt : public CBaseWdt, public CBaseLoadingWindowAbility
{
    Q_OBJECT

public:
    explicit CBaseLoadingWdt(QWidget* parent = nullptr);
    ~CBaseLoadingWdt() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void createLoadingMovieWdt() override;
};
