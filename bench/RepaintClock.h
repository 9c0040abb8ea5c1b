#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <vector>

namespace qm::bench {

// Notes when a widget paints, and asks it to repaint every 5 ms, as a window being uncovered
// again and again would be.
class RepaintClock : public QObject {
public:
    using Clock = std::chrono::steady_clock;

    explicit RepaintClock(QWidget* widget) : widget_(widget)
    {
        widget_->installEventFilter(this);
        QObject::connect(&ask_, &QTimer::timeout, widget_, [w = widget_] { w->update(); });
        ask_.start(5);
    }
    ~RepaintClock() override { widget_->removeEventFilter(this); }

    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) paints_.push_back(Clock::now());
        return false;
    }

    // The longest time between from and to in which the widget did not paint: the user sees a
    // frozen window for that long.
    double longestGapMs(Clock::time_point from, Clock::time_point to) const
    {
        std::vector<Clock::time_point> times = paints_;
        times.push_back(from);
        times.push_back(to);
        std::sort(times.begin(), times.end());
        Clock::duration longest{};
        for (std::size_t i = 1; i < times.size(); ++i)
            if (times[i] >= from && times[i] <= to) longest = std::max(longest, times[i] - times[i - 1]);
        return std::chrono::duration<double, std::milli>(longest).count();
    }

private:
    QWidget* widget_;
    QTimer ask_;
    std::vector<Clock::time_point> paints_;
};

}  // namespace qm::bench
