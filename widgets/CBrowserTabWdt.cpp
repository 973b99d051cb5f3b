/*
 * Installs a CBrowserTabBar at construction, with a default tab width of 170. Later width changes
 * reach the bar only while it is still a CBrowserTabBar.
 */
#include "CBrowserTabWdt.h"

#include "CBrowserTabBar.h"

namespace {

constexpr int kDefaultTabWidth = 170;

} // namespace

CBrowserTabWdt::CBrowserTabWdt(QWidget* parent)
    : QTabWidget(parent)
{
    initTabBar();
}

void CBrowserTabWdt::setDefaultTabWidth(int width)
{
    if (auto* const bar = qobject_cast<CBrowserTabBar*>(tabBar()))
        bar->setDefaultTabWidth(width);
}

void CBrowserTabWdt::initTabBar()
{
    auto* const bar = new CBrowserTabBar(this);
    bar->setDefaultTabWidth(kDefaultTabWidth);
    setTabBar(bar);
}
