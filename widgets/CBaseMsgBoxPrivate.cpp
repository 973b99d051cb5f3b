/*
 * Holds a message box's button map, identifier, auto-close timer and how it ended, on behalf of
 * the CBaseMsgBox reached through q_ptr. Each of the three ending slots stops the timer, records
 * the result, then ends the box through done, reject or accept. onCloseEvent emits finished with
 * Closed only while no ending has been recorded, so a plain window close still reports. The timer
 * is a child of this object and each setAutoClose replaces it.
 */
#include "CBaseMsgBoxPrivate.h"

#include "CBaseMsgBox.h"
#include "CLoadingBtn.h"

#include <QTimer>

CBaseMsgBoxPrivate::CBaseMsgBoxPrivate(CBaseMsgBox* q)
    : q_ptr(q)
{
}

CBaseMsgBoxPrivate::~CBaseMsgBoxPrivate()
{
    stopAutoCloseTimer();
}

QPushButton* CBaseMsgBoxPrivate::addButton(CMsgBox::StandardButton key)
{
    // Parented to the box. Adding a key that is already present replaces the map entry, and the
    // earlier button stays alive as a child of the box.
    auto* const button = new CLoadingBtn(q_ptr);
    buttons.insert(key, button);
    return button;
}

void CBaseMsgBoxPrivate::removeButton(CMsgBox::StandardButton key)
{
    const auto found = buttons.find(key);
    if (found == buttons.end())
        return;
    // A button already deleted elsewhere reads back null here, and deleting null does nothing. The
    // entry is erased either way.
    delete found.value().data();
    buttons.erase(found);
}

QPushButton* CBaseMsgBoxPrivate::findButton(CMsgBox::StandardButton key)
{
    // A missing key gives a default QPointer, so an unknown key yields null.
    return buttons.value(key).data();
}

CMsgBox::StandardButton CBaseMsgBoxPrivate::findButtonRole(QPushButton* button)
{
    if (!button)
        return CMsgBox::NoButton;
    // A linear search by value, in key order. A null button, or one that is not in the map, gives
    // NoButton.
    for (auto it = buttons.cbegin(); it != buttons.cend(); ++it) {
        if (it.value() == button)
            return it.key();
    }
    return CMsgBox::NoButton;
}

void CBaseMsgBoxPrivate::clearButtons()
{
    // Empties the map only; the buttons themselves are not deleted here.
    buttons.clear();
}

void CBaseMsgBoxPrivate::setButtonText(CMsgBox::StandardButton key, const QString& text)
{
    if (QPushButton* const button = findButton(key))
        button->setText(text);
}

void CBaseMsgBoxPrivate::setId(const QString& newId)
{
    id = newId;
}

QString CBaseMsgBoxPrivate::getId() const
{
    return id;
}

void CBaseMsgBoxPrivate::setAutoClose(const int& ms)
{
    startAutoCloseTimer(ms);
}

void CBaseMsgBoxPrivate::onCloseEvent()
{
    // Once accept, reject or slotClose has run, result is no longer NotYet, so a later close
    // reports nothing more.
    if (result == NotYet)
        emit q_ptr->finished(Closed);
}

void CBaseMsgBoxPrivate::slotClose()
{
    // The timer is stopped first so it cannot fire a second ending after this one.
    stopAutoCloseTimer();
    result = Closed;
    q_ptr->done(Closed);
}

void CBaseMsgBoxPrivate::slotRejected()
{
    stopAutoCloseTimer();
    result = Rejected;
    q_ptr->reject();
}

void CBaseMsgBoxPrivate::slotAccepted()
{
    stopAutoCloseTimer();
    result = Accepted;
    q_ptr->accept();
}

void CBaseMsgBoxPrivate::startAutoCloseTimer(int ms)
{
    // Any earlier timer is dropped, so only the most recent setAutoClose interval counts.
    stopAutoCloseTimer();
    autoCloseTimer = new QTimer(this);
    autoCloseTimer->setInterval(ms);
    autoCloseTimer->setSingleShot(true);
    // Straight to this object's slot: an override of the box's slotClose does not see the automatic close.
    connect(autoCloseTimer, &QTimer::timeout, this, &CBaseMsgBoxPrivate::slotClose);
    autoCloseTimer->start();
}

void CBaseMsgBoxPrivate::stopAutoCloseTimer()
{
    if (!autoCloseTimer)
        return;
    autoCloseTimer->disconnect();
    if (autoCloseTimer->isActive())
        autoCloseTimer->stop();
    // Deferred deletion, because slotClose runs inside this timer's own timeout signal and then
    // reaches this line.
    autoCloseTimer->deleteLater();
    autoCloseTimer = nullptr;
}
