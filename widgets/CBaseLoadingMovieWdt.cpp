/*
 * Builds a loading overlay widget that sends each press, release, move and paint event to
 * CBaseLoadingMovieAbility first and then to QWidget's default handler. The paint order draws the
 * outline before any default painting.
 */
#include "CBaseLoadingMovieWdt.h"

// owner is both the Qt parent and the ability's owner, and this widget is the overlay that the
// ability paints.
CBaseLoadingMovieWdt::CBaseLoadingMovieWdt(QWidget* owner)
    : QWidget(owner, Qt::WindowFlags()), CBaseLoadingMovieAbility(owner, this)
{
}

void CBaseLoadingMovieWdt::mousePressEvent(QMouseEvent* event)
{
    handleMouseEvent(event);
    // Forwarding happens before the base handler, so the owner receives the event first.
    QWidget::mousePressEvent(event);
}

void CBaseLoadingMovieWdt::mouseReleaseEvent(QMouseEvent* event)
{
    handleMouseEvent(event);
    QWidget::mouseReleaseEvent(event);
}

void CBaseLoadingMovieWdt::mouseMoveEvent(QMouseEvent* event)
{
    handleMouseEvent(event);
    QWidget::mouseMoveEvent(event);
}

void CBaseLoadingMovieWdt::paintEvent(QPaintEvent* event)
{
    handlePaintEvent(event);
    QWidget::paintEvent(event);
}
