// The percentage over the bar: the text drawn twice, each copy clipped to its side of the fill's end.
#include "panel/widgets/bar_label.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

namespace qv7::panel {

BarLabel::BarLabel(QProgressBar& bar, QWidget* parent) : QLabel(parent), bar_(&bar) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Repaints on each value change, because the point where the two colours split moves with the
    // fill.
    connect(&bar, &QProgressBar::valueChanged, this, qOverload<>(&QWidget::update));
}

int BarLabel::fillEnd() const {
    if (!bar_) return 0;
    QStyleOptionProgressBar opt;
    opt.initFrom(bar_);
    opt.minimum = bar_->minimum();
    opt.maximum = bar_->maximum();
    opt.progress = bar_->value();
    const QRect contents = bar_->style()->subElementRect(QStyle::SE_ProgressBarContents, &opt, bar_);
    // Span is at least 1, so a bar whose minimum equals its maximum does not divide by zero, and
    // done is clamped into 0..span. Example: range 0..100, value 25, contents left 2 and width 200
    // give end 2 + 200*25/100 = 52.
    const qint64 span = std::max(1, opt.maximum - opt.minimum);
    const qint64 done = std::clamp(opt.progress - opt.minimum, 0, opt.maximum - opt.minimum);
    const int end = contents.left() + static_cast<int>(contents.width() * done / span);
    // The bar is a sibling, made on the same parent.
    return bar_->x() + end - x();
}

void BarLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Clamped so that a fill ending outside the label leaves one rectangle empty, which draw then
    // skips.
    const int split = std::clamp(fillEnd(), 0, width());
    const QRect filled(0, 0, split, height());
    const QRect empty(split, 0, width() - split, height());
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    // Both passes draw the whole text in the same place, so the two clipped halves join exactly at
    // the split.
    const auto draw = [&](const QRect& clip, const QColor& colour) {
        if (clip.isEmpty()) return;
        painter.save();
        painter.setClipRect(clip);
        painter.setPen(colour);
        painter.drawText(contentsRect(), static_cast<int>(alignment()), text());
        painter.restore();
    };
    draw(filled, palette().color(group, QPalette::WindowText));
    draw(empty, palette().color(group, QPalette::Text));
}

}  // namespace qv7::panel
