#pragma once

#include <array>
#include <optional>

#include "shell/session.h"

namespace shell {

// How a page of the walk ended. Pages report it; the table below, and only it,
// says which page comes next.
enum class PageOutcome {
    Welcomed,            // 【确定】 on the welcome page
    ToolIsCurrent,       // no newer tool, or the owner goes on without it
    ToolNotInstalled,    // the update's installer could not be started
    NewerFirmwareFound,  // the phone check has the package's address
    Upgraded,            // flashed, restored, data files copied
    FailedWithRetry,     // the upgrade stopped; the page is told why
    Unrecoverable,       // the flash stopped where this tool cannot go on
};

struct Transition {
    PageId from;
    PageOutcome outcome;
    PageId to;
};

// The walk of one upgrade. Restarts of the tool (【重试】, a refused update, a
// declined repair) and the quit sequence end the process instead of a page.
inline constexpr std::array kWalk{
    Transition{PageId::Main, PageOutcome::Welcomed, PageId::StartStep},
    Transition{PageId::StartStep, PageOutcome::ToolIsCurrent, PageId::StepOne},
    Transition{PageId::StartStep, PageOutcome::ToolNotInstalled, PageId::StepOne},
    // The install page is handed the phone check's upgrade record.
    Transition{PageId::StepOne, PageOutcome::NewerFirmwareFound, PageId::StepTwo},
    Transition{PageId::StepTwo, PageOutcome::Upgraded, PageId::Ok},
    // The retry page is handed the install page's record and the reason.
    Transition{PageId::StepTwo, PageOutcome::FailedWithRetry, PageId::Stepfour},
    Transition{PageId::StepTwo, PageOutcome::Unrecoverable, PageId::Stepfive},
};

constexpr std::optional<PageId> nextPage(PageId from, PageOutcome outcome) {
    for (const Transition& step : kWalk)
        if (step.from == from && step.outcome == outcome) return step.to;
    return std::nullopt;
}

}  // namespace shell
