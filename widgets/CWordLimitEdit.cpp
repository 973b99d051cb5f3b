/*
 * Hands painting to the private object, which draws the length counter; the edit creates it and
 * deletes it.
 */
#include "CWordLimitEdit.h"

#include "CWordLimitEditPrivate.h"

CWordLimitEdit::CWordLimitEdit(QWidget* parent)
    : QLineEdit(parent)
    , d_ptr(new CWordLimitEditPrivate(this))
{
}

CWordLimitEdit::~CWordLimitEdit()
{
    delete d_ptr;
}

void CWordLimitEdit::paintEvent(QPaintEvent* event)
{
    d_func()->handlePaintEvent(event);
}

CWordLimitEditPrivate* CWordLimitEdit::d_func()
{
    return d_ptr;
}

const CWordLimitEditPrivate* CWordLimitEdit::d_func() const
{
    return d_ptr;
}
