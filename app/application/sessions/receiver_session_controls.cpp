// SPDX-License-Identifier: MIT
// The camera's controls, seen from the receiver: the list the camera
// announces, requests fitted by the rules and paced, and the answers.
#include "application/sessions/receiver_session.h"

#include "application/camera_control_pacer.h"
#include "application/camera_control_rules.h"
#include "application/session_services.h"
#include "application/sessions/session_context.h"
#include "data/services/signaling/signaling_service.h"

#include <algorithm>

QString ReceiverSession::askForCameraControl(const CameraControlRequest &request)
{
    const CameraControlDecision decision = decideCameraControl(m_cameraControls, request);
    if (!decision.target)
        return decision.refusal;
    const CameraControl &target = *decision.target;
    // Asked for in the plainest form the camera's rules take.
    CameraControlRequest fitted;
    fitted.name = target.name;
    if (target.isPoint())
        fitted.point = target.point;
    else if (target.isSwitch())
        fitted.on = target.value != 0;
    else if (target.automatic.value_or(false))
        fitted.automatic = true;
    else
        fitted.number = target.value;
    if (!m_controlPacer) {
        m_controlPacer = std::make_unique<CameraControlPacer>(*m_context.services.clock,
            [this](const CameraControlRequest &paced) {
                m_context.services.signaling->send(SetCameraControlMessage { paced });
            });
    }
    m_controlPacer->push(std::move(fitted));
    return {};
}

void ReceiverSession::standWithCameraControls(CameraControls controls)
{
    m_cameraControls = std::move(controls);
    notify();
}

QCoro::Task<> ReceiverSession::takeUp(const SignalingMessage &message)
{
    if (const auto *rememberMe = std::get_if<RememberMeMessage>(&message)) {
        RememberMeMessage offered = *rememberMe;
        co_await rememberCamera(std::move(offered));
        co_return;
    }
    if (const auto *listed = std::get_if<CameraControlsMessage>(&message)) {
        // Only controls both ends know are kept: the rest could be neither
        // shown nor asked for.
        m_cameraControls.clear();
        for (const CameraControl &control : listed->controls) {
            if (cameraControlNames().contains(control.name))
                m_cameraControls.push_back(control);
        }
        notify();
    } else if (const auto *answered = std::get_if<CameraControlMessage>(&message)) {
        const CameraControl &reported = answered->answer.control;
        const auto found = std::find_if(m_cameraControls.begin(), m_cameraControls.end(),
            [&](const CameraControl &control) { return control.name == reported.name; });
        // A refusal reports the value kept: the list shows what the camera has.
        if (found != m_cameraControls.end() && answered->answer.valueKnown && found->isPoint()) {
            if (reported.point)
                found->point = reported.point;
        } else if (found != m_cameraControls.end() && answered->answer.valueKnown) {
            found->value = found->range ? std::clamp(reported.value, found->range->min, found->range->max)
                                        : (reported.value != 0 ? 1 : 0);
            if (found->automatic && reported.automatic)
                found->automatic = reported.automatic;
        }
        m_lastAnswer = answered->answer;
        ++m_answerCount;
        notify();
    }
    co_return;
}
