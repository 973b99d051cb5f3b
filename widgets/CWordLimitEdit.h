#pragma once

#include "TrellicGlobal.h"

#include <QLineEdit>

class CWordLimitEditPrivate;

// A line edit that shows "length/maximum length" inside its right edge and keeps the text clear of it.
class TRELLIC_EXPORT CWordLimitEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CWordLimitEdit(QWidget* parent = nullptr);
    ~CWordLimitEdit() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CWordLimitEditPrivate* d_func();
    const CWordLimitEditPrivate* d_func() const;

    CWordLimitEditPrivate* d_ptr;

    friend class CWordLimitEditPrivate;
};
