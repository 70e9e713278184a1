#pragma once

#include <QWidget>

namespace shell {

// The seven pages in the order they are created.
enum class PageId { Main, StepOne, StepTwo, Ok, StartStep, Stepfour, Stepfive };

// Pages find each other here, so that each subsystem's page needs only this
// registry, not the others' classes.
void registerPage(PageId id, QWidget* page);
void unregisterPages();
QWidget* page(PageId id);

}  // namespace shell
