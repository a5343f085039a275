// SPDX-License-Identifier: MIT
#pragma once

// Where an update check has got to: what the screens show and what an
// update route reports.
enum class UpdatePhase { idle, checking, downloading, upToDate, installing, installed, failed };
