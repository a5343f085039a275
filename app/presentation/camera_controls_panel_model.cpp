// SPDX-License-Identifier: MIT
#include "presentation/camera_controls_panel_model.h"
#include "presentation/screen_backend.h"

#include "application/camera_control_rules.h"
#include "application/session_controller.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

// Enough decimals to tell two steps apart; `fallback` for a free range.
int decimalsFor(double step, int fallback)
{
    if (step <= 0)
        return fallback;
    // The decimals come from the step's power of ten: 0.05 gives 1.3, rounded up to 2; 0.1 gives
    // 1; 10 gives -1, clamped to 0. Subtracting 1e-9 keeps a tiny error in the logarithm from
    // adding a decimal to an exact power such as 0.01.
    return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 3);
}

// Whether the camera's report shows what was asked: a camera may land a
// hair off a value (its own rounding), never off by a visible amount.
bool reaches(const CameraControl &asked, const CameraControl &reported)
{
    // A point has no row that could show a wrong value, so any answer to it counts as reached.
    if (asked.isPoint())
        return true;
    if (asked.isSwitch())
        return (asked.value != 0) == (reported.value != 0);
    // In automatic mode the camera picks the number itself, so only the mode is compared.
    if (asked.automatic.value_or(false))
        return reported.automatic.value_or(false);
    // Half a step or 0.5 % of the range, whichever is larger. For 1 to 5 in steps of 0.1 that is
    // max(0.05, 0.02) = 0.05; with a step of 0 the range alone decides. A control that is neither
    // point nor switch must have a range here.
    const double tolerance = std::max(asked.range->step / 2, (asked.range->max - asked.range->min) * 0.005);
    // A camera still in automatic mode has not taken a manual value, even when its number happens
    // to match.
    return !reported.automatic.value_or(false) && std::abs(reported.value - asked.value) <= tolerance;
}

} // namespace

CameraControlsPanelModel::CameraControlsPanelModel(QObject *parent) : QObject(parent)
{
}

CameraControlsPanelModel::~CameraControlsPanelModel() = default;

void CameraControlsPanelModel::setApp(QObject *root)
{
    if (m_app == root)
        return;
    m_app = root;
    // The cast goes sideways from QObject to ScreenBackend, so it needs the runtime type. A null
    // root, or one that is no backend, yields null and leaves the panel without a controller.
    const ScreenBackend *app = dynamic_cast<const ScreenBackend *>(root);
    setController(app ? app->session() : nullptr);
}

void CameraControlsPanelModel::setController(SessionController *controller)
{
    QObject::disconnect(m_controllerConnection);
    m_controller = controller;
    m_asked.clear();
    m_notice.clear();
    // Starting from the current count keeps an answer given before this panel was attached from
    // showing up as its notice.
    m_answersSeen = controller ? controller->cameraControlAnswerCount() : 0;
    if (controller) {
        m_controllerConnection = connect(
            controller, &SessionController::changed, this, &CameraControlsPanelModel::onControllerChanged);
    }
    // Run by hand, also for a null controller, so the names and rows of the previous one disappear
    // without waiting for a signal.
    onControllerChanged();
}

const CameraControls &CameraControlsPanelModel::listed() const
{
    // The function returns a reference, so the empty list has to outlive the call.
    static const CameraControls none;
    return m_controller ? m_controller->cameraControls() : none;
}

void CameraControlsPanelModel::onControllerChanged()
{
    const quint64 answers = m_controller ? m_controller->cameraControlAnswerCount() : 0;
    if (listed().empty() || answers < m_answersSeen) {
        // The session that was asked is gone; nothing of it carries over.
        m_asked.clear();
        m_notice.clear();
        // Following the count downwards matters: with 5 seen and a new session at 0, its first
        // answer would otherwise go unnoticed until the sixth.
        m_answersSeen = answers;
    }
    // If several answers arrived since the last notification, only the latest is read; the count
    // just tells that there is something new.
    if (answers > m_answersSeen) {
        m_answersSeen = answers;
        if (const std::optional<CameraControlAnswer> answer = m_controller->lastCameraControlAnswer()) {
            m_notice = answer->refused.value_or(QString());
            const auto asked = m_asked.find(answer->control.name);
            // A refusal drops the asked value, and the row falls back to what the camera reports.
            // An accepted answer drops it only when it matches: after a drag to 3.0, a late answer
            // for 2.0 leaves 3.0 on show.
            if (asked != m_asked.end() && (answer->refused || reaches(*asked, answer->control)))
                m_asked.erase(asked);
        }
    }
    QStringList names;
    for (const CameraControl &control : listed()) {
        // The point is set by a tap on the picture, not by a row.
        if (!control.isPoint())
            names.append(control.name);
    }
    if (names != m_names) {
        m_names = names;
        Q_EMIT namesChanged();
    }
    Q_EMIT changed();
}

bool CameraControlsPanelModel::available() const
{
    // m_names leaves the point out, so a camera that offers nothing else has no panel.
    if (!m_controller || m_names.isEmpty())
        return false;
    // The list is a receiver's only, so the session's state says the rest.
    return m_controller->state() == SessionState::live;
}

