#pragma once

class QMouseEvent;
class QWidget;

// What a mask and a loading overlay share: the window outline they cut for
// themselves and the way they hand the mouse on to the window they cover.
namespace CoverWindowSupport {

// Rounded outline of radius `radius` with a strip of `cutHeight` pixels along
// the top edge cut away (nothing cut when it is 0 or less); then the style
// sheet's background.
void paintOutline(QWidget* cover, int radius, int cutHeight);

// Posts a copy of `event` to `target` at the same local position; the owner is
// made transparent for the mouse while the copy is made.
void forwardMouseEvent(QWidget* owner, QWidget* target, const QMouseEvent* event);

}  // namespace CoverWindowSupport
