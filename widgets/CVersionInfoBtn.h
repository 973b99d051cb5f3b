/*
 * Declares CVersionInfoBtn, a push button whose outline and update badge are painted on its
 * parent. The owner sets its state colours, corner radius and badge icon path.
 */
#pragma once

#include "TrellicGlobal.h"

#include <QColor>
#include <QMap>
#include <QPixmap>
#include <QPushButton>
#include <QSize>
#include <QString>

// A push button that paints, on its parent, a state-coloured rounded outline and an update badge.
class TRELLIC_EXPORT CVersionInfoBtn : public QPushButton
{
    Q_OBJECT
public:
    // The parent must be given here, because only the parent at construction gets the paint
    // filter.
    explicit CVersionInfoBtn(QSize badgeSize = QSize(26, 11), QWidget* parent = nullptr);

    void setNormalColor(const QColor& color);
    void setHoverColor(const QColor& color);
    void setPressedColor(const QColor& color);
    void setBorderRadius(const int& radius);
    void setUpdateAvailable(const bool& available);
    void setUpdateIconPath(const QString& path);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

    void handleParentPaintEvent(QWidget* parent, QPaintEvent* event);

private:
    QColor getCurrentColor();
    QPixmap badgeForRatio(double ratio);
    void repaintParent();

    // Outline colours for the normal, hovered and pressed states, chosen in the reverse of that
    // order of precedence.
    QColor normalColor = QColor("#DCDEE0");
    QColor hoverColor = QColor("#23A1FF");
    QColor pressedColor = QColor("#006EE8");
    // Corner radius in pixels.
    int borderRadius = 8;
    bool updateAvailable = false;
    bool hovered = false;
    bool pressed = false;
    QString updateIconPath;
    // Fixed at construction; loaded badges are scaled to fit it.
    const QSize badgeSize;
    // One badge per device pixel ratio, filled lazily by badgeForRatio.
    QMap<double, QPixmap> badgeCache;
};
