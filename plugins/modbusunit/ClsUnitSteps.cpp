/*
 * Schedule starts a single-shot timer when it is idle, and OnTick takes the front job, restarts
 * the timer while others wait, then runs the step.
 */
#include "ClsUnitSteps.h"

#include <QTimer>

#include "ClsTrace.h"

TUnitSteps::TUnitSteps(int intervalMs) : FTimer(std::make_unique<QTimer>()) {
    FTimer->setInterval(intervalMs);
    FTimer->setSingleShot(true);
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] { OnTick(); });
}

TUnitSteps::~TUnitSteps() {
    FTimer->stop();
}

void TUnitSteps::Schedule(int kind, std::function<void()> step) {
    for (TJob& job : FJobs)
        if (job.Kind == kind) {
            // The new step takes over the old job's place in the queue.
            job.Step = std::move(step);
            return;
        }
    FJobs.push_back({kind, std::move(step)});
    if (!FTimer->isActive())
        FTimer->start();
}

void TUnitSteps::Clear() {
    FJobs.clear();
    FTimer->stop();
}

bool TUnitSteps::IsPending(int kind) const {
    for (const TJob& job : FJobs)
        if (job.Kind == kind)
            return true;
    return false;
}

void TUnitSteps::OnTick() {
    if (FJobs.empty())
        return;
    // The job leaves the queue before it runs, so its step may call Schedule or Clear, even for
    // its own kind.
    std::function<void()> step = std::move(FJobs.front().Step);
    FJobs.pop_front();
    if (!FJobs.empty())
        FTimer->start();
    try {
        if (step)
            step();
    } catch (const std::exception& e) {
        QV_TRACE(2, "TUnitSteps::OnTick", "unit step error : %s", e.what());
    }
}
