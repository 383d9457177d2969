#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QVariantAnimation;

namespace Kasumiba {

// A number that follows its target over a fixed time with the common "ease" curve, calling
// back at every step; it jumps when motion is reduced. The animation exists only while it runs.
class EasedValue
{
public:
    explicit EasedValue(int durationMs);
    ~EasedValue();
    EasedValue(const EasedValue &) = delete;
    EasedValue &operator=(const EasedValue &) = delete;

    double value() const { return m_value; }
    double target() const { return m_target; }
    bool isRunning() const { return bool(m_animation); }
    void setTarget(double target, const std::function<void()> &changed);
    // Ends at once on the target, without a call back.
    void jump(double target);

private:
    int m_duration;
    double m_value = 0;
    double m_target = 0;
    std::unique_ptr<QVariantAnimation> m_animation;
};

} // namespace Kasumiba
