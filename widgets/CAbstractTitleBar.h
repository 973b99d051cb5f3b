/*
 * Declares the title-bar base class and the bit flags that choose which of its five parts are
 * shown. The subclass fills in the part pointers and then calls initConnect. State changes and
 * closes of the owner reach the title bar through its event filter.
 */
#pragma once

#include "TrellicGlobal.h"

#include <QWidget>

class QAbstractButton;
class QLabel;

// Each value is a separate bit, so the values combine with |. A part is visible when its bit is
// set.
enum TitleBarFlags {
    TitleBarIcon = 1,
    TitleBarTitle = 2,
    TitleBarMinimizedBtn = 4,
    TitleBarMaximizedBtn = 8,
    TitleBarCloseBtn = 16,
};

// Base of the title bars of frameless windows: a subclass creates and lays out the parts,
// this class turns button clicks into window-state changes and mirrors the owner's state.
class TRELLIC_EXPORT CAbstractTitleBar : public QWidget
{
    Q_OBJECT
public:
    // owner is both the Qt parent and the window whose state the bar controls and watches.
    explicit CAbstractTitleBar(QWidget* owner = nullptr);
    ~CAbstractTitleBar() override;

    void setTitle(const QString& title);
    void setTitleBarMargins(const QMargins& margins);
    void setTitleBarSpacing(const int& spacing);
    virtual void setTitleBarFlags(const TitleBarFlags& flags);
    virtual TitleBarFlags titleBarFlags() const;
    // Call this after the buttons are created. A button that is still null is skipped and is not
    // connected later.
    virtual void initConnect();

signals:
    void sigClose();

protected slots:
    // These slots are virtual and connected by signature, so a subclass override is the one that
    // runs on a click.
    virtual void slotMinimizedBtnClicked(bool checked);
    virtual void slotMaximizedBtnClicked(bool checked);
    virtual void slotCloseBtnClicked(bool checked);

protected:
    // onMinimized does nothing here, and onMaximized checks the maximise button and sets its
    // tooltip. Both run from the owner's WindowStateChange.
    virtual void onMinimized();
    virtual void onMaximized();
    virtual void onClose();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    QWidget* owner = nullptr;
    // The part pointers stay null until the subclass creates the parts, and every use checks them
    // first.
    QWidget* iconWdt = nullptr;
    QLabel* titleLbl = nullptr;
    QAbstractButton* minimizedBtn = nullptr;
    QAbstractButton* maximizedBtn = nullptr;
    QAbstractButton* closeBtn = nullptr;
    // All five bits are set by default (1+2+4+8+16 = 31), so every part that exists is shown.
    TitleBarFlags flags = static_cast<TitleBarFlags>(TitleBarIcon | TitleBarTitle | TitleBarMinimizedBtn
                                                     | TitleBarMaximizedBtn | TitleBarCloseBtn);

private:
    // Picks onMaximized, onMinimized or a button reset from the owner's current window state.
    void handleOwnerStateChange();
};
