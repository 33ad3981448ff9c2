// The measure the window and its dialogs are laid out in, as the control table gives their rectangles.
#pragma once

#include <QFontMetrics>
#include <QRect>

#include "panel/core/control_table.h"

namespace qv7::panel {

// Dialog units to pixels from the font: a quarter of the average character width across, an eighth of the height down.
struct DialogUnits {
    explicit DialogUnits(const QFontMetrics& fm) : charWidth(fm.averageCharWidth()), charHeight(fm.height()) {}
    int x(int du) const { return (du * charWidth + 2) / 4; }
    int y(int du) const { return (du * charHeight + 4) / 8; }
    QRect rect(const DialogRect& r) const { return {x(r.x), y(r.y), x(r.w), y(r.h)}; }
    int charWidth;
    int charHeight;
};

}  // namespace qv7::panel
