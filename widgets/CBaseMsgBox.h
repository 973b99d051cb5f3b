#pragma once

#include "TrellicGlobal.h"

#include "CBaseDlg.h"
#include "CMsgBox.h"

#include <QString>

class CBaseMsgBoxPrivate;
class QLayout;
class QPixmap;
class QPushButton;

// Base of message boxes: buttons by key, accept or reject by the clicked button's key, auto-close, and a
// finished signal for every way of ending, a plain close included.
class TRELLIC_EXPORT CBaseMsgBox : public CBaseDlg
{
    Q_OBJECT
public:
    explicit CBaseMsgBox(QWidget* parent = nullptr);
    ~CBaseMsgBox() override;

    virtual void setButtonText(CMsgBox::StandardButton button, const QString& text);
    virtual void setTitle(const QString& title) = 0;
    virtual void setText(const QString& text) = 0;
    virtual void setStandardButtons(CMsgBox::StandardButton buttons);
    virtual void setIcon(const QPixmap& icon);
    virtual QPushButton* findButton(CMsgBox::StandardButton button);

    void setAutoClose(const int& ms);
    void setId(const QString& id);
    QString getId() const;

protected:
    virtual QPushButton* addButton(CMsgBox::StandardButton button);
    virtual void removeButton(CMsgBox::StandardButton button);

    CMsgBox::StandardButton findButtonRole(QPushButton* button);
    void clearBtnLayout();
    void closeEvent(QCloseEvent* event) override;

signals:
    void sigAccepted();
    void sigRejected();

protected slots:
    virtual void slotButtonClicked();

public slots:
    virtual void slotClose();
    virtual void slotRejected();
    virtual void slotAccepted();

private:
    CBaseMsgBoxPrivate* d_ptr;

protected:
    // Set by the derived class to the layout that holds its buttons.
    QLayout* btnLayout = nullptr;
};