bool CameraControlsPanelModel::pointAvailable() const
{
    if (!m_controller || m_controller->state() != SessionState::live)
        return false;
    // Searches the full list, since m_names never contains the point.
    return std::any_of(
        listed().begin(), listed().end(), [](const CameraControl &control) { return control.isPoint(); });
}

void CameraControlsPanelModel::setPoint(double x, double y)
{
    CameraControlRequest request = CameraControlRequest::named(QStringLiteral("point"));
    request.point = CameraPoint { x, y };
    ask(request);
}

QVariantList CameraControlsPanelModel::controls() const
{
    QVariantList rows;
    for (const CameraControl &listedControl : listed()) {
        if (listedControl.isPoint())
            continue;
        // The asked control replaces the reported one as a whole, so value, automatic flag and
        // value text stay consistent within a row.
        const CameraControl control = m_asked.value(listedControl.name, listedControl);
        QVariantMap row;
        row[QStringLiteral("name")] = control.name;
        row[QStringLiteral("label")] = label(control.name);
        row[QStringLiteral("kind")] = control.isSwitch() ? QStringLiteral("switch") : QStringLiteral("range");
        // A control without a range, such as a switch, gets 0 to 1 in steps of 1, so the map has
        // the same keys for each row.
        row[QStringLiteral("min")] = control.range ? control.range->min : 0.0;
        row[QStringLiteral("max")] = control.range ? control.range->max : 1.0;
        row[QStringLiteral("step")] = control.range ? control.range->step : 1.0;
        row[QStringLiteral("value")] = control.value;
        row[QStringLiteral("hasAuto")] = control.automatic.has_value();
        row[QStringLiteral("auto")] = control.automatic.value_or(false);
        row[QStringLiteral("valueText")] = valueText(control);
        rows.append(row);
    }
    return rows;
}

QString CameraControlsPanelModel::label(const QString &name)
{
    static const QHash<QString, QString> labels {
        { QStringLiteral("zoom"), QStringLiteral("Zoom") },
        { QStringLiteral("torch"), QStringLiteral("Torch") },
        { QStringLiteral("focus"), QStringLiteral("Focus") },
        { QStringLiteral("exposure"), QStringLiteral("Exposure") },
        { QStringLiteral("white_balance"), QStringLiteral("White balance") },
    };
    // A control missing from the table is shown under its raw name.
    return labels.value(name, name);
}

QString CameraControlsPanelModel::valueText(const CameraControl &control)
{
    if (control.isSwitch())
        return control.value != 0 ? QStringLiteral("On") : QStringLiteral("Off");
    // Checked before any number is formatted: in automatic mode the row names the mode, whatever
    // value the control carries.
    if (control.automatic.value_or(false))
        return QStringLiteral("Auto");
    const double step = control.range->step;
    // Zoom keeps at least one decimal, so 2 in whole steps reads "2.0×".
    if (control.name == QLatin1String("zoom"))
        return QStringLiteral("%1×").arg(control.value, 0, 'f', std::max(1, decimalsFor(step, 1)));
    if (control.name == QLatin1String("white_balance"))
        return QStringLiteral("%1 K").arg(std::lround(control.value));
    if (control.name == QLatin1String("focus"))
        return QStringLiteral("%1 m").arg(control.value, 0, 'f', decimalsFor(step, 2));
    // With a range of -2 to 2 and a step of 0.5, a value of 1.5 becomes "+1.5 EV". The minus sign
    // comes with the number itself, and zero gets no sign.
    const QString number = QString::number(control.value, 'f', decimalsFor(step, 1));
    // A range around zero is a compensation in stops; any other exposure
    // range is the camera's own unit, shown bare.
    if (control.name == QLatin1String("exposure") && control.range->min < 0)
        return (control.value > 0 ? QStringLiteral("+") : QString()) + number + QStringLiteral(" EV");
    return number;
}

void CameraControlsPanelModel::setValue(const QString &name, double value)
{
    CameraControlRequest request = CameraControlRequest::named(name);
    request.number = value;
    ask(request);
}

void CameraControlsPanelModel::setOn(const QString &name, bool on)
{
    CameraControlRequest request = CameraControlRequest::named(name);
    request.on = on;
    ask(request);
}

void CameraControlsPanelModel::setAuto(const QString &name, bool automatic)
{
    CameraControlRequest request = CameraControlRequest::named(name);
    request.automatic = automatic;
    ask(request);
}

void CameraControlsPanelModel::ask(const CameraControlRequest &request)
{
    if (!m_controller)
        return;
    // Decided against the list the controller decides by, before it sends.
    const CameraControlDecision decision = decideCameraControl(listed(), request);
    const QString refusal = m_controller->setCameraControl(request);
    if (!refusal.isEmpty()) {
        m_notice = refusal;
    } else if (decision.target) {
        // A newer request for the same control overwrites the older one, so the row follows the
        // last choice. After a refusal nothing is stored, and an earlier asked value stays.
        m_asked.insert(request.name, *decision.target);
    }
    // Emitted after a refusal too, so the notice appears and the rows are read again.
    Q_EMIT changed();
}
