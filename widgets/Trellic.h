#pragma once
// Everything the Trellic library exports, for programs that want it all at once.

#include "TrellicGlobal.h"

#include "CScreenLayout.h"
#include "WidgetUtil.h"
#include "CCountDownUtils.h"

#include "CLoadingBtn.h"
#include "CEllipsisLbl.h"
#include "CAutoResizeLbl.h"
#include "CWordLimitEdit.h"

#include "CAbstractMaskAbility.h"
#include "CAbstractMaskWdt.h"
#include "CAbstractMaskOwnerAbility.h"
#include "CBaseLoadingMovieAbility.h"
#include "CBaseLoadingMovieWdt.h"
#include "CBaseLoadingWindowAbility.h"
#include "CBaseLoadingDlg.h"
#include "CBaseLoadingMainWindow.h"
#include "CBaseLoadingWdt.h"
#include "CVersionInfoBtn.h"

#include "CBaseRubberBand.h"
#include "CBaseWindowAbility.h"
#include "CBaseDlg.h"
#include "CBaseMainWindow.h"
#include "CBaseWdt.h"
#include "CBrowserTabBar.h"
#include "CBrowserTabWdt.h"
#include "CBrowserTabStyle.h"
#include "CShadowWdt.h"
#include "CMsgBox.h"
#include "CBaseMsgBox.h"
#include "CAbstractTitleBar.h"
