// SPDX-License-Identifier: MIT
#include "application/session_controller.h"

#include "application/sessions/receiver_session.h"
#include "data/services/remembered/remembered_camera_store.h"

// Answers for remembered cameras: listing and forgetting go to the store, while the live one is
// read from the current receiver session.
std::vector<RememberedCamera> SessionController::rememberedCameras() const
{
    return m_rememberedCameras->list();
}

std::optional<RememberedCamera> SessionController::liveRememberedCamera() const
{
    const ReceiverSession *session = receiver();
    // Empty both without a receiver session and when that session has no remembered camera to
    // give.
    return session ? session->rememberedCamera() : std::nullopt;
}

QCoro::Task<bool> SessionController::forgetCamera(QString id)
{
    // The store tells the live session itself, which then ends.
    co_return co_await m_rememberedCameras->forget(std::move(id));
}
