/*
 * Builds a message-box dialog that delegates its buttons, id, auto-close and close handling to a
 * private object created with the box. Each call through d_ptr checks it first, so once the
 * destructor has cleared it those calls do nothing and return null, an empty id or NoButton.
 * Button clicks reach slotButtonClicked, which maps the clicked button's role to accept or reject.
 */
#include "CBaseMsgBox.h"

#include "CBaseMsgBoxPrivate.h"

#include <QLayout>
#include <QPushButton>

CBaseMsgBox::CBaseMsgBox(QWidget* parent)
    : CBaseDlg(parent)
    , d_ptr(new CBaseMsgBoxPrivate(this))
{
}

CBaseMsgBox::~CBaseMsgBox()
{
    delete d_ptr;
    // Closing during the dialog's own destruction must find no private object.
    d_ptr = nullptr;
}

void CBaseMsgBox::setButtonText(CMsgBox::StandardButton button, const QString& text)
{
    if (d_ptr)
        d_ptr->setButtonText(button, text);
}

// This does nothing here, so the standard buttons are unchanged.
void CBaseMsgBox::setStandardButtons(CMsgBox::StandardButton /*buttons*/)
{
}

// This does nothing here, so setting an icon has no effect.
void CBaseMsgBox::setIcon(const QPixmap& /*icon*/)
{
}

QPushButton* CBaseMsgBox::findButton(CMsgBox::StandardButton button)
{
    return d_ptr ? d_ptr->findButton(button) : nullptr;
}

void CBaseMsgBox::setAutoClose(const int& ms)
{
    if (d_ptr)
        d_ptr->setAutoClose(ms);
}

void CBaseMsgBox::setId(const QString& id)
{
    if (d_ptr)
        d_ptr->setId(id);
}

QString CBaseMsgBox::getId() const
{
    return d_ptr ? d_ptr->getId() : QString();
}

QPushButton* CBaseMsgBox::addButton(CMsgBox::StandardButton button)
{
    return d_ptr ? d_ptr->addButton(button) : nullptr;
}

void CBaseMsgBox::removeButton(CMsgBox::StandardButton button)
{
    if (d_ptr)
        d_ptr->removeButton(button);
}

CMsgBox::StandardButton CBaseMsgBox::findButtonRole(QPushButton* button)
{
    return d_ptr ? d_ptr->findButtonRole(button) : CMsgBox::NoButton;
}

void CBaseMsgBox::clearBtnLayout()
{
    if (!btnLayout)
        return;
    // Walking backwards keeps the indices still to be taken valid. For example, with three items
    // it takes indices 2, 1 and 0.
    for (int i = btnLayout->count() - 1; i >= 0; --i) {
        QLayoutItem* const item = btnLayout->takeAt(i);
        if (!item)
            continue;
        if (QWidget* const widget = item->widget())
            widget->hide();
        // The layout item only: the buttons stay children of the box.
        delete item;
    }
    // Once the layout is empty, the private object drops its record of the buttons.
    if (d_ptr)
        d_ptr->clearButtons();
}

// QDialog::closeEvent is skipped on purpose: a plain close neither rejects the box nor changes its result.
void CBaseMsgBox::closeEvent(QCloseEvent* /*event*/)
{
    if (d_ptr)
        d_ptr->onCloseEvent();
}

void CBaseMsgBox::slotButtonClicked()
{
    // sender() is the emitting button only when this runs from a signal connection. A direct call
    // gives null and returns.
    auto* const button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    // Any other role, such as NoButton for a button the private object does not know, does
    // nothing.
    switch (findButtonRole(button)) {
    case CMsgBox::AcceptButton:
        slotAccepted();
        break;
    case CMsgBox::RejectButton:
        slotRejected();
        break;
    default:
        break;
    }
}

void CBaseMsgBox::slotClose()
{
    if (d_ptr)
        d_ptr->slotClose();
}

void CBaseMsgBox::slotRejected()
{
    if (d_ptr)
        d_ptr->slotRejected();
}

void CBaseMsgBox::slotAccepted()
{
    if (d_ptr)
        d_ptr->slotAccepted();
}
