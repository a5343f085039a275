// SPDX-License-Identifier: MIT
#pragma once

// Session flows: the controller's fixture plus what tests of whole flows
// need: every status passed through, and candidate messages.
#include "domain/models/link_statuses.h"
#include "session_controller_fixture.h"
#include "support/signal_wait.h"

class SessionFlowTest : public SessionControllerTest {
protected:
    TestController &startFlows(const std::function<void(SessionServices &)> &adjust = {}) { return start(adjust); }

    // Every status the controller passes through, from now on.
    void recordStatuses()
    {
        QObject::connect(controller.get(), &SessionController::changed, [this] {
            if (statuses.isEmpty() || statuses.last() != controller->status())
                statuses.append(controller->status());
        });
    }

    static Json candidate(int number)
    {
        return Json { { "type", "candidate" }, { "candidate", "candidate:" + std::to_string(number) }, { "mid", "0" },
            { "lineIndex", 0 } };
    }

    QList<LinkStatus> statuses;
};
