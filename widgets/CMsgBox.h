#pragma once

#include <QtGlobal>

// Keys of a message box's buttons; the library gives meaning only to these three.
namespace CMsgBox {

enum StandardButton : qint32 {
    NoButton = 0,
    AcceptButton = 1,
    RejectButton = 2,
};

} // namespace CMsgBox
