#pragma once

#include "CMsgBox.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

class CBaseMsgBox;
class QPushButton;
class QTimer;

// The state of a CBaseMsgBox: its buttons by key, identifier, auto-close timer and how it ended.
class CBaseMsgBoxPrivate : public QObject
{
    Q_OBJECT
public:
    explicit CBaseMsgBoxPrivate(CBaseMsgBox* q);
    ~CBaseMsgBoxPrivate() override;

    QPushButton* addButton(CMsgBox::StandardButton key);
    void removeButton(CMsgBox::StandardButton key);
    QPushButton* findButton(CMsgBox::StandardButton key);
    CMsgBox::StandardButton findButtonRole(QPushButton* button);
    void clearButtons();
    void setButtonText(CMsgBox::StandardButton key, const QString& text);
    void setId(const QString& newId);
    QString getId() const;
    void setAutoClose(const int& ms);
    void onCloseEvent();

public slots:
    void slotClose();
    void slotRejected();
    void slotAccepted();

private:
    void startAutoCloseTimer(int ms);
    void stopAutoCloseTimer();

    // How the box ended.
    enum Result { NotYet = -1, Rejected = 0, Accepted = 1, Closed = 2 };

    CBaseMsgBox* q_ptr;
    QString id;
    QTimer* autoCloseTimer = nullptr;
    int result = NotYet;
    // Not owning: the buttons are children of the box; a button deleted elsewhere reads back as null.
    QMap<CMsgBox::StandardButton, QPointer<QPushButton>> buttons;
};
