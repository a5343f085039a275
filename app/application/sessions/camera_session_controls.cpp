// SPDX-License-Identifier: MIT
// The camera's controls, seen from the camera: announced once live, and each
// request of the receiver fitted by the rules, applied and answered.
#include "application/sessions/camera_session.h"

#include "application/camera_control_rules.h"
#include "application/describe_error.h"
#include "application/session_services.h"
#include "application/sessions/session_context.h"
#include "data/platform/camera_control_set.h"
#include "data/services/signaling/signaling_service.h"
#include "data/services/webrtc/webrtc_service.h"

#include <algorithm>

// Sends the receiver this camera's controls when a peer state change turns the session live, and
// answers its later requests to change one. The state is read before and after the base class
// handles the change, so repeated reports while live announce nothing new. Both paths fetch the
// control set afresh from the WebRTC service and reply over the signalling.
void CameraSession::onPeerConnectionState(PeerConnectionState peerState)
{
    const bool wasLive = state() == SessionState::live;
    LinkSession::onPeerConnectionState(peerState);
    if (!wasLive && state() == SessionState::live)
        announceControls();
}

void CameraSession::announceControls()
{
    const std::shared_ptr<CameraControlSet> set = m_context.services.webRtc->cameraControls();
    if (!set)
        return;
    CameraControls controls = set->controls();
    if (!controls.empty())
        m_context.services.signaling->send(CameraControlsMessage { std::move(controls) });
}

void CameraSession::answerControlRequest(const CameraControlRequest &request)
{
    const std::shared_ptr<CameraControlSet> set = m_context.services.webRtc->cameraControls();
    const CameraControls offered = set ? set->controls() : CameraControls {};
    CameraControlAnswer answer;
    // An unknown name is echoed back cut to 32 characters, so a 40-character name loses its last
    // 8. The lookup below still compares the full name.
    answer.control.name = request.name.left(32);
    const auto current = std::find_if(
        offered.begin(), offered.end(), [&](const CameraControl &control) { return control.name == request.name; });
    // A refusal thus still carries the control's present state; `valueKnown` turns false only for
    // a name not on offer.
    if (current != offered.end())
        answer.control = *current;
    else
        answer.valueKnown = false;
    if (offered.empty()) {
        answer.refused = QStringLiteral("This camera offers no controls.");
    } else if (const CameraControlDecision decision = decideCameraControl(offered, request); !decision.target) {
        answer.refused = decision.refusal;
    } else {
        // Never applied blindly: only what the rules fitted reaches the device.
        try {
            // `set` cannot be null here, since an empty offer was refused above. If applying
            // throws, the answer keeps the state read before.
            answer.control = set->apply(*decision.target);
        } catch (...) {
            answer.refused = describeError(std::current_exception());
        }
    }
    m_context.services.signaling->send(CameraControlMessage { answer });
}
