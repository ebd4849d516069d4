// Windows that fit the screen they open on: a size bounded by the screen's
// room, and a window kept inside it whenever it is shown or resized.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// The room a window has on the screen it is on (its own, or its parent's
// before it is shown): the screen's available geometry, without the
// desktop's panels and docks. Null when there is no screen.
QRect ScreenRoom(const QWidget* window);

// wanted, bounded to nine tenths of the room each way, which leaves the
// window manager's frame and a margin around it; never below the window's
// minimum size.
QSize FittedToScreen(const QWidget* window, QSize wanted);

// The frame the window manager puts around window: its own once it has one,
// else that of a window of the program already framed (its parent's first),
// else none.
QMargins FrameAllowance(const QWidget* window);

// Moves window (a top-level window) as little as it takes for its frame to
// lie inside the room, when it does not; a window larger than the room is
// put at the room's top left.
void MoveIntoScreenRoom(QWidget* window);

// From now on, window is moved into the room (MoveIntoScreenRoom) each time
// it is shown (after a dialog's own placing over its parent), once more when
// it is first drawn after that (the window manager has framed it by then),
// and after the program has resized it (a layout that grew); never after the
// user has moved or resized it. The filter doing so is a child of window; UI
// thread only.
void KeepOnScreen(QWidget* window);
