// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointF>

#include <memory>

class Clock;
class ClockTimer;

// The camera workspace's power saver: the screen goes black after a minute
// without input while a session shows, or at once from the "Blackout"
// control. While black, a small moon mark drifts so no pixel burns in, and a
// hint under it fades after a few seconds. Any wake starts the minute again.
class CameraBlackout : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive NOTIFY changed)
    Q_PROPERTY(bool showHint READ showHint NOTIFY changed)
    Q_PROPERTY(int positionIndex READ positionIndex NOTIFY changed)
    // Where the mark sits, each of x and y in -1..1 of the safe area.
    Q_PROPERTY(QPointF alignment READ alignment NOTIFY changed)

public:
    static constexpr int idleSeconds = 60;
    static constexpr int hintSeconds = 4;
    static constexpr int driftSeconds = 20;

    explicit CameraBlackout(QObject *parent = nullptr);
    ~CameraBlackout() override;

    void setClock(Clock &clock) { m_clock = &clock; }

    bool isActive() const { return m_active; }
    bool showHint() const { return m_showHint; }
    int positionIndex() const { return m_positionIndex; }
    QPointF alignment() const;

    // The workspace appeared: the idle minute starts. When it goes, every
    // timer goes with it and the screen is no longer black.
    Q_INVOKABLE void begin();
    Q_INVOKABLE void end();
    // The "Blackout" control. Answers whether the screen is black now (the
    // caller then says how to wake it).
    Q_INVOKABLE bool toggle();
    Q_INVOKABLE void wake();

Q_SIGNALS:
    void changed();

private:
    void scheduleAutomatic();
    void setActive(bool active);

    Clock *m_clock;
    bool m_shown = false;
    bool m_active = false;
    bool m_showHint = true;
    int m_positionIndex = 0;
    std::unique_ptr<ClockTimer> m_idleTimer;
    std::unique_ptr<ClockTimer> m_hintTimer;
    std::unique_ptr<ClockTimer> m_driftTimer;
};
