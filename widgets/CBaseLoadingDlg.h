#pragma once

#include "CBaseDlg.h"
#include "CBaseLoadingWindowAbility.h"

// A dialog that can hold a loading overlay over itself while it moves and
// resizes; the application's class overrides createLoadingMovieWdt.
class TRELLIC_EXPORT CBaseLoadingDlg : public CBaseDlg, public CBaseLoadingWindowAbility
{
    Q_OBJECT

public:
    explicit CBaseLoadingDlg(QWidget* parent = nullptr);
    ~CBaseLoadingDlg() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void createLoadingMovieWdt() override;
};
